#pragma once

#include "sim/marketclock.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QVector>

#include <memory>

namespace sim {

// Static terms of one tradable instrument as the simulated counter knows them: price limits, the
// contract multiple and the product's margin and commission rates.
struct InstrumentTerms
{
    QString instrumentId;
    QString productId;
    int multiple = 10;
    double upperLimit = 0.0; // 0: no limit
    double lowerLimit = 0.0;
    double marginRatioByMoney = 0.1;
    double openCommissionByMoney = 0.0;
    double openCommissionByVolume = 0.0;
    double closeCommissionByMoney = 0.0;
    double closeCommissionByVolume = 0.0;
    double closeTodayCommissionByMoney = 0.0;
    double closeTodayCommissionByVolume = 0.0;
    double priceTick = 0.0; // 0: unknown
};

// A combination (spread) of two legs as the exchange lists it: quoted and ordered as leg 1 minus
// leg 2, within its own price limits. A buy of it buys leg 1 and sells leg 2; a sell the reverse.
struct CombinationTerms
{
    QString instrumentId;
    QString leg1;
    QString leg2;
    double upperLimit = 0.0; // equal limits: none
    double lowerLimit = 0.0;
    double priceTick = 0.0;
};

// The wire-near records of the book, in the fields the trade pushes carry.
struct BookOrder
{
    QString orderId;
    QString instrumentId;
    int direction = 0; // 0 buy, 1 sell
    int offset = 0;    // 0 open, 1 close, 2 close today
    double price = 0.0;
    double averagePrice = 0.0;
    QString insertTime;
    QString tradeTime;
    int tradedVolume = 0;
    int volume = 0;
    int volumeLeft = 0;
    int hedge = 0;
    int status = 0; // 0 not traded, 1 partly, 2 traded, 3 cancelled, 4 error
    QString statusMessage;
    int custom = 0;
    QString sysId;
    int orderType = 0; // 1 any price
    // A conditional order rests untouched while held; once the last price meets the trigger it is
    // priced by its price code and placed like any other order.
    bool held = false;
    int conditionType = '1'; // CTP contingent condition: '1' at once, '5' >, '6' >=, '7' <, '8' <=
    double stopPrice = 0.0;
    int priceCode = 0; // held orders: 0 explicit price, 1 opponent, 2 market, 3 over-price
    int priceType = '2'; // CTP order-price type of the pushes
    int validity = 0;    // conditional orders: 0 today, 1 long-lived
    // A combination order's legs; empty for an order in a single instrument.
    QString leg1;
    QString leg2;
};

struct BookTrade
{
    QString tradeId;
    QString instrumentId;
    int direction = 0;
    int offset = 0;
    int hedge = 0;
    double price = 0.0;
    int volume = 0;
    QString tradeTime;
    QString tradeDay;
    QString orderId;
    QString sysId;
};

struct BookPosition
{
    QString instrumentId;
    int direction = 0; // 0 long, 1 short
    double price = 0.0; // average open price
    int position = 0;
    int ydPosition = 0;
    int tdPosition = 0;
    int hedge = 0;
    double closeProfit = 0.0;
    double positionProfit = 0.0;
    double commission = 0.0;
    double margin = 0.0;
    double positionCost = 0.0;
    double openCost = 0.0;
    double tdPrice = 0.0; // average open price of today's volume
    double ydPrice = 0.0; // reference price of yesterday's volume
};

struct BookFunds
{
    QString tradingDay;
    QString currencyId = QStringLiteral("CNY");
    double deposit = 0.0;
    double withdraw = 0.0;
    double preBalance = 0.0;
    double positionProfit = 0.0;
    double closeProfit = 0.0;
    double commission = 0.0;
    double fund = 0.0;
    double currentMargin = 0.0;
    double frozenMargin = 0.0;
    double frozenCash = 0.0;
    double frozenCommission = 0.0;
    double available = 0.0;
    double risk = 0.0;
    double cashin = 0.0;
};

// One change of the book, in the order a counter reports it: order, trade, position, funds.
struct BookEvent
{
    enum Kind { Order, OrderError, Cancel, Trade, Position, Funds };
    Kind kind = Order;
    BookOrder order;
    BookTrade trade;
    BookPosition position;
    BookFunds funds;
    int errorSource = 0; // OrderError: 1 exchange, 2 counter, 3 exchange check, 4 counter cancel
    int errorCode = 0;
    QString errorMessage;
};

// The order book, positions and funds of one simulated account. Orders rest at their limit price
// and fill when the market crosses them, as far as the quote's volume on the other side reaches;
// any-price orders take the other side at once. Everything is synchronous: each call returns the
// reply code of the request and appends the events it caused.
class TradeBook
{
public:
    // Reply codes of the trade server for inserts, cancels and close-and-reverse.
    enum ReplyCode {
        Accepted = 0,
        GeneralError = -1,
        NoPosition = -2,
        PositionBeingClosed = -3,
    };
    // Counter error ids of the rejection pushes (the published counter's numbering).
    enum CounterError {
        InstrumentNotFound = 16,
        BadOrderField = 15,
        CloseVolumeExceedsPosition = 30,
        PriceOutsideLimits = 31,
        OrderNotFound = 25,
        OrderAlreadyFinished = 26,
        // This server's own: a risk rule of the account refuses the order.
        RiskRuleRefused = 9001,
    };

    explicit TradeBook(const QString &tradingDay = QStringLiteral("20261214"));

    void setInstrument(const InstrumentTerms &terms);
    bool hasInstrument(const QString &instrumentId) const { return m_terms.contains(instrumentId); }
    InstrumentTerms terms(const QString &instrumentId) const { return m_terms.value(instrumentId); }
    // A combination the book trades: orders in it rest and fill at its own market; each fill is
    // booked as two leg trades with the order's reference, leg 2 at its last price and leg 1 at
    // leg 2 plus the fill price, with positions, margin and commission on the legs' terms.
    void setCombination(const CombinationTerms &terms);
    // The combination's terms; null for any other id.
    const CombinationTerms *combination(const QString &instrumentId) const;

    void setPreBalance(double preBalance);
    // A position carried over from the previous day, valued at the reference (settlement) price.
    void addYesterdayPosition(const QString &instrumentId, int direction, int volume, double ydPrice);

    struct Market
    {
        double bid = 0.0;
        int bidVolume = 0;
        double ask = 0.0;
        int askVolume = 0;
        double last = 0.0;
    };
    // The last known market of an instrument; all zero before the first.
    Market market(const QString &instrumentId) const { return m_markets.value(instrumentId); }
    bool hasMarket(const QString &instrumentId) const { return m_markets.contains(instrumentId); }
    // The last known market of an instrument; resting orders that it crosses fill.
    void setMarket(const QString &instrumentId, double bid, int bidVolume, double ask, int askVolume,
                   double last, QList<BookEvent> *events);

    int insertOrder(const QString &instrumentId, int direction, int offset, double price, int volume,
                    int custom, int orderType, int hedge, QList<BookEvent> *events);
    // Refuses an order as the counter refuses one, with the given text: the rejection push of an
    // order that never enters the book.
    int refuseOrder(const QString &instrumentId, int direction, int offset, double price, int volume, int custom,
                    int orderType, int hedge, const QString &text, QList<BookEvent> *events);
    // A conditional order (command 86): condition 0 <, 1 >, 2 <=, 3 >= against the last price;
    // price code 0 explicit price, 1 opponent, 2 market, 3 over-price. Held until triggered.
    int insertConditionOrder(const QString &instrumentId, int condition, double triggerPrice, int direction,
                             int offset, int priceCode, double price, int volume, int validity, int custom,
                             QList<BookEvent> *events);
    int cancelOrder(const QString &orderId, QList<BookEvent> *events);
    // Closes the whole position of one side (0 long, 1 short) at the other side's best price and,
    // with backhand set, opens the same volume in the other direction.
    int closeAndReverse(const QString &instrumentId, int direction, bool backhand, QList<BookEvent> *events);

    QList<BookOrder> orders() const { return m_orders; }
    QList<BookTrade> trades() const { return m_trades; }
    QList<BookPosition> positions() const;
    BookPosition position(const QString &instrumentId, int direction) const;
    BookFunds funds() const;
    const BookOrder *findOrder(const QString &orderId) const;

    // Clock text used for insert and trade times; tests pin it.
    void setClock(const QString &hhmmss) { m_clock = hhmmss; }
    // The market clock the insert and trade times are read from, unless pinned; by default the
    // machine's clock in China time.
    void setMarketClock(std::shared_ptr<const MarketClock> clock) { m_marketClock = std::move(clock); }

    QString tradingDay() const { return m_tradingDay; }
    // The day ends: its resting orders end (cancelled, except held conditional orders valid beyond
    // the day), the orders and trades of the new day start empty, today's lots become yesterday's
    // at the last price, and the balance with its profit and commission becomes the new day's
    // previous balance. The ended orders, the positions and the funds are reported as events.
    void rollDay(const QString &tradingDay, QList<BookEvent> *events);
    // A restart within the day that loses the orders: the book forgets them and numbers the next
    // ones from 1 again; positions, trades and funds stay.
    void restartNumbering();

private:
    static QString positionKey(const QString &instrumentId, int direction);
    // A new order as the request gives it, with the next order id and the time of now.
    BookOrder newOrder(const QString &instrumentId, int direction, int offset, double price, int volume, int custom,
                       int orderType, int hedge);
    int closableVolume(const QString &instrumentId, int positionDirection, int offset) const;
    int frozenCloseVolume(const QString &instrumentId, int positionDirection, int offset) const;
    void appendOrder(const BookOrder &order);
    void tryFill(int orderIndex, QList<BookEvent> *events);
    void cancelUnfilledAnyPrice(int orderIndex, QList<BookEvent> *events);
    // Places a held order whose trigger the market met; false when it is not met.
    bool trigger(int orderIndex, QList<BookEvent> *events);
    void fill(int orderIndex, double price, int volume, QList<BookEvent> *events);
    // The leg prices of a combination fill at `spread`; false while neither leg has a price.
    bool legPrices(const BookOrder &order, double spread, double *leg1, double *leg2) const;
    // Books one trade of an order in one instrument: the trade, the position, commission and margin.
    void bookTrade(const BookOrder &order, const QString &instrumentId, int direction, double price, int volume,
                   QList<BookEvent> *events);
    // Ends a resting order as cancelled and reports it.
    static void cancel(BookOrder &order, QList<BookEvent> *events);
    void revalue();
    void rejectAsCounter(const BookOrder &order, int code, const QString &text, QList<BookEvent> *events);
    BookEvent fundsEvent() const;
    QString now() const;
    // Forgets the frozen margin summed so far (an instrument's terms changed).
    void recountFrozenMargin();
    // Called before an order's price, volume or status changes: forgets the sum when it holds that
    // order's margin.
    void orderChanging(int orderIndex);

    QString m_tradingDay;
    QString m_clock;
    std::shared_ptr<const MarketClock> m_marketClock = std::make_shared<MarketClock>();
    // The local clock text of the last second asked for: converting to local time reads the time
    // zone anew on every call.
    mutable qint64 m_clockSecond = -1;
    mutable QString m_clockText;
    QHash<QString, InstrumentTerms> m_terms;
    QHash<QString, CombinationTerms> m_combinations;
    QHash<QString, Market> m_markets;
    QList<BookOrder> m_orders; // in insert order
    // Indices of the close orders that may still rest (finished ones leave on the next walk).
    mutable QVector<int> m_closeOrders;
    // The frozen margin of the first m_frozenCounted orders, summed in list order: orders are only
    // ever appended between changes, so funds() adds the new ones instead of walking every order.
    mutable double m_frozenMargin = 0.0;
    mutable int m_frozenCounted = 0;
    QList<BookTrade> m_trades;
    QMap<QString, BookPosition> m_positions;
    double m_preBalance = 0.0;
    double m_closeProfit = 0.0;
    double m_commission = 0.0;
    int m_nextOrder = 1;
    int m_nextTrade = 1;
};

} // namespace sim
