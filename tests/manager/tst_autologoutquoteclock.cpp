#include "localctp/localmanager/loctradeprocessmanager.h"
#include "manager/mrvautologinlogoutmanager.h"
#include "manager/mrvtraderdatamanager.h"
#include "manager/mrvmetatypes.h"
#include "quote/mrvquotemanager.h"
#include "sim/simpeers.h"
#include "support/logcapture.h"
#include "support/quotepeerqueries.h"
#include "support/testworkspace.h"
#include "trade/mrvtradermanager.h"

#include <QRegularExpression>
#include <QtTest>

// The automatic logout fed by the program's quote manager from the simulated quote server's
// heartbeat clock.
class TestAutoLogoutQuoteClock : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void stateFollowsTheServerClock_data();
    void stateFollowsTheServerClock();
    void everyThirdReplyInsideAWindowStopsBothRoads();

private:
    void setClock(int hour, int minute)
    {
        m_clock.hour = qint8(hour);
        m_clock.minute = qint8(minute);
    }
    // Waits until a heartbeat carrying the current clock has been handed over.
    void waitForClock()
    {
        QTRY_VERIFY_WITH_TIMEOUT(MRVAutoLoginLogoutManager::getInstance()->getQuoteServerStatus().hour
                                         == m_clock.hour
                                     && MRVAutoLoginLogoutManager::getInstance()->getQuoteServerStatus().minute
                                         == m_clock.minute,
                                 5000);
    }

    TestWorkspace m_workspace;
    sim::SimPeers m_peers;
    sim::QuoteServerClock m_clock;
    MRVQuoteManager *m_quote = nullptr;
};

void TestAutoLogoutQuoteClock::initTestCase()
{
    registerSharedMetaTypes();
    MRVTraderManager::getInstance()->init();
    MRVTraderDataManager::getInstance()->initConnections();
    QVERIFY(m_peers.start());
    m_clock.year = 2026;
    m_clock.month = 12;
    m_clock.day = 14;
    setClock(12, 0);
    m_peers.quote().setClockProvider([this] { return m_clock; });

    // The program's own quote manager: nothing but the heartbeats ties it to the automatic logout.
    m_quote = MRVQuoteManager::getInstance();
    m_quote->setHeartbeatIntervalMs(20);
    m_quote->setHeartbeatSilenceLimit(150); // a loaded machine may answer a heartbeat late
    m_quote->init();
    m_quote->startQuote(QStringLiteral("127.0.0.1"), m_peers.ports().quote);
    waitForClock();
}

void TestAutoLogoutQuoteClock::cleanupTestCase()
{
    QVERIFY(stopProgramQuotes());
}

void TestAutoLogoutQuoteClock::stateFollowsTheServerClock_data()
{
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<int>("state");
    QTest::newRow("07:54") << 7 << 54 << 0;
    QTest::newRow("07:55") << 7 << 55 << 1;
    QTest::newRow("08:30") << 8 << 30 << 1;
    QTest::newRow("08:31") << 8 << 31 << 0;
    QTest::newRow("19:54") << 19 << 54 << 0;
    QTest::newRow("19:55") << 19 << 55 << 1;
    QTest::newRow("20:30") << 20 << 30 << 1;
    QTest::newRow("20:31") << 20 << 31 << 0;
}

void TestAutoLogoutQuoteClock::stateFollowsTheServerClock()
{
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(int, state);
    setClock(hour, minute);
    waitForClock();
    QCOMPARE(MRVAutoLoginLogoutManager::getInstance()->getState(), state);
}

void TestAutoLogoutQuoteClock::everyThirdReplyInsideAWindowStopsBothRoads()
{
    setClock(12, 0);
    waitForClock();
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    MRVHttpAccount cloud;
    cloud.id = 1;
    cloud.localRemoteType = 2;
    MRVHttpAccount local;
    local.id = 2;
    local.localRemoteType = 1;
    hub->addAccount(cloud);
    hub->addAccount(local);
    emit MRVTraderManager::getInstance()->signalTraderStatusChanged("1", TraderStatusConfirmed);
    emit LOCTradeProcessManager::getInstance()->signalLOCTraderStatusChanged("2", TraderStatusConfirmed);

    LogCapture log;
    setClock(8, 0);
    QTRY_VERIFY_WITH_TIMEOUT(log.count(QStringLiteral("stopTrading开始")) >= 2, 5000);
    setClock(12, 0);
    waitForClock();
    QTest::qWait(50);

    // Count the replies that fell inside the window from the logout's own lines.
    int inside = 0;
    static const QRegularExpression stamp(QStringLiteral("当前接收到的行情时间戳为:(\\d+)"));
    for (const QString &line : log.lines()) {
        const auto match = stamp.match(line);
        if (match.hasMatch() && MRVAutoLoginLogoutManager::isInsideLogoutWindow(match.captured(1).toInt()))
            ++inside;
    }
    // The counter runs on from the earlier windows: every run of three inside replies holds exactly
    // one stop, so the stops are a third of the replies, give or take the ones cut at the ends.
    const int cloudStops = log.count(QStringLiteral("stopTrading开始"));
    QVERIFY2(3 * cloudStops <= inside + 2 && 3 * cloudStops >= inside - 2,
             qPrintable(QStringLiteral("%1 stops for %2 replies").arg(cloudStops).arg(inside)));
    // The local stops run on the GUI thread; the cloud manager logs its own slot line per stop too.
    QTRY_COMPARE(log.count(QStringLiteral("slotStopTrading开始")), 2 * cloudStops);
}

QTEST_GUILESS_MAIN(TestAutoLogoutQuoteClock)
#include "tst_autologoutquoteclock.moc"
