#pragma once

#include <QMetaType>
#include <QString>

// One row of the click-price ladder, and the record a click on the ladder carries.
class CilckPriceOrderModel
{
public:
    enum RowType { LastPrice = 0, HighPrice = 1, LowPrice = 2, BidPrice = 3, AskPrice = 4, PlainPrice = 5 };

    QString m_instrumentID;
    float m_price = 0.0f;
    float m_buy1Price = 0.0f;   // the bid row only
    int m_buy1Volume = -1;      // the bid row only
    float m_sell1Price = 0.0f;  // the ask row only
    int m_sell1Volume = -1;     // the ask row only
    int m_rowType = PlainPrice;
    int m_clickSide = 0;        // of a click: 0 buy column, 1 sell column
};

Q_DECLARE_METATYPE(CilckPriceOrderModel)
