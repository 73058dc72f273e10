#pragma once

#include "model/mrvinstrumentquotemodel.h"

#include <QString>

// The last quote values a trader keeps per subscribed instrument to value its positions.
struct MRVQuotePriceData
{
    QString instrumentID;
    int updateTime = 0;
    float lastPrice = 0;
    float settlementPrice = 0;
    float buy1Price = 0;
    int buy1Volume = 0;
    float sell1Price = 0;
    int sell1Volume = 0;

    // The first quote of an instrument, taken as it is.
    static MRVQuotePriceData fromQuote(const MRVInstrumentQuoteModel &quote)
    {
        MRVQuotePriceData r;
        r.instrumentID = quote.m_instrumentCode;
        r.updateTime = quote.m_updateTime;
        r.lastPrice = quote.m_lastPrice;
        r.settlementPrice = quote.m_settlementPrice;
        r.buy1Price = quote.buy1Price;
        r.buy1Volume = quote.buy1Volume;
        r.sell1Price = quote.sell1Price;
        r.sell1Volume = quote.sell1Volume;
        return r;
    }

    // A later quote: its time, and the last price and best prices and volumes it carries (a quote
    // without them keeps the ones before). The settlement price is the caller's rule.
    void mergeQuote(const MRVInstrumentQuoteModel &quote)
    {
        updateTime = quote.m_updateTime;
        if (quote.m_lastPrice > 0)
            lastPrice = quote.m_lastPrice;
        if (quote.buy1Price > 0)
            buy1Price = quote.buy1Price;
        if (quote.buy1Volume > 0)
            buy1Volume = quote.buy1Volume;
        if (quote.sell1Price > 0)
            sell1Price = quote.sell1Price;
        if (quote.sell1Volume > 0)
            sell1Volume = quote.sell1Volume;
    }
};
