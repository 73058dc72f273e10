#pragma once

#include <QString>

// One instrument of the quote server's extended instrument list. The extra fields are carried,
// never read.
struct InstrumentExData
{
    QString exchangeID;
    QString productID;
    QString instrumentID;
    QString instrumentName;
    qint32 volumeMultiple = 0;
    qint32 extraInt1 = 0;
    qint8 extraByte = 0;
    qint32 extraInt2 = 0;
};
