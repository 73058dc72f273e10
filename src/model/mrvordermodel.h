#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// One order of one account, as the trade server pushes it or as converted from a local order.
class MRVOrderModel
{
public:
    QString toString() const;

    QString m_orderID; // key of the order within its account
    QString m_instrumentCode;
    int m_directionType = 0; // MRVTradeDirectionType
    int m_offsetType = 0; // MRVTradeOffsetType
    // Kept as double: a window re-sends orders from this record, and a single-precision price
    // (4123.3 -> 4123.2998...) would go out off the tick.
    double m_price = 0.0;
    double averagePrice = 0.0;
    QString insertTime;
    QString tradeTime;
    int tradeVolumn = 0;
    int volumn = 0;
    int volumnLeft = 0;
    int hedgeType = 0; // MRVTradeHedgeType
    int orderStatus = 0; // 0 no fill, 1 partly filled, 2 filled, 3 cancelled, 4 error, 5 triggered
    QString statusMessage;
    bool isLocal = false;
    int custom = 0; // custom order number written by the terminal
    QString sysID; // the exchange's system order id
    int conditionType = '1'; // CTP contingent-condition character code; '1' immediately
    double stopPrice = 0.0; // trigger price of a conditional order
    int priceType = '2'; // CTP order-price-type character code; '2' limit price
    // How long a conditional order lives: 0 its trading day, 1 until cancelled, -1 not reported
    // (the trade server's order records carry no validity).
    int validity = -1;
};

Q_DECLARE_METATYPE(MRVOrderModel)
Q_DECLARE_METATYPE(QList<MRVOrderModel>)
