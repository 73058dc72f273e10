#pragma once

#include "model/mrvinstrumentquotemodel.h"

// Copies a quote into another without touching the instrument code when both already share it.
// Assigning a whole quote costs two atomic reference-count changes for its code; on the push path,
// where the same instrument's quote is copied again and again, the values alone are copied.
inline void copyQuoteValues(MRVInstrumentQuoteModel &to, const MRVInstrumentQuoteModel &from)
{
    if (!to.m_instrumentCode.isSharedWith(from.m_instrumentCode))
        to.m_instrumentCode = from.m_instrumentCode;
    to.m_status = from.m_status;
    to.m_updateTime = from.m_updateTime;
    to.m_openPrice = from.m_openPrice;
    to.m_highPrice = from.m_highPrice;
    to.m_lowPrice = from.m_lowPrice;
    to.m_closePrice = from.m_closePrice;
    to.m_lastPrice = from.m_lastPrice;
    to.m_acceptVolumn = from.m_acceptVolumn;
    to.m_acceptMoney = from.m_acceptMoney;
    to.m_openInterest = from.m_openInterest;
    to.m_preClosePrice = from.m_preClosePrice;
    to.m_preSettlementPrice = from.m_preSettlementPrice;
    to.m_settlementPrice = from.m_settlementPrice;
    to.m_pushField41 = from.m_pushField41;
    to.m_pushField42 = from.m_pushField42;
    to.m_preOpenInterest = from.m_preOpenInterest;
    to.m_pushField91 = from.m_pushField91;
    to.m_pushField92 = from.m_pushField92;
    to.buy1Price = from.buy1Price;
    to.buy1Volume = from.buy1Volume;
    to.sell1Price = from.sell1Price;
    to.sell1Volume = from.sell1Volume;
    to.lastTradeVolume = from.lastTradeVolume;
}
