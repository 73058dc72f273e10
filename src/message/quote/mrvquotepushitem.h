#pragma once

#include <QtGlobal>
#include <vector>

class MRVByteBufReader;

// One changed field of a quote push: the field id and its value widened to double (a float
// widened, an int32 converted exactly).
struct MRVQuotePushItem
{
    qint8 fieldId = 0;
    double value = 0.0;

    enum class Encoding { Float, Double, Int32 };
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
    void append(qint8 fieldId, double value)
    {
        if (m_heap.empty()) {
            if (m_size < inlineCapacity) {
                m_inline[m_size].fieldId = fieldId;
                m_inline[m_size].value = value;
                ++m_size;
                return;
            }
            m_heap.assign(m_inline, m_inline + m_size);
        }
        m_heap.push_back(MRVQuotePushItem{fieldId, value});
        ++m_size;
    }

private:
    friend void MRVQuotePushItemReader::readItems(MRVByteBufReader &, MRVQuotePushItems &);

    MRVQuotePushItem m_inline[inlineCapacity];
    std::vector<MRVQuotePushItem> m_heap;
    int m_size = 0;
};

