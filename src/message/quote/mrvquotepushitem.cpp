#include "message/quote/mrvquotepushitem.h"

#include "util/mrvbytebufreader.h"

#include <array>

namespace {
constexpr std::array<MRVQuotePushItem::Encoding, 256> buildTable()
{
    std::array<MRVQuotePushItem::Encoding, 256> table{};
    for (auto &e : table)
        e = MRVQuotePushItem::Encoding::Int32;
    for (int id : {1, 2, 3, 4, 5, 6, 8, 15, 16, 21, 23, 91, 92})
        table[size_t(id)] = MRVQuotePushItem::Encoding::Float;
    table[12] = MRVQuotePushItem::Encoding::Double;
    return table;
}
constexpr std::array<MRVQuotePushItem::Encoding, 256> encodings = buildTable();
} // namespace

MRVQuotePushItem::Encoding MRVQuotePushItem::encodingOf(qint8 fieldId)
{
    // Negative ids index the upper half of the table, which is all int32.
    return encodings[quint8(fieldId)];
}

void MRVQuotePushItemReader::readItems(MRVByteBufReader &reader, MRVQuotePushItems &items)
{
    items.clear();
    qint16 count = 0;
    reader.readInt16(count);
    for (int i = 0; i < count; ++i) {
        MRVQuotePushItem item;
        reader.readInt8(item.fieldId);
        switch (MRVQuotePushItem::encodingOf(item.fieldId)) {
        case MRVQuotePushItem::Encoding::Float: {
            float v = 0;
            reader.readFloat(v);
            item.value = double(v);
            break;
        }
        case MRVQuotePushItem::Encoding::Double:
            reader.readDouble(item.value);
            break;
        case MRVQuotePushItem::Encoding::Int32: {
            qint32 v = 0;
            reader.readInt32(v);
            item.value = double(v);
            break;
        }
        }
        items.append(item);
    }
}
