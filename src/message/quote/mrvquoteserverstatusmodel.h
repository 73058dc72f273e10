#pragma once

#include "util/mrvexchangetime.h"

#include <QDateTime>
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
    // The clock in the exchanges' zone; invalid when the record carries none.
    QDateTime exchangeTime() const
    {
        if (!hasClock())
            return QDateTime();
        const QDateTime at(QDate(int(year), int(quint8(month)), int(quint8(day))),
                           QTime(int(quint8(hour)), int(quint8(minute)), int(quint8(second))),
                           MRVExchangeTime::zone());
        return at.isValid() ? at : QDateTime();
    }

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
