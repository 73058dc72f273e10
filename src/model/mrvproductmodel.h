#pragma once

#include "model/mrvtradingtimesection.h"

#include <QString>
#include <QVector>

// Static data of a product with its trading-time sections.
class MRVProductModel
{
public:
    QString m_exchangeID;
    QString m_productID; // key of the product map
    QString m_productName;
    qint8 m_priceDecimals = 0; // decimals with which the product's prices are shown
    float m_priceTick = 0.0f; // minimum price step
    qint8 m_productClass = 0; // the option products built by the terminal carry 1
    QVector<MRVTradingTimeSection> m_tradingTimes; // in the order received
};
