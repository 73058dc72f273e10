#pragma once

#include <QVarLengthArray>
#include <QtGlobal>

class MRVByteBufReader;

// One changed field of a quote push: the field id and its value widened to double (a float
// widened, an int32 converted exactly).
struct MRVQuotePushItem
{
    qint8 fieldId = 0;
    double value = 0.0;

    enum class Encoding { Float, Double, Int32 };
    // The value's wire encoding depends on the field id alone.
    static Encoding encodingOf(qint8 fieldId);
};

// A push rarely changes more than a few dozen fields; they stay inline, so decoding a push does
// not allocate for its items.
using MRVQuotePushItems = QVarLengthArray<MRVQuotePushItem, 64>;

namespace MRVQuotePushItemReader {
// Reads the int16 item count and the items that follow into items (cleared first). The count
// never sizes an allocation: items are appended as their bytes are read.
void readItems(MRVByteBufReader &reader, MRVQuotePushItems &items);
} // namespace MRVQuotePushItemReader
