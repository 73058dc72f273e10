#include "message/quote/mrvquotepushitem.h"

#include "util/mrvbytebufreader.h"

#include <QtEndian>
#include <cstring>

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
