#pragma once

#include <QString>
#include <QVector>

namespace sim {

class CounterFront;
class MarketFixture;
class MarketGenerator;
class QuoteMarket;
class TradeAccounts;

// The margin and commission rates the simulated counters publish for every instrument and book
// with (by money).
namespace CounterRates {
constexpr double margin = 0.1;
constexpr double open = 0.0001;
constexpr double close = 0.0001;
constexpr double closeToday = 0.0002;
} // namespace CounterRates

// One instrument of the simulated market that the simulated counters trade: a future, an option or
// a combination of two futures of the fixture that the generator prices, with the terms the
// generator gives it.
struct TradableInstrument
{
    QString id;
    QString exchange;
    QString product;
    int multiple = 1;
    double tick = 1.0;
    double upperLimit = 0.0;
    double lowerLimit = 0.0;
    int index = -1; // in the generator
    QString leg1;   // combinations only: bought by a buy of the combination
    QString leg2;   // combinations only: sold by a buy of the combination
};

// How the exchanges price the two legs of a spread filled at spread: leg 2 at its market and leg 1
// at leg 2 plus the spread, the other way round while leg 2 has no price; false when neither has.
bool spreadLegPrices(double last1, double last2, double spread, double *leg1, double *leg2);

// The market's tradable instruments: the futures in the fixture's listing order, then the options.
QVector<TradableInstrument> tradableInstruments(const MarketFixture &fixture, const MarketGenerator &generator);
// The market's combinations whose two legs it trades, in the fixture's listing order.
QVector<TradableInstrument> tradableCombinations(const MarketFixture &fixture, const MarketGenerator &generator);

// korvel-sim's counters follow its quote server's market: the trade server and the counter front
// trade the market's instruments at the generator's prices, taken every intervalMs.
void followQuoteMarket(QuoteMarket &market, TradeAccounts &trade, CounterFront &counter, int intervalMs);

} // namespace sim
