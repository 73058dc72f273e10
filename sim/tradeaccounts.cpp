/*
 * Answers the trade servers' logins, orders and queries from one simulated book per account, and
 * pushes what changed back to the terminal. A handler finds the account of the session, puts
 * orders through the risk rules, lets the book act and queues the events the book reports; the
 * event loop sends them once the reply is out. Market quotes and a change of trading day push
 * their events directly. Both servers share the accounts, the risk counts and the primary server's
 * clock, and rollDay() runs before a login or a request touches a book.
 */
#include "sim/tradeaccounts.h"

#include "sim/marketinstruments.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QTimer>
#include <algorithm>

namespace sim {

namespace {
// Given as the result of an order request, or as the error code of a rate query, when accountOf()
// finds no account. The -10 in login() is a separate code that carries a redirect.
constexpr qint32 unknownSession = -10;

QByteArray hashOf(const QString &password)
{
    return QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256);
}

SimOrder toSim(const BookOrder &o)
{
    SimOrder s;
    s.orderId = o.orderId;
    s.instrumentId = o.instrumentId;
    s.direction = static_cast<qint8>(o.direction);
    s.offset = static_cast<qint8>(o.offset);
    s.price = o.price;
    s.averagePrice = o.averagePrice;
    s.insertTime = o.insertTime;
    s.tradeTime = o.tradeTime;
    s.tradedVolume = o.tradedVolume;
    s.volume = o.volume;
    s.volumeLeft = o.volumeLeft;
    s.hedge = static_cast<qint8>(o.hedge);
    s.status = static_cast<qint8>(o.status);
    s.statusMessage = o.statusMessage;
    s.custom = o.custom;
    s.sysId = o.sysId;
    // A market order (orderType 1) is shown with price type '1' whatever priceType the book holds;
    // other orders pass theirs on.
    s.priceType = static_cast<qint8>(o.orderType == 1 ? '1' : o.priceType);
    s.conditionType = static_cast<qint8>(o.conditionType);
    s.stopPrice = o.stopPrice;
    return s;
}

SimTrade toSim(const BookTrade &t)
{
    SimTrade s;
    s.tradeId = t.tradeId;
    s.instrumentId = t.instrumentId;
    s.direction = static_cast<qint8>(t.direction);
    s.offset = static_cast<qint8>(t.offset);
    s.hedge = static_cast<qint8>(t.hedge);
    s.price = t.price;
    s.volume = t.volume;
    s.tradeTime = t.tradeTime;
    s.tradeDay = t.tradeDay;
    s.orderId = t.orderId;
    s.sysId = t.sysId;
    return s;
}

SimPosition toSim(const BookPosition &p)
{
    SimPosition s;
    s.instrumentId = p.instrumentId;
    s.direction = static_cast<qint8>(p.direction);
    s.price = p.price;
    s.position = p.position;
    s.ydPosition = p.ydPosition;
    s.tdPosition = p.tdPosition;
    s.hedge = static_cast<qint8>(p.hedge);
    s.closeProfit = p.closeProfit;
    s.positionProfit = p.positionProfit;
    s.commission = p.commission;
    s.margin = p.margin;
    s.positionCost = p.positionCost;
    s.openCost = p.openCost;
    s.tdPrice = p.tdPrice;
    s.ydPrice = p.ydPrice;
    return s;
}

SimFunds toSim(const BookFunds &f)
{
    SimFunds s;
    s.tradingDay = f.tradingDay;
    s.currencyId = f.currencyId;
    s.deposit = f.deposit;
    s.withdraw = f.withdraw;
    s.preBalance = f.preBalance;
    s.positionProfit = f.positionProfit;
    s.closeProfit = f.closeProfit;
    s.commission = f.commission;
    s.fund = f.fund;
    s.currentMargin = f.currentMargin;
    s.frozenMargin = f.frozenMargin;
    s.frozenCash = f.frozenCash;
    s.frozenCommission = f.frozenCommission;
    s.available = f.available;
    s.risk = f.risk;
    s.cashin = f.cashin;
    return s;
}

ReplyFrame frameOf(const BookEvent &e)
{
    switch (e.kind) {
    case BookEvent::Order:
        return pushOrder(toSim(e.order));
    case BookEvent::OrderError: {
        SimOrderError error;
        error.isError = true;
        error.source = static_cast<qint8>(e.errorSource);
        error.code = e.errorCode;
        error.message = e.errorMessage;
        return pushOrder(toSim(e.order), error);
    }
    case BookEvent::Cancel:
        return pushOrderCancel(toSim(e.order));
    case BookEvent::Trade:
        return pushTrade(toSim(e.trade));
    case BookEvent::Position:
        return pushPosition(toSim(e.position));
    case BookEvent::Funds:
        // Leaves the switch for the return below it, which also gives the function a result for a
        // kind without a case: that would go out as a funds push.
        break;
    }
    return pushTradingAccount(toSim(e.funds));
}
} // namespace

TradeAccounts::TradeAccounts(TradeServer &primary, QObject *parent)
    : QObject(parent)
    , m_primary(primary)
    , m_instruments(defaultInstruments())
{
    install(m_primary, false);
}

QList<InstrumentTerms> TradeAccounts::defaultInstruments()
{
    // A small fixture of one product per exchange kind the tests touch, rates as counters publish.
    InstrumentTerms rb;
    rb.instrumentId = QStringLiteral("rb2605");
    rb.productId = QStringLiteral("rb");
    rb.priceTick = 1.0;
    rb.multiple = 10;
    rb.upperLimit = 3900;
    rb.lowerLimit = 3300;
    rb.marginRatioByMoney = 0.1;
    rb.openCommissionByMoney = 0.0001;
    rb.closeCommissionByMoney = 0.0001;
    rb.closeTodayCommissionByMoney = 0.0001;

    InstrumentTerms ifx;
    ifx.instrumentId = QStringLiteral("IF2606");
    ifx.productId = QStringLiteral("IF");
    ifx.priceTick = 0.2;
    ifx.multiple = 300;
    ifx.upperLimit = 4400;
    ifx.lowerLimit = 3600;
    ifx.marginRatioByMoney = 0.12;
    ifx.openCommissionByMoney = 0.000023;
    ifx.closeCommissionByMoney = 0.000023;
    ifx.closeTodayCommissionByMoney = 0.00023;

    InstrumentTerms m;
    m.instrumentId = QStringLiteral("m2605");
    m.productId = QStringLiteral("m");
    m.priceTick = 1.0;
    m.multiple = 10;
    m.upperLimit = 3200;
    m.lowerLimit = 2600;
    m.marginRatioByMoney = 0.08;
    m.openCommissionByVolume = 1.5;
    m.closeCommissionByVolume = 1.5;
    m.closeTodayCommissionByVolume = 0.0;

    InstrumentTerms opt;
    opt.instrumentId = QStringLiteral("m2605-C-3000");
    // A product id of its own, so productOf() keeps the option apart from the m future in the risk
    // counts.
    opt.productId = QStringLiteral("m_o");
    opt.priceTick = 0.5;
    opt.multiple = 10;
    opt.marginRatioByMoney = 1.0;
    opt.openCommissionByVolume = 1.0;
    opt.closeCommissionByVolume = 1.0;
    return {rb, ifx, m, opt};
}

// The target is not owned, and the pointer is tested for null wherever it is used later. It takes
// over the primary server's clock so that both servers agree on the time; host and ports are only
// stored, for login() to hand out in a redirect.
void TradeAccounts::setRedirectTarget(TradeServer &target, const QString &host, quint16 port, quint16 commandPort)
{
    m_redirect = &target;
    m_redirectHost = host;
    m_redirectPort = port;
    m_redirectCommandPort = commandPort;
    target.setMarketClock(m_primary.marketClock());
    install(target, true);
}

void TradeAccounts::addAccount(const QString &accountName, const QString &password, double preBalance)
{
    rollDay();
    // A name already present gets the new password and a new book but keeps its login script.
    // Pointers that book() gave out for the old book must not be used after this.
    Account &a = m_accounts[accountName];
    a.passwordHash = hashOf(password);
    a.book = std::make_shared<TradeBook>(MarketClock::dayText(m_tradingDay));
    a.book->setMarketClock(m_primary.marketClock());
    for (const InstrumentTerms &t : qAsConst(m_instruments))
        a.book->setInstrument(t);
    for (const CombinationTerms &c : qAsConst(m_combinations))
        a.book->setCombination(c);
    a.book->setPreBalance(preBalance);
}

void TradeAccounts::setLoginScript(const QString &accountName, const LoginScript &script)
{
    auto it = m_accounts.find(accountName);
    if (it != m_accounts.end())
        it->script = script;
}

void TradeAccounts::setInstrument(const InstrumentTerms &terms)
{
    auto known = std::find_if(m_instruments.begin(), m_instruments.end(),
                              [&terms](const InstrumentTerms &t) { return t.instrumentId == terms.instrumentId; });
    if (known != m_instruments.end())
        *known = terms;
    else
        m_instruments.append(terms);
    for (Account &a : m_accounts)
        a.book->setInstrument(terms);
}

// rollDay() reads the clock of the primary server, so it must come after the servers and books
// have the new one; if that clock stands on another trading day, the books move to it at once.
void TradeAccounts::setMarketClock(std::shared_ptr<MarketClock> clock)
{
    for (TradeServer *server : {&m_primary, m_redirect.data()}) {
        if (server)
            server->setMarketClock(clock);
    }
    for (Account &a : m_accounts)
        a.book->setMarketClock(clock);
    rollDay();
}

// Moves the risk counts and the books to the clock's trading day. It returns early while the day
// is unchanged, so it can run before every request. Any difference counts, not only a later day: a
// clock set back rolls the books as well.
void TradeAccounts::rollDay()
{
    const QDate day = m_primary.marketClock()->tradingDay();
    if (day == m_tradingDay)
        return;
    m_tradingDay = day;
    m_riskGate.startDay();
    const QString text = MarketClock::dayText(day);
    for (auto it = m_accounts.begin(); it != m_accounts.end(); ++it) {
        if (it->book->tradingDay() == text)
            continue;
        QList<BookEvent> events;
        it->book->rollDay(text, &events);
        // Sent directly, not queued: when a request sets off the roll, these pushes leave before
        // its reply and before the events it causes.
        pushEvents(it.key(), events);
    }
}

// Null for an unknown name. The account keeps ownership, and addAccount() with the same name
// replaces the book behind the pointer.
TradeBook *TradeAccounts::book(const QString &accountName)
{
    auto it = m_accounts.find(accountName);
    return it == m_accounts.end() ? nullptr : it->book.get();
}

// Each book is given the full quoted volumes, so what one account trades does not reduce what
// another account is offered.
void TradeAccounts::setMarket(const QString &instrumentId, double bid, int bidVolume, double ask, int askVolume,
                              double last)
{
    for (auto it = m_accounts.begin(); it != m_accounts.end(); ++it) {
        QList<BookEvent> events;
        it->book->setMarket(instrumentId, bid, bidVolume, ask, askVolume, last, &events);
        pushEvents(it.key(), events);
    }
}

// The generator is not owned and must live until following ends; a null generator ends it and
// leaves the instruments as they are.
void TradeAccounts::followMarket(const MarketFixture &fixture, const MarketGenerator *generator, int intervalMs)
{
    m_generator = generator;
    // Without this a second call would add a second connection, and each tick would then run
    // twice.
    m_marketTimer.disconnect(this);
    m_marketTimer.stop();
    if (!generator)
        return;
    QList<InstrumentTerms> market;
    for (const TradableInstrument &i : tradableInstruments(fixture, *generator)) {
        InstrumentTerms t;
        t.instrumentId = i.id;
        t.productId = i.product;
        t.multiple = i.multiple;
        t.priceTick = i.tick;
        t.upperLimit = i.upperLimit;
        t.lowerLimit = i.lowerLimit;
        t.marginRatioByMoney = CounterRates::margin;
        t.openCommissionByMoney = CounterRates::open;
        t.closeCommissionByMoney = CounterRates::close;
        t.closeTodayCommissionByMoney = CounterRates::closeToday;
        market.append(t);
    }
    // Accounts added from now on know this market and no longer the default fixture. Existing
    // books are given the new terms on top, as nothing here removes their old ones.
    m_instruments = market;
    m_combinations.clear();
    for (const TradableInstrument &i : tradableCombinations(fixture, *generator))
        m_combinations.append({i.id, i.leg1, i.leg2, i.upperLimit, i.lowerLimit, i.tick});
    for (Account &a : m_accounts) {
        for (const InstrumentTerms &t : qAsConst(market))
            a.book->setInstrument(t);
        for (const CombinationTerms &c : qAsConst(m_combinations))
            a.book->setCombination(c);
    }
    connect(&m_marketTimer, &QTimer::timeout, this, [this] {
        // The day changes before the quotes are handed out, so a quote of the new day meets books
        // that are already on it.
        rollDay();
        // The legs move before their spreads: a spread's fill prices its legs at their markets.
        QStringList moved;
        for (const InstrumentTerms &t : qAsConst(m_instruments))
            moved.append(t.instrumentId);
        for (const CombinationTerms &c : qAsConst(m_combinations))
            moved.append(c.instrumentId);
        for (const QString &id : qAsConst(moved)) {
            const int index = m_generator->indexOf(id);
            // An instrument added through setInstrument() may be unknown to the generator and then
            // gets no quotes.
            if (index < 0)
                continue;
            const MarketQuote &q = m_generator->quote(index);
            setMarket(id, q.bid(), q.bidVolume, q.ask(), q.askVolume, q.last());
        }
    });
    m_marketTimer.start(intervalMs);
}

// Cuts the account's connection on whichever server holds it; the account and its book stay, so
// the terminal can log in again.
void TradeAccounts::dropLongConnection(const QString &accountName)
{
    for (TradeServer *server : {&m_primary, m_redirect.data()}) {
        if (!server)
            continue;
        for (const TradeSession &s : server->sessions()) {
            if (s.accountName == accountName && s.connection)
                s.connection->abort();
        }
    }
}

// The numbers restart before the connection is cut, so a terminal that reconnects is sent the
// state of the renumbered book. An unknown account has no book, and only the drop is tried.
void TradeAccounts::restartNumbering(const QString &accountName)
{
    if (TradeBook *b = book(accountName))
        b->restartNumbering();
    dropLongConnection(accountName);
}

TradeLoginReply TradeAccounts::login(const TradeLoginRequest &request, qint32 proposedSessionId, bool redirectTarget)
{
    TradeLoginReply reply;
    rollDay();
    // Counted before the password check, so failed logins and unknown names count too.
    m_loginAttempts[request.accountName] += 1;
    const auto it = m_accounts.constFind(request.accountName);
    if (it == m_accounts.constEnd() || it->passwordHash != hashOf(request.password)) {
        reply.loginResult = -1;
        return reply;
    }
    const LoginScript &script = it->script;
    switch (script.outcome) {
    case LoginOutcome::Redirect:
        // The primary server passes redirectTarget false and always redirects such an account. The
        // target passes true and lets it in through the break below, unless m_redirectLoop makes
        // it answer with a redirect as well.
        if (!redirectTarget || m_redirectLoop) {
            reply.loginResult = -10;
            reply.redirectHost = m_redirectHost;
            reply.redirectPort = m_redirectPort;
            reply.redirectCommandPort = m_redirectCommandPort;
            return reply;
        }
        break;
    case LoginOutcome::Refuse:
        reply.loginResult = script.code;
        return reply;
    case LoginOutcome::CounterError:
        reply.loginResult = -20;
        reply.counterErrorId = script.counterErrorId;
        reply.counterErrorMessage = script.counterMessage;
        return reply;
    case LoginOutcome::SessionZero:
        reply.loginResult = 0;
        // Success by its code, yet without a session: the push functions below read session 0 as
        // not logged in.
        reply.newSessionId = 0;
        return reply;
    case LoginOutcome::Accept:
        break;
    }
    reply.loginResult = 0;
    reply.newSessionId = proposedSessionId;
    reply.lastSettlementDate = MarketClock::dayText(MarketClock::previousTradingDay(m_tradingDay));
    reply.lastSettlementTime = QStringLiteral("15:30:00");
    return reply;
}

// Common entry of the request handlers. It rolls the day before the lookup, so the request acts on
// a book of the current trading day. Null means an unknown session or account; the pointer leads
// into m_accounts and is meant for this one request.
TradeAccounts::Account *TradeAccounts::accountOf(const TradeRequestContext &context)
{
    if (!context.sessionKnown)
        return nullptr;
    rollDay();
    auto it = m_accounts.find(context.session.accountName);
    return it == m_accounts.end() ? nullptr : &*it;
}

int TradeAccounts::insertOrder(const QString &accountName, Account &account, const QString &instrumentId,
                               int direction, int offset, double price, int volume, int custom, int orderType,
                               int hedge)
{
    // A risk refusal still returns Accepted: the book has been told to enter the order as refused,
    // and the terminal learns the reason from the push rather than from the reply code.
    if (!passRiskRules(accountName, account, instrumentId, direction, offset, price, volume, custom, orderType, hedge))
        return TradeBook::Accepted;
    QList<BookEvent> events;
    const int code = account.book->insertOrder(instrumentId, direction, offset, price, volume, custom, orderType,
                                               hedge, &events);
    // Counted after the risk check, so an order is judged by those before it, and orders the book
    // turns down do not count.
    if (code == TradeBook::Accepted)
        m_riskGate.record(accountName, RiskRuleGate::Activity::Insert, productOf(*account.book, instrumentId),
                          m_primary.marketClock()->nowMSecs());
    queueEvents(accountName, events);
    return code;
}

bool TradeAccounts::passRiskRules(const QString &accountName, Account &account, const QString &instrumentId,
                                  int direction, int offset, double price, int volume, int custom, int orderType,
                                  int hedge)
{
    // The gate is given the account, its book, the product, the offset and the time; the order's
    // price and volume do not enter and serve only to write down a refused order.
    const RiskRuleGate::Verdict verdict = m_riskGate.check(accountName, *account.book,
                                                           productOf(*account.book, instrumentId), offset,
                                                           m_primary.marketClock()->nowMSecs());
    if (!verdict.refusal.isEmpty()) {
        QList<BookEvent> events;
        account.book->refuseOrder(instrumentId, direction, offset, price, volume, custom, orderType, hedge,
                                  verdict.refusal, &events);
        queueEvents(accountName, events);
    }
    // Notices go out whether or not the order is refused, so a warning can accompany an order that
    // passes.
    for (const SimRiskNotice &notice : verdict.notices)
        queueNotice(accountName, notice);
    return verdict.refusal.isEmpty();
}

// A combination counts as the product of its first leg.
QString TradeAccounts::productOf(const TradeBook &book, const QString &instrumentId) const
{
    const CombinationTerms *spread = book.combination(instrumentId);
    return book.terms(spread ? spread->leg1 : instrumentId).productId;
}

void TradeAccounts::setRiskRules(const QHash<QString, QList<AppliedRiskRule>> &rules)
{
    m_riskGate.setRules(rules);
}

// Places an order by account name, without a session, through the same risk rules and book as a
// terminal's order. limitPrice counts only for OrderPrice::Limit; the other modes set the price
// themselves.
int TradeAccounts::placeOrder(const QString &accountName, const QString &instrumentId, int direction, int offset,
                              OrderPrice pricing, double limitPrice, int volume, int custom)
{
    auto it = m_accounts.find(accountName);
    if (it == m_accounts.end())
        return TradeBook::GeneralError;
    const TradeBook::Market m = it->book->market(instrumentId);
    const bool buy = direction == 0;
    const double opposite = buy ? m.ask : m.bid;
    double price = limitPrice;
    int orderType = 0;
    switch (pricing) {
    case OrderPrice::Limit:
        break;
    case OrderPrice::Market:
        price = 0.0;
        orderType = 1;
        break;
    case OrderPrice::Opposite:
    case OrderPrice::Over: {
        // A spread may be quoted at zero or below.
        const CombinationTerms *spread = it->book->combination(instrumentId);
        // For a plain instrument a price of zero or less means that side has no quote. A spread
        // needs the explicit question, as zero can be its real price.
        if (spread ? !it->book->hasMarket(instrumentId) : opposite <= 0.0)
            return TradeBook::GeneralError;
        price = opposite;
        if (pricing == OrderPrice::Over) {
            const InstrumentTerms t = it->book->terms(instrumentId);
            // Equal limits mean a spread without a price band; its limits may be negative, so
            // their sign tells nothing. For a plain instrument a limit of zero or less counts as
            // not set.
            const bool limited = spread ? spread->upperLimit != spread->lowerLimit : true;
            const double upper = spread ? spread->upperLimit : t.upperLimit;
            const double lower = spread ? spread->lowerLimit : t.lowerLimit;
            const double tick = spread ? spread->priceTick : t.priceTick;
            // One tick past the opposite price, held within the limits. Buying rb2605 with tick 1
            // and upper limit 3900: an ask of 3850 gives 3851, while an ask of 3900 gives 3901 and
            // is cut back to 3900. Selling at a bid of 3300 stays at the lower limit 3300.
            price += buy ? tick : -tick;
            if (buy && limited && (spread || upper > 0.0))
                price = std::min(price, upper);
            if (!buy && limited && (spread || lower > 0.0))
                price = std::max(price, lower);
        }
        break;
    }
    }
    return insertOrder(accountName, *it, instrumentId, direction, offset, price, volume, custom, orderType, 0);
}

// Both servers get the same handlers and so work on the same accounts; redirectTarget only changes
// login(). The handlers keep the this pointer, so the object must outlive the requests the servers
// still answer.
void TradeAccounts::install(TradeServer &server, bool redirectTarget)
{
    server.setLoginHandler([this, redirectTarget](const TradeLoginRequest &request, qint32 proposed) {
        return login(request, proposed, redirectTarget);
    });
    server.setOrderInsertHandler([this](const OrderInsertRequest &r, const TradeRequestContext &c) -> qint32 {
        Account *a = accountOf(c);
        if (!a)
            return unknownSession;
        return insertOrder(c.session.accountName, *a, r.instrumentId, r.direction, r.offset, r.price(), r.volume,
                           r.custom, r.orderType, r.hedge);
    });
    server.setOrderActionHandler([this](const OrderActionRequest &r, const TradeRequestContext &c) -> qint32 {
        Account *a = accountOf(c);
        if (!a)
            return unknownSession;
        const BookOrder *order = a->book->findOrder(r.orderId);
        // Looked up before the cancel, while the order is still as findOrder() gave it. An unknown
        // id leaves the product empty, and cancelOrder() supplies the result code.
        const QString product = order ? productOf(*a->book, order->instrumentId) : QString();
        QList<BookEvent> events;
        const int code = a->book->cancelOrder(r.orderId, &events);
        if (code == TradeBook::Accepted)
            m_riskGate.record(c.session.accountName, RiskRuleGate::Activity::Cancel, product,
                              m_primary.marketClock()->nowMSecs());
        queueEvents(c.session.accountName, events);
        return code;
    });
    server.setCloseAndBackhandHandler([this](const CloseAndBackhandRequest &r, const TradeRequestContext &c) -> qint32 {
        Account *a = accountOf(c);
        if (!a)
            return unknownSession;
        // The close and the reverse open meet the account's risk rules as orders of their own: a
        // refused close refuses the whole request, a refused open leaves the close alone.
        const BookPosition held = a->book->position(r.instrumentId, r.direction == 0 ? 0 : 1);
        bool backhand = r.backhand;
        if (held.position > 0) {
            // r.direction names the side that is held, so the orders go the other way. For 3 held
            // long (direction 0) the rules see a market sell of 3 with offset 1, then, if wanted,
            // one of 3 with offset 0.
            const int closeDirection = r.direction == 0 ? 1 : 0;
            if (!passRiskRules(c.session.accountName, *a, r.instrumentId, closeDirection, 1, 0.0, held.position, 0, 1,
                               held.hedge))
                return TradeBook::Accepted;
            // The && skips the second check when no reverse open was asked for, so no refused
            // order is written for it.
            backhand = backhand
                && passRiskRules(c.session.accountName, *a, r.instrumentId, closeDirection, 0, 0.0, held.position, 0,
                                 1, held.hedge);
        }
        QList<BookEvent> events;
        const int code = a->book->closeAndReverse(r.instrumentId, r.direction, backhand, &events);
        queueEvents(c.session.accountName, events);
        return code;
    });
    server.setConditionOrderHandler([this](const ConditionOrderRequest &r, const TradeRequestContext &c) -> qint32 {
        Account *a = accountOf(c);
        if (!a)
            return unknownSession;
        // Prices arrive in ten-thousandths: 35000000 becomes 3500.0. The rules are applied when
        // the condition order is entered; a refusal is answered with Accepted and reported by a
        // push, as in insertOrder().
        if (!passRiskRules(c.session.accountName, *a, r.instrumentId, r.direction, r.offset,
                           r.orderPriceTicks / 10000.0, r.volume, r.customNo, 0, 0))
            return TradeBook::Accepted;
        QList<BookEvent> events;
        const int code = a->book->insertConditionOrder(r.instrumentId, r.condition, r.condPriceTicks / 10000.0,
                                                       r.direction, r.offset, r.priceCode,
                                                       r.orderPriceTicks / 10000.0, r.volume, r.validity, r.customNo,
                                                       &events);
        queueEvents(c.session.accountName, events);
        return code;
    });
    server.setMarginRateHandler([this](const MarginRateQuery &q, const TradeRequestContext &c) {
        MarginRateReply reply;
        Account *a = accountOf(c);
        if (!a || !a->book->hasInstrument(q.instrumentId)) {
            reply.errorCode = a ? 16 : unknownSession;
            reply.errorMessage = a ? QStringLiteral("找不到合约") : QStringLiteral("session not logged in");
            return reply;
        }
        const InstrumentTerms t = a->book->terms(q.instrumentId);
        reply.instrumentId = q.instrumentId;
        reply.brokerId = c.session.brokerId;
        reply.investorId = c.session.accountName;
        // Turns the query's number into a character: hedge 0 gives '1', hedge 1 gives '2'.
        reply.hedgeFlag = static_cast<qint8>('1' + q.hedge);
        // Long and short are given the same ratio by money, and the by-volume rates are reported
        // as zero.
        reply.longByMoney = t.marginRatioByMoney;
        reply.shortByMoney = t.marginRatioByMoney;
        reply.longByVolume = 0.0;
        reply.shortByVolume = 0.0;
        return reply;
    });
    server.setCommissionRateHandler([this](const CommissionRateQuery &q, const TradeRequestContext &c) {
        CommissionRateReply reply;
        Account *a = accountOf(c);
        if (!a || !a->book->hasInstrument(q.instrumentId)) {
            reply.errorCode = a ? 16 : unknownSession;
            reply.errorMessage = a ? QStringLiteral("找不到合约") : QStringLiteral("session not logged in");
            return reply;
        }
        const InstrumentTerms t = a->book->terms(q.instrumentId);
        reply.instrumentId = q.instrumentId;
        reply.brokerId = c.session.brokerId;
        reply.investorId = c.session.accountName;
        reply.openByMoney = t.openCommissionByMoney;
        reply.openByVolume = t.openCommissionByVolume;
        reply.closeByMoney = t.closeCommissionByMoney;
        reply.closeByVolume = t.closeCommissionByVolume;
        reply.closeTodayByMoney = t.closeTodayCommissionByMoney;
        reply.closeTodayByVolume = t.closeTodayCommissionByVolume;
        return reply;
    });
    // This handler returns no result, so the state is pushed directly instead of through the
    // queue. A session without an account gets nothing.
    server.setTradeInitHandler([this](const TradeRequestContext &c) {
        if (accountOf(c))
            pushState(c.session.accountName, c);
    });
}

// The account must exist, as book() is used here without a null test; the trade init handler makes
// sure through accountOf().
void TradeAccounts::pushState(const QString &accountName, const TradeRequestContext &context)
{
    TradeBook *b = book(accountName);
    TradeAccountState state = TradeServer::defaultAccountState();
    state.funds = toSim(b->funds());
    for (const BookPosition &p : b->positions())
        state.positions.append(toSim(p));
    for (const BookOrder &o : b->orders())
        state.orders.append(toSim(o));
    for (const BookTrade &t : b->trades())
        state.trades.append(toSim(t));
    for (TradeServer *server : {&m_primary, m_redirect.data()}) {
        // Both servers are asked for the session; an answer carrying another id means that server
        // does not have it.
        if (server && server->session(context.sessionId).id == context.sessionId)
            server->pushAccountState(context.sessionId, state);
    }
}

void TradeAccounts::queueEvents(const QString &accountName, const QList<BookEvent> &events)
{
    if (events.isEmpty())
        return;
    // The handler's reply is written after it returns; the pushes follow it. One flush sends all
    // that is pending, so it is scheduled only when the queue starts.
    if (m_pending.isEmpty() && m_pendingNotices.isEmpty())
        QTimer::singleShot(0, this, &TradeAccounts::flushPushes);
    m_pending.append(qMakePair(accountName, events));
}

void TradeAccounts::queueNotice(const QString &accountName, const SimRiskNotice &notice)
{
    if (m_pending.isEmpty() && m_pendingNotices.isEmpty())
        QTimer::singleShot(0, this, &TradeAccounts::flushPushes);
    m_pendingNotices.append(qMakePair(accountName, notice));
}

void TradeAccounts::flushPushes()
{
    // Copied and cleared before the first push, so anything queued while pushing finds empty
    // queues and schedules a flush of its own.
    const auto pending = m_pending;
    const auto notices = m_pendingNotices;
    m_pending.clear();
    m_pendingNotices.clear();
    for (const auto &p : pending)
        pushEvents(p.first, p.second);
    // Notices follow all order events of the flush, even events queued after them.
    for (const auto &n : notices)
        pushToAccount(n.first, pushRisk(n.second));
}

// Trades are counted for the risk rules here because fills from requests and from market moves all
// pass through this function. They count even when the account is not logged in and nothing can be
// sent.
void TradeAccounts::pushEvents(const QString &accountName, const QList<BookEvent> &events)
{
    QList<ReplyFrame> frames;
    frames.reserve(events.size());
    for (const BookEvent &e : events) {
        frames.append(frameOf(e));
        const TradeBook *traded = e.kind == BookEvent::Trade ? book(accountName) : nullptr;
        if (traded)
            m_riskGate.record(accountName, RiskRuleGate::Activity::Trade, productOf(*traded, e.trade.instrumentId),
                              m_primary.marketClock()->nowMSecs(), e.trade.volume);
    }
    // The same bytes in one write where nothing shapes them: the terminal wakes once per request
    // instead of once per push.
    if (frames.size() > 1 && pushTogetherToAccount(accountName, frames))
        return;
    // Reached for a single event, for an account without a session, and when the joint write was
    // declined; this relies on pushTogether() having sent nothing when it returns false.
    for (const ReplyFrame &frame : qAsConst(frames))
        pushToAccount(accountName, frame);
}

// The first server with a session for the account decides, even if it declines; the frames then go
// one by one through pushToAccount().
bool TradeAccounts::pushTogetherToAccount(const QString &accountName, const QList<ReplyFrame> &frames)
{
    for (TradeServer *server : {&m_primary, m_redirect.data()}) {
        if (!server)
            continue;
        const qint32 session = server->sessionOf(accountName);
        if (session != 0)
            return server->pushTogether(session, frames);
    }
    return false;
}

// Goes on to the other server when a push fails. With no session anywhere the frame is dropped;
// the next trade init sends the state from the book.
bool TradeAccounts::pushToAccount(const QString &accountName, const ReplyFrame &frame)
{
    for (TradeServer *server : {&m_primary, m_redirect.data()}) {
        if (!server)
            continue;
        const qint32 session = server->sessionOf(accountName);
        if (session != 0 && server->push(session, frame))
            return true;
    }
    return false;
}

} // namespace sim
