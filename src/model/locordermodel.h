#pragma once

#include "model/loctradetypes.h"

#include <QList>
#include <QMetaType>
#include <QString>

// One order of a local account, as the counter adapter reports it.
struct LOCOrderModel
{
    QString m_orderID; // "session|front|order reference": the key of the order within its account
    QString m_instrumentID;
    LOCTradeDirectionType m_directionType = LOCTradeDirectionType(0);
    LOCTradeOffsetType m_offsetType = LOCTradeOffsetType(0);
    double m_price = 0.0;
    double m_averagePrice = 0.0;
    QString m_insertTime;
    QString m_updateTime;
    qint32 m_tradeVolume = 0;
    qint32 m_volume = 0;
    qint32 m_volumeLeft = 0;
    qint32 m_unfilledVolume = 0;
    LOCTradeHedgeType m_hedgeType = LOCTradeHedgeType(0);
    LOCOrderStatusType m_orderStatus = LOCOrderStatusType(0);
    QString m_statusMessage;
    bool m_isLocal = false;
    qint32 m_custom = 0;
    QString m_sysID;
    qint32 m_sequence = -1;
};

Q_DECLARE_METATYPE(LOCOrderModel)
Q_DECLARE_METATYPE(QList<LOCOrderModel>)
