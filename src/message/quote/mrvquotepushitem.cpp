#include "message/quote/mrvquotepushitem.h"

#include "util/mrvbytebufreader.h"

#include <QtEndian>
#include <cstring>

namespace {
constexpr MRVQuotePushItem::Encoding F = MRVQuotePushItem::Encoding::Float;
constexpr MRVQuotePushItem::Encoding D = MRVQuotePushItem::Encoding::Double;
constexpr MRVQuotePushItem::Encoding I = MRVQuotePushItem::Encoding::Int32;
} // namespace

// Floats: 1-6, 8, 15, 16, 21, 23, 91, 92; double: 12; every other id int32.
const MRVQuotePushItem::Encoding MRVQuotePushItem::encodings[256] = {
    I, F, F, F, F, F, F, I, F, I, I, I, D, I, I, F, // 0-15
    F, I, I, I, I, F, I, F, I, I, I, I, I, I, I, I, // 16-31
    I, I, I, I, I, I, I, I, I, I, I, I, I, I, I, I, // 32-47
    I, I, I, I, I, I, I, I, I, I, I, I, I, I, I, I, // 48-63
    I, I, I, I, I, I, I, I, I, I, I, I, I, I, I, I, // 64-79
    I, I, I, I, I, I, I, I, I, I, I, F, F, I, I, I, // 80-95
    I, I, I, I, I, I, I, I, I, I, I, I, I, I, I, I, // 96-111
    I, I, I, I, I, I, I, I, I, I, I, I, I, I, I, I, // 112-127
    I, I, I, I, I, I, I, I, I, I, I, I, I, I, I, I, // 128-255: negative ids
    I, I, I, I, I, I, I, I, I, I, I, I, I, I, I, I,
    I, I, I, I, I, I, I, I, I, I, I, I, I, I, I, I,
    I, I, I, I, I, I, I, I, I, I, I, I, I, I, I, I,
    I, I, I, I, I, I, I, I, I, I, I, I, I, I, I, I,
    I, I, I, I, I, I, I, I, I, I, I, I, I, I, I, I,
    I, I, I, I, I, I, I, I, I, I, I, I, I, I, I, I,
    I, I, I, I, I, I, I, I, I, I, I, I, I, I, I, I,
};

namespace {
// The items after the fast path, one read at a time, so that a short body throws with the exact
// position and size. Apart, so that the common case stays a small function.
Q_DECL_COLD_FUNCTION Q_NEVER_INLINE void readRemainingItems(MRVByteBufReader &reader, MRVQuotePushItems &items,
                                                            int count)
{
    for (int i = items.size(); i < count; ++i) {
        MRVQuotePushItem item;
        qint8 id = 0;
        reader.readInt8(id);
        item.wire[0] = char(id);
        const int size = MRVQuotePushItem::valueSize(id);
        std::memcpy(item.wire + 1, reader.readRaw(quint32(size)), size_t(size));
        items.append(item);
    }
}
} // namespace

void MRVQuotePushItemReader::readItems(MRVByteBufReader &reader, MRVQuotePushItems &items)
{
    items.m_size = 0;
    if (Q_UNLIKELY(!items.m_heap.empty()))
        items.m_heap.clear();
    qint16 count = 0;
    reader.readInt16(count);

    // Fast path into the inline room. A block of k items, with 4 + 5k bytes left, fits as long as
    // they are 5-byte items (a float or an int32 after the id); a 9-byte item (a double) fits too
    // wherever it stands in the block, but moves the rest, so the block ends after it. Within a
    // block an item needs no bounds check of its own, and at least 9 bytes stand at each item, so
    // its first 8 are copied in one move. The cursor and the size stay in locals, written back once.
    const char *const start = reader.current();
    const char *p = start;
    const char *const end = start + reader.remaining();
    MRVQuotePushItem *const first = items.m_inline;
    MRVQuotePushItem *out = first;
    MRVQuotePushItem *const fastEnd = first + qBound<int>(0, count, MRVQuotePushItems::inlineCapacity);
    while (out != fastEnd && end - p >= 9) {
        MRVQuotePushItem *const blockEnd = qMin(fastEnd, out + (end - p - 4) / 5);
#pragma GCC unroll 4
        for (; out != blockEnd; ++out, p += 5) {
            std::memcpy(out->wire, p, 8);
            if (Q_UNLIKELY(MRVQuotePushItem::encodingOf(static_cast<qint8>(p[0]))
                           == MRVQuotePushItem::Encoding::Double)) {
                out->wire[8] = p[8];
                p += 9;
                ++out;
                break;
            }
        }
    }
    // Fewer than 9 bytes left: room for one more 5-byte item at most.
    if (out != fastEnd && end - p >= 5
        && MRVQuotePushItem::encodingOf(static_cast<qint8>(p[0])) != MRVQuotePushItem::Encoding::Double) {
        std::memcpy(out->wire, p, 5);
        p += 5;
        ++out;
    }
    items.m_size = int(out - first);
    reader.skip(quint32(p - start));
    if (Q_UNLIKELY(items.m_size < count))
        readRemainingItems(reader, items, count);
}
