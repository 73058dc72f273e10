#pragma once

#include "sim/marketgenerator.h"
#include "sim/riskrulegate.h"
#include "sim/tradebook.h"
#include "sim/tradeserver.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace sim {

// The trade server's behaviour on top of its message layer: known accounts with scripted login
// outcomes, one trade book per account matched against the simulated market, and every book
// event pushed to the account's long connection (order, trade, position, funds). A second
// listener can be attached as the target of login redirects; it shares the accounts.
// Only a hash of each configured password is kept; received passwords are compared and dropped.
class TradeAccounts : public QObject
{
    Q_OBJECT
public:
    enum class LoginOutcome {
        Accept,       // a new session id
        Redirect,     // -10 to the redirect target (accepted there)
        Refuse,       // loginResult = code (-1 .. -4 or any other)
        CounterError, // -20 with the counter's id and text
        SessionZero,  // 0 with session id 0
    };
    struct LoginScript
    {
        LoginOutcome outcome = LoginOutcome::Accept;
        qint32 code = -1;
        qint32 counterErrorId = 0;
        QString counterMessage;
    };

    explicit TradeAccounts(TradeServer &primary, QObject *parent = nullptr);

    // A second trade listener that redirected logins go to; its handlers serve the same accounts.
    void setRedirectTarget(TradeServer &target, const QString &host, quint16 port, quint16 commandPort);

    void addAccount(const QString &accountName, const QString &password, double preBalance = 1000000.0);
    void setLoginScript(const QString &accountName, const LoginScript &script);
    int loginAttempts(const QString &accountName) const { return m_loginAttempts.value(accountName); }
    // The redirect target redirects again (to itself), for the terminal's redirect cap.
    void setRedirectLoop(bool loop) { m_redirectLoop = loop; }
    // Instruments tradable by every account, old and new.
    void setInstrument(const InstrumentTerms &terms);
    static QList<InstrumentTerms> defaultInstruments();

    TradeBook *book(const QString &accountName);

    // The market clock of the accounts' times and trading days, shared with the servers they
    // answer on; by default the primary server's own.
    void setMarketClock(std::shared_ptr<MarketClock> clock);
    // When the clock has entered a new trading day, every book rolls into it (Book::rollDay) and
    // the ended orders, positions and funds are pushed. Requests, logins and market moves check
    // this themselves.
    void rollDay();
    // A market move: each book fills what it crosses and the events are pushed.
    void setMarket(const QString &instrumentId, double bid, int bidVolume, double ask, int askVolume, double last);

    // Trades the market of the simulated quote server: its futures and options (with the generator's
    // ticks and limit prices, the fixture's multiples and the counters' rates) and its combinations
    // become the instruments of every account, in place of those set before for accounts added
    // from now on, and every
    // interval each known instrument's quote is applied as a market move. A null generator stops
    // the moves.
    void followMarket(const MarketFixture &fixture, const MarketGenerator *generator, int intervalMs);

    // How an order placed for an account is priced against its book's market: the other side's
    // best price, any price (filled at once or cancelled), the other side's best price one tick
    // further (within the price limits), or the given limit price.
    enum class OrderPrice { Opposite, Market, Over, Limit };
    // Places an order for an account as if it had arrived on the account's long connection: into
    // its book, the pushes to a logged-in connection. Offset 0 open, 1 close, 2 close today. The
    // insert's reply code; GeneralError without an order when the account is unknown or the market
    // gives no price to order at. custom is the custom number the order carries (another terminal
    // of the same user sends its own).
    int placeOrder(const QString &accountName, const QString &instrumentId, int direction, int offset,
                   OrderPrice pricing, double limitPrice, int volume, int custom = 0);

    // The risk rules the user centre applies to each cloud account, by account name (replacing those
    // held before): every order an account sends from now on is checked against them (RiskRuleGate).
    void setRiskRules(const QHash<QString, QList<AppliedRiskRule>> &rules);
    QList<AppliedRiskRule> riskRules(const QString &accountName) const { return m_riskGate.rules(accountName); }

    // Faults of the long connection.
    void dropLongConnection(const QString &accountName);
    // The account's server restarts within the day (TradeBook::restartNumbering): its connections
    // drop, and the orders it numbers from now on take the ids of the forgotten ones again.
    void restartNumbering(const QString &accountName);

    // Pushes queued by a request are sent after its reply; tests may flush at once.
    void flushPushes();

private:
    struct Account
    {
        QByteArray passwordHash;
        LoginScript script;
        std::shared_ptr<TradeBook> book;
    };

    void install(TradeServer &server, bool redirectTarget);
    TradeLoginReply login(const TradeLoginRequest &request, qint32 proposedSessionId, bool redirectTarget);
    Account *accountOf(const TradeRequestContext &context);
    int insertOrder(const QString &accountName, Account &account, const QString &instrumentId, int direction,
                    int offset, double price, int volume, int custom, int orderType, int hedge);
    // The account's risk rules on an order about to enter its book: their notices are queued, and
    // a refusal is queued as the counter's rejection of the order; false when the order was refused.
    bool passRiskRules(const QString &accountName, Account &account, const QString &instrumentId, int direction,
                       int offset, double price, int volume, int custom, int orderType, int hedge);
    QString productOf(const TradeBook &book, const QString &instrumentId) const;
    void queueEvents(const QString &accountName, const QList<BookEvent> &events);
    void queueNotice(const QString &accountName, const SimRiskNotice &notice);
    void pushEvents(const QString &accountName, const QList<BookEvent> &events);
    bool pushToAccount(const QString &accountName, const ReplyFrame &frame);
    bool pushTogetherToAccount(const QString &accountName, const QList<ReplyFrame> &frames);
    void pushState(const QString &accountName, const TradeRequestContext &context);

    TradeServer &m_primary;
    QPointer<TradeServer> m_redirect;
    QString m_redirectHost;
    quint16 m_redirectPort = 0;
    quint16 m_redirectCommandPort = 0;
    bool m_redirectLoop = false;
    QHash<QString, Account> m_accounts;
    QHash<QString, int> m_loginAttempts;
    QList<InstrumentTerms> m_instruments;
    QList<CombinationTerms> m_combinations;
    QDate m_tradingDay;
    QList<QPair<QString, QList<BookEvent>>> m_pending;
    QList<QPair<QString, SimRiskNotice>> m_pendingNotices; // sent after the pending events
    RiskRuleGate m_riskGate;
    const MarketGenerator *m_generator = nullptr;
    QTimer m_marketTimer;
};

} // namespace sim
