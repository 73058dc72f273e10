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

// One instrument of the simulated market that the simulated counters trade: a future or an option
// of the fixture that the generator prices (combinations are quoted, never traded), with the terms
// the generator gives it.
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
};

// The market's tradable instruments: the futures in the fixture's listing order, then the options.
QVector<TradableInstrument> tradableInstruments(const MarketFixture &fixture, const MarketGenerator &generator);

// korvel-sim's counters follow its quote server's market: the trade server and the counter front
// trade the market's instruments at the generator's prices, taken every intervalMs.
void followQuoteMarket(QuoteMarket &market, TradeAccounts &trade, CounterFront &counter, int intervalMs);

} // namespace sim
