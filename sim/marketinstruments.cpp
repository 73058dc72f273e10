#include "sim/marketinstruments.h"

#include "sim/counterfront.h"
#include "sim/marketgenerator.h"
#include "sim/quotemarket.h"
#include "sim/tradeaccounts.h"

namespace sim {

QVector<TradableInstrument> tradableInstruments(const MarketFixture &fixture, const MarketGenerator &generator)
{
    QVector<TradableInstrument> list;
    for (const FixtureInstrument &i : fixture.instruments) {
        const int index = generator.indexOf(i.id);
        if (i.combination || index < 0)
            continue;
        const MarketQuote &q = generator.quote(index);
        TradableInstrument t;
        t.id = i.id;
        t.exchange = i.exchange;
        t.product = i.product;
        t.multiple = i.multiple;
        t.tick = q.tick;
        t.upperLimit = q.price(q.upperLimitTicks);
        t.lowerLimit = q.price(q.lowerLimitTicks);
        t.index = index;
        list.append(t);
    }
    return list;
}

void followQuoteMarket(QuoteMarket &market, TradeAccounts &trade, CounterFront &counter, int intervalMs)
{
    // One market, one clock: the counters' times and trading days are the quote server's.
    trade.setMarketClock(market.marketClock());
    counter.setMarketClock(market.marketClock());
    trade.followMarket(market.fixture(), &market.generator(), intervalMs);
    counter.followMarket(market.fixture(), &market.generator(), intervalMs);
}

} // namespace sim
