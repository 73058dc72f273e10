/*
 * Holds one fill as plain values and registers it and its list as Qt metatypes, so a QVariant can
 * carry them.
 */
#pragma once

#include "model/loctradetypes.h"

#include <QList>
#include <QMetaType>
#include <QString>

// One trade (fill) of a local account.
struct LOCTradeModel
{
    qint32 m_sequence = -1;
    QString m_tradeID;
    QString m_instrumentID;
    qint32 m_exchangeType = 0; // 0 SHFE, 1 DCE, 2 CZCE, 3 CFFEX, 4 INE
    // 0 is none of the enumerators, whose codes are characters, so an unset direction differs from
    // a buy ('0' is 48).
    LOCTradeDirectionType m_directionType = LOCTradeDirectionType(0);
    LOCTradeOffsetType m_offsetType = LOCTradeOffsetType(0);
    LOCTradeHedgeType m_hedgeType = LOCTradeHedgeType(0);
    double m_price = 0.0;
    qint32 m_volume = 0;
    QString m_tradeTime;
    QString m_tradeDay;
    QString m_orderID;
    QString m_sysID;
};

Q_DECLARE_METATYPE(LOCTradeModel)
Q_DECLARE_METATYPE(QList<LOCTradeModel>)
