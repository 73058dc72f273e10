#pragma once

#include <QMetaType>
#include <QString>

// The trade server's answer to a login: the session id of every later request, or why it failed,
// or where to reconnect.
class TradeLoginData
{
public:
    // The redirect fields are not part of it.
    QString toString() const;

    qint32 loginResult = -1;       // 0 logged in, -10 redirect, -20 counter error, other < 0 refused
    qint32 newSessionID = 0;       // a login succeeds only with loginResult 0 and this not 0
    QString lastSettlementDate;
    QString lastSettlementTime;
    QString settlementInfo;
    qint32 loginErrorIDExtra = 0;
    QString loginMessageExtra;
    QString redirectHost;
    qint32 redirectPort = 0;
    qint32 redirectCommandPort = 0;
};

Q_DECLARE_METATYPE(TradeLoginData)
