#pragma once

#include "sim/counterwire.h"
#include "sim/marketclock.h"
#include "sim/marketinstruments.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTimer>
#include <functional>
#include <memory>

class QTcpSocket;

namespace sim {

class MarketFixture;
class MarketGenerator;

// One account of the simulated counter. Only hashes of the password and authentication code are
// kept; what a library sends is compared and dropped, never logged or stored.
struct CounterAccount
{
    QString brokerId;
    QString userId;
    QByteArray passwordHash;
    QString appId;             // empty: the account needs no client authentication
    QByteArray authCodeHash;
};

// What the front received, without any secret: for tests and the control channel.
struct CounterRequest
{
    quint16 type = 0;
    qint32 requestId = 0;
    QString variant;  // of the session's library
    QString brokerId;
    QString userId;
    QString appId;
    QString tradingDay; // of a statement query: the day or month asked, empty for the latest
};

// One account's trading day at the counter: the records its queries answer (each a message of the
// record's named fields) and what its orders change.
// Position rows follow the counter's form: one row per instrument, direction, hedge flag and
// position date; SHFE and INE keep today's lots (PositionDate '1') apart from older ones ('2'),
// the other exchanges hold both in one row. On SHFE and INE a close-today ('3') takes today's lots
// and every other close older ones only; elsewhere any close takes from the whole position. Closed
// rows stay for the day with their close profit.
struct CounterBook
{
    counterwire::Message funds;
    QList<counterwire::Message> positions;
    QList<counterwire::Message> orders;
    QList<counterwire::Message> trades;
    QString statement; // the latest, answered to a query that names no date
    // Statements a query names by its trading day (yyyyMMdd) or month (yyyyMM); a date without one
    // is answered with no statement.
    QHash<QString, QString> statementsByDate;
};

// The simulated broker counter front that the four counter libraries (localctplib/<variant>/)
// connect to, on loopback. Design, for extending it with the login chain and trading:
// - the wire is counterwire (small, versioned frames of named fields);
// - every request type has one handler in m_handlers, and dispatch() is the one place a request
//   passes: it records it, applies a scripted fault for its type, then calls the handler;
// - a handler answers through answer(), which writes the counter's texts in GB18030.
// A second loopback listener, the control channel, takes the same frames with the Control* types
// below to script faults from outside the process (korvel-sim).
class CounterFront : public QObject
{
    Q_OBJECT
public:
    enum class FaultKind {
        None,
        ErrorAnswer, // the request is answered with the fault's error id and text
        NeverAnswer, // the request is read and dropped
        Disconnect,  // the session is closed instead of answered
        ErrorAfterPieces, // the first `pieces` answers go out (none flagged last), then the error answer
    };
    struct Fault
    {
        FaultKind kind = FaultKind::None;
        int errorId = 0;
        QString errorMessage;
        int pieces = 0;
    };

    // The order in which a fill's returns reach the libraries; no counter's interface promises one.
    enum class ReturnOrder {
        OrderFirst = 0,    // the order return, then its trades
        TradesFirst = 1,   // the trades, then the order return (a new order's first return, without
                           // the exchange's number, is left out)
        AnswerBetween = 2, // the trades; the order return after the next query answer of the account,
                           // or lateReturnMs later when none comes
    };
    static constexpr int lateReturnMs = 300;

    // Control channel messages (fields: Type, Kind as the FaultKind number, ErrorID, ErrorMsg,
    // Pieces; Order as the ReturnOrder number).
    enum ControlType : quint16 {
        ControlDisconnectAll = 200,
        ControlSetFault = 201,
        ControlClearFaults = 202,
        ControlSetReturnOrder = 203,
        ControlAck = 250,
    };

    struct Session
    {
        QTcpSocket *socket = nullptr;
        counterwire::Decoder decoder;
        bool control = false;
        bool helloDone = false;
        QString variant;
        bool authenticated = false;
        QString brokerId;
        QString userId;
        bool loggedIn = false;
        int sessionId = 0;
        // The highest order reference of the session, from the login's on: a counter refuses one
        // that is not above it.
        qint64 highestOrderRef = 0;
        // While the frames received together are handled, their answers gather here and leave in
        // one write after the last.
        bool reading = false;
        std::string unsent;
    };
    using Handler = std::function<void(Session &, const counterwire::Message &)>;

    explicit CounterFront(QObject *parent = nullptr);
    ~CounterFront() override;

    // Loopback only; port 0 picks a free port.
    bool listen(quint16 port = 0);
    bool listenControl(quint16 port = 0);
    quint16 port() const { return m_port; }
    quint16 controlPort() const { return m_controlPort; }
    int frontId() const { return m_frontId; }

    static QList<CounterAccount> defaultAccounts();
    static CounterAccount account(const QString &brokerId, const QString &userId, const QString &password,
                                  const QString &appId = QString(), const QString &authCode = QString());
    void setAccounts(const QList<CounterAccount> &accounts) { m_accounts = accounts; }
    // Adds an account, or replaces the one of the same broker and user id.
    void addAccount(const CounterAccount &account);
    const CounterAccount *findAccount(const QString &brokerId, const QString &userId) const;

    void setHandler(quint16 type, Handler handler) { m_handlers[type] = std::move(handler); }
    void setFault(quint16 type, const Fault &fault) { m_faults[type] = fault; }
    void clearFaults() { m_faults.clear(); }

    // The account's day; made with default funds on first use.
    CounterBook &book(const QString &brokerId, const QString &userId);
    // The trading day the front reports (yyyyMMdd).
    QString tradingDay() const { return m_tradingDay; }
    // The market clock of order, trade and confirmation times and of the trading day; by default
    // the machine's clock in China time.
    void setMarketClock(std::shared_ptr<MarketClock> clock);
    // When the clock has entered a new trading day: the day's working orders end (pushed as
    // cancelled), except conditional orders still held for their trigger and valid until cancelled
    // (time condition '5'), which stay as they were; the day's other orders and trades go, today's
    // lots become yesterday's at the last price and the balance becomes the previous balance. Every request and market move checks this.
    void rollDay();
    // Instruments the front trades, with their exchange; an order for another one is refused.
    void setInstrument(const QString &instrumentId, const QString &exchangeId, int volumeMultiple = 10);
    // A combination of two of the front's instruments, traded as leg 1 minus leg 2: a buy buys
    // leg 1 and sells leg 2. Its orders rest at the spread's own price (setPrice with its id) and a
    // fill returns one trade per leg with the order's exchange number, leg 2 at its last price and
    // leg 1 at leg 2 plus the spread; closes need both legs held. Instrument queries list only
    // the instruments.
    void setCombination(const QString &instrumentId, const QString &exchangeId, const QString &leg1,
                        const QString &leg2);
    // A market price: resting orders that cross it fill, up to `volume` lots in all.
    void setPrice(const QString &instrumentId, double price, int volume = 1 << 30);
    // Makes the fixture's futures, options and combinations tradeable and, every intervalMs, moves
    // each to the generator's last price (korvel-sim: local accounts fill as the quotes move).
    void followMarket(const MarketFixture &fixture, const MarketGenerator *generator, int intervalMs);
    // Cancels a working order of the account by its reference, as a cancel from any of its sessions
    // would; false when none works.
    bool cancelOrder(const QString &brokerId, const QString &userId, const std::string &orderRef);
    // The next `count` orders are refused by the exchange (submit status '4', status '5').
    void rejectNextOrders(int count, const QString &message) { m_rejects = count; m_rejectText = message; }
    void setReturnOrder(ReturnOrder order);
    ReturnOrder returnOrder() const { return m_returnOrder; }
    // Fills reach the libraries before the order return that carries the exchange number.
    void setTradesBeforeOrderNumber(bool on) { setReturnOrder(on ? ReturnOrder::TradesFirst : ReturnOrder::OrderFirst); }
    // While on, the order and trade returns the front pushes wait, in the order they were pushed,
    // until releaseReturn(i) sends the i-th of them (a test's order of returns).
    void holdReturns(bool on) { m_holdReturns = on; }
    int heldReturnCount() const { return m_heldReturns.size(); }
    const counterwire::Message &heldReturn(int index) const { return m_heldReturns.at(index).message; }
    quint16 heldReturnType(int index) const { return m_heldReturns.at(index).message.type; }
    bool releaseReturn(int index);
    // Every fill's trade return goes out twice (a counter replaying a return).
    void setDuplicateTrades(bool on) { m_duplicateTrades = on; }
    // The ratios the rate queries of an instrument answer (0.1 margin and 0.0001 open by default).
    void setRates(const QString &instrumentId, double marginRatio, double openRate);
    // Requests of the type are read and their answers held until releaseHeldAnswers(), which answers
    // them in the order received (a slow counter).
    void holdAnswers(quint16 type, bool on);
    int releaseHeldAnswers();
    int heldAnswerCount() const { return m_held.size(); }
    // Closes beyond the booked position are refused (on by default); a test that seeds positions the
    // book does not model, such as a spread's, turns the check off.
    void setRefuseOverCloses(bool on) { m_refuseOverCloses = on; }

    // Closes every library session (a scripted network loss); the libraries reconnect by themselves.
    void disconnectAll();
    int sessionCount() const;
    // The latest requests received (at most maxKeptRequests), oldest first.
    static constexpr int maxKeptRequests = 10000;
    QList<CounterRequest> requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

    // A session on a socket the front did not accept itself, and what it does with bytes received:
    // the request decoder and the handlers, which the fuzz target feeds directly. feed() returns
    // false once the session was closed (and freed) for a bad frame or a scripted disconnection.
    Session *addSession(QTcpSocket *socket, bool control);
    bool feed(Session *session, const QByteArray &bytes);

    // Writes an answer; error answers carry ErrorID and ErrorMsg (GB18030).
    void answer(Session &session, counterwire::Message message, int errorId = 0,
                const QString &errorMessage = QString());

    static QByteArray hashSecret(const QString &secret);
    static std::string counterText(const QString &text);

signals:
    void requestReceived(quint16 type);
    void sessionOpened();
    void sessionClosed();

private:
    void accept(QTcpServer &server, bool control);
    void dispatch(Session &session, const counterwire::Message &message);
    void control(Session &session, const counterwire::Message &message);
    void closeSession(Session *session);
    void write(Session &session, const std::string &bytes);
    void onAuthenticate(Session &session, const counterwire::Message &message);
    void onLogin(Session &session, const counterwire::Message &message);
    void onConfirm(Session &session, const counterwire::Message &message);
    void onQrySettlement(Session &session, const counterwire::Message &message);
    void onQryAccount(Session &session, const counterwire::Message &message);
    void onQryList(Session &session, const counterwire::Message &message, const QList<counterwire::Message> &records);
    void onQryInstrument(Session &session, const counterwire::Message &message);
    void onQryRate(Session &session, const counterwire::Message &message);
    void onOrderInsert(Session &session, const counterwire::Message &message);
    void onOrderAction(Session &session, const counterwire::Message &message);
    void match(CounterBook &book, counterwire::Message &order, double price, int &volume);
    // Books a fill into the account's position rows and funds.
    void bookFill(CounterBook &book, const counterwire::Message &trade);
    // Margin, position profit at the last prices, balance and available funds from the rows.
    void revalue(CounterBook &book) const;
    void rollBook(CounterBook &book);
    // Lots a close order of the instrument and offset may still close on one side ('2' long, '3'
    // short): the lots its offset draws on, less what working closes on the same lots claim.
    int closable(const CounterBook &book, const std::string &instrument, const std::string &side,
                 const std::string &offset) const;
    void push(const CounterBook &book, quint16 type, counterwire::Message message);
    CounterBook *sessionBook(Session &session);

    QTcpServer m_server;
    QTcpServer m_controlServer;
    quint16 m_port = 0;
    quint16 m_controlPort = 0;
    int m_frontId = 1;
    QList<CounterAccount> m_accounts;
    QHash<quint16, Handler> m_handlers;
    QHash<quint16, Fault> m_faults;
    QList<Session *> m_sessions;
    QList<CounterRequest> m_requests;
    // While set, answer() keeps the answers to this request instead of writing them.
    struct Capture
    {
        const Session *session = nullptr;
        quint16 type = 0;
        qint32 requestId = 0;
        QList<counterwire::Message> answers;
    };
    Capture *m_capture = nullptr;
    QHash<QString, CounterBook> m_books;
    std::shared_ptr<MarketClock> m_clock = std::make_shared<MarketClock>();
    struct Instrument
    {
        QString exchangeId;
        int volumeMultiple = 10;
        double price = 0.0;
        double marginRatio = CounterRates::margin;
        double openRate = CounterRates::open;
    };
    QHash<QString, Instrument> m_instruments;
    struct Combination
    {
        QString exchangeId;
        QString leg1;
        QString leg2;
        double price = 0.0;
        bool priced = false; // a spread's price may be zero or below
    };
    QHash<QString, Combination> m_combinations;
    // The trades of one fill of an order: its own instrument's, or one per leg of a combination;
    // empty while a combination's legs have no price.
    QList<counterwire::Message> fillTrades(const counterwire::Message &order, double price, int volume);
    // The instrument's (or combination's) exchange and last price.
    QString exchangeOf(const QString &instrumentId) const;
    double lastPrice(const QString &instrumentId) const;
    bool hasPrice(const QString &instrumentId) const;
    QString m_tradingDay;
    int m_nextSession = 0;
    int m_nextSysId = 0;
    int m_nextTradeId = 0;
    int m_rejects = 0;
    QString m_rejectText;
    ReturnOrder m_returnOrder = ReturnOrder::OrderFirst;
    bool m_tradesFirst = false; // the trades go before their order return
    struct PushedReturn
    {
        const CounterBook *book = nullptr;
        counterwire::Message message;
        int id = 0;
    };
    int m_lateReturns = 0;
    // Order returns waiting for the next query answer of their account (ReturnOrder::AnswerBetween).
    QList<PushedReturn> m_afterAnswer;
    bool m_holdReturns = false;
    QList<PushedReturn> m_heldReturns;
    void sendReturn(const CounterBook &book, const counterwire::Message &message);
    void cancelWorking(CounterBook &book, counterwire::Message &order);
    bool m_duplicateTrades = false;
    bool m_refuseOverCloses = true;
    QTimer m_marketTimer;
    QSet<quint16> m_heldTypes;
    QList<QPair<Session *, counterwire::Message>> m_held;
};

} // namespace sim
