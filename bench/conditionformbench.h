#pragma once

#include "message/quote/instrumentexdata.h"
#include "model/mrvinstrumentquotemodel.h"
#include "model/mrvproductmodel.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquoteproductmanager.h"

#include "instrumentstore.h"

#include <QList>

// What the condition forms' benchmarks load and push: count instruments (the store holding them
// alone), the first rb2405 of a product with a name and tick, and a quote of an instrument that
// moves with its bid.

inline void loadConditionFormInstruments(int count)
{
    QList<InstrumentExData> list;
    for (int i = 0; i < count; ++i) {
        InstrumentExData d;
        d.exchangeID = QStringLiteral("SHFE");
        d.productID = i == 0 ? QStringLiteral("rb") : QStringLiteral("p%1").arg(i / 10);
        d.instrumentID = i == 0 ? QStringLiteral("rb2405") : QStringLiteral("p%1%2").arg(i / 10).arg(2401 + i % 10);
        d.volumeMultiple = 10;
        list << d;
    }
    instrumentStoreOnly(list);
    MRVProductModel rb;
    rb.m_exchangeID = QStringLiteral("SHFE");
    rb.m_productID = QStringLiteral("rb");
    rb.m_productName = QStringLiteral("螺纹钢");
    rb.m_priceTick = 1;
    MRVQuoteProductManager::getInstance()->setProductModel({rb});
}

inline MRVInstrumentQuoteModel conditionFormQuote(const QString &id, float bid, int time)
{
    MRVInstrumentQuoteModel q;
    q.m_instrumentCode = id;
    q.m_updateTime = time;
    q.buy1Price = bid;
    q.sell1Price = bid + 1;
    q.buy1Volume = 12;
    q.sell1Volume = 7;
    q.m_lastPrice = bid;
    q.m_pushField91 = 4100;
    q.m_pushField92 = 3700;
    return q;
}
