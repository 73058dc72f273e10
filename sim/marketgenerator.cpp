/*
 * Holds a quote for each instrument and option in whole ticks and moves one of them per step by
 * random draws. The constructor lays out the fixture's instruments first and its options after
 * them, and that position is the index the other methods take. fullItems() reports a quote without
 * changing it, while step() changes it and returns the fields to push. The quotes share one random
 * generator, so a seed repeats a market only when step() is called for the same indexes in the
 * same order.
 */
#include "sim/marketgenerator.h"

#include <QtMath>

namespace sim {

namespace {

MarketQuote makeQuote(const QString &id, double tick, double base, bool combination, int multiple,
                      double limitFraction, int openInterest)
{
    MarketQuote q;
    q.id = id;
    q.combination = combination;
    // Prices are divided by the tick below, so zero or a negative value is replaced by 1.
    q.tick = tick > 0.0 ? tick : 1.0;
    q.multiple = multiple;
    q.preSettlementTicks = qRound64(base / q.tick);
    // Spreads may sit at zero or below; their band is measured on the legs' scale.
    const qint64 band = qMax<qint64>(10, qRound64(qAbs(combination ? 1000.0 : base) * limitFraction / q.tick));
    // A base of 3000 with tick 1 and a fraction of 0.07 has a band of 210 ticks, so limits of 3210
    // and 2790. A combination with that tick and fraction gets 70 ticks either side of its base.
    q.upperLimitTicks = q.preSettlementTicks + band;
    // Outright prices stop at one tick and so remain positive; a combination's lower limit may be
    // negative.
    q.lowerLimitTicks = combination ? q.preSettlementTicks - band : qMax<qint64>(1, q.preSettlementTicks - band);
    q.lastTicks = q.openTicks = q.highTicks = q.lowTicks = q.preSettlementTicks;
    q.openInterest = q.preOpenInterest = openInterest;
    q.bidVolume = q.askVolume = 10;
    return q;
}

} // namespace

MarketGenerator::MarketGenerator(const MarketFixture &fixture, quint32 seed, double limitFraction)
    : m_random(seed)
{
    m_quotes.reserve(fixture.instruments.size() + fixture.options.size());
    for (const FixtureInstrument &i : fixture.instruments)
        m_quotes.append(makeQuote(i.id, i.tick, i.basePrice, i.combination, i.multiple, limitFraction, 100000));
    // Options get a band of at least half their base price, even when the fraction for futures is
    // narrower.
    for (const FixtureOption &o : fixture.options)
        m_quotes.append(makeQuote(o.id, o.tickTenThousandths / 10000.0, o.basePrice, false, o.multiple,
                                  qMax(limitFraction, 0.5), 2000));
    for (int i = 0; i < m_quotes.size(); ++i)
        m_index.insert(m_quotes.at(i).id, i);
}

void MarketGenerator::setTime(int hour, int minute, int second)
{
    for (MarketQuote &q : m_quotes) {
        q.hour = hour;
        q.minute = minute;
        q.second = second;
    }
}

PushItems MarketGenerator::fullItems(int index) const
{
    const MarketQuote &q = m_quotes.at(index);
    const double lower = q.price(q.lowerLimitTicks), upper = q.price(q.upperLimitTicks);
    PushItems items = {
        {PushField::Open, q.price(q.openTicks)},
        {PushField::High, q.price(q.highTicks)},
        {PushField::Low, q.price(q.lowTicks)},
        {PushField::PreClose, q.price(q.preSettlementTicks)},
        {PushField::Last, q.last()},
        {PushField::PreSettlement, q.price(q.preSettlementTicks)},
        {PushField::Bid1, qMax(lower, q.bid())},
        {PushField::Bid1Volume, double(q.bidVolume)},
        {PushField::Ask1, qMin(upper, q.ask())},
        {PushField::Ask1Volume, double(q.askVolume)},
        {PushField::UpperLimit, upper},
        {PushField::LowerLimit, lower},
    };
    // Combinations are quoted without volume, turnover or open interest; step() leaves the same
    // fields out.
    if (!q.combination) {
        items += {{PushField::Volume, double(q.volume)},
                  {PushField::Turnover, q.turnover},
                  {PushField::OpenInterest, double(q.openInterest)},
                  {PushField::PreOpenInterest, double(q.preOpenInterest)},
                  {PushField::LastTradeVolume, double(q.lastTradeVolume)}};
    }
    return items;
}

PushItems MarketGenerator::step(int index)
{
    MarketQuote &q = m_quotes[index];
    // The draws below happen in a fixed order, for combinations too. Adding, dropping or moving
    // one changes the market that a given seed produces.
    const qint64 move = qint64(m_random.bounded(5)) - 2; // -2..+2 ticks
    const qint64 next = qBound(q.lowerLimitTicks, q.lastTicks + move, q.upperLimitTicks);
    const int traded = 1 + int(m_random.bounded(20));
    q.lastTradeVolume = traded;
    q.volume += traded;
    q.turnover += traded * q.price(next) * q.multiple;
    // The change lies between 1 - traded and 1 + traded, so it leans upwards by one on average: 5
    // traded gives -4 to +6. The total is held at zero or above.
    q.openInterest = qMax(0, q.openInterest + int(m_random.bounded(2 * traded + 1)) - traded + 1);
    q.bidVolume = 1 + int(m_random.bounded(200));
    q.askVolume = 1 + int(m_random.bounded(200));

    PushItems items;
    // An unchanged last price is not sent, and it cannot set a new high or low; the book fields
    // below are sent in either case.
    if (next != q.lastTicks) {
        q.lastTicks = next;
        items.append({PushField::Last, q.last()});
        if (next > q.highTicks) {
            q.highTicks = next;
            items.append({PushField::High, q.price(next)});
        }
        if (next < q.lowTicks) {
            q.lowTicks = next;
            items.append({PushField::Low, q.price(next)});
        }
    }
    // The book stays one tick either side of the last price, never beyond a limit price.
    items.append({PushField::Bid1, qMax(q.price(q.lowerLimitTicks), q.bid())});
    items.append({PushField::Bid1Volume, double(q.bidVolume)});
    items.append({PushField::Ask1, qMin(q.price(q.upperLimitTicks), q.ask())});
    items.append({PushField::Ask1Volume, double(q.askVolume)});
    if (!q.combination) {
        items.append({PushField::Volume, double(q.volume)});
        items.append({PushField::Turnover, q.turnover});
        items.append({PushField::OpenInterest, double(q.openInterest)});
        items.append({PushField::LastTradeVolume, double(q.lastTradeVolume)});
    }
    return items;
}

} // namespace sim
