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
    // The order's terms as the counter holds them, as CTP character codes: the price type, the
    // validity ('3' the day, '5' until cancelled), the contingent condition ('1' at once, '5' to
    // '8' held until the last price meets the stop price) and the stop price.
    char m_priceType = '2';
    char m_timeCondition = '3';
    char m_contingentCondition = '1';
    double m_stopPrice = 0.0;
    // A spread's fills come as its two legs' trades: the amount and lots traded of leg 1 and leg 2.
    double m_legAmount[2] = {0.0, 0.0};
    qint32 m_legVolume[2] = {0, 0};
};

Q_DECLARE_METATYPE(LOCOrderModel)
Q_DECLARE_METATYPE(QList<LOCOrderModel>)
