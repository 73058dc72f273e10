#pragma once

#include "model/loctradetypes.h"

#include <QString>

// Margin rates of one instrument for a local account.
struct LOCInstrumentMarginRateModel
{
    QString m_instrumentID;
    qint32 m_investorRange = 0; // '1' all investors, '2' investor group, '3' single investor
    QString m_brokerID;
    QString m_investorID;
    LOCTradeHedgeType m_hedgeType = LOCTradeHedgeType(0);
    double m_longMarginRatioByMoney = 0.0;
    double m_longMarginRatioByVolume = 0.0;
    double m_shortMarginRatioByMoney = 0.0;
    double m_shortMarginRatioByVolume = 0.0;
    bool m_isRelative = false;
};
