#pragma once

#include <QMetaType>
#include <QtGlobal>

// The quote server's clock and status flag, carried by every heartbeat reply. A record whose year
// is 0 means no clock has been received yet.
class MRVQuoteServerStatusModel
{
public:
    bool hasClock() const { return year != 0; }
    // Hour and minute as one number, 930 for 09:30, as the automatic logout compares them.
    int hourMinute() const { return hour * 100 + minute; }

    qint16 year = 0;
    qint8 month = 0;
    qint8 day = 0;
    qint8 hour = 0;
    qint8 minute = 0;
    qint8 second = 0;
    qint16 reserved16 = 0;
    qint8 statusFlag = 0; // 0 with a clock: the running accounts of broker group QS stop
    qint32 reserved32 = 0;
    qint8 reserved8 = 0;
};

Q_DECLARE_METATYPE(MRVQuoteServerStatusModel)
