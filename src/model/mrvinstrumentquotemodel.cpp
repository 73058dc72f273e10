/*
 * Folds successive quotes of one instrument into a single record and renders a record as text. A
 * merge first compares both times and refuses an earlier quote before anything is written. It then
 * settles the instrument code, because the code decides which of two acceptance rules the fields
 * go through. Each price or volume is taken or kept on its own, so a partial quote updates what it
 * carries and leaves the rest.
 */
#include "model/mrvinstrumentquotemodel.h"

#include "util/mrvstringutil.h"

namespace {
QString number(double value)
{
    // Six significant digits: 4123.35 prints in full, 1234567 as 1.23457e+06 and the no-value
    // price as 1e+08.
    return QString::number(value, 'g', 6);
}

template<typename T, typename Accept> void take(T &target, T value, Accept accept)
{
    if (accept(value))
        target = value;
}
} // namespace

bool MRVInstrumentQuoteModel::merge(const MRVInstrumentQuoteModel &newer)
{
    // A record still at time 0 takes anything; a stored -1 only refuses times below -1.
    if (m_updateTime > 0 && newer.m_updateTime >= 0) {
        // Places are compared, not raw times: a stored 235959 lies at 35959 and a quote at 500
        // (00:05:00) at 40500, so it is accepted although its number is smaller. Equal places
        // pass, so several quotes within one second all merge.
        if (tradingDayPlace(newer.m_updateTime) < tradingDayPlace(m_updateTime))
            return false;
    } else if (newer.m_updateTime < m_updateTime && m_updateTime != 0) {
        // With 93000 stored, a quote at -1 ends here: a quote without a time cannot replace one
        // that has a time.
        return false;
    }

    // Has to precede the combination test below: a fresh record has no code yet and would be
    // judged without one.
    if (m_instrumentCode.isEmpty())
        m_instrumentCode = newer.m_instrumentCode;
    // Taken without a test, so time and status move on even when every price in the quote is
    // refused.
    m_updateTime = newer.m_updateTime;
    m_status = newer.m_status;

    // A price field missing from this table is not merged on either path.
    float MRVInstrumentQuoteModel::*const prices[]
        = {&MRVInstrumentQuoteModel::m_openPrice,
           &MRVInstrumentQuoteModel::m_highPrice,
           &MRVInstrumentQuoteModel::m_lowPrice,
           &MRVInstrumentQuoteModel::m_closePrice,
           &MRVInstrumentQuoteModel::m_lastPrice,
           &MRVInstrumentQuoteModel::m_preClosePrice,
           &MRVInstrumentQuoteModel::m_preSettlementPrice,
           &MRVInstrumentQuoteModel::m_settlementPrice,
           &MRVInstrumentQuoteModel::m_pushField91,
           &MRVInstrumentQuoteModel::m_pushField92,
           &MRVInstrumentQuoteModel::buy1Price,
           &MRVInstrumentQuoteModel::sell1Price};

    // Spread prices may be zero or negative: a combination takes every displayable value.
    if (MRVStringUtil::isCombinationInstrumentID(m_instrumentCode)) {
        for (auto field : prices)
            take(this->*field, newer.*field,
                 [](float p) { return MRVStringUtil::isDisplayablePrice(p); });
        // The day's volume, turnover and open interest are not listed, so a combination keeps what
        // it had stored for them.
        int MRVInstrumentQuoteModel::*const volumes[]
            = {&MRVInstrumentQuoteModel::m_pushField41, &MRVInstrumentQuoteModel::m_pushField42,
               &MRVInstrumentQuoteModel::buy1Volume, &MRVInstrumentQuoteModel::sell1Volume};
        for (auto field : volumes)
            take(this->*field, newer.*field, MRVStringUtil::isDisplayableVolume);
        return true;
    }

    // Above 0, and never the no-value sentinel: a quote without a price must not wipe a real one.
    for (auto field : prices)
        take(this->*field, newer.*field,
             [](float p) { return p > 0.0f && MRVStringUtil::isDisplayablePrice(p); });
    int MRVInstrumentQuoteModel::*const volumes[]
        = {&MRVInstrumentQuoteModel::m_acceptVolumn,    &MRVInstrumentQuoteModel::m_openInterest,
           &MRVInstrumentQuoteModel::m_pushField41,     &MRVInstrumentQuoteModel::m_pushField42,
           &MRVInstrumentQuoteModel::m_preOpenInterest, &MRVInstrumentQuoteModel::buy1Volume,
           &MRVInstrumentQuoteModel::sell1Volume};
    // Zero is a real volume here: 0 replaces a stored 12, while the no-value -1 leaves the 12 in
    // place.
    for (auto field : volumes)
        take(this->*field, newer.*field, [](int v) { return v >= 0; });
    take(m_acceptMoney, newer.m_acceptMoney, [](double m) { return m > 0.0; });
    return true;
}

int MRVInstrumentQuoteModel::tradingDayPlace(int hhmmss)
{
    constexpr int nightStart = 200000;
    // Evening times move down by 200000 and the others up by 40000: 210000 gives 10000, 93000
    // gives 133000 and 195959 gives 235959. The results serve for ordering only; their differences
    // are not durations.
    return hhmmss >= nightStart ? hhmmss - nightStart : hhmmss + (240000 - nightStart);
}

QString MRVInstrumentQuoteModel::toString() const
{
    // The four push fields and the previous open interest do not appear in this text.
    return QStringLiteral("MRVInstrumentQuoteModel m_instrumentCode:") + m_instrumentCode
        + QStringLiteral(" m_status:") + QString::number(m_status)
        + QStringLiteral(" m_updateTime:") + QString::number(m_updateTime)
        + QStringLiteral(" m_openPrice:") + number(m_openPrice) + QStringLiteral(" m_highPrice:")
        + number(m_highPrice) + QStringLiteral(" m_lowPrice:") + number(m_lowPrice)
        + QStringLiteral(" m_closePrice:") + number(m_closePrice) + QStringLiteral(" m_lastPrice:")
        + number(m_lastPrice) + QStringLiteral(" m_acceptVolumn:") + QString::number(m_acceptVolumn)
        + QStringLiteral(" m_acceptMoney:") + number(m_acceptMoney)
        + QStringLiteral(" m_openInterest:") + QString::number(m_openInterest)
        + QStringLiteral(" m_preClosePrice:") + number(m_preClosePrice)
        + QStringLiteral(" m_preSettlementPrice:") + number(m_preSettlementPrice)
        + QStringLiteral(" m_settlementPrice:") + number(m_settlementPrice)
        + QStringLiteral(" buy1Price:") + number(buy1Price) + QStringLiteral(" buy1Volume:")
        + QString::number(buy1Volume) + QStringLiteral(" sell1Price:") + number(sell1Price)
        + QStringLiteral(" sell1Volume:") + QString::number(sell1Volume)
        + QStringLiteral(" lastTradeVolume:") + QString::number(lastTradeVolume);
}
