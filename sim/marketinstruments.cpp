/*
 * Joins the fixture's static terms with the generator's live quotes to list what can be traded,
 * and ties the trading peers to the quote market. Both list builders walk the fixture in its own
 * order and look up each id in the generator, whose position is stored as the index for later
 * price reads. Ids the generator does not know are left out.
 */
#include "sim/marketinstruments.h"

#include "sim/counterfront.h"
#include "sim/marketgenerator.h"
#include "sim/quotemarket.h"
#include "sim/tradeaccounts.h"

namespace sim {

namespace {

// The terms the generator gives an instrument it prices.
TradableInstrument tradable(const MarketGenerator &generator, int index, const QString &exchange,
                            const QString &product, int multiple)
{
    const MarketQuote &q = generator.quote(index);
    TradableInstrument t;
    t.id = q.id;
    t.exchange = exchange;
    t.product = product;
    t.multiple = multiple;
    t.tick = q.tick;
    // Limits are held in ticks by the generator and become prices here.
    t.upperLimit = q.price(q.upperLimitTicks);
    t.lowerLimit = q.price(q.lowerLimitTicks);
    t.index = index;
    return t;
}

} // namespace

bool spreadLegPrices(double last1, double last2, double spread, double *leg1, double *leg2)
{
    // The second leg's last price anchors the pair when it is positive, and the first leg's only
    // otherwise. With last2 = 3009 and a spread of -9, the legs become 3000 and 3009, so their
    // difference equals the spread. If neither is positive, false is returned and the outputs stay
    // untouched.
    if (last2 > 0) {
        *leg2 = last2;
        *leg1 = last2 + spread;
    } else if (last1 > 0) {
        *leg1 = last1;
        *leg2 = last1 - spread;
    } else {
        return false;
    }
    return true;
}

QVector<TradableInstrument> tradableInstruments(const MarketFixture &fixture, const MarketGenerator &generator)
{
    QVector<TradableInstrument> list;
    for (const FixtureInstrument &i : fixture.instruments) {
        const int index = generator.indexOf(i.id);
        if (!i.combination && index >= 0)
            list.append(tradable(generator, index, i.exchange, i.product, i.multiple));
    }
    // Options trade as the futures do, at the generator's prices within its limits.
    for (const FixtureOption &o : fixture.options) {
        const int index = generator.indexOf(o.id);
        if (index >= 0)
            list.append(tradable(generator, index, o.exchange, o.product, o.multiple));
    }
    return list;
}

QVector<TradableInstrument> tradableCombinations(const MarketFixture &fixture, const MarketGenerator &generator)
{
    QVector<TradableInstrument> list;
    for (const FixtureInstrument &i : fixture.instruments) {
        const int index = generator.indexOf(i.id);
        // Only a pair whose two legs are both priced by the generator is listed. The size test
        // comes before the at() calls, which need both positions to exist.
        if (!i.combination || index < 0 || i.legs.size() != 2 || generator.indexOf(i.legs.at(0)) < 0
            || generator.indexOf(i.legs.at(1)) < 0)
            continue;
        TradableInstrument t = tradable(generator, index, i.exchange, i.product, i.multiple);
        t.leg1 = i.legs.at(0);
        t.leg2 = i.legs.at(1);
        list.append(t);
    }
    return list;
}

void followQuoteMarket(QuoteMarket &market, TradeAccounts &trade, CounterFront &counter, int intervalMs)
{
    // One market, one clock: the counters' times and trading days are the quote server's.
    trade.setMarketClock(market.marketClock());
    counter.setMarketClock(market.marketClock());
    // Both peers receive the address of the same generator, so their prices come from the one walk
    // that the quotes show.
    trade.followMarket(market.fixture(), &market.generator(), intervalMs);
    counter.followMarket(market.fixture(), &market.generator(), intervalMs);
}

} // namespace sim
