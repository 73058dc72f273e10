#pragma once

#include <QMetaType>
#include <QString>

// The trade server's answer to a settlement confirmation; errorCode 0 means confirmed.
class SettlementInfoConfirmData
{
public:
    QString toString() const;

    qint32 errorCode = 0;
    QString errorMessage;
    QString brokerID;
    QString investorID;
    QString confirmDate;
    QString confirmTime;
};

Q_DECLARE_METATYPE(SettlementInfoConfirmData)
