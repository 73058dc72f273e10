#pragma once

#include <QMetaType>
#include <QString>

// One settlement statement of a local account.
struct LOCSettlementInfo
{
    QString m_tradingDay;
    qint32 m_settlementID = 0;
    QString m_brokerID;
    QString m_investorID;
    qint32 m_sequenceNo = 0;
    QString m_content;
};

Q_DECLARE_METATYPE(LOCSettlementInfo)
