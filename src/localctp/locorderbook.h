#pragma once

#include "localctp/locrecordkeytable.h"
#include "model/locinvestorpositionmodel.h"
#include "model/locordermodel.h"
#include "model/loctrademodel.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// The book of one local account as its counter reports it: orders, trades and positions (today's
// and older lots). The counter adapter decodes the counter's records and feeds every order return,
// trade return, snapshot and query answer, refusal and cancel answer here; the book keeps the
// state, with one rule for each figure, so that it ends as the counter's own book whatever order
// the counter's returns come in (a fill's trade before or after its order return, a snapshot or the
// end of a login between them).
//
// Threads: the adapter's callback thread feeds it; its login thread copies the lists when it
// reports the login. Every operation takes the book's lock; readers get copies.
class LOCOrderBook
{
public:
    // Exchange (9) and order or trade number (21) with their separator.
    using RecordKey = LOCRecordKey<32>;

    // What the counter's order record says of its state: the one table that reads it is
    // statusOf.
    struct StatusCodes
    {
        char status = 0;       // the counter's order status
        char submitStatus = 0; // its submit status
        int volume = 0;        // lots ordered
        int left = 0;          // lots still working
        bool conditional = false; // a conditional order (held for a trigger until touched)
    };

    // The status an order takes from its record when the book first sees it (in a snapshot or a
    // first return). touchedStatus: the variant reports a touched conditional order as touched
    // ('c'); the other reads a touch from the volumes.
    static LOCOrderStatusType statusOf(const StatusCodes &codes, bool touchedStatus);

    // An order return, decoded. The whole order is decoded only when the book does not hold it.
    struct OrderReturn
    {
        QString key;           // "session|front|reference"
        bool numbered = false; // the return carries an exchange order number
        RecordKey number;      // exchange and exchange order number, when numbered
        char status = 0;       // the counter's order status
        char submitStatus = 0;
        int traded = 0;        // the counter's traded volume
        int left = 0;          // the counter's volume still working
        int volume = 0;        // lots ordered
        bool conditional = false;
        QString statusMessage;
        QString insertTime;    // the clock time when the return has none
        QString cancelTime;    // of a cancel only: the clock time when the return has none
        std::function<LOCOrderModel()> whole; // the order as a first return shows it, its status apart
    };

    // A trade return, decoded; the trade's order key and sequence are the book's.
    struct TradeReturn
    {
        LOCTradeModel trade; // m_sysID, m_orderID and m_sequence are the book's
        RecordKey number;    // exchange and exchange order number
        RecordKey id;        // exchange and trade id
    };

    enum class OrderChange { New, Changed, Cancelled, Rejected };

    // What a live trade return did.
    enum class TradeOutcome {
        Held,      // its order's number is not known yet: held until an order return brings it
        Duplicate, // counted already
        Applied,   // in the trades; order and position updated (positionUpdate 0: no position moved)
    };

    // One return kept while a login loads its snapshots, with how many of them were answered before
    // it came (1 positions, 2 orders, 3 trades).
    struct KeptReturn
    {
        bool isTrade = false;
        int answered = 0;
        OrderReturn order;
        TradeReturn trade;
    };

    explicit LOCOrderBook(bool touchedStatus = true)
        : m_touchedStatus(touchedStatus)
    {
    }
    LOCOrderBook(const LOCOrderBook &) = delete;
    LOCOrderBook &operator=(const LOCOrderBook &) = delete;

    // ---- returns ----
    // The order return's change; the order as it now is, and the trade returns held for its
    // exchange number, which it releases (the caller hands each to applyTrade).
    OrderChange applyOrderReturn(const OrderReturn &r, LOCOrderModel &order, QList<TradeReturn> &released);
    TradeOutcome applyTrade(const TradeReturn &r, LOCTradeModel &trade, LOCOrderModel &order,
                            LOCInvestorPositionModel &position, int &positionUpdate);
    // A refused insert: added at the end, with its sequence, unless the order is held already (its
    // own return came first); false then.
    bool addRefusedOrder(LOCOrderModel &order);
    // A copy of the order of the key; false when the book does not hold it.
    bool findOrder(const QString &key, LOCOrderModel *order);

    // One row of the counter's position answer (a row per instrument, direction, hedge flag and,
    // on SHFE and INE, date of the lots).
    struct PositionRow
    {
        QString instrumentID;
        char direction = 0; // the counter's: '2' long, '3' short
        char hedge = 0;     // 0 when not one of the terminal's flags
        int position = 0;
        int today = 0;
        double openCost = 0.0;
        double positionCost = 0.0;
        double margin = 0.0;
        double commission = 0.0;
        double closeProfit = 0.0;
        double positionProfit = 0.0;
        double preSettlementPrice = 0.0;
    };

    // ---- snapshots and query answers ----
    // The position answer: its rows merged into one position per instrument and direction, with
    // money and prices from the instrument's multiple. At the login it is the held positions; after
    // it only the margins of the held positions are taken. Returns the held positions after it;
    // answer, when given, receives the answer's own positions.
    QList<LOCInvestorPositionModel> setPositionAnswer(const QList<PositionRow> &rows, bool login,
                                                      QList<LOCInvestorPositionModel> *answer = nullptr);
    // The answer's rows merged and valued (all in double: a 32-bit volume times multiple overflows).
    static QList<LOCInvestorPositionModel> mergePositions(const QList<PositionRow> &rows);
    // The order snapshot (latest first); numbers maps each exchange and order number ("exchange|id")
    // to its order's key.
    QList<LOCOrderModel> setOrderSnapshot(const QList<LOCOrderModel> &orders, const QHash<QString, QString> &numbers,
                                          bool login);
    // The trade snapshot (latest first), each trade with its exchange and order number and trade id.
    QList<LOCTradeModel> setTradeSnapshot(const QList<TradeReturn> &trades, bool login);

    // ---- the login ----
    void beginLogin();
    // A return that came while logging in; false when the login has ended meanwhile (the return is
    // then the caller's to apply as a live one).
    bool keepLoginReturn(const KeptReturn &kept);
    // Applies the kept returns, then runs publish (which moves the adapter to ready) and copies the
    // lists, all in one step, so no live return falls between them.
    void finishLogin(const std::function<void()> &publish, QList<LOCInvestorPositionModel> *positions,
                     QList<LOCOrderModel> *orders, QList<LOCTradeModel> *trades);

    // Empties the lists (a failed login, a release). The exchange numbers learnt and the trades held
    // for unknown numbers stay: a later return of those orders is still matched.
    void clear();

    // Copies, for readers and checks.
    QList<LOCOrderModel> orders();
    QList<LOCTradeModel> trades();
    QList<LOCInvestorPositionModel> positions();
    int heldTradeCount();

    // A price nobody can know: the multiple behind it is missing. Shown as none, never valued.
    static double unknownPrice();
    static const QString &allTradedText();
    static const QString &partTradedText();

private:
    // An exchange number's order: its key (sharing the held order's text) and, while the indexing
    // of generation holds, its place in m_orders counted from m_indexBase.
    struct OrderLink
    {
        QString key;
        int place = 0;
        int generation = -1;
    };

    OrderChange changeOrder(const OrderReturn &r, int &index);
    void learnNumber(const OrderReturn &r, LOCOrderModel &held, QList<TradeReturn> &released);
    void linkUnlinkedTrades(const QString &number, const QString &orderKey);
    TradeOutcome applyTradeParts(const TradeReturn &r, bool all, LOCTradeModel &trade, LOCOrderModel &order,
                                 LOCInvestorPositionModel &position, int &positionUpdate);
    int orderOfNumber(const RecordKey &number);
    void refigureFromTrades(LOCOrderModel &order) const;
    static void refigure(LOCOrderModel &order, const QList<const LOCTradeModel *> &trades);
    static void settleFill(LOCOrderModel &order, bool fillText);
    int applyFill(const LOCTradeModel &trade, LOCInvestorPositionModel &position);
    int positionIndex(LOCTradeDirectionType direction, const QString &instrumentID) const;
    int orderIndex(const QString &key);
    int linkedOrder(OrderLink &link);
    void rebuildOrderIndexes();
    void addOrder(const LOCOrderModel &order, bool inFront);
    static QString numberText(const RecordKey &key);

    const bool m_touchedStatus;
    QMutex m_mutex{QMutex::Recursive};
    QList<LOCOrderModel> m_orders;
    QList<LOCTradeModel> m_trades;
    QList<LOCInvestorPositionModel> m_positions;
    LOCRecordKeyTable<32, OrderLink> m_numbers; // exchange and order number to the order
    LOCRecordKeyTable<32, char> m_tradeIDs;     // exchange and trade id of every trade in m_trades
    // Trade returns whose order's number no return has brought yet, by "exchange|number".
    QHash<QString, QList<TradeReturn>> m_heldTrades;
    // Trades of the trade snapshot whose order the book did not know: "exchange|number" to their
    // trade ids, linked when an order return brings the number.
    QHash<QString, QStringList> m_unlinkedTrades;
    QHash<QString, int> m_orderIndexes; // order key to its place in m_orders (see orderIndex)
    int m_indexGeneration = 0;          // changes whenever m_orderIndexes is rebuilt or dropped
    int m_indexBase = 0;
    bool m_loggingIn = true; // until a login finishes or the book is cleared: returns are kept
    int m_loginAnswers = 0;
    QList<KeptReturn> m_kept;
};
