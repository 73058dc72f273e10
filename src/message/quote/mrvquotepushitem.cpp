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
double floatAt(const char *p)
{
    const quint32 bits = qFromBigEndian<quint32>(p);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return double(v);
}

double doubleAt(const char *p)
{
    const quint64 bits = qFromBigEndian<quint64>(p);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
} // namespace

void MRVQuotePushItemReader::readItems(MRVByteBufReader &reader, MRVQuotePushItems &items)
{
    items.clear();
    qint16 count = 0;
    reader.readInt16(count);
    int i = 0;

    // Fast path into the inline room: one bounds check per item (the longest item, id and double,
    // fits), the cursor and the size kept in locals and written back once.
    const char *const start = reader.current();
    const char *p = start;
    const char *const end = start + reader.remaining();
    MRVQuotePushItem *out = items.m_inline;
    const int fastCount = qMin<int>(count, MRVQuotePushItems::inlineCapacity);
    for (; i < fastCount && end - p >= 9; ++i, ++out) {
        const qint8 id = static_cast<qint8>(p[0]);
        out->fieldId = id;
        const MRVQuotePushItem::Encoding encoding = MRVQuotePushItem::encodingOf(id);
        if (Q_UNLIKELY(encoding == MRVQuotePushItem::Encoding::Double)) {
            out->value = doubleAt(p + 1);
            p += 9;
            continue;
        }
        // Float and int32 items are both four bytes: both readings are made and one is kept, so
        // the mix of prices and volumes costs no mispredicted branch.
        const quint32 bits = qFromBigEndian<quint32>(p + 1);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        const double asFloat = double(f);
        const double asInt = double(qint32(bits));
        out->value = encoding == MRVQuotePushItem::Encoding::Float ? asFloat : asInt;
        p += 5;
    }
    items.m_size = i;
    reader.skip(quint32(p - start));

    // The rest one read at a time, so that a short body throws with the exact position and size.
    for (; i < count; ++i) {
        qint8 id = 0;
        reader.readInt8(id);
        switch (MRVQuotePushItem::encodingOf(id)) {
        case MRVQuotePushItem::Encoding::Float: {
            float v = 0;
            reader.readFloat(v);
            items.append(id, double(v));
            break;
        }
        case MRVQuotePushItem::Encoding::Double: {
            double v = 0;
            reader.readDouble(v);
            items.append(id, v);
            break;
        }
        case MRVQuotePushItem::Encoding::Int32: {
            qint32 v = 0;
            reader.readInt32(v);
            items.append(id, double(v));
            break;
        }
        }
    }
}
