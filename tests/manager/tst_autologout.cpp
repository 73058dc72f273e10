#include "manager/mrvautologinlogoutmanager.h"
#include "manager/mrvtraderdatamanager.h"
#include "manager/mrvmetatypes.h"
#include "support/logcapture.h"
#include "support/testworkspace.h"
#include "userlogrecorder.h"
#include "trade/mrvtradermanager.h"
#include "localctp/localmanager/loctradeprocessmanager.h"

#include <QtTest>
#include <atomic>
#include <easylogging++.h>

static MRVQuoteServerStatusModel clockAt(int hour, int minute)
{
    MRVQuoteServerStatusModel m;
    m.year = 2026;
    m.month = 12;
    m.day = 14;
    m.hour = qint8(hour);
    m.minute = qint8(minute);
    return m;
}

static MRVHttpAccount account(qint64 id, qint8 road)
{
    MRVHttpAccount a;
    a.id = id;
    a.localRemoteType = road;
    a.accountName = QStringLiteral("acc%1").arg(id);
    return a;
}

// Records the thread that writes a given log line: the local stop says nothing else about where it ran.
class LineThreadRecorder : public el::LogDispatchCallback
{
public:
    static std::atomic<QThread *> &thread()
    {
        static std::atomic<QThread *> t{nullptr};
        return t;
    }

protected:
    void handle(const el::LogDispatchData *data) override
    {
        if (data->logMessage()->message().find("slotStopTrading开始") != std::string::npos)
            thread().store(QThread::currentThread());
    }
};

class TestAutoLogout : public QObject
{
    Q_OBJECT
private slots:
    // Runs first: the counter counts from program start.
    void onlyEveryThirdReplyInsideAWindowStops();
    void stateFollowsTheServerClock_data();
    void stateFollowsTheServerClock();
    void counterOnlyAdvancesInsideWindows();
    void recordReadFromAnotherThread();
    void localStopRunsOnTheGuiThread();

private:
    void setRunning(bool running);
    MRVAutoLoginLogoutManager *logout() { return MRVAutoLoginLogoutManager::getInstance(); }
    TestWorkspace m_workspace;
};

void TestAutoLogout::onlyEveryThirdReplyInsideAWindowStops()
{
    registerSharedMetaTypes();
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    MRVTraderManager::getInstance()->init();
    hub->initConnections();
    QCOMPARE(logout()->getState(), 0);
    QCOMPARE(int(logout()->getQuoteServerStatus().year), 0);

    hub->addAccount(account(1, 2));
    hub->addAccount(account(2, 1));
    hub->addAccount(account(3, 2));
    hub->addAccount(account(4, 0));
    emit MRVTraderManager::getInstance()->signalTraderStatusChanged("1", TraderStatusConfirmed);
    emit LOCTradeProcessManager::getInstance()->signalLOCTraderStatusChanged("2", TraderStatusConfirming);
    emit MRVTraderManager::getInstance()->signalTraderStatusChanged("3", TraderStatusLoggingIn);
    emit MRVTraderManager::getInstance()->signalTraderStatusChanged("4", TraderStatusConfirmed);

    LogCapture log;
    UserLogRecorder userLog;
    logout()->setQuoteServerStatus(clockAt(7, 55));
    logout()->setQuoteServerStatus(clockAt(8, 0));
    QCoreApplication::processEvents();
    QCOMPARE(log.count(QStringLiteral("stopTrading开始")), 0);
    QVERIFY(log.contains(QStringLiteral("当前接收到的行情时间戳为:755")));

    logout()->setQuoteServerStatus(clockAt(8, 10));
    // The cloud road logs its request and then its slot; the local road its stop.
    QCOMPARE(log.count(QStringLiteral("stopTrading开始")), 1);
    QTRY_COMPARE(log.count(QStringLiteral("slotStopTrading开始")), 2);
    // The log view says why the accounts went down, naming them.
    QTRY_VERIFY(userLog.contains(QStringLiteral("2:进入自动注销时段(07:55-08:30、19:55-20:30)，停止账户：acc1,acc2,acc4")));

    // Outside the windows nothing is counted and nothing stopped.
    log.clear();
    logout()->setQuoteServerStatus(clockAt(12, 0));
    logout()->setQuoteServerStatus(clockAt(12, 1));
    logout()->setQuoteServerStatus(clockAt(12, 2));
    QCoreApplication::processEvents();
    QCOMPARE(log.count(QStringLiteral("stopTrading开始")), 0);

    // The account in state 2 is running by the next third reply and is stopped with the others.
    emit MRVTraderManager::getInstance()->signalTraderStatusChanged("3", TraderStatusConfirmed);
    QCOMPARE(hub->getRunningAccounts().size(), 4);
    logout()->setQuoteServerStatus(clockAt(20, 0));
    logout()->setQuoteServerStatus(clockAt(20, 1));
    QCoreApplication::processEvents();
    QCOMPARE(log.count(QStringLiteral("stopTrading开始")), 0);
    logout()->setQuoteServerStatus(clockAt(20, 2));
    QCOMPARE(log.count(QStringLiteral("stopTrading开始")), 1);
    QTRY_COMPARE(log.count(QStringLiteral("slotStopTrading开始")), 2);
    logout()->setQuoteServerStatus(clockAt(12, 0));
    // Nothing runs during the state table, so no stop of it arrives late in a later test.
    setRunning(false);
}

void TestAutoLogout::stateFollowsTheServerClock_data()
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
    QTest::newRow("00:00") << 0 << 0 << 0;
    QTest::newRow("23:59") << 23 << 59 << 0;
}

void TestAutoLogout::stateFollowsTheServerClock()
{
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(int, state);
    logout()->setQuoteServerStatus(clockAt(hour, minute));
    QCOMPARE(logout()->getState(), state);
    QCOMPARE(int(logout()->getQuoteServerStatus().minute), minute);
    logout()->setQuoteServerStatus(clockAt(12, 0));
    QCOMPARE(logout()->getState(), 0);
}

void TestAutoLogout::setRunning(bool running)
{
    const MRVTraderStatus cloud = running ? TraderStatusConfirmed : TraderStatusDisconnected;
    emit MRVTraderManager::getInstance()->signalTraderStatusChanged("1", cloud);
    emit MRVTraderManager::getInstance()->signalTraderStatusChanged("3", cloud);
    emit MRVTraderManager::getInstance()->signalTraderStatusChanged("4", cloud);
    emit LOCTradeProcessManager::getInstance()->signalLOCTraderStatusChanged(
        "2", running ? TraderStatusConfirming : TraderStatusDisconnected);
    QCOMPARE(MRVTraderDataManager::getInstance()->getRunningAccounts().isEmpty(), !running);
}

void TestAutoLogout::counterOnlyAdvancesInsideWindows()
{
    setRunning(true);
    // Three replies inside a window always hold exactly one multiple of three, whatever replies
    // came before; replies outside do not shift the count.
    LogCapture log;
    for (int i = 0; i < 3; ++i) {
        logout()->setQuoteServerStatus(clockAt(8, i));
        logout()->setQuoteServerStatus(clockAt(9, i));
    }
    QCOMPARE(log.count(QStringLiteral("stopTrading开始")), 1);
    QTRY_COMPARE(log.count(QStringLiteral("slotStopTrading开始")), 2);
}

void TestAutoLogout::recordReadFromAnotherThread()
{
    // The quote thread writes while others read: every read sees one whole record.
    logout()->setQuoteServerStatus(clockAt(10, 0));
    std::atomic<bool> done{false};
    QThread *writer = QThread::create([&] {
        for (int i = 0; i < 300; ++i) {
            MRVQuoteServerStatusModel m = clockAt(10, i % 60);
            m.second = qint8(i % 60);
            logout()->setQuoteServerStatus(m);
        }
        done.store(true);
    });
    writer->start();
    int reads = 0;
    while (!done.load() || reads == 0) {
        const MRVQuoteServerStatusModel m = logout()->getQuoteServerStatus();
        QCOMPARE(int(m.hour), 10);
        QCOMPARE(int(m.year), 2026);
        QVERIFY(m.minute == 0 || m.second == m.minute);
        ++reads;
    }
    writer->wait();
    delete writer;
    QCOMPARE(logout()->getState(), 0);
}

void TestAutoLogout::localStopRunsOnTheGuiThread()
{
    // The clock comes on the quote thread; the local units belong to the GUI thread. Only the local
    // account runs: a cloud stop's completion would go back to a thread that has ended.
    setRunning(false);
    emit LOCTradeProcessManager::getInstance()->signalLOCTraderStatusChanged("2", TraderStatusConfirming);
    {
        // Left installed: the library walks its callbacks while other threads log.
        el::base::threading::ScopedLock lock(ELPP->lock());
        el::Helpers::installLogDispatchCallback<LineThreadRecorder>("autologout-thread");
    }
    LineThreadRecorder::thread().store(nullptr);
    QThread *quoteThread = QThread::create([this] {
        for (int i = 0; i < 3; ++i)
            logout()->setQuoteServerStatus(clockAt(20, 10 + i));
    });
    quoteThread->start();
    quoteThread->wait();
    QTRY_VERIFY(LineThreadRecorder::thread().load() != nullptr);
    QCOMPARE(LineThreadRecorder::thread().load(), QCoreApplication::instance()->thread());
    QCOMPARE(QThread::currentThread(), QCoreApplication::instance()->thread());
    delete quoteThread;
    emit LOCTradeProcessManager::getInstance()->signalLOCTraderStatusChanged("2", TraderStatusDisconnected);
}

QTEST_GUILESS_MAIN(TestAutoLogout)
#include "tst_autologout.moc"
