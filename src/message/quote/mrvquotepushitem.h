#pragma once

#include <QtEndian>
#include <QtGlobal>
#include <cstring>
#include <vector>

class MRVByteBufReader;

// One changed field of a quote push, kept as its bytes came: the field id, then the value's four
// or eight bytes, big-endian. Decoding a push only cuts and copies its items; the value is read
// from those bytes when someone asks for it: value() widens it to double (a float widened, an
// int32 converted exactly), and the merge stores bits() unchanged where the record's field has the
// value's own width.
struct MRVQuotePushItem
{
    enum class Encoding : quint8 { Float, Double, Int32 };

    // Bytes after a four-byte value are not part of the item.
    char wire[16] = {};

    qint8 fieldId() const { return static_cast<qint8>(wire[0]); }
    Encoding encoding() const { return encodingOf(fieldId()); }
    // A float's or an int32's 32 bits, a double's 64.
    quint32 bits32() const { return qFromBigEndian<quint32>(wire + 1); }
    quint64 bits64() const { return qFromBigEndian<quint64>(wire + 1); }
    double value() const
    {
        switch (encoding()) {
        case Encoding::Float: {
            const quint32 b = bits32();
            float f;
            std::memcpy(&f, &b, sizeof f);
            return double(f);
        }
        case Encoding::Double: {
            const quint64 b = bits64();
            double d;
            std::memcpy(&d, &b, sizeof d);
            return d;
        }
        case Encoding::Int32: break;
        }
        return double(qint32(bits32()));
    }

    // The value's wire encoding depends on the field id alone.
    static Encoding encodingOf(qint8 fieldId) { return encodings[quint8(fieldId)]; }
    static int valueSize(qint8 fieldId) { return encodingOf(fieldId) == Encoding::Double ? 8 : 4; }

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

