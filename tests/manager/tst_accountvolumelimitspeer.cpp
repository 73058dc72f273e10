// The margin rates of the order windows' open maxima asked on both roads: a cloud account through
// the simulated trade server, a local one through the simulated counter front, one request per
// account and product, both answers counted.
#include "manager/mrvaccountvolumelimits.h"
#include "manager/bothroads.h"
#include "manager/simthread.h"
#include "message/quote/instrumentexdata.h"
#include "manager/mrvmetatypes.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "sim/counterfront.h"
#include "sim/tradeaccounts.h"
#include "sim/trademessages.h"
#include "support/testworkspace.h"

#include "localctp/localmanager/loctradeprocessmanager.h"
#include "localctp/localmanager/loctradeprocessunit.h"
#include "trade/mrvtradermanager.h"
#include "quote/mrvinstrumentresolver.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

const QString instrument = QStringLiteral("rb2605"); // margin 0.1 on both peers
const QString cloudPassword = QStringLiteral("Cl0ud-Secret!");

} // namespace

// The peers, the hub and its two logged-in accounts are set up once and shared by all tests. Each
// test makes its own limits object, so rate entries start empty, while the peers' request logs
// keep growing.
class TestAccountVolumeLimitsPeer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void oneRequestPerAccountAndProductOnBothRoads();
    void commissionOncePerAccountAndInstrumentAndTheEstimates();
    void slowRateAnswersAreFiledUnderTheirInstrument();

private:
    int cloudRequests(quint8 command);
    int cloudMarginRequests() { return cloudRequests(sim::tradecmd::marginRate); }

    TestWorkspace m_workspace;
    sim::CounterFront m_counter;
    SimThread m_sim;
    // The second argument is the road: 2 goes to the simulated trade server, 1 to the simulated
    // counter front.
    MRVHttpAccount m_cloud = peerAccount(701, 2, QStringLiteral("cloud1"), cloudPassword);
    MRVHttpAccount m_local = peerAccount(801, 1, QStringLiteral("880001"), QStringLiteral("123456"));
};

void TestAccountVolumeLimitsPeer::initTestCase()
{
    QVERIFY(m_workspace.isValid());
    registerSharedMetaTypes();
    qputenv("KORVEL_COUNTER_RECONNECT_MS", "20");
    // Port 0 lets the system choose a free port, so the front address further down can be built
    // only after this call.
    QVERIFY(m_counter.listen(0));
    m_counter.setInstrument(instrument, QStringLiteral("SHFE"), 10);
    // Two products whose rates the counter answers slowly, each with ratios of its own.
    m_counter.setInstrument(QStringLiteral("ni2605"), QStringLiteral("SHFE"), 1);
    // The margin ratio comes first, then the commission ratio. They differ from the values for tin
    // below, so that an answer filed under the wrong instrument shows in
    // slowRateAnswersAreFiledUnderTheirInstrument().
    m_counter.setRates(QStringLiteral("ni2605"), 0.12, 0.0003);
    m_counter.setInstrument(QStringLiteral("sn2605"), QStringLiteral("SHFE"), 1);
    m_counter.setRates(QStringLiteral("sn2605"), 0.15, 0.0005);
    const QString front = QStringLiteral("tcp://127.0.0.1:%1").arg(m_counter.port());
    m_sim.startPeers([this, front](sim::SimPeers &p) {
        p.brokerList().setCounterFront(front);
        auto *accounts = new sim::TradeAccounts(p.trade(), &p);
        accounts->addAccount(m_cloud.accountName, cloudPassword);
        accounts->setMarket(instrument, 3600, 100, 3602, 100, 3601);
    });
    QVERIFY(startBothRoads(m_sim.tradePort()));
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    hub->addAccountInit({m_cloud, m_local}, {});
    hub->startInitAccounts({m_cloud, m_local});
    for (const MRVHttpAccount &a : {m_cloud, m_local}) {
        hub->setAccountChecked(a, true);
        MRVTraderDataManager::TraderData *td = hub->findTraderDataByAccountID(a.id);
        // The tests expect both accounts among the ready ones, so the set-up does not go on until
        // each has logged in. The status changes while the event loop runs, which this macro keeps
        // going as it waits.
        QTRY_COMPARE_WITH_TIMEOUT(int(td->status), int(TraderStatusConfirmed), 15000);
    }
    InstrumentExData rb;
    rb.exchangeID = QStringLiteral("SHFE");
    rb.productID = QStringLiteral("rb");
    rb.instrumentID = instrument;
    rb.volumeMultiple = 10;
    // Same product as the traded instrument under another id: it shares the margin rate but has no
    // commission rate of its own until one is asked.
    InstrumentExData other = rb;
    other.instrumentID = QStringLiteral("rb2610");
    InstrumentExData nickel = rb;
    nickel.productID = QStringLiteral("ni");
    nickel.instrumentID = QStringLiteral("ni2605");
    InstrumentExData tin = rb;
    tin.productID = QStringLiteral("sn");
    tin.instrumentID = QStringLiteral("sn2605");
    MRVQuoteInstrumentManager::getInstance()->setInstrumentModel({rb, other, nickel, tin});
}

void TestAccountVolumeLimitsPeer::cleanupTestCase()
{
    // Trading stops before the traders are cleared, and the manager is shut down last, because the
    // deletions queued by the clearing need its thread.
    MRVTraderManager::getInstance()->stopAllTradingSync();
    MRVTraderManager::getInstance()->clearAllTraders();
    // The cleared traders are deleted later on the manager's thread: ending it runs those
    // deletions now rather than leaving them to race the process's end (a leak under load).
    MRVTraderManager::getInstance()->shutdown();
    LOCTradeProcessManager *m = LOCTradeProcessManager::getInstance();
    m->stopAllProcessUnits();
    // Stopping the units does not mean their work has ended, so the local account's unit is waited
    // for. There may be none if the set-up failed early, hence the check.
    if (LOCTradeProcessUnit *unit = m->getProcessUnit(QString::number(m_local.id)))
        QVERIFY(unit->wait(10000));
}

// Counts over the server's whole log, including requests of earlier tests, so callers take a count
// beforehand and compare the difference.
int TestAccountVolumeLimitsPeer::cloudRequests(quint8 command)
{
    int n = 0;
    // The counter is captured by reference and returned right after, which relies on onPeers()
    // coming back only once the function has run.
    m_sim.onPeers([&n, command](sim::SimPeers &p) {
        for (const sim::RequestFrame &r : p.tradeServer().receivedRequests())
            n += r.commandId == command;
    });
    return n;
}

void TestAccountVolumeLimitsPeer::oneRequestPerAccountAndProductOnBothRoads()
{
    MRVAccountVolumeLimits limits;
    limits.loadCheckedAccounts();
    limits.setInstrument(MRVInstrumentResolver::resolve(instrument));
    QCOMPARE(limits.readyAccounts().size(), 2);
    const int before = cloudMarginRequests();
    QSignalSpy changed(&limits, &MRVAccountVolumeLimits::marginRatesChanged);
    limits.queryMarginRates(instrument, TradeHedgeSpeculation);
    QCOMPARE(limits.marginRates().size(), 2);
    // State 0 means still waiting. Leaving it in either direction ends the wait, so a refusal
    // fails at the state check below instead of running into the timeout.
    QTRY_VERIFY_WITH_TIMEOUT(limits.marginRates().at(0).state != 0 && limits.marginRates().at(1).state != 0, 10000);
    for (const MRVAccountVolumeLimits::MarginRateEntry &e : limits.marginRates()) {
        QCOMPARE(e.state, 1);
        QCOMPARE(e.longMarginRatioByMoney, 0.1);
    }
    QCOMPARE(cloudMarginRequests(), before + 1);
    // Both accounts count: trunc(available / (3602 x 10 x 0.1)) each.
    double expected = 0;
    // One lot needs 3602 x 10 x 0.1 = 3602 of margin, hence the plain division. Each account is
    // cut to whole lots before adding, as the limits object does.
    for (MRVTraderDataManager::TraderData *td : limits.readyAccounts())
        expected += std::trunc(td->funds.available / 3602.0);
    // With no funds on either account the comparison below would hold as 0 against 0 and prove
    // nothing.
    QVERIFY(expected > 0);
    QCOMPARE(limits.openMaximum(3602, TradeDirectionBuy), int(expected));

    // Another instrument of the product and another quote ask nothing more.
    limits.setInstrument(MRVInstrumentResolver::resolve(QStringLiteral("rb2610")));
    limits.queryMarginRates(QStringLiteral("rb2610"), TradeHedgeSpeculation);
    limits.queryMarginRates(instrument, TradeHedgeSpeculation);
    // Gives a request sent by mistake time to reach the server, since the count that follows would
    // otherwise be read too early to see it.
    QTest::qWait(50);
    QCOMPARE(limits.marginRates().size(), 2);
    QCOMPARE(cloudMarginRequests(), before + 1);
}

void TestAccountVolumeLimitsPeer::commissionOncePerAccountAndInstrumentAndTheEstimates()
{
    MRVAccountVolumeLimits limits;
    limits.loadCheckedAccounts();
    limits.setInstrument(MRVInstrumentResolver::resolve(instrument));
    // No answered rate yet: no estimate.
    QCOMPARE(limits.commissionEstimate(3856, 2), -1.0);
    const int cloudBefore = cloudRequests(sim::tradecmd::commissionRate);
    // Remembers where the counter's log ends now, so the loop below skips requests of earlier
    // tests.
    const int localBefore = m_counter.requests().size();
    QSignalSpy changed(&limits, &MRVAccountVolumeLimits::commissionRatesChanged);
    // The return value is the number of requests sent, here one for each account; asked again
    // further down, it is 0.
    QCOMPARE(limits.queryCommissionRates(instrument), 2);
    QCOMPARE(limits.commissionRates().size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(limits.commissionRates().at(0).state == 1 && limits.commissionRates().at(1).state == 1,
                             10000);
    QCOMPARE(limits.commissionRates().at(0).openRatioByMoney, 0.0001);
    QCOMPARE(limits.commissionRates().at(1).openRatioByMoney, 0.0001);
    QCOMPARE(cloudRequests(sim::tradecmd::commissionRate), cloudBefore + 1);
    int counterQueries = 0;
    // A copy taken once keeps the loop bound and the elements in step even if the counter logs
    // more in the meantime.
    const QList<sim::CounterRequest> requests = m_counter.requests();
    for (int i = localBefore; i < requests.size(); ++i)
        counterQueries += requests.at(i).type == counterwire::QryInstrumentCommissionRate;
    QCOMPARE(counterQueries, 1);
    // Known entries ask nothing and say so.
    changed.clear();
    QCOMPARE(limits.queryCommissionRates(instrument), 0);
    // The signal comes although nothing was asked, so a window that waits for it still refreshes
    // from the known entries.
    QCOMPARE(changed.size(), 1);
    QTest::qWait(50);
    QCOMPARE(cloudRequests(sim::tradecmd::commissionRate), cloudBefore + 1);

    // (3856 x 2 x 10) at the first answered entry's rate, the lots' value formed in float.
    QCOMPARE(QString::number(limits.commissionEstimate(3856, 2), 'f', 2), QStringLiteral("7.71"));
    limits.queryMarginRates(instrument, TradeHedgeSpeculation);
    // The estimate is negative until a margin answer has arrived, so waiting for 0 or more is
    // waiting for the first usable entry.
    QTRY_VERIFY(limits.marginEstimate(3856, 2) >= 0);
    // 3856 x 2 x 10 = 77120, times 0.1 is 7712. This is the margin on one account; adding up both
    // would give 15424.
    QCOMPARE(QString::number(limits.marginEstimate(3856, 2), 'f', 2), QStringLiteral("7712.00"));
    // Another instrument of the product shares the margin rate, not the commission rate.
    limits.setInstrument(MRVInstrumentResolver::resolve(QStringLiteral("rb2610")));
    QVERIFY(limits.marginEstimate(3856, 2) >= 0);
    QCOMPARE(limits.commissionEstimate(3856, 2), -1.0);
}

// The user switches from one instrument to another before the counter answered the first one's
// rate queries: each answer is filed under its own instrument, and none is taken for a refusal.
void TestAccountVolumeLimitsPeer::slowRateAnswersAreFiledUnderTheirInstrument()
{
    const QString a = QStringLiteral("ni2605");
    const QString b = QStringLiteral("sn2605");
    // Holding must begin before the first query, or an answer could slip out before the second
    // instrument is asked.
    m_counter.holdAnswers(counterwire::QryInstrumentMarginRate, true);
    m_counter.holdAnswers(counterwire::QryInstrumentCommissionRate, true);
    MRVAccountVolumeLimits limits;
    limits.loadCheckedAccounts();
    for (const QString &id : {a, b}) {
        limits.setInstrument(MRVInstrumentResolver::resolve(id));
        limits.queryMarginRates(id, TradeHedgeSpeculation);
        limits.queryCommissionRates(id);
    }
    // All four queries reached the counter before any answer left it.
    QTRY_COMPARE_WITH_TIMEOUT(m_counter.heldAnswerCount(), 4, 10000);
    m_counter.holdAnswers(counterwire::QryInstrumentMarginRate, false);
    m_counter.holdAnswers(counterwire::QryInstrumentCommissionRate, false);
    // Holding is switched off first so that later answers pass freely; the result of 4 confirms
    // that none had left before.
    QCOMPARE(m_counter.releaseHeldAnswers(), 4);

    // Looks at the local account alone, since its answers are the ones held back. Without a
    // matching entry it returns a default one, by value, so nothing refers into the list while
    // answers change it.
    const auto margin = [&](const QString &id) {
        for (const MRVAccountVolumeLimits::MarginRateEntry &e : limits.marginRates())
            if (e.accountId == m_local.id && e.instrumentId == id)
                return e;
        return MRVAccountVolumeLimits::MarginRateEntry();
    };
    const auto commission = [&](const QString &id) {
        for (const MRVAccountVolumeLimits::CommissionRateEntry &e : limits.commissionRates())
            if (e.accountId == m_local.id && e.instrumentId == id)
                return e;
        return MRVAccountVolumeLimits::CommissionRateEntry();
    };
    QTRY_VERIFY_WITH_TIMEOUT(margin(a).state != 0 && margin(b).state != 0
                                 && commission(a).state != 0 && commission(b).state != 0,
                             10000);
    // State 1 is an answered rate. A late answer taken for a refusal would leave 2 here, and one
    // filed under the other instrument would show that one's ratio, 0.15 in place of 0.12.
    QCOMPARE(margin(a).state, 1);
    QCOMPARE(margin(a).longMarginRatioByMoney, 0.12);
    QCOMPARE(margin(b).state, 1);
    QCOMPARE(margin(b).longMarginRatioByMoney, 0.15);
    QCOMPARE(commission(a).state, 1);
    QCOMPARE(commission(a).openRatioByMoney, 0.0003);
    QCOMPARE(commission(b).state, 1);
    QCOMPARE(commission(b).openRatioByMoney, 0.0005);
}

QTEST_MAIN(TestAccountVolumeLimitsPeer)
#include "tst_accountvolumelimitspeer.moc"
