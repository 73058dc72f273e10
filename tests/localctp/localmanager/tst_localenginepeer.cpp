// The local engine end to end: the fixture's local accounts (the four counter variants, from the
// broker list) start through the data hub and the local trade process manager
// against the simulated counter front (in-process, port 0), their funds and positions reach the
// hub, and an order placed through the local manager fills.
#include "localctp/localmanager/loctradecommandbase.h"
#include "localctp/localmanager/loctradeprocessmanager.h"
#include "localctp/localmanager/loctradeprocessunit.h"
#include "localctp/localmanager/locunitenvironment.h"
#include "service/mrvbrokerinfomanager.h"
#include "service/mrvmasterdatamanager.h"
#include "manager/mrvtraderdatamanager.h"
#include "service/mrvusermanager.h"
#include "manager/mrvengineservices.h"
#include "manager/simthread.h"
#include "message/quote/instrumentexdata.h"
#include "model/mrvhttpmaster.h"
#include "manager/mrvmetatypes.h"
#include "quote/mrvquotemanager.h"
#include "sim/counterfront.h"
#include "sim/quotemarket.h"
#include "sim/quotemessages.h"
#include "sim/usercentreroutes.h"
#include "sim/usercentreserver.h"
#include "support/logcapture.h"
#include "support/quotepeerqueries.h"
#include "support/testworkspace.h"
#include "support/threadwarnings.h"
#include "support/verboselines.h"
#include "quote/mrvinstrumentresolver.h"

#include <QJsonArray>
#include <QtTest>

// Qt's own: runs the exit routines the application object's end would run.
void qt_call_post_routines();

namespace {

const QString instrument = QStringLiteral("cu2403"); // multiple 5 in the quote server's lists

counterwire::Message positionRow(int position, double openCost)
{
    counterwire::Message m;
    m.set("InstrumentID", instrument.toStdString());
    m.set("PosiDirection", "2");
    m.set("HedgeFlag", "1");
    m.setInt("Position", position);
    m.setInt("TodayPosition", 0);
    m.setInt("YdPosition", position);
    m.setDouble("OpenCost", openCost);
    m.setDouble("PositionCost", openCost);
    m.setDouble("PreSettlementPrice", openCost / position / 5);
    m.setDouble("UseMargin", 1000.0);
    return m;
}

} // namespace

class TestLocalEnginePeer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void accountsShowFundsAndPositionsAndOrdersFill();
    // Last: the application's end.
    void theEndStopsTheUnitsBeforeTheQuotes();

private:
    MRVTraderDataManager *hub() { return MRVTraderDataManager::getInstance(); }
    int heldInHub(qint64 id);
    double profitInHub(qint64 id);

    TestWorkspace m_workspace;
    LogCapture m_log; // the whole run: no password may reach a line
    sim::CounterFront m_counter;
    sim::UserCentreServer m_userCentre;
    SimThread m_sim; // the trade server's broker list and the quote server
    sim::QuoteMarket *m_market = nullptr; // on the peers' thread
    QList<MRVHttpAccount> m_accounts;
    QStringList m_passwords;
};

void TestLocalEnginePeer::initTestCase()
{
    failOnThreadWarnings();
    QVERIFY(m_workspace.isValid());
    registerSharedMetaTypes();
    // As in the program, the engines exist before the quotes.
    LOCTradeProcessManager::getInstance();
    qputenv("KORVEL_COUNTER_RECONNECT_MS", "20");
    QVERIFY(m_counter.listen(0));
    const QString front = QStringLiteral("tcp://127.0.0.1:%1").arg(m_counter.port());
    m_counter.setInstrument(instrument, QStringLiteral("SHFE"), 5);

    // As korvel-sim wires them: the broker list names the counter front, which accepts the user
    // centre's local accounts.
    // The quote server values the positions after the login from its snapshot, inside the session.
    m_sim.startPeers([this, front](sim::SimPeers &p) {
        p.brokerList().setCounterFront(front);
        auto *market = new sim::QuoteMarket(p.quote(), sim::MarketFixture::standard(), 20240101, &p);
        m_market = market;
        market->setClock(QDateTime(QDate::currentDate(), QTime(10, 0)));
        market->setClockRunning(false);
        p.quote().setSnapshotHandler([](const QStringList &ids, bool, const sim::QuoteRequestContext &) {
            QList<sim::SnapshotRecord> records;
            if (ids.contains(instrument)) {
                sim::SnapshotRecord r;
                r.instrumentCode = instrument;
                r.updateTime = 100000;
                r.lastPrice = 61000;
                records << r;
            }
            return records;
        });
    });
    MRVQuoteManager *quotes = startProgramQuotes(m_sim.quotePort(), 2000);
    QTRY_VERIFY_WITH_TIMEOUT(quotes->isInitFinished(), 10000);
    QTRY_COMPARE(int(quotes->getStatus()), int(MRVQuoteManager::QuoteManagerStatus_LongConnected));
    MRVHttpMaster server;
    server.value1 = QStringLiteral("127.0.0.1");
    server.value2 = QString::number(m_sim.tradePort());
    MRVMasterDataManager::instance()->addTradeServers({server});
    QList<MRVHttpMaster> codes;
    for (const char *code : {"DEZ", "VAVUDU", "QS", "RH", "JYS"}) {
        MRVHttpMaster m;
        m.value1 = QLatin1String(code);
        codes << m;
    }
    MRVMasterDataManager::instance()->addCtpServerTypes(codes);
    MRVBrokerInfoManager::getInstance()->reloadKnownGroups();
    QVERIFY(MRVBrokerInfoManager::getInstance()->initBrokerInfo());
    m_userCentre.setCounterFront(front);
    QVERIFY(m_userCentre.start());
    m_counter.setAccounts({});
    sim::serveLocalAccounts(m_userCentre, m_counter);

    const QJsonObject fixture = m_userCentre.fixture();
    for (const QJsonValue &v : fixture.value(QStringLiteral("accounts")).toArray()) {
        const QJsonObject o = v.toObject();
        if (o.value(QStringLiteral("localRemoteType")).toInt() != 1 || o.value(QStringLiteral("userId")).toInt() != 1)
            continue;
        MRVHttpAccount a;
        a.id = o.value(QStringLiteral("id")).toInt();
        a.localRemoteType = 1;
        a.customBrokerId = o.value(QStringLiteral("customBrokerId")).toInt();
        a.brokerid = o.value(QStringLiteral("brokerid")).toString();
        a.accountName = o.value(QStringLiteral("accountName")).toString();
        a.accountPassword = o.value(QStringLiteral("accountPassword")).toString();
        a.appid = o.value(QStringLiteral("appid")).toString();
        a.authcode = o.value(QStringLiteral("authcode")).toString();
        a.productinfo = o.value(QStringLiteral("productinfo")).toString();
        // The custom-broker account names a "QS" server but has no app id, which that variant
        // requires: the engine refuses to start it.
        if (a.customBrokerId > 0)
            continue;
        m_accounts << a;
        m_passwords << a.accountPassword;
        sim::CounterBook &book = m_counter.book(a.brokerid, a.accountName);
        book.funds.setDouble("PreBalance", 200000.0 + a.id);
        book.positions << positionRow(2, 600000.0); // yesterday's settlement 60000
    }
    QCOMPARE(m_accounts.size(), 5); // DEZ, QS, JYS, RH, VAVUDU
    MRVUserManager::instance()->login(1, QStringLiteral("demo"), QStringLiteral("t"), QStringLiteral("r"));

    // The program's adapters; only the refresh tick is shortened, and the login's answers may come
    // late on a loaded machine.
    LOCUnitEnvironment env = LOCUnitEnvironment::standard();
    env.refreshMs = 100;
    env.refreshPositionWaitMs = 20;
    env.answerSliceMs = 1000;
    LOCTradeProcessManager::getInstance()->setUnitEnvironment(env);
    LOCTradeProcessManager::getInstance()->setPacing(1, 20);
    MRVEngineServices::initTrading();
}

void TestLocalEnginePeer::cleanupTestCase()
{
    LOCTradeProcessManager *m = LOCTradeProcessManager::getInstance();
    m->stopAllProcessUnits();
    // A stopped unit's thread ends on its own; the process must not end before it.
    for (const MRVHttpAccount &a : qAsConst(m_accounts)) {
        if (LOCTradeProcessUnit *unit = m->getProcessUnit(QString::number(a.id)))
            QVERIFY(unit->wait(10000));
    }
    for (const QString &password : qAsConst(m_passwords))
        QVERIFY(!m_log.contains(password));
}

int TestLocalEnginePeer::heldInHub(qint64 id)
{
    MRVTraderDataManager::TraderData *td = hub()->findTraderDataByAccountID(id);
    int held = 0;
    for (const MRVInvestorPositionModel &p : td->positions) {
        if (p.m_instrumentID == instrument && p.m_directionType == 0)
            held += p.m_position;
    }
    return held;
}

double TestLocalEnginePeer::profitInHub(qint64 id)
{
    double profit = 0;
    for (const MRVInvestorPositionModel &p : hub()->findTraderDataByAccountID(id)->positions) {
        if (p.m_instrumentID == instrument)
            profit += p.m_positionProfit;
    }
    return profit;
}

void TestLocalEnginePeer::accountsShowFundsAndPositionsAndOrdersFill()
{
    const VerboseLines verbose; // the per-instrument valuation lines this case reads
    hub()->addAccountInit(m_accounts, {});
    hub()->startInitAccounts(m_accounts);
    for (const MRVHttpAccount &a : qAsConst(m_accounts)) {
        QTRY_VERIFY_WITH_TIMEOUT(hub()->findTraderDataByAccountID(a.id)
                                     && hub()->findTraderDataByAccountID(a.id)->status == TraderStatusConfirmed,
                                 20000);
        MRVTraderDataManager::TraderData *td = hub()->findTraderDataByAccountID(a.id);
        QTRY_COMPARE(td->funds.preBalance, 200000.0 + a.id);
        QTRY_COMPARE(heldInHub(a.id), 2);
    }
    // Valued by the units: first from the quote server's snapshot, then from the quotes their
    // subscriptions bring, against yesterday's settlement of 60000 on 2 lots of 5.
    QTRY_COMPARE(m_log.count(QStringLiteral("直接获取行情。更新持仓合约cu2403的盈亏:61000")), m_accounts.size());
    // The units' subscription may still be on its way to the quote server: the push waits for it.
    const auto subscribed = [this] {
        bool any = false;
        m_sim.onPeers([this, &any](sim::SimPeers &) { any = !m_market->subscribers(instrument).isEmpty(); });
        return any;
    };
    QTRY_VERIFY(subscribed());
    m_sim.onPeers([this](sim::SimPeers &) { m_market->pushItems(instrument, {{sim::PushField::Last, 62000}}); });
    for (const MRVHttpAccount &a : qAsConst(m_accounts))
        QTRY_COMPARE(profitInHub(a.id), (62000.0 - 60000) * 2 * 5);

    // One order per account through the local manager; the counter's market crosses them all.
    QList<int> results;
    for (const MRVHttpAccount &a : qAsConst(m_accounts)) {
        LOCTradeProcessManager::getInstance()->reqOrderInsert(
            QString::number(a.id), MRVInstrumentResolver::resolve(instrument),
            TradeDirectionBuy, TradeOffsetOpen, 3600, 1, 7, TradeOrderLimitPrice,
            TradeHedgeSpeculation, [&results](LOCTradeCommandBase *c) { results << c->m_result; });
    }
    QTRY_COMPARE_WITH_TIMEOUT(results, QVector<int>(m_accounts.size(), 0).toList(), 10000);
    m_counter.setPrice(instrument, 3590);
    for (const MRVHttpAccount &a : qAsConst(m_accounts)) {
        QTRY_COMPARE_WITH_TIMEOUT(hub()->findTraderDataByAccountID(a.id)->trades.size(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(heldInHub(a.id), 3, 10000);
        const MRVTraderDataManager::TraderData *td = hub()->findTraderDataByAccountID(a.id);
        QCOMPARE(td->orders.size(), 1);
        QCOMPARE(td->orders.first().m_instrumentCode, instrument);
    }
}

void TestLocalEnginePeer::theEndStopsTheUnitsBeforeTheQuotes()
{
    // The accounts of the case above still run when the application ends: its exit routines run
    // now, as the application object's end runs them.
    MRVQuoteManager *quotes = MRVQuoteManager::getInstance();
    QVERIFY(quotes);
    QList<LOCTradeProcessUnit *> units;
    for (const MRVHttpAccount &a : qAsConst(m_accounts)) {
        LOCTradeProcessUnit *unit = LOCTradeProcessManager::getInstance()->getProcessUnit(QString::number(a.id));
        QVERIFY(unit && unit->isRunning());
        units << unit;
    }
    qt_call_post_routines();
    for (LOCTradeProcessUnit *unit : qAsConst(units))
        QVERIFY(unit->isFinished());
    // The one manager is gone and no unit thread built another as it ended.
    QVERIFY(!MRVQuoteManager::getInstance());
}

KORVEL_GUILESS_TEST_MAIN_CHECKING_THREADS(TestLocalEnginePeer)
#include "tst_localenginepeer.moc"
