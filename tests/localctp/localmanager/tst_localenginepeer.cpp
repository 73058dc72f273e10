// The local engine end to end: local accounts of the four counter variants start through the data
// hub and the local trade process manager against the simulated counter front (in-process, port 0),
// their funds and positions reach the hub, and an order placed through the local manager fills.
#include "localctp/localmanager/loctradecommandbase.h"
#include "localctp/localmanager/loctradeprocessmanager.h"
#include "localctp/localmanager/locunitenvironment.h"
#include "manager/mrvtraderdatamanager.h"
#include "manager/mrvusermanager.h"
#include "message/quote/instrumentexdata.h"
#include "model/mrvmetatypes.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "sim/counterfront.h"
#include "support/logcapture.h"
#include "support/testworkspace.h"

#include <QtTest>

namespace {

const QString instrument = QStringLiteral("rb2705");

struct Variant
{
    const char *code;
    const char *broker; // one of the counter front's own accounts, user 880001
    bool authenticates;
};

const Variant variants[] = {{"DEZ", "9999", false}, {"QS", "8888", true}, {"RH", "6666", true}, {"JYS", "7070", true}};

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
    m.setDouble("PreSettlementPrice", openCost / position / 10);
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

private:
    MRVTraderDataManager *hub() { return MRVTraderDataManager::getInstance(); }
    int heldInHub(qint64 id);

    TestWorkspace m_workspace;
    LogCapture m_log; // the whole run: no password may reach a line
    sim::CounterFront m_counter;
    QList<MRVHttpAccount> m_accounts;
};

void TestLocalEnginePeer::initTestCase()
{
    QVERIFY(m_workspace.isValid());
    registerSharedMetaTypes();
    qputenv("KORVEL_COUNTER_RECONNECT_MS", "20");
    QVERIFY(m_counter.listen(0));
    m_counter.setInstrument(instrument, QStringLiteral("SHFE"), 10);
    InstrumentExData rb;
    rb.exchangeID = QStringLiteral("SHFE");
    rb.productID = QStringLiteral("rb");
    rb.instrumentID = instrument;
    rb.volumeMultiple = 10;
    MRVQuoteInstrumentManager::getInstance()->setInstrumentModel({rb});

    // One custom broker per variant, naming the front without "tcp://" as users type it.
    QList<MRVHttpCustomBroker> brokers;
    qint64 id = 31;
    for (const Variant &v : variants) {
        MRVHttpCustomBroker b;
        b.id = id;
        b.brokerId = QLatin1String(v.broker);
        b.serverType = QLatin1String(v.code);
        b.tradeAddress = QStringLiteral("127.0.0.1:%1").arg(m_counter.port());
        brokers << b;
        MRVHttpAccount a;
        a.id = id + 100;
        a.localRemoteType = 1;
        a.customBrokerId = id;
        a.brokerid = b.brokerId;
        a.accountName = QStringLiteral("880001");
        a.accountPassword = QStringLiteral("123456");
        if (v.authenticates) {
            a.appid = QStringLiteral("korvel_terminal_1.0");
            a.authcode = QStringLiteral("0000000000000000");
            a.productinfo = QStringLiteral("korvel");
        }
        m_accounts << a;
        sim::CounterBook &book = m_counter.book(b.brokerId, a.accountName);
        book.funds.setDouble("PreBalance", 200000.0 + id);
        book.funds.setDouble("Available", 150000.0 + id);
        book.positions << positionRow(2, 70000.0);
        ++id;
    }
    MRVUserManager::instance()->setCustomBrokers(brokers);
    MRVUserManager::instance()->login(3, QStringLiteral("tester"), QStringLiteral("t"), QStringLiteral("r"));

    // The program's adapters; only the refresh tick is shortened.
    LOCUnitEnvironment env = LOCUnitEnvironment::standard();
    env.refreshMs = 100;
    env.refreshPositionWaitMs = 20;
    LOCTradeProcessManager::getInstance()->setUnitEnvironment(env);
    LOCTradeProcessManager::getInstance()->setPacing(1, 20);
    hub()->initConnections();
}

void TestLocalEnginePeer::cleanupTestCase()
{
    LOCTradeProcessManager::getInstance()->stopAllProcessUnits();
    QVERIFY(!m_log.contains(QStringLiteral("123456")));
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

void TestLocalEnginePeer::accountsShowFundsAndPositionsAndOrdersFill()
{
    hub()->addAccountInit(m_accounts, {});
    hub()->startInitAccounts(m_accounts);
    for (const MRVHttpAccount &a : qAsConst(m_accounts)) {
        QTRY_VERIFY_WITH_TIMEOUT(hub()->findTraderDataByAccountID(a.id)
                                     && hub()->findTraderDataByAccountID(a.id)->status == TraderStatusConfirmed,
                                 20000);
        MRVTraderDataManager::TraderData *td = hub()->findTraderDataByAccountID(a.id);
        QTRY_COMPARE(td->funds.preBalance, 200000.0 + a.customBrokerId);
        QTRY_COMPARE(heldInHub(a.id), 2);
    }

    // One order per account through the local manager; the counter's market crosses them all.
    QList<int> results;
    for (const MRVHttpAccount &a : qAsConst(m_accounts)) {
        LOCTradeProcessManager::getInstance()->reqOrderInsert(
            QString::number(a.id), instrument, TradeDirectionBuy, TradeOffsetOpen, 3600, 1, 7, TradeOrderLimitPrice,
            TradeHedgeSpeculation, [&results](LOCTradeCommandBase *c) { results << c->m_result; });
    }
    QTRY_COMPARE_WITH_TIMEOUT(results, (QList<int>{0, 0, 0, 0}), 10000);
    m_counter.setPrice(instrument, 3590);
    for (const MRVHttpAccount &a : qAsConst(m_accounts)) {
        QTRY_COMPARE_WITH_TIMEOUT(hub()->findTraderDataByAccountID(a.id)->trades.size(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(heldInHub(a.id), 3, 10000);
        const MRVTraderDataManager::TraderData *td = hub()->findTraderDataByAccountID(a.id);
        QCOMPARE(td->orders.size(), 1);
        QCOMPARE(td->orders.first().m_instrumentCode, instrument);
    }
}

QTEST_GUILESS_MAIN(TestLocalEnginePeer)
#include "tst_localenginepeer.moc"
