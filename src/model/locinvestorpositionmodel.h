#pragma once

#include "model/loctradetypes.h"

#include <QList>
#include <QMetaType>
#include <QString>

// The position of a local account in one instrument and direction (the hedge flag is no part of
// the key).
struct LOCInvestorPositionModel
{
    QString m_instrumentID;
    LOCTradeDirectionType m_directionType = LOC_D_Buy;
    LOCTradeHedgeType m_hedgeType = LOC_HF_Speculation;
    double m_price = 0.0;
    double m_tdPrice = 0.0;
    double m_ydPrice = 0.0;
    qint32 m_ydPosition = 0;
    qint32 m_tdPosition = 0;
    qint32 m_position = 0;
    double m_closeProfit = 0.0;
    double m_positionProfit = 0.0;
    double m_floatProfit = 0.0; // against the open cost
    double m_commission = 0.0;
    double m_margin = 0.0;
    double m_positionCost = 0.0;
    double m_openCost = 0.0;
    double m_marketValue = 0.0; // option positions only
};

Q_DECLARE_METATYPE(LOCInvestorPositionModel)
Q_DECLARE_METATYPE(QList<LOCInvestorPositionModel>)
