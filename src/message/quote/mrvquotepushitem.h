#pragma once

#include "util/mrvbytebufreader.h"

#include <QtEndian>
#include <QtGlobal>
#include <cstring>
#include <vector>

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

    // The value's wire encoding depends on the field id alone: floats 1-6, 8, 15, 16, 21, 23, 91
    // and 92, the double 12, every other id (negative ones too) int32. encodingOf reads a table
    // made from this.
    static constexpr Encoding encodingFor(qint8 fieldId)
    {
        switch (fieldId) {
        case 1: case 2: case 3: case 4: case 5: case 6: case 8: case 15: case 16: case 21: case 23: case 91:
        case 92:
            return Encoding::Float;
        case 12:
            return Encoding::Double;
        default:
            return Encoding::Int32;
        }
    }
    static Encoding encodingOf(qint8 fieldId);
    // Whether the id's value is a double, the one eight-byte value. From the rule, not the table:
    // where it is inlined it folds to a compare of the id, with no load.
    static constexpr bool hasDoubleValue(char fieldId)
    {
        return encodingFor(static_cast<qint8>(fieldId)) == Encoding::Double;
    }
    static constexpr int valueSizeFor(Encoding encoding) { return encoding == Encoding::Double ? 8 : 4; }
    static int valueSize(qint8 fieldId) { return valueSizeFor(encodingOf(fieldId)); }
};

namespace MRVQuotePushItemEncodings {
// encodingFor of every id, indexed by the id as an unsigned byte (negative ids in the upper half).
struct Table
{
    MRVQuotePushItem::Encoding byId[256] = {};
    constexpr Table()
    {
        for (int i = 0; i < 256; ++i)
            byId[i] = MRVQuotePushItem::encodingFor(static_cast<qint8>(i));
    }
};
inline constexpr Table table;
} // namespace MRVQuotePushItemEncodings

inline MRVQuotePushItem::Encoding MRVQuotePushItem::encodingOf(qint8 fieldId)
{
    return MRVQuotePushItemEncodings::table.byId[quint8(fieldId)];
}

class MRVQuotePushItems;

namespace MRVQuotePushItemReader {
// Reads the int16 item count and the items that follow into items (cleared first). The count
// never sizes an allocation: items are appended as their bytes are read. Inline: it is most of a
// push's decode.
inline void readItems(MRVByteBufReader &reader, MRVQuotePushItems &items);
// The items after the fast path of readItems. Apart, so that the common case stays small.
Q_DECL_COLD_FUNCTION Q_NEVER_INLINE void readRemainingItems(MRVByteBufReader &reader, MRVQuotePushItems &items,
                                                            int count);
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
    friend void MRVQuotePushItemReader::readRemainingItems(MRVByteBufReader &, MRVQuotePushItems &, int);

    MRVQuotePushItem m_inline[inlineCapacity];
    std::vector<MRVQuotePushItem> m_heap;
    int m_size = 0;
};

inline void MRVQuotePushItemReader::readItems(MRVByteBufReader &reader, MRVQuotePushItems &items)
{
    items.m_size = 0;
    if (Q_UNLIKELY(!items.m_heap.empty()))
        items.m_heap.clear();
    qint16 count = 0;
    reader.readInt16(count);

    // Fast path into the inline room. While 4 + 5n bytes are left for the n items of a block, every
    // one of them fits (each has at least 9 bytes in front of it, so its first 8 are copied in one
    // move, and an id and a double fit too). A 5-byte item (a float or an int32 after the id) uses
    // 5 of them and leaves that rule standing for the rest; a 9-byte item (a double) uses 4 more,
    // so the block gives up its last item. Within a block no item needs a bounds check of its own.
    // The cursor and the size stay in locals, written back once.
    const char *const start = reader.current();
    const char *p = start;
    const char *const end = start + reader.remaining();
    MRVQuotePushItem *const first = items.m_inline;
    MRVQuotePushItem *out = first;
    MRVQuotePushItem *const fastEnd = first + qBound<int>(0, count, MRVQuotePushItems::inlineCapacity);
    while (out != fastEnd && end - p >= 9) {
        MRVQuotePushItem *blockEnd = qMin(fastEnd, out + (end - p - 4) / 5);
        while (out < blockEnd) {
            // Two 5-byte items a step while neither is a double.
            while (blockEnd - out >= 2 && !MRVQuotePushItem::hasDoubleValue(p[0])
                   && !MRVQuotePushItem::hasDoubleValue(p[5])) {
                std::memcpy(out[0].wire, p, 8);
                std::memcpy(out[1].wire, p + 5, 8);
                p += 10;
                out += 2;
            }
            if (out == blockEnd)
                break;
            std::memcpy(out->wire, p, 8);
            if (Q_UNLIKELY(MRVQuotePushItem::hasDoubleValue(p[0]))) {
                out->wire[8] = p[8];
                p += 9;
                ++out;
                --blockEnd;
                continue;
            }
            p += 5;
            ++out;
        }
    }
    // Fewer than 9 bytes left: room for one more 5-byte item at most.
    if (out != fastEnd && end - p >= 5 && !MRVQuotePushItem::hasDoubleValue(p[0])) {
        std::memcpy(out->wire, p, 5);
        p += 5;
        ++out;
    }
    items.m_size = int(out - first);
    reader.skip(quint32(p - start));
    if (Q_UNLIKELY(items.m_size < count))
        MRVQuotePushItemReader::readRemainingItems(reader, items, count);
}
