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

// One read at a time, so that a short body throws with the exact position and size.
void MRVQuotePushItemReader::readRemainingItems(MRVByteBufReader &reader, MRVQuotePushItems &items, int count)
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
