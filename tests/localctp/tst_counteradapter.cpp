// The counter adapters against the simulated counter front (in-process, port 0) and the simulated
// counter libraries in the application folder's localctplib/.
#include "localctp/halvard/locdravoctpobject.h"
#include "localctp/halvard/locdravospiobject.h"
#include "localctp/jieyisi/locjieyisictpobject.h"
#include "localctp/jieyisi/locjieyisispiobject.h"
#include "localctp/quanshang/locquanshangctpobject.h"
#include "localctp/quanshang/locquanshangspiobject.h"
#include "localctp/ronghang/locronghangctpobject.h"
#include "localctp/ronghang/locronghangspiobject.h"
#include "platform/dynamiclibrary.h"
#include "sim/counterfront.h"
#include "support/logcapture.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>

using sim::CounterFront;

namespace {

// The owner as the adapters see it: counts what reaches it, from any thread.
class RecordingOwner : public LOCTraderCallbackBase
{
public:
    // The reason is stored before the count rises, so a test that has waited for disconnects to
    // reach 1 can read lastReason and get the reason of that drop.
    void onFrontDisconnected(LOCCTPObjectBase *, int reason) override
    {
        lastReason = reason;
        ++disconnects;
    }
    // Every outcome counts, a failed login as well as a good one, because the destruction cases
    // only ask whether something was called at all.
    void onRspUserLogin(LOCCTPObjectBase *, int, int, int, LOCLoginAccountInfo, int) override { ++logins; }

    // The two counters are read one after the other, not as one snapshot. The sum is steady only
    // while no callback runs, as after the adapter has been deleted.
    int calls() const { return disconnects + logins; }

    // Atomic because callbacks raise the counters from a library thread while the test thread
    // polls them without a lock.
    std::atomic<int> disconnects{0};
    std::atomic<int> logins{0};
    std::atomic<int> lastReason{0};
};

// Reaches states the login chain would bring, for the destruction cases.
class HalvardProbe : public LOCZovarCTPObject
{
public:
    using LOCZovarCTPObject::LOCZovarCTPObject;
    // Writes the state alone: no release, login or disconnect work runs with it. A live session
    // can so be combined with any state number, which is what the release and destruction cases
    // need.
    void forceState(int state) { m_state = state; }
};

// The front listens on a port the system picks, so an address can only be built after listen() has
// succeeded.
QString front(quint16 port)
{
    return QStringLiteral("tcp://127.0.0.1:%1").arg(port);
}

// A loopback port nobody listens on.
quint16 deadPort()
{
    // The listener closes when this local goes out of scope on return, which leaves a port number
    // that was free a moment ago.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// Counts over the front's whole request log, across sessions: the first connection and one
// reconnect give 2. Only clearRequests() starts the count again.
int authentications(const CounterFront &counter)
{
    int n = 0;
    for (const sim::CounterRequest &r : counter.requests())
        n += r.type == counterwire::Authenticate ? 1 : 0;
    return n;
}

// The latest authentication the front received (the login chain's requests follow it).
sim::CounterRequest lastAuthentication(const CounterFront &counter)
{
    // Stays default-constructed when no authentication has arrived, so callers first wait until
    // authentications() shows one.
    sim::CounterRequest found;
    for (const sim::CounterRequest &r : counter.requests())
        if (r.type == counterwire::Authenticate)
            found = r;
    return found;
}

} // namespace

// QtTest runs init() before and cleanup() after each test function and each data row, so every
// case has a front of its own with an empty request log and the login fault in place.
class TestCounterAdapter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void connectsAuthenticatesAndReconnects();
    void counterErrorIsDecoded();
    void secondConnectIsRefused();
    void flowFolderStaysUnderTheApplicationFolder();
    void releaseByState_data();
    void releaseByState();
    void destroyedCleanlyInEveryState_data();
    void destroyedCleanlyInEveryState();
    void missingLibrary();
    void eachVariantLoadsItsOwnLibrary();

private:
    // A variant is named twice, by the adapter type and by the library folder's name. The test
    // ties the two together by asking the library and then the front.
    template <class Adapter>
    void connectVariant(const QString &variant, const QString &brokerId);

    // Replaced in init(), so its port differs from case to case and addresses must be built inside
    // the test.
    std::unique_ptr<CounterFront> m_counter;
};

// Runs once, before any adapter loads a library. The 20 ms set here is the scale of the fixed
// waits below: 60 ms of quiet covers three reconnect attempts.
void TestCounterAdapter::initTestCase()
{
    // The libraries read it when their interface starts: reconnect quickly.
    qputenv("KORVEL_COUNTER_RECONNECT_MS", "20");
}

void TestCounterAdapter::init()
{
    // A fresh front also drops the faults, accounts and sessions a previous case left behind.
    m_counter.reset(new CounterFront);
    QVERIFY(m_counter->listen(0));
    // The list handed to the front holds the default accounts as well as the one added here.
    QList<sim::CounterAccount> accounts = CounterFront::defaultAccounts();
    accounts << CounterFront::account(QStringLiteral("9999"), QStringLiteral("adapter_test"), QStringLiteral("pw"));
    m_counter->setAccounts(accounts);
    // The binding and release cases stop the login chain after the authentication, so that no
    // login answer changes the state they set.
    m_counter->setFault(counterwire::UserLogin, {CounterFront::FaultKind::NeverAnswer, 0, QString()});
}

void TestCounterAdapter::cleanup()
{
    // Runs after a failed test as well, so the temporary folder that missingLibrary() sets does
    // not stay in force for the tests after it.
    DynamicLibrary::setApplicationFolderForTesting(QString());
    m_counter.reset();
}

// One adapter goes through its whole connection life: a dead first address, authentication at the
// second, a drop, a reconnect with a second authentication, and destruction.
void TestCounterAdapter::connectsAuthenticatesAndReconnects()
{
    LogCapture log;
    RecordingOwner owner;
    // Held by a plain pointer so that the test decides when it is destroyed and can watch the
    // session count fall afterwards.
    auto *adapter = new LOCZovarCTPObject(&owner);
    // The first front is down: the library goes on to the second.
    const QStringList fronts{front(deadPort()), front(m_counter->port())};
    // Of "relay,9999" only the part after the comma reaches the front as broker id, as the check
    // on auth.brokerId shows.
    QVERIFY(adapter->reqConnect(QStringLiteral("relay,9999"), QStringLiteral("adapter_test"), QStringLiteral("pw"),
                                QString(), QString(), QString(), fronts));
    // State 1 holds as soon as reqConnect returns, before any front has answered.
    QCOMPARE(adapter->state(), 1);
    // The underscore of the account name is written as its hex code 5F behind an underscore, so
    // adapter_test becomes adapter_5Ftest.
    QVERIFY(QFileInfo(DynamicLibrary::applicationFolder() + QStringLiteral("/DRAVODIR/adapter_5Ftest")).isDir());

    QTRY_COMPARE(authentications(*m_counter), 1);
    const sim::CounterRequest auth = lastAuthentication(*m_counter);
    QCOMPARE(auth.variant, QStringLiteral("halvard"));
    QCOMPARE(auth.brokerId, QStringLiteral("9999"));
    QCOMPARE(auth.userId, QStringLiteral("adapter_test"));
    // Request ids start at 100; a port freed by deadPort() may be taken meanwhile by a parallel
    // test's listener, which then receives the first attempt.
    QVERIFY(auth.requestId >= 100);
    QTRY_VERIFY(log.contains(QStringLiteral("Halvard服务器认证成功")));
    QVERIFY(log.contains(QStringLiteral("Halvard服务器网络连接成功")));
    QVERIFY(log.contains(QStringLiteral("发送用户登录认证请求成功")));

    // A lost connection reaches the owner; the library reconnects and authenticates again.
    m_counter->disconnectAll();
    QTRY_COMPARE(owner.disconnects.load(), 1);
    // State 4 is the disconnected state. It can be read without waiting here because the owner has
    // already been told.
    QCOMPARE(adapter->state(), 4);
    // 0x1001 is 4097 in decimal, the number the log line checked next carries.
    QCOMPARE(owner.lastReason.load(), 0x1001);
    QVERIFY(log.contains(QStringLiteral("Halvard服务器网络断开:4097")));
    // One authentication comes from the first session and one from the reconnect. The adapter
    // sends the second without another reqConnect.
    QTRY_COMPARE(authentications(*m_counter), 2);
    // The ids run on over a reconnect: the first request had at least 100, so a later one must lie
    // above 100.
    QVERIFY(lastAuthentication(*m_counter).requestId > 100);

    delete adapter;
    QTRY_COMPARE(m_counter->sessionCount(), 0);
}

void TestCounterAdapter::counterErrorIsDecoded()
{
    LogCapture log;
    RecordingOwner owner;
    // Set before reqConnect, because the authentication follows the connection without a further
    // call from the test.
    m_counter->setFault(counterwire::Authenticate,
                        {CounterFront::FaultKind::ErrorAnswer, 63, QStringLiteral("CTP:客户端认证失败")});
    auto *adapter = new LOCZovarCTPObject(&owner);
    QVERIFY(adapter->reqConnect(QStringLiteral("9999"), QStringLiteral("adapter_test"), QStringLiteral("pw"),
                                QString(), QString(), QString(), {front(m_counter->port())}));
    QTRY_VERIFY(log.contains(QStringLiteral("Halvard服务器认证失败")));
    // Number and Chinese text are checked together, so a wrongly decoded message fails even when
    // the id is right.
    QVERIFY(log.contains(QStringLiteral("返回错误.ErrorID=63, ErrorMsg=CTP:客户端认证失败")));
    delete adapter;
}

void TestCounterAdapter::secondConnectIsRefused()
{
    LogCapture log;
    // With no owner the adapter has nobody to report to and must still follow its own states,
    // which the end of the test checks.
    LOCZovarCTPObject adapter(nullptr);
    const QStringList fronts{front(m_counter->port())};
    QVERIFY(adapter.reqConnect(QStringLiteral("9999"), QStringLiteral("adapter_test"), QString(), QString(),
                               QString(), QString(), fronts));
    // The first call left state 1, and a connect is refused in that state. The refusal leaves the
    // first connection alone: its single authentication still arrives below.
    QVERIFY(!adapter.reqConnect(QStringLiteral("9999"), QStringLiteral("adapter_test"), QString(), QString(),
                                QString(), QString(), fronts));
    QVERIFY(log.contains(QStringLiteral("状态错误。当前状态为:1")));
    // Without an owner a lost connection is only logged.
    QTRY_COMPARE(authentications(*m_counter), 1);
    m_counter->disconnectAll();
    QTRY_COMPARE(adapter.state(), 4);
}

void TestCounterAdapter::flowFolderStaysUnderTheApplicationFolder()
{
    // The account name comes from the user centre; a path in it must not create folders elsewhere.
    const QString app = DynamicLibrary::applicationFolder();
    // A folder left by an earlier run would let the isDir() check pass without anything being
    // created, so it is removed first.
    QDir(app + QStringLiteral("/DRAVODIR/.._2F.._2Fflow_5Fescape")).removeRecursively();
    LOCZovarCTPObject adapter(nullptr);
    QVERIFY(adapter.reqConnect(QStringLiteral("9999"), QStringLiteral("../../flow_escape"), QString(), QString(),
                               QString(), QString(), {front(m_counter->port())}));
    QVERIFY(QFileInfo(app + QStringLiteral("/DRAVODIR/.._2F.._2Fflow_5Fescape")).isDir());
    // From DRAVODIR, two levels up is the parent of the application folder, where an unescaped
    // "../../flow_escape" would land. Escaped, each slash becomes _2F and the name stays one
    // folder.
    QVERIFY(!QFileInfo::exists(app + QStringLiteral("/../flow_escape")));
    QVERIFY(!QFileInfo::exists(app + QStringLiteral("/flow_escape")));
    // Two names the old mapping folded together ("__" for both) get folders of their own.
    QDir(app + QStringLiteral("/DRAVODIR/_E5_BC_A0_E4_B8_89")).removeRecursively();
    // The folder names are the UTF-8 bytes of the account names in hex, three for each character:
    // 李 is E6 9D 8E and 四 is E5 9B 9B.
    QDir(app + QStringLiteral("/DRAVODIR/_E6_9D_8E_E5_9B_9B")).removeRecursively();
    for (const QString &name : {QStringLiteral("张三"), QStringLiteral("李四")}) {
        // Each name needs an adapter of its own, since a connected one refuses a second
        // reqConnect.
        LOCZovarCTPObject other(nullptr);
        QVERIFY(other.reqConnect(QStringLiteral("9999"), name, QString(), QString(), QString(), QString(),
                                 {front(m_counter->port())}));
    }
    QVERIFY(QFileInfo(app + QStringLiteral("/DRAVODIR/_E5_BC_A0_E4_B8_89")).isDir());
    QVERIFY(QFileInfo(app + QStringLiteral("/DRAVODIR/_E6_9D_8E_E5_9B_9B")).isDir());
}

void TestCounterAdapter::releaseByState_data()
{
    // The state is forced while a live session exists. "released" tells whether reqRelease ends
    // that session, "text" a log line the call must write.
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("released");
    QTest::addColumn<QString>("text");
    QTest::newRow("0 keeps it") << 0 << false << QStringLiteral("状态错误，无需reqRelease操作。当前状态为:0");
    QTest::newRow("1 keeps it") << 1 << false << QStringLiteral("reqReleaseApi End");
    QTest::newRow("2 releases") << 2 << true << QStringLiteral("reqReleaseApi End");
    QTest::newRow("3 keeps it") << 3 << false << QStringLiteral("状态错误，无需reqRelease操作。当前状态为:3");
    QTest::newRow("4 releases") << 4 << true << QStringLiteral("HalvardTradeApi释放处理。当前m_traderApi为:1");
}

void TestCounterAdapter::releaseByState()
{
    QFETCH(int, state);
    QFETCH(bool, released);
    QFETCH(QString, text);
    LogCapture log;
    RecordingOwner owner;
    // The probe is needed because the login step is never answered in this class, so states such
    // as 2 or 3 would not come about by themselves.
    auto *adapter = new HalvardProbe(&owner);
    QVERIFY(adapter->reqConnect(QStringLiteral("9999"), QStringLiteral("adapter_test"), QString(), QString(),
                                QString(), QString(), {front(m_counter->port())}));
    // The session must exist and its authentication be in before the state is forced; otherwise a
    // session count of 0 would prove nothing.
    QTRY_COMPARE(authentications(*m_counter), 1);
    adapter->forceState(state);
    adapter->reqRelease();
    QVERIFY(log.contains(QStringLiteral("reqReleaseApi Start")));
    QVERIFY(log.contains(text));
    QCOMPARE(adapter->state(), state); // never changed by the release
    if (released) {
        QTRY_COMPARE(m_counter->sessionCount(), 0);
        // The first release wrote at least its start line, so an unchanged count shows that the
        // second call returned before any logging.
        const int lines = log.lines().size();
        adapter->reqRelease(); // nothing left: returns at once
        QCOMPARE(log.lines().size(), lines);
    } else {
        // That a session stays open can only be shown by letting some time pass: 30 ms in which a
        // release would have closed it.
        QTest::qWait(30);
        QCOMPARE(m_counter->sessionCount(), 1);
    }
    delete adapter;
    // Whatever reqRelease kept is closed by the destructor, so no state leaves a session behind.
    QTRY_COMPARE(m_counter->sessionCount(), 0);
}

void TestCounterAdapter::destroyedCleanlyInEveryState_data()
{
    // States 2 and 3 are forced, 1 and 4 come from a real connect and a real drop, and 0 never
    // connects. "reachable" picks the live front or a dead port.
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<bool>("churn"); // the front drops every session at its authentication
    QTest::newRow("0 idle") << 0 << false << false;
    QTest::newRow("1 loaded, never connected") << 1 << false << false;
    QTest::newRow("1 connected") << 1 << true << false;
    QTest::newRow("2 ready") << 2 << true << false;
    QTest::newRow("3 failed") << 3 << true << false;
    QTest::newRow("4 disconnected") << 4 << true << false;
    QTest::newRow("reconnecting while destroyed") << 4 << true << true;
}

void TestCounterAdapter::destroyedCleanlyInEveryState()
{
    QFETCH(int, state);
    QFETCH(bool, reachable);
    QFETCH(bool, churn);
    RecordingOwner owner;
    auto *adapter = new HalvardProbe(&owner);
    if (churn)
        m_counter->setFault(counterwire::Authenticate, {CounterFront::FaultKind::Disconnect, 0, QString()});
    if (state > 0) {
        // A dead port keeps the library trying to connect, so the adapter is destroyed with its
        // interface started but no session made.
        const quint16 port = reachable ? m_counter->port() : deadPort();
        QVERIFY(adapter->reqConnect(QStringLiteral("9999"), QStringLiteral("adapter_test"), QString(), QString(),
                                    QString(), QString(), {front(port)}));
    }
    if (reachable)
        QTRY_VERIFY(authentications(*m_counter) >= (churn ? 3 : 1));
    // The drop is a real one, so the reconnect machinery is running when the adapter goes. Forcing
    // the state would leave the session up.
    if (state == 4 && !churn) {
        m_counter->disconnectAll();
        QTRY_COMPARE(adapter->state(), 4);
    } else if (state == 2 || state == 3) {
        adapter->forceState(state);
    }
    if (churn) // sessions keep coming and going while the adapter is destroyed
        QTRY_VERIFY(owner.disconnects.load() >= 2);

    // Only the delete is timed. The bound of 2 s is wide enough for a loaded machine and still
    // catches a destructor that waits for a connection.
    QElapsedTimer clock;
    clock.start();
    delete adapter;
    QVERIFY2(clock.elapsed() < 2000, "destruction waited for the connection");
    // Read after the delete has returned: a callback arriving later would raise the sum and fail
    // the last check.
    const int calls = owner.calls();
    QTRY_COMPARE(m_counter->sessionCount(), 0);
    QTest::qWait(60); // longer than a reconnect interval: nothing comes back
    QCOMPARE(m_counter->sessionCount(), 0);
    QCOMPARE(owner.calls(), calls);
}

void TestCounterAdapter::missingLibrary()
{
    // An empty folder as application folder makes the library lookup fail without touching the
    // real libraries.
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    DynamicLibrary::setApplicationFolderForTesting(elsewhere.path());
    LogCapture log;
    RecordingOwner owner;
    auto *adapter = new LOCZovarCTPObject(&owner);
    QVERIFY(!adapter->reqConnect(QStringLiteral("9999"), QStringLiteral("adapter_test"), QString(), QString(),
                                 QString(), QString(), {front(m_counter->port())}));
    QVERIFY(log.contains(QStringLiteral("HalvardCTP的dll加载失败")));
    // A failed load also leaves state 1, so the state alone does not tell whether an interface
    // exists.
    QCOMPARE(adapter->state(), 1);
    // No flow folder is made when the library cannot be loaded.
    QVERIFY(!QFileInfo::exists(elsewhere.filePath(QStringLiteral("DRAVODIR"))));
    // With no interface there is nothing to release, so the destructor must not add a line to the
    // log.
    const int lines = log.lines().size();
    delete adapter;
    QCOMPARE(log.lines().size(), lines);
    QCOMPARE(owner.calls(), 0);
}

template <class Adapter>
void TestCounterAdapter::connectVariant(const QString &variant, const QString &brokerId)
{
    // The library's own export names it.
    DynamicLibrary library;
    // The library is loaded directly by its folder name first, so a library placed in the wrong
    // folder is found before an adapter is involved.
    QVERIFY2(library.load(QStringLiteral("localctplib/%1/thosttraderapi_se").arg(variant)),
             qPrintable(library.errorString()));
    using NameFunction = const char *(*)();
    // The export is resolved by its plain name, so the pointer type declared above has to agree
    // with the function in the library.
    const auto name = reinterpret_cast<NameFunction>(library.resolve("CounterVariantName"));
    QVERIFY(name);
    QCOMPARE(QString::fromLatin1(name()), variant);

    // And the adapter of that variant connects through it.
    m_counter->clearRequests();
    RecordingOwner owner;
    auto *adapter = new Adapter(&owner);
    QVERIFY(adapter->reqConnect(brokerId, QStringLiteral("880001"), QStringLiteral("123456"),
                                QStringLiteral("korvel_terminal_1.0"), QStringLiteral("0000000000000000"), QString(),
                                {front(m_counter->port())}));
    // The front serves all four variants in turn, so a count of 1 holds only because the request
    // log was cleared for this one.
    QTRY_COMPARE(authentications(*m_counter), 1);
    // The variant in the request is the one the front saw, which shows which library the adapter
    // really went through.
    QCOMPARE(lastAuthentication(*m_counter).variant, variant);
    QCOMPARE(lastAuthentication(*m_counter).appId, QStringLiteral("korvel_terminal_1.0"));
    delete adapter;
}

void TestCounterAdapter::eachVariantLoadsItsOwnLibrary()
{
    // Folder name and adapter type have to match in each line. The broker ids differ as well, so
    // no two variants use the same account.
    connectVariant<LOCZovarCTPObject>(QStringLiteral("halvard"), QStringLiteral("9999"));
    connectVariant<LOCJieYiSiCTPObject>(QStringLiteral("jieyisi"), QStringLiteral("3030"));
    connectVariant<LOCQuanShangCTPObject>(QStringLiteral("quanshang"), QStringLiteral("8888"));
    connectVariant<LOCRongHangCTPObject>(QStringLiteral("ronghang"), QStringLiteral("7070"));
    // The jieyisi flow path has no user sub-folder.
    QVERIFY(QFileInfo(DynamicLibrary::applicationFolder() + QStringLiteral("/JYSDIR")).isDir());
    QVERIFY(!QFileInfo::exists(DynamicLibrary::applicationFolder() + QStringLiteral("/JYSDIR/880001")));
    QVERIFY(QFileInfo(DynamicLibrary::applicationFolder() + QStringLiteral("/RHDIR/880001")).isDir());
}

// Supplies a main() with a core application and no GUI, so the test runs without a display.
QTEST_GUILESS_MAIN(TestCounterAdapter)
#include "tst_counteradapter.moc"
