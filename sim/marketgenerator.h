#pragma once

#include "sim/marketfixture.h"

#include <QPair>
#include <QRandomGenerator>
#include <QVector>

namespace sim {

// The live state of one instrument or option on the simulated market. Prices are kept as whole
// ticks so that a long random walk never drifts off the tick grid.
struct MarketQuote
{
    QString id;
    bool combination = false;
    double tick = 1.0;
    qint64 preSettlementTicks = 0;
    qint64 upperLimitTicks = 0;
    qint64 lowerLimitTicks = 0;
    qint64 lastTicks = 0;
    qint64 openTicks = 0;
    qint64 highTicks = 0;
    qint64 lowTicks = 0;
    int volume = 0;
    double turnover = 0.0;
    int multiple = 1;
    int openInterest = 0;
    int preOpenInterest = 0;
    int lastTradeVolume = 0;
    int bidVolume = 0;
    int askVolume = 0;
    int hour = 9, minute = 0, second = 0;

    double price(qint64 ticks) const { return ticks * tick; }
    double last() const { return price(lastTicks); }
    double bid() const { return price(lastTicks - 1); }
    double ask() const { return price(lastTicks + 1); }
};

// Push field ids of the quote server's quote pushes.
namespace PushField {
enum : qint8 {
    Open = 1, High = 2, Low = 3, PreClose = 4, Last = 5, Close = 6,
    Volume = 11, Turnover = 12, OpenInterest = 13, PreOpenInterest = 14,
    PreSettlement = 15, Settlement = 16, LastTradeVolume = 17,
    Bid1 = 21, Bid1Volume = 22, Ask1 = 23, Ask1Volume = 24,
    UpperLimit = 91, LowerLimit = 92, // the day's limit prices
};
}

using PushItems = QVector<QPair<qint8, double>>;

// A seeded random walk: each step moves the last price by whole ticks within the limit prices,
// volume and open interest grow, and the best bid and ask stay one tick either side of the last
// price (inside the limits). The same seed gives the same market.
class MarketGenerator
{
public:
    explicit MarketGenerator(const MarketFixture &fixture, quint32 seed = 20240101,
                             double limitFraction = 0.07);

    int instrumentCount() const { return m_quotes.size(); }
    int indexOf(const QString &id) const { return m_index.value(id, -1); }
    const MarketQuote &quote(int index) const { return m_quotes.at(index); }

    // Every field of a quote, as the first push or a snapshot carries them.
    PushItems fullItems(int index) const;
    // Moves the instrument one step and returns the fields that changed.
    PushItems step(int index);
    // Sets the market time written into every later quote.
    void setTime(int hour, int minute, int second);

private:
    QVector<MarketQuote> m_quotes;
    QHash<QString, int> m_index;
    QRandomGenerator m_random;
};

} // namespace sim
