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
        reader.readInt8(item.fieldId);
        if (item.encoding() == MRVQuotePushItem::Encoding::Double) {
            qint64 v = 0;
            reader.readInt64(v);
            item.bits = quint64(v);
        } else {
            qint32 v = 0;
            reader.readInt32(v);
            item.bits = quint32(v);
        }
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
    // block an item needs no bounds check of its own. The bits are kept as they came (no widening
    // here); the cursor and the size stay in locals, written back once.
    const char *const start = reader.current();
    const char *p = start;
    const char *const end = start + reader.remaining();
    MRVQuotePushItem *const first = items.m_inline;
    MRVQuotePushItem *out = first;
    MRVQuotePushItem *const fastEnd = first + qBound<int>(0, count, MRVQuotePushItems::inlineCapacity);
    while (out != fastEnd && end - p >= 9) {
        MRVQuotePushItem *const blockEnd = qMin(fastEnd, out + (end - p - 4) / 5);
        while (out != blockEnd) {
            const qint8 id = static_cast<qint8>(p[0]);
            out->fieldId = id;
            if (Q_UNLIKELY(MRVQuotePushItem::encodingOf(id) == MRVQuotePushItem::Encoding::Double)) {
                out->bits = qFromBigEndian<quint64>(p + 1);
                p += 9;
                ++out;
                break;
            }
            out->bits = qFromBigEndian<quint32>(p + 1);
            p += 5;
            ++out;
        }
    }
    // Fewer than 9 bytes left: room for one more 5-byte item at most.
    if (out != fastEnd && end - p >= 5
        && MRVQuotePushItem::encodingOf(static_cast<qint8>(p[0])) != MRVQuotePushItem::Encoding::Double) {
        out->fieldId = static_cast<qint8>(p[0]);
        out->bits = qFromBigEndian<quint32>(p + 1);
        p += 5;
        ++out;
    }
    items.m_size = int(out - first);
    reader.skip(quint32(p - start));
    if (Q_UNLIKELY(items.m_size < count))
        readRemainingItems(reader, items, count);
}

