#pragma once

#include <QString>

// The counter's confirmation of a local account's settlement statement.
struct LOCSettlementInfoConfirm
{
    QString m_brokerID;
    QString m_investorID;
    QString m_confirmDate;
    QString m_confirmTime;
};
