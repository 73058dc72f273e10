// A Friday's trading day walked on the simulated peers' market clock: the day session's end, the
// logout window, the day change, the night, midnight, the weekend and Monday's morning. A cloud and
// a local account hold every kind of order (a plain one, a conditional one for the day, one valid
// until cancelled, a delayed one falling due in the logout window); the automatic stop comes from
// the quote server's heartbeat clock; between the steps the accounts stop and start and the
// terminal begins again with new windows over the same peers. At every step what the data hub,
// "CTP条件单" and "委托" list is compared with what each peer holds, and what each peer holds with
// what the day change leaves.
#include "connector/mrvcommandconnectorbase.h"
#include "form/condition/ctpconditionorderconfirmdialog.h"
#include "form/condition/ctpconditionorderlist.h"
#include "form/detail/accountdetailorder.h"
#include "form/order/ordermainform.h"
#include "form/shell/shellmetatypes.h"
#include "localctp/localmanager/loctradeprocessmanager.h"
#include "localctp/localmanager/loctradeprocessunit.h"
#include "manager/bothroads.h"
#include "manager/mrvaccountcommands.h"
#include "manager/mrvautologinlogoutmanager.h"
#include "manager/mrvmetatypes.h"
#include "manager/mrvorderfanout.h"
#include "manager/mrvtraderdatamanager.h"
#include "manager/simthread.h"
#include "message/quote/instrumentexdata.h"
#include "model/mrvorderstate.h"
#include "quote/mrvinstrumentresolver.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquotemanager.h"
#include "service/mrvusermanager.h"
#include "sim/counterfront.h"
#include "sim/marketclock.h"
#include "sim/tradeaccounts.h"
#include "sim/tradebook.h"
#include "support/quotepeerqueries.h"
#include "support/testworkspace.h"
#include "trade/mrvtradermanager.h"
#include "ui_ordermainform.h"

#include <QTableWidget>
#include <QtTest>
#include <memory>

namespace {

const QString instrument = QStringLiteral("rb2405");
const QString cloudPassword = QStringLiteral("Cl0ud-Secret!");
const QString held = QStringLiteral("未触发");
const QString working = QStringLiteral("未成交");

// The orders every account holds from Friday's day session. The plain one goes out with its own
// custom number as from the order window; the conditional ones through the conditional-order
// window's fan-out, which numbers them.
enum class Kind { Plain, Day, LongTerm, Delayed };
const int plainCustom = 101;

// One step of the walk: the clock, whether the accounts run there, whether the terminal starts
// again before it, whether the quote server's heartbeat clock stops the accounts there.
struct Step
{
    const char *name;
    QDateTime at;
    bool up;
    bool newTerminal;
    bool autoStop;
};

QDateTime china(int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute, second),
                     sim::MarketClock::zone());
}

using Customs = QList<int>;

QString text(const Customs &customs)
{
    QStringList out;
    for (int c : customs)
        out << QString::number(c);
    return out.join(QLatin1Char(' '));
}

} // namespace

class TestTradingDayWalk : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyListAgreesWithItsPeerAcrossTheDays();
    void aFilledOrderStaysFilledWhenItsCancelIsRefused_data();
    void aFilledOrderStaysFilledWhenItsCancelIsRefused();

private:
    // The custom numbers each peer holds working, sorted.
    Customs cloudHolds();
    Customs localHolds();
    Customs holds(const MRVHttpAccount &a)
    {
        return a.id == m_local.id ? localHolds() : cloudHolds();
    }
    // An order's custom number as the walk knows it: a local order listed at a later login carries
    // the reference as its number (the custom numbers are known for the session's own sends), so it
    // is known by its id, as on the counter.
    int customOf(const MRVHttpAccount &a, const MRVOrderModel &o) const
    {
        return a.id == m_local.id && !m_localCustoms.isEmpty()
            ? m_localCustoms.value(o.m_orderID, -1)
            : o.custom;
    }
    // The custom numbers the hub lists working for an account, sorted.
    Customs hubLists(const MRVHttpAccount &a) const;
    // What the account's peer should hold: every kind sent on Friday's day session, or after the
    // day change only what waits for its trigger until cancelled.
    Customs expected(const MRVHttpAccount &a, bool afterDayChange) const;
    bool allReady() const;
    // Every working order of the account reads as the lists show it: a held one "未触发" with its
    // trigger, a plain one "未成交" at its price. Empty when so, else what differs.
    QString statesRead(const MRVHttpAccount &a) const;
    // What "委托" and "CTP条件单" show working of each account against what its peer holds: empty
    // when they agree, else what differs.
    QString listsDiffer();
    // The hub's local orders and the counter's working ones, for a failure's message.
    QString describe(const QByteArray &where);
    void startAll();
    void stopAll();
    // A new terminal's windows over the data hub as it stands: the conditional-order window's list
    // with its fan-out and "委托" of both accounts; the old ones go with the old terminal.
    void openWindows();
    void closeWindows();
    // Waits until a heartbeat carried the market clock's minute to the automatic logout.
    void waitForClock();
    // One lot of each kind through the conditional-order window to both accounts; false when a send
    // failed. The legs' custom numbers are filed under the kind.
    bool sendCondition(Kind kind, CTPConditionOrderValidTimeRange validity, int timing = 0,
                       int seconds = 0);

    TestWorkspace m_workspace;
    std::shared_ptr<sim::MarketClock> m_clock =
        std::make_shared<sim::MarketClock>(china(12, 18, 14, 50), false); // Friday's day session
    sim::CounterFront m_counter;
    SimThread m_sim;
    sim::TradeAccounts *m_tradeAccounts = nullptr; // on the peers' thread
    MRVHttpAccount m_cloud = peerAccount(731, 2, QStringLiteral("walk1"), cloudPassword);
    QHash<QString, int> m_localCustoms; // the local orders' custom numbers by the hub's order id
    MRVHttpAccount m_local = peerAccount(831, 1, QStringLiteral("880001"), QStringLiteral("123456"));
    QHash<qint64, QHash<int, Kind>> m_kinds; // each account's custom numbers by kind
    // What the confirmation's rows choose: send at once (0) or after a delay of seconds (1).
    int m_timing = 0;
    int m_seconds = 0;
    CTPConditionOrderConfirmInfo m_shown;
    QList<MRVFanOutLeg> m_legs;
    std::unique_ptr<QTableWidget> m_conditionTable;
    std::unique_ptr<MRVOrderFanOut> m_fanOut;
    std::unique_ptr<CTPConditionOrderList> m_conditionList;
    std::unique_ptr<AccountDetailOrder> m_ordersTab;
    std::unique_ptr<OrderMainForm> m_orderWindow; // "下单", which sent the plain orders
};

void TestTradingDayWalk::initTestCase()
{
    QVERIFY(m_workspace.isValid());
    registerSharedMetaTypes();
    registerShellMetaTypes();
    qputenv("KORVEL_COUNTER_RECONNECT_MS", "20");
    QVERIFY(m_counter.listen(0));
    m_counter.setMarketClock(m_clock);
    m_counter.setInstrument(instrument, QStringLiteral("SHFE"), 10); // no price: its orders rest
    const QString front = QStringLiteral("tcp://127.0.0.1:%1").arg(m_counter.port());
    const auto clock = m_clock;
    m_sim.startPeers([this, front, clock](sim::SimPeers &p) {
        p.brokerList().setCounterFront(front);
        // Every heartbeat reply carries the market clock, as the quote server's own clock.
        p.quote().setClockProvider([clock] {
            const QDateTime now = clock->now();
            sim::QuoteServerClock c;
            c.year = qint16(now.date().year());
            c.month = qint8(now.date().month());
            c.day = qint8(now.date().day());
            c.hour = qint8(now.time().hour());
            c.minute = qint8(now.time().minute());
            c.second = qint8(now.time().second());
            return c;
        });
        auto *accounts = new sim::TradeAccounts(p.trade(), &p);
        m_tradeAccounts = accounts;
        accounts->setMarketClock(clock);
        sim::InstrumentTerms rb;
        rb.instrumentId = instrument;
        rb.productId = QStringLiteral("rb");
        rb.multiple = 10;
        accounts->setInstrument(rb);
        accounts->addAccount(m_cloud.accountName, cloudPassword);
        // Far above every order's price and trigger: nothing fills, nothing triggers.
        accounts->setMarket(instrument, 3600, 100, 3602, 100, 3601);
    });
    QVERIFY(startBothRoads(m_sim.tradePort()));
    InstrumentExData rb;
    rb.exchangeID = QStringLiteral("SHFE");
    rb.productID = QStringLiteral("rb");
    rb.instrumentID = instrument;
    rb.volumeMultiple = 10;
    MRVQuoteInstrumentManager::getInstance()->setInstrumentModel({rb});
    // The user whose record keeps the long-term sends over a restart.
    MRVUserManager *users = MRVUserManager::instance();
    users->login(47, QStringLiteral("walker"), QStringLiteral("t47"), QStringLiteral("r47"));
    users->stopRefreshTimer();
    users->setLoginType(MultipleAccountLogin);
    CTPConditionOrderConfirmDialog::setRunner([this](CTPConditionOrderConfirmDialog *d) {
        for (const OrderConfirmAccountInfo &a : m_shown.accounts)
            d->accountResults.append({a.accountId, a.accountName, a.volume, m_timing, m_seconds});
        return int(QDialog::Accepted);
    });

    // The program's own quote manager: only its heartbeats tie the market clock to the automatic
    // logout. A second between heartbeats leaves a delayed order room to fall due inside the window
    // before the third reply there stops the accounts.
    MRVQuoteManager *quote = MRVQuoteManager::getInstance();
    quote->setHeartbeatIntervalMs(1000);
    quote->setHeartbeatSilenceLimit(30);
    quote->init();
    quote->startQuote(QStringLiteral("127.0.0.1"), m_sim.quotePort());
    waitForClock();

    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    hub->addAccountInit({m_cloud, m_local}, {});
    openWindows();
    hub->startInitAccounts({m_cloud, m_local});
    QTRY_VERIFY_WITH_TIMEOUT(allReady(), 15000);
}

void TestTradingDayWalk::cleanupTestCase()
{
    closeWindows();
    CTPConditionOrderConfirmDialog::setRunner({});
    QVERIFY(stopProgramQuotes());
    MRVTraderManager::getInstance()->stopAllTradingSync();
    MRVTraderManager::getInstance()->clearAllTraders();
    MRVTraderManager::getInstance()->shutdown();
    LOCTradeProcessManager *m = LOCTradeProcessManager::getInstance();
    m->stopAllProcessUnits();
    if (LOCTradeProcessUnit *unit = m->getProcessUnit(QString::number(m_local.id)))
        QVERIFY(unit->wait(10000));
    QTRY_COMPARE_WITH_TIMEOUT(MRVCommandConnectorBase::liveWorkerThreads(), 0, 15000);
    MRVUserManager::instance()->logout();
}

void TestTradingDayWalk::openWindows()
{
    MRVOrderFanOut::Params p = MRVOrderFanOut::conditionFormParams();
    p.refuse = [](const QString &title, const QString &text) {
        QFAIL(qPrintable(title + QLatin1Char('/') + text));
    };
    p.confirmCondition = [this](const CTPConditionOrderConfirmInfo &info,
                                QList<CTPConditionOrderConfirmAccountResult> *rows) {
        m_shown = info;
        return CTPConditionOrderConfirmDialog::confirm(nullptr, info, rows);
    };
    // As the conditional-order window wires its list.
    p.beforeRequest = [this](const MRVFanOutLeg &leg) {
        m_legs << leg;
        m_conditionList->addOrderListTableRow(leg);
    };
    p.answered = [this](const MRVFanOutLeg &leg, const MRVAccountCommandResult &r) {
        m_conditionList->sendAnswered(leg, r);
    };
    m_conditionTable = std::make_unique<QTableWidget>();
    m_fanOut = std::make_unique<MRVOrderFanOut>(p);
    m_conditionList
        = std::make_unique<CTPConditionOrderList>(m_conditionTable.get(), m_fanOut.get(), nullptr);
    m_ordersTab = std::make_unique<AccountDetailOrder>();
    m_ordersTab->selectedAccountChanged({m_cloud, m_local});
    m_orderWindow = std::make_unique<OrderMainForm>(instrument, nullptr);
    m_orderWindow->showForm();
}

void TestTradingDayWalk::closeWindows()
{
    m_orderWindow.reset();
    m_ordersTab.reset();
    m_conditionList.reset();
    m_fanOut.reset();
    m_conditionTable.reset();
}

void TestTradingDayWalk::waitForClock()
{
    const QTime at = m_clock->now().time();
    QTRY_VERIFY_WITH_TIMEOUT(
        MRVAutoLoginLogoutManager::getInstance()->getQuoteServerStatus().hour == at.hour()
            && MRVAutoLoginLogoutManager::getInstance()->getQuoteServerStatus().minute
                == at.minute(),
        10000);
}

bool TestTradingDayWalk::sendCondition(Kind kind, CTPConditionOrderValidTimeRange validity,
                                       int timing, int seconds)
{
    m_timing = timing;
    m_seconds = seconds;
    MRVOrderFanOut::ConditionOrder o;
    o.instrument = MRVInstrumentResolver::resolve(instrument);
    o.instrument.product.m_productID = QStringLiteral("rb");
    o.instrument.product.m_priceTick = 1;
    o.triggerMode = ConditionTriggerLessEqual;
    o.triggerPrice = 1000;
    o.priceInputMode = ConditionPriceCustom;
    o.priceText = QStringLiteral("1000");
    o.volume = 1;
    o.validTimeRange = validity;
    const int before = m_legs.size();
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    if (!m_fanOut->sendCondition(o,
                                 {hub->findTraderDataByAccountID(m_cloud.id),
                                  hub->findTraderDataByAccountID(m_local.id)}))
        return false;
    if (!QTest::qWaitFor([&] { return m_legs.size() == before + 2; }, 10000))
        return false;
    for (int i = before; i < m_legs.size(); ++i)
        m_kinds[m_legs.at(i).accountId.toLongLong()].insert(m_legs.at(i).customNo, kind);
    return true;
}

Customs TestTradingDayWalk::cloudHolds()
{
    Customs out;
    m_sim.onPeers([&](sim::SimPeers &) {
        // A peer rolls into the clock's day at its next request; the walk asks it here.
        m_tradeAccounts->rollDay();
        for (const sim::BookOrder &o : m_tradeAccounts->book(m_cloud.accountName)->orders()) {
            if (o.status == 0 || o.status == 1)
                out << o.custom;
        }
    });
    std::sort(out.begin(), out.end());
    return out;
}

Customs TestTradingDayWalk::localHolds()
{
    m_counter.rollDay();
    Customs out;
    for (const counterwire::Message &o : m_counter.book(QStringLiteral("9999"), m_local.accountName).orders) {
        const std::string status = o.text("OrderStatus");
        if (status == "0" || status == "5")
            continue;
        // The counter knows an order by its front, session and reference; the hub by the same.
        const QString ref = QString::fromStdString(o.text("OrderRef")).trimmed();
        const QString frontFirst = QStringLiteral("%1|%2|%3").arg(o.integer("FrontID")).arg(o.integer("SessionID")).arg(ref);
        const QString sessionFirst = QStringLiteral("%1|%2|%3").arg(o.integer("SessionID")).arg(o.integer("FrontID")).arg(ref);
        out << m_localCustoms.value(frontFirst, m_localCustoms.value(sessionFirst, -1));
    }
    std::sort(out.begin(), out.end());
    return out;
}

Customs TestTradingDayWalk::hubLists(const MRVHttpAccount &a) const
{
    Customs out;
    const MRVTraderDataManager::TraderData *td = MRVTraderDataManager::getInstance()->findTraderDataByAccountID(a.id);
    if (!td)
        return out;
    for (const MRVOrderModel &o : td->orders) {
        if (o.orderStatus == 0 || o.orderStatus == 1)
            out << customOf(a, o);
    }
    std::sort(out.begin(), out.end());
    return out;
}

Customs TestTradingDayWalk::expected(const MRVHttpAccount &a, bool afterDayChange) const
{
    Customs out;
    const QHash<int, Kind> &kinds = m_kinds.value(a.id);
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it) {
        if (it.value() == Kind::LongTerm || (!afterDayChange && it.value() != Kind::Delayed))
            out << it.key();
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool TestTradingDayWalk::allReady() const
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    for (const MRVHttpAccount &a : {m_cloud, m_local}) {
        const MRVTraderDataManager::TraderData *td = hub->findTraderDataByAccountID(a.id);
        if (!td || td->status != TraderStatusConfirmed || !td->ordersListed)
            return false;
    }
    return true;
}

void TestTradingDayWalk::startAll()
{
    MRVAccountCommands::forEachRoad({m_cloud, m_local}, [](MRVAccountCommands *road, const QList<MRVHttpAccount> &some) {
        road->startAccounts(some, nullptr, {});
    });
    QTRY_VERIFY_WITH_TIMEOUT(allReady(), 15000);
}

void TestTradingDayWalk::stopAll()
{
    MRVAccountCommands::forEachRoad({m_cloud, m_local}, [](MRVAccountCommands *road, const QList<MRVHttpAccount> &some) {
        road->stopAccounts(some, nullptr, {});
    });
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    QTRY_VERIFY_WITH_TIMEOUT(hub->getRunningAccounts().isEmpty(), 15000);
}

QString TestTradingDayWalk::statesRead(const MRVHttpAccount &a) const
{
    QStringList wrong;
    for (const MRVOrderModel &o : MRVTraderDataManager::getInstance()->findTraderDataByAccountID(a.id)->orders) {
        if (o.orderStatus != 0 && o.orderStatus != 1)
            continue;
        const bool plain = customOf(a, o) == plainCustom;
        const QString state = MRVOrderState::statusText(o);
        const QString price = MRVOrderState::priceText(o, 0);
        const bool right = plain ? state == working && price == QStringLiteral("1000")
                                 : state == held && qFuzzyCompare(o.stopPrice, 1000.0);
        if (!right)
            wrong << QStringLiteral("%1: %2 %3 trigger %4").arg(o.m_orderID, state, price).arg(o.stopPrice);
    }
    return wrong.join(QStringLiteral("; "));
}

QString TestTradingDayWalk::listsDiffer()
{
    static const QStringList workingTexts {held, working, QStringLiteral("部分成交"),
                                           QStringLiteral("已触发")};
    QStringList wrong;
    for (const MRVHttpAccount &a : {m_cloud, m_local}) {
        const Customs peer = holds(a);
        // "委托": its working rows, each reading what it waits for.
        Customs shown;
        for (const AccountDetailOrder::OrderTableData &r : m_ordersTab->rows()) {
            if (r.accountId != a.id || !AccountDetailOrder::isWorking(r.order, a.id))
                continue;
            const int custom = customOf(a, r.order);
            shown << custom;
            const QString state
                = AccountDetailOrder::orderCells(r.order, r.accountName, r.accountId).at(3);
            if (state != (custom == plainCustom ? working : held))
                wrong << QStringLiteral("委托 %1/%2 reads %3")
                             .arg(a.accountName)
                             .arg(custom)
                             .arg(state);
        }
        std::sort(shown.begin(), shown.end());
        if (shown != peer)
            wrong << QStringLiteral("委托 %1 lists %2, the peer holds %3")
                         .arg(a.accountName, text(shown), text(peer));
        // "CTP条件单": a row reads working exactly when the peer holds its order.
        Customs conditional;
        for (int c : peer) {
            if (c != plainCustom)
                conditional << c;
        }
        Customs rows;
        for (int i = 0; i < m_conditionList->rows().size(); ++i) {
            const CTPConditionOrderList::ProcessedConditionOrderTableInfo &r
                = m_conditionList->rows().at(i);
            // A row rebuilt after a restart knows a local order by the counter's reference; the
            // walk knows the order by its id.
            if (r.accountId == QString::number(a.id)
                && workingTexts.contains(m_conditionTable->item(i, 3)->text()))
                rows << (r.orderedFlag ? customOf(a, r.orderModel) : r.customNo);
        }
        std::sort(rows.begin(), rows.end());
        // The order window: a row it keeps reads working exactly when the peer holds its order.
        for (const OrderMainForm::ProcessedOrderTableInfo &r : m_orderWindow->orderRows()) {
            if (r.accountId != QString::number(a.id))
                continue;
            const int row = m_orderWindow->findOrderTableRow(r.accountId, r.customNo);
            const QString state = m_orderWindow->form()->tblOrder->item(row, 3)->text();
            if (workingTexts.contains(state) != peer.contains(r.customNo))
                wrong << QStringLiteral("下单 %1/%2 reads %3, the peer holds %4")
                             .arg(a.accountName)
                             .arg(r.customNo)
                             .arg(state, text(peer));
        }
        if (rows != conditional)
            wrong << QStringLiteral("CTP条件单 %1 shows working %2, the peer holds %3")
                         .arg(a.accountName, text(rows), text(conditional));
    }
    return wrong.join(QStringLiteral("; "));
}

QString TestTradingDayWalk::describe(const QByteArray &where)
{
    QStringList hub;
    for (const MRVOrderModel &o : MRVTraderDataManager::getInstance()->findTraderDataByAccountID(m_local.id)->orders)
        hub << QStringLiteral("%1/%2/%3").arg(o.m_orderID).arg(o.custom).arg(o.orderStatus);
    QStringList peer;
    for (int c : localHolds())
        peer << QString::number(c);
    return QString::fromUtf8(where) + QStringLiteral(": hub ") + hub.join(QLatin1Char(' ')) + QStringLiteral("; counter ")
        + peer.join(QLatin1Char(' '));
}

void TestTradingDayWalk::everyListAgreesWithItsPeerAcrossTheDays()
{
    // Friday's day session: every kind of order on both roads, far from the market.
    for (const MRVHttpAccount &a : {m_cloud, m_local}) {
        // As the order window sends: its row first, then the order on the account's road.
        QVERIFY(m_orderWindow->addOrderListTableRow(
            plainCustom, QString::number(a.id), a.accountName, MRVInstrumentResolver::resolve(instrument),
            TradeDirectionBuy, TradeOffsetOpen, 1000, 1, TradeOrderLimitPrice, TradeHedgeSpeculation,
            QStringLiteral("walk")));
        MRVAccountCommands::forAccount(a)->insertOrder(
            QString::number(a.id), MRVInstrumentResolver::resolve(instrument), TradeDirectionBuy, TradeOffsetOpen, 1000, 1,
            plainCustom, TradeOrderLimitPrice, TradeHedgeSpeculation, nullptr, {});
        m_kinds[a.id].insert(plainCustom, Kind::Plain);
    }
    QVERIFY(sendCondition(Kind::Day, ConditionValidToday));
    QVERIFY(sendCondition(Kind::LongTerm, ConditionValidLongTerm));
    QTRY_COMPARE_WITH_TIMEOUT(hubLists(m_cloud), expected(m_cloud, false), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(hubLists(m_local), expected(m_local, false), 10000);
    for (const MRVHttpAccount &a : {m_cloud, m_local}) {
        const int row = m_orderWindow->findOrderTableRow(QString::number(a.id), plainCustom);
        QVERIFY(row >= 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_orderWindow->form()->tblOrder->item(row, 3)->text(), working, 10000);
    }
    for (const MRVOrderModel &o : MRVTraderDataManager::getInstance()->findTraderDataByAccountID(m_local.id)->orders)
        m_localCustoms.insert(o.m_orderID, o.custom);
    QTRY_COMPARE_WITH_TIMEOUT(cloudHolds(), expected(m_cloud, false), 10000);
    QVERIFY2(localHolds() == expected(m_local, false),
             qPrintable(QStringList(m_localCustoms.keys()).join(QLatin1Char(' '))));

    const QDateTime dayChange = china(12, 18, 20, 0);
    const QList<Step> steps {
        {"15:00, the day session ends", china(12, 18, 15, 0), true, false, false},
        {"19:55, the quote clock's logout window stops the accounts", china(12, 18, 19, 54, 57),
         false, false, true},
        {"20:00, every peer's day change", china(12, 18, 20, 0), false, false, false},
        {"21:00, the night session, accounts started", china(12, 18, 21, 0), true, false, false},
        {"midnight, a new terminal", china(12, 19, 0, 10), true, true, false},
        {"the weekend, accounts stopped", china(12, 20, 12, 0), false, false, false},
        {"Monday's morning, a new terminal", china(12, 21, 9, 0), true, true, false},
    };
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    bool running = true;
    for (const Step &s : steps) {
        const QByteArray where(s.name);
        if (running && !s.autoStop && (!s.up || s.newTerminal)) {
            stopAll();
            running = false;
        }
        if (s.newTerminal) {
            // The program ends: its windows with it, the hub's accounts with the accounts' stop.
            closeWindows();
            QVERIFY2(hub->stopAndClearAllAccounts() >= 0, where);
        }
        if (s.autoStop) {
            // The clock runs into the window; a delayed conditional order falls due in its first
            // second, before the third heartbeat there stops the accounts: it never goes out. Set
            // just after a heartbeat, the clock stands near the end of a second at the next ones:
            // the whole seconds they carry lag the server's clock by most of a second, and the
            // last one before the order falls due still says 19:54:59.
            m_clock->set(china(12, 18, 19, 50));
            m_clock->setRunning(true);
            waitForClock();
            const int second
                = MRVAutoLoginLogoutManager::getInstance()->getQuoteServerStatus().second;
            QVERIFY(QTest::qWaitFor(
                [second] {
                    return MRVAutoLoginLogoutManager::getInstance()->getQuoteServerStatus().second
                        != second;
                },
                10000));
            m_clock->set(s.at.addMSecs(950));
            // Three seconds: the timer's first tick may come at once, so it falls due between
            // 19:55:00.45 and 19:55:00.95.
            const int delay = 3;
            const int firstDelayed = m_legs.size();
            QVERIFY(sendCondition(Kind::Delayed, ConditionValidToday, 1, delay));
            QTRY_VERIFY2_WITH_TIMEOUT(hub->getRunningAccounts().isEmpty(), where, 20000);
            running = false;
            for (int i = firstDelayed; i < m_legs.size(); ++i) {
                const int row = m_conditionList->findOrderListRow(m_legs.at(i).accountId,
                                                                  m_legs.at(i).customNo);
                QVERIFY2(row >= 0, where);
                QTRY_COMPARE_WITH_TIMEOUT(m_conditionTable->item(row, 3)->text(),
                                          QStringLiteral("已撤回"), 10000);
            }
            m_clock->setRunning(false);
            QVERIFY2(m_clock->now() < dayChange, where);
        } else {
            m_clock->set(s.at);
            waitForClock();
        }
        const bool afterDayChange = m_clock->now() >= dayChange;
        QVERIFY2(cloudHolds() == expected(m_cloud, afterDayChange), where);
        QVERIFY2(localHolds() == expected(m_local, afterDayChange), where);
        if (s.up && !running) {
            // Starting is refused inside a logout window: the heartbeat has left it.
            QTRY_COMPARE_WITH_TIMEOUT(MRVAutoLoginLogoutManager::getInstance()->getState(), 0,
                                      10000);
            if (s.newTerminal) {
                // A new start rebuilds from the peers and the settings file only.
                hub->addAccountInit({m_cloud, m_local}, {});
                openWindows();
                hub->startInitAccounts({m_cloud, m_local});
                QTRY_VERIFY_WITH_TIMEOUT(allReady(), 15000);
            } else {
                startAll();
            }
            running = true;
        }
        if (!running)
            continue;
        // What the hub lists for each account is what its peer holds.
        QTRY_VERIFY2_WITH_TIMEOUT(hubLists(m_cloud) == cloudHolds(), where, 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(hubLists(m_local) == localHolds(), qPrintable(describe(where)), 10000);
        // "委托", the order window and "CTP条件单" read each order's state the same way.
        for (const MRVHttpAccount &a : {m_cloud, m_local})
            QVERIFY2(statesRead(a).isEmpty(), qPrintable(QString::fromUtf8(where) + QStringLiteral(": ") + statesRead(a)));
        // And the windows list what the peers hold.
        QTRY_VERIFY2_WITH_TIMEOUT(
            listsDiffer().isEmpty(),
            qPrintable(QString::fromUtf8(where) + QStringLiteral(": ") + listsDiffer()), 10000);
    }
}

void TestTradingDayWalk::aFilledOrderStaysFilledWhenItsCancelIsRefused_data()
{
    QTest::addColumn<bool>("local");
    QTest::addColumn<int>("returns");
    QTest::addColumn<bool>("cancelAtOnce");
    using R = sim::CounterFront::ReturnOrder;
    for (bool atOnce : {true, false}) {
        const char *when = atOnce ? "cancel sent at once" : "cancel sent after the fill";
        QTest::addRow("cloud, %s", when) << false << int(R::OrderFirst) << atOnce;
        for (const auto &r : {std::make_pair(R::OrderFirst, "order first"), std::make_pair(R::TradesFirst, "trades first"),
                              std::make_pair(R::AnswerBetween, "answer between")})
            QTest::addRow("local, %s, %s", r.second, when) << true << int(r.first) << atOnce;
    }
}

// An order filled as it arrives, and a cancel for it the peer refuses, in either order of the
// fill's return and the cancel: the hub and "委托" keep it filled ("已成交" in every list), as the
// peer does.
void TestTradingDayWalk::aFilledOrderStaysFilledWhenItsCancelIsRefused()
{
    QFETCH(bool, local);
    QFETCH(int, returns);
    QFETCH(bool, cancelAtOnce);
    static int custom = 300;
    ++custom;
    const MRVHttpAccount a = local ? m_local : m_cloud;
    m_counter.setPrice(instrument, 3601);
    m_counter.setReturnOrder(sim::CounterFront::ReturnOrder(returns));
    auto restore = qScopeGuard([this] { m_counter.setReturnOrder(sim::CounterFront::ReturnOrder::OrderFirst); });
    QSignalSpy cloudRefusals(MRVTraderManager::getInstance(), &MRVTraderManager::signalTraderOrderError);
    QSignalSpy localRefusals(LOCTradeProcessManager::getInstance(), &LOCTradeProcessManager::signalLOCTraderOrderError);
    MRVTraderDataManager::TraderData *td = MRVTraderDataManager::getInstance()->findTraderDataByAccountID(a.id);
    const auto find = [td](int c) -> const MRVOrderModel * {
        for (const MRVOrderModel &o : td->orders) {
            if (o.custom == c)
                return &o;
        }
        return nullptr;
    };
    MRVAccountCommands *road = MRVAccountCommands::forAccount(a);
    // Above the market on both peers: it fills at once.
    road->insertOrder(td->id, MRVInstrumentResolver::resolve(instrument),
                      TradeDirectionBuy, TradeOffsetOpen, 3700, 1, custom, TradeOrderLimitPrice,
                      TradeHedgeSpeculation, nullptr, {});
    QTRY_VERIFY_WITH_TIMEOUT(find(custom), 10000);
    if (!cancelAtOnce)
        QTRY_COMPARE_WITH_TIMEOUT(find(custom)->orderStatus, 2, 10000);
    road->cancelOrder(td->id, find(custom)->m_orderID, nullptr, {});
    QSignalSpy &refusals = local ? localRefusals : cloudRefusals;
    QTRY_VERIFY_WITH_TIMEOUT(!refusals.isEmpty(), 10000);
    // Every return of the order has reached the hub: a late one goes out after the counter's next
    // answer to the account, which the second query waits behind.
    if (local) {
        QVERIFY(localRoadSettled(a.id));
        QVERIFY(localRoadSettled(a.id));
    }
    QCOMPARE(find(custom)->orderStatus, 2);
    QCOMPARE(MRVOrderState::statusText(*find(custom)), QStringLiteral("已成交"));
    // "委托" keeps its row filled.
    const QString id = find(custom)->m_orderID;
    const auto shown = [this, &a, &id] {
        for (const AccountDetailOrder::OrderTableData &r : m_ordersTab->rows()) {
            if (r.accountId == a.id && r.order.m_orderID == id)
                return AccountDetailOrder::orderCells(r.order, r.accountName, r.accountId).at(3);
        }
        return QString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(shown(), QStringLiteral("已成交"), 10000);
}

QTEST_MAIN(TestTradingDayWalk)
#include "tst_tradingdaywalk.moc"
