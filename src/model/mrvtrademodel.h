#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// One fill of one account.
class MRVTradeModel
{
public:
    QString toString() const;

    QString m_tradeID;
    QString m_instrumentCode;
    int m_exchangeType = 0; // 0 DCE, 1 CZCE, 2 SHFE, 3 CFFEX, 4 INE
    int m_directionType = 0; // MRVTradeDirectionType
    int m_offsetType = 0; // MRVTradeOffsetType
    int m_hedgeType = 0; // MRVTradeHedgeType
    double m_price = 0.0;
    int m_volumn = 0;
    QString m_tradeTime;
    QString m_tradeDay;
    QString m_orderID; // the order that was filled
    QString m_sysID; // the exchange's system order id
};

Q_DECLARE_METATYPE(MRVTradeModel)
Q_DECLARE_METATYPE(QList<MRVTradeModel>)
