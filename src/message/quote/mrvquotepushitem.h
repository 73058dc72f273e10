#pragma once

#include <QtGlobal>
#include <cstring>
#include <vector>

class MRVByteBufReader;

// One changed field of a quote push: the field id, the value's wire encoding and its wire bits
// (a float's or an int32's in the low 32 bits). The decode keeps the bits as they came; value()
// widens them to double (a float widened, an int32 converted exactly), and the merge stores them
// unchanged where the record's field has the value's own width.
struct MRVQuotePushItem
{
    enum class Encoding : quint8 { Float, Double, Int32 };

    quint64 bits = 0;
    qint8 fieldId = 0;

    Encoding encoding() const { return encodingOf(fieldId); }
    double value() const
    {
        switch (encoding()) {
        case Encoding::Float: {
            const quint32 b = quint32(bits);
            float f;
            std::memcpy(&f, &b, sizeof f);
            return double(f);
        }
        case Encoding::Double: {
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return d;
        }
        case Encoding::Int32: break;
        }
        return double(qint32(quint32(bits)));
    }

    // The value's wire encoding depends on the field id alone.
    static Encoding encodingOf(qint8 fieldId) { return encodings[quint8(fieldId)]; }

private:
    // Indexed by the id as an unsigned byte: negative ids land in the upper half, all int32.
    static const Encoding encodings[256];
};

class MRVQuotePushItems;

namespace MRVQuotePushItemReader {
// Reads the int16 item count and the items that follow into items (cleared first). The count
// never sizes an allocation: items are appended as their bytes are read.
void readItems(MRVByteBufReader &reader, MRVQuotePushItems &items);
} // namespace MRVQuotePushItemReader

// The items of one push. A push rarely changes more than a few dozen fields; they stay inline,
// so decoding a push does not allocate for its items. Longer lists move to the heap.
class MRVQuotePushItems
{
public:
    static constexpr int inlineCapacity = 64;

    int size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    const MRVQuotePushItem *data() const { return m_heap.empty() ? m_inline : m_heap.data(); }
    const MRVQuotePushItem &operator[](int i) const { return data()[i]; }
    const MRVQuotePushItem *begin() const { return data(); }
    const MRVQuotePushItem *end() const { return data() + m_size; }

    void clear()
    {
        m_size = 0;
        m_heap.clear();
    }
    void append(const MRVQuotePushItem &item)
    {
        if (m_heap.empty()) {
            if (m_size < inlineCapacity) {
                m_inline[m_size++] = item;
                return;
            }
            m_heap.assign(m_inline, m_inline + m_size);
        }
        m_heap.push_back(item);
        ++m_size;
    }

private:
    friend void MRVQuotePushItemReader::readItems(MRVByteBufReader &, MRVQuotePushItems &);

    MRVQuotePushItem m_inline[inlineCapacity];
    std::vector<MRVQuotePushItem> m_heap;
    int m_size = 0;
};

