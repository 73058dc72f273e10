#include "localctp/localmanager/loccommandtexts.h"
#include "localctp/localmanager/loctradecommandreqorderinsert.h"
#include "localctp/localmanager/loctradecommandqueue.h"
#include "localctp/localmanager/loctradecommands.h"
#include "localctp/localmanager/loctradecommandstartunit.h"
#include "localctp/localmanager/loctradecommandstopunit.h"
#include "localctp/localmanager/loctradeprocessmanager.h"
#include "localctp/localmanager/loctradeprocessunit.h"
#include "localctp/locctpobjectbase.h"
#include "localctp/quanshang/locquanshangctpobject.h"
#include "manager/mrvlocalaccountcommands.h"
#include "service/mrvusermanager.h"
#include "message/quote/instrumentexdata.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquotemanager.h"
#include "sim/counterfront.h"
#include "support/logcapture.h"
#include "support/testworkspace.h"
#include "support/verboselines.h"
#include "../../manager/userlogrecorder.h"
#include "quote/mrvinstrumentresolver.h"

#include <QSemaphore>
#include <QtTest>
#include <easylogging++.h>
#include <atomic>
#include <thread>

namespace {

// How the fake counter behaves; shared by every adapter a test's units create.
struct FakeCounter
{
    QMutex mutex;
    QStringList calls;
    QSet<QString> refused; // operations answering false
    bool connectOk = true;
    std::atomic<qint64> now{1000};
    QList<int> sleeps;
    std::function<void(const QString &)> onCall; // on the unit thread, after a call is recorded
    // While set, an order holds the unit's thread in the counter until orderGate is released;
    // orderHeld tells the test it is there.
    std::atomic<bool> holdOrders{false};
    QSemaphore orderHeld;
    QSemaphore orderGate;

    void record(const QString &call)
    {
        QMutexLocker lock(&mutex);
        calls << call;
    }
    bool answer(const QString &op)
    {
        QMutexLocker lock(&mutex);
        return !refused.contains(op);
    }
    // Waits until the counter has seen n calls since the last take, then takes them.
    QStringList takeCalls(int n)
    {
        // A wait that runs out returns fewer calls, which the caller's comparison shows.
        (void)QTest::qWaitFor([&] {
            QMutexLocker lock(&mutex);
            return calls.size() >= n;
        });
        return takeCalls();
    }
    QStringList seen(const QString &prefix)
    {
        QMutexLocker lock(&mutex);
        return calls.filter(QRegularExpression(QLatin1Char('^') + prefix));
    }
    QStringList takeCalls()
    {
        QMutexLocker lock(&mutex);
        QStringList out = calls;
        calls.clear();
        return out;
    }
};

class FakeAdapter : public LOCCTPObjectBase, public LOCCTPAdapterHandle
{
public:
    FakeAdapter(FakeCounter *counter, LOCTraderCallbackBase *owner)
        : m_counter(counter)
        , m_owner(owner)
    {
    }
    LOCCTPObjectBase *object() override { return this; }
    bool waitLogin(int msecs) override { return m_login.tryAcquire(1, msecs); }

    // The counter's login answer, given from the test thread as a library thread would.
    void answerLogin(int result, int errorID, LOCLoginAccountInfo info = {})
    {
        info.m_loginResult = result;
        m_owner->onRspUserLogin(this, 7, 1, 41, info, errorID);
        m_login.release();
    }
    LOCTraderCallbackBase *owner() const { return m_owner; }

    bool reqConnect(QString broker, QString user, QString password, QString appID, QString authCode, QString,
                    QStringList fronts) override
    {
        m_counter->record(QStringLiteral("connect %1 %2 %3 %4 %5 %6")
                              .arg(broker, user, password, appID, authCode, fronts.join(QLatin1Char(';'))));
        return m_counter->connectOk;
    }
    QString connectFailure() const override
    {
        return m_counter->connectOk ? QString() : QStringLiteral("柜台接口库无法加载");
    }
    // Releasing joins the library's threads: it must not happen on the thread that stops the unit.
    void reqRelease() override
    {
        m_counter->record(QThread::currentThread() == QCoreApplication::instance()->thread()
                              ? QStringLiteral("release on the stopping thread")
                              : QStringLiteral("release"));
    }
    bool reqUserLogin() override { return true; }
    bool reqAuthenticate() override { return true; }
    bool reqSettlementInfoConfirm() override { return call(QStringLiteral("confirm")); }
    bool reqQrySettlementInfo() override { return call(QStringLiteral("statement")); }
    bool reqQryDayOrMonthSettlementInfo(const QString &day) override { return call(QStringLiteral("statement ") + day); }
    bool reqQryInstrument(const QString &) override { return true; }
    bool reqQryTradingAccount(const QString &) override { return call(QStringLiteral("funds")); }
    bool reqQryInvestorPosition(const QString &id) override { return call(QStringLiteral("position ") + id); }
    bool reqQryInstrumentMarginRate(const QString &id, LOCTradeHedgeType) override
    {
        return call(QStringLiteral("margin ") + id);
    }
    bool reqQryInstrumentCommissionRate(const QString &id) override { return call(QStringLiteral("commission ") + id); }
    bool reqQryOrder(const QString &) override { return true; }
    bool reqQryTrade(const QString &) override { return true; }
    bool reqOrderAction(const QString &key, const QString &id) override
    {
        return call(QStringLiteral("cancel %1 %2").arg(key, id));
    }
    bool reqOrderInsert(const QString &id, const QString &ref, LOCTradeDirectionType d, LOCTradeOffsetType o,
                        double price, int volume, LOCTradeOrderPriceType t, LOCTradeHedgeType h,
                        const LOCOrderTerms &terms) override
    {
        if (m_counter->holdOrders) {
            m_counter->orderHeld.release();
            m_counter->orderGate.acquire();
        }
        return call(QStringLiteral("order %1 %2 %3%4%5%6 %7x%8 #%9%10")
                        .arg(id, ref, QChar(char(d)), QChar(char(o)), QChar(char(t)), QChar(char(h)))
                        .arg(price)
                        .arg(volume)
                        .arg(terms.customNo)
                        .arg(terms.immediate ? QStringLiteral(" ioc") : QString()));
    }
    bool reqCTPConditionOrderInsert(const QString &id, CTPConditionOrderDirection, CTPConditionOrderOffset,
                                    CTPConditionOrderPriceTriggerMode, double, CTPConditionOrderPriceInputMode, double,
                                    int, CTPConditionOrderValidTimeRange, const QString &ref,
                                    CTPConditionTradeHedgeType, const LOCOrderTerms &) override
    {
        return call(QStringLiteral("condition %1 %2").arg(id, ref));
    }

private:
    bool call(const QString &text)
    {
        m_counter->record(text);
        if (m_counter->onCall)
            m_counter->onCall(text);
        const QString op = text.section(QLatin1Char(' '), 0, 0);
        const bool accepted = m_counter->answer(op);
        setLastRefusal(accepted ? QString() : QStringLiteral("柜台拒绝了%1").arg(op));
        return accepted;
    }
    FakeCounter *m_counter;
    LOCTraderCallbackBase *m_owner;
    QSemaphore m_login;
};

LOCInvestorPositionModel position(const QString &id, LOCTradeDirectionType direction, int yd, double ydPrice, int td,
                                  double tdPrice, double openCost)
{
    LOCInvestorPositionModel p;
    p.m_instrumentID = id;
    p.m_directionType = direction;
    p.m_ydPosition = yd;
    p.m_ydPrice = ydPrice;
    p.m_tdPosition = td;
    p.m_tdPrice = tdPrice;
    p.m_position = yd + td;
    p.m_openCost = openCost;
    return p;
}

// A quote as the quote manager hands it on, inside the day session.
MRVInstrumentQuoteModel quote(const QString &id, float last)
{
    MRVInstrumentQuoteModel q;
    q.m_instrumentCode = id;
    q.m_updateTime = 100000;
    q.m_lastPrice = last;
    q.m_settlementPrice = 0;
    return q;
}

LOCInvestorPositionModel find(const QList<LOCInvestorPositionModel> &list, const QString &id)
{
    for (const auto &p : list) {
        if (p.m_instrumentID == id)
            return p;
    }
    return {};
}

MRVHttpAccount account(qint64 id, qint64 customBroker = 1)
{
    MRVHttpAccount a;
    a.id = id;
    a.localRemoteType = 1;
    a.customBrokerId = customBroker;
    a.brokerid = QStringLiteral("9999");
    a.accountName = QStringLiteral("loc%1").arg(id);
    a.accountPassword = QStringLiteral("secret-pw");
    a.appid = QStringLiteral("app");
    a.authcode = QStringLiteral("auth");
    return a;
}

MRVHttpCustomBroker customBroker(qint64 id, const QString &serverType, const QString &address = QStringLiteral("h:1"))
{
    MRVHttpCustomBroker b;
    b.id = id;
    b.brokerId = QStringLiteral("8888");
    b.serverType = serverType;
    b.tradeAddress = address;
    return b;
}

// Status reports and login ids of one trader id, as the data hub would receive them.
struct Reports
{
    explicit Reports(const QString &traderId)
    {
        auto *m = LOCTradeProcessManager::getInstance();
        QObject::connect(m, &LOCTradeProcessManager::signalLOCTraderStatusChanged, &context,
                         [=](QString id, MRVTraderStatus ts) {
                             if (id == traderId)
                                 statuses << int(ts);
                         });
        QObject::connect(m, &LOCTradeProcessManager::signalLOCLoginErrorId, &context,
                         [=](QString id, int e, QString reason) {
                             if (id == traderId) {
                                 loginIds << e;
                                 loginReasons << reason;
                             }
                         });
        QObject::connect(m, &LOCTradeProcessManager::signalLOCTraderOrderUpdate, &context,
                         [=](QString id, LOCOrderModel om, int type) {
                             if (id == traderId)
                                 events << QStringLiteral("order %1 %2").arg(om.m_orderID).arg(type);
                         });
        QObject::connect(m, &LOCTradeProcessManager::signalLOCTraderTrade, &context, [=](QString id, LOCTradeModel tm) {
            if (id == traderId)
                events << QStringLiteral("trade %1").arg(tm.m_tradeID);
        });
        QObject::connect(m, &LOCTradeProcessManager::signalLOCTraderPositionChanged, &context,
                         [=](QString id, QList<LOCInvestorPositionModel> list, int type) {
                             if (id == traderId && type == 1)
                                 lists << list;
                             if (id == traderId)
                                 for (const auto &p : list)
                                     events << QStringLiteral("position %1 %2 %3 %4")
                                                   .arg(p.m_instrumentID)
                                                   .arg(p.m_position)
                                                   .arg(p.m_margin)
                                                   .arg(type);
                         });
        QObject::connect(m, &LOCTradeProcessManager::signalLOCTraderAccountChanged, &context,
                         [=](QString id, LOCTradingAccountModel a, bool init) {
                             if (id == traderId)
                                 funds << a;
                             if (id == traderId)
                                 events << QStringLiteral("funds %1 %2").arg(a.m_available).arg(init);
                         });
        QObject::connect(m, &LOCTradeProcessManager::signalLOCTraderOrderError, &context,
                         [=](QString id, LOCRtnErrOrderType type, int, QString text, LOCOrderModel) {
                             if (id == traderId)
                                 events << QStringLiteral("error %1 %2").arg(int(type)).arg(text);
                         });
        QObject::connect(m, &LOCTradeProcessManager::signalLOCTraderOrderAction, &context,
                         [=](QString id, LOCOrderModel om) {
                             if (id == traderId)
                                 events << QStringLiteral("cancelled %1").arg(om.m_orderID);
                         });
        QObject::connect(m, &LOCTradeProcessManager::signalLOCSettlementInfoQuery, &context,
                         [=](QString id, LOCSettlementInfo) {
                             if (id == traderId)
                                 events << QStringLiteral("statement");
                         });
    }
    QObject context;
    QList<int> statuses;
    QList<int> loginIds;
    QStringList loginReasons;
    QStringList events;
    QList<QList<LOCInvestorPositionModel>> lists; // whole lists of the refresh tick
    QList<LOCTradingAccountModel> funds;
};

} // namespace

class TestLocTradeProcessUnit : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void loginInfoTable_data();
    void loginInfoTable();
    void loginCourses_data();
    void loginCourses();
    void frontDisconnectDuringLogin();
    void stopDuringLoginWaitLeavesNoLateEvents();
    void managerStartOutcomesAndRestart();
    void accountStartsAgainAfterLogouts();
    void managerRefusalsAndMapping();
    void pacing_data();
    void pacing();
    void ordersGoAheadOfQueuedQueries();
    void queriesCompleteExactlyOnce();
    void rateAnswersCompleteTheQueryTheyAreFor();
    void answersGoAheadInTheOrderTheyCame();
    void returnsReachTheDataHub();
    void queuedRequestsCompleteWithMinusOneAtStop();
    void stopReleasesTheAdapterOnTheUnitThread_data();
    void stopReleasesTheAdapterOnTheUnitThread();
    void refreshTickEmitsFundsThenPositions();
    void periodicCommandsLeaveNoLine();
    void positionsAreValuedFromQuotes_data();
    void positionsAreValuedFromQuotes();
    void returnsAndAnswersCarryTheValuation();
    void noOrderReachesTheCounterAfterAStop();
    void theCounterIsHeldToItsAnswerBound();
    void nothingOfAStoppedRunArrivesAfterItsEight();
    void answersOutsideTheRunningStateAreDropped();

private:
    LOCUnitEnvironment environment();
    // A unit of the given counter code, logged in (or not when result is not 1).
    LOCTradeProcessUnit *startUnit(qint64 id, const QString &code, int result = 1, LOCLoginAccountInfo info = {});
    FakeAdapter *lastAdapter()
    {
        QMutexLocker lock(&m_adaptersMutex);
        return m_adapters.isEmpty() ? nullptr : m_adapters.last();
    }

    TestWorkspace m_workspace;
    FakeCounter m_counter;
    QMutex m_adaptersMutex;
    QList<FakeAdapter *> m_adapters; // not owned: the units delete them
    QList<LOCTradeProcessUnit *> m_units;
    int m_refreshMs = 3000;
    int m_positionWaitMs = 300;
};

LOCUnitEnvironment TestLocTradeProcessUnit::environment()
{
    LOCUnitEnvironment env;
    env.createAdapter = [this](int, LOCTraderCallbackBase *owner) -> std::unique_ptr<LOCCTPAdapterHandle> {
        auto adapter = std::make_unique<FakeAdapter>(&m_counter, owner);
        QMutexLocker lock(&m_adaptersMutex);
        m_adapters << adapter.get();
        return adapter;
    };
    env.nowMs = [this] { return m_counter.now.load(); };
    env.sleepMs = [this](int ms) {
        {
            QMutexLocker lock(&m_counter.mutex);
            m_counter.sleeps << ms;
        }
        m_counter.now += ms;
    };
    env.loginWaitMs = 2000; // holds on a loaded machine; only the unanswered login waits it out
    // The fake counter answers only when a test says so, on a clock only the pacing moves: its
    // silence is no counter's.
    env.answerBoundMs = 0;
    env.silenceProbeMs = 0;
    env.refreshMs = m_refreshMs;
    env.refreshPositionWaitMs = m_positionWaitMs;
    return env;
}

void TestLocTradeProcessUnit::init()
{
    InstrumentExData rb;
    rb.exchangeID = QStringLiteral("SHFE");
    rb.productID = QStringLiteral("rb");
    rb.instrumentID = QStringLiteral("rb2701");
    rb.volumeMultiple = 10;
    InstrumentExData call = rb;
    call.exchangeID = QStringLiteral("DCE");
    call.productID = QStringLiteral("m_o");
    call.instrumentID = QStringLiteral("m2701-C-3000");
    MRVQuoteInstrumentManager::getInstance()->setInstrumentModel({rb, call});
    m_counter.takeCalls();
    m_counter.refused.clear();
    m_counter.connectOk = true;
    m_counter.sleeps.clear();
    m_adapters.clear();
    MRVUserManager::instance()->setCustomBrokers(
        {customBroker(1, QStringLiteral("DEZ")), customBroker(2, QStringLiteral("QS")),
         customBroker(3, QStringLiteral("RH")), customBroker(4, QStringLiteral("JYS")),
         customBroker(5, QStringLiteral("dez")), customBroker(6, QStringLiteral(" QS")),
         customBroker(7, QStringLiteral("VAVUDU"), QStringLiteral("a:1,tcp://b:2,"))});
    LOCTradeProcessManager::getInstance()->setUnitEnvironment(environment());
    LOCTradeProcessManager::getInstance()->setPacing(1, 20);
}

void TestLocTradeProcessUnit::cleanup()
{
    for (LOCTradeProcessUnit *unit : qAsConst(m_units)) {
        unit->stopProcessUnit();
        QVERIFY(unit->wait(5000));
        delete unit;
    }
    m_units.clear();
    m_counter.onCall = nullptr;
    QCoreApplication::sendPostedEvents(); // the stops' status reports, before the next test listens
    m_refreshMs = 3000;
    m_positionWaitMs = 300;
}

LOCTradeProcessUnit *TestLocTradeProcessUnit::startUnit(qint64 id, const QString &code, int result,
                                                        LOCLoginAccountInfo info)
{
    const QMap<QString, qint64> brokers{{"DEZ", 1}, {"QS", 2}, {"RH", 3}, {"JYS", 4}};
    auto *unit = new LOCTradeProcessUnit(LOCTradeProcessManager::getInstance(), nullptr, environment());
    m_units << unit;
    unit->setCTPLoginInfo(account(id, brokers.value(code)));
    if (!unit->startProcessUnit())
        return unit;
    if (!QTest::qWaitFor([&] { return unit->getStatus() == 1; }))
        return unit;
    lastAdapter()->answerLogin(result, 0, info);
    // The callers check the status the unit reached.
    if (result == 1)
        (void)QTest::qWaitFor([&] { return unit->getStatus() == 2; });
    m_counter.takeCalls(); // the connect
    return unit;
}

void TestLocTradeProcessUnit::loginInfoTable_data()
{
    QTest::addColumn<qint64>("broker");
    QTest::addColumn<QString>("appid");
    QTest::addColumn<int>("variant");
    QTest::addColumn<bool>("starts");
    QTest::addColumn<QString>("connect");
    QTest::newRow("DEZ ignores app and auth") << qint64(1) << "app" << 1 << true << "connect 8888 loc90 secret-pw   tcp://h:1";
    QTest::newRow("VAVUDU, tcp:// once, trailing comma")
        << qint64(7) << "app" << 1 << true << "connect 8888 loc90 secret-pw   tcp://a:1;tcp://b:2;tcp://";
    QTest::newRow("QS needs app id") << qint64(2) << "" << 2 << false << "";
    QTest::newRow("QS complete") << qint64(2) << "app" << 2 << true << "connect 8888 loc90 secret-pw app auth tcp://h:1";
    QTest::newRow("RH needs app id") << qint64(3) << "" << 3 << false << "";
    QTest::newRow("JYS without app id") << qint64(4) << "" << 4 << true << "connect 8888 loc90 secret-pw  auth tcp://h:1";
    QTest::newRow("lower case code") << qint64(5) << "app" << 0 << false << "";
    QTest::newRow("blank before code") << qint64(6) << "app" << 0 << false << "";
    QTest::newRow("custom broker missing") << qint64(99) << "app" << 0 << false << "";
}

void TestLocTradeProcessUnit::loginInfoTable()
{
    QFETCH(qint64, broker);
    QFETCH(QString, appid);
    QFETCH(int, variant);
    QFETCH(bool, starts);
    QFETCH(QString, connect);
    MRVHttpAccount a = account(90, broker);
    a.appid = appid;
    auto *unit = new LOCTradeProcessUnit(LOCTradeProcessManager::getInstance(), nullptr, environment());
    m_units << unit;
    LogCapture log;
    QCOMPARE(unit->setCTPLoginInfo(a), broker != 99);
    QCOMPARE(unit->getTraderID(), broker == 99 ? QString() : QStringLiteral("90"));
    QCOMPARE(unit->getCTPObjectType(), variant);
    QCOMPARE(unit->startProcessUnit(), starts);
    if (!starts) {
        QVERIFY(log.contains(QStringLiteral("CTP Object数据检查失败")));
        return;
    }
    QCOMPARE(m_counter.takeCalls(1), QStringList{connect});
    QVERIFY(!unit->startProcessUnit()); // a unit runs once
}

void TestLocTradeProcessUnit::loginCourses_data()
{
    QTest::addColumn<bool>("connects");
    QTest::addColumn<int>("result"); // 0: no answer
    QTest::addColumn<int>("errorId");
    QTest::addColumn<QList<int>>("statuses");
    QTest::addColumn<int>("loginId");
    QTest::addColumn<QString>("reason"); // the outcome's reason for the user
    QTest::addColumn<QString>("inAppLine");
    // In-app lines as "level:text".
    QTest::newRow("success") << true << 1 << 0 << QList<int>{2, 5} << 0 << QString() << "1:用户loc70登录成功";
    const QList<std::pair<int, const char *>> refusals{
        {2, "登录服务器连接失败"}, {3, "验证失败"},         {4, "登录失败"},
        {5, "结算单确认失败"},     {6, "账户数据获取失败"}, {7, "账户数据获取失败"},
        {8, "账户数据获取失败"},   {9, "账户数据获取失败"}, {10, "登录时客户端要求退出"}};
    // A refused data query has no words of the counter: the failed step is the reason.
    for (const auto &r : refusals)
        QTest::addRow("result %d", r.first)
            << true << r.first << -1 << QList<int>{2, 8, 8} << -1
            << (r.first >= 6 && r.first <= 9 ? QStringLiteral("用户loc70") + QString::fromUtf8(r.second) : QString())
            << QStringLiteral("3:用户loc70") + QString::fromUtf8(r.second);
    QTest::newRow("refused with the counter's id") << true << 4 << 3008 << QList<int>{2, 8, 8} << 3008 << QString()
                                                   << "3:用户loc70登录失败";
    // The counter's own words, with its code, for the user and in the line.
    QTest::newRow("refused with the counter's text")
        << true << 3 << -1 << QList<int>{2, 8, 8} << -1 << "CTP:不合法的登录（错误码：3）"
        << "3:用户loc70验证失败：CTP:不合法的登录（错误码：3）";
    // Nothing answered: the line says why.
    QTest::newRow("no answer in time") << true << 0 << 0 << QList<int>{2, 8, 8} << -2 << "前置无响应"
                                       << "3:用户loc70登录失败：柜台前置tcp://h:1没有应答";
    QTest::newRow("connect refused") << false << 0 << 0 << QList<int>{2, 8, 8} << -4 << "柜台接口库无法加载"
                                     << "3:用户loc70登录失败：柜台接口库无法加载";
}

void TestLocTradeProcessUnit::loginCourses()
{
    QFETCH(bool, connects);
    QFETCH(int, result);
    QFETCH(int, errorId);
    QFETCH(QList<int>, statuses);
    QFETCH(int, loginId);
    QFETCH(QString, reason);
    QFETCH(QString, inAppLine);
    m_counter.connectOk = connects;
    Reports reports(QStringLiteral("70"));
    LogCapture log;
    UserLogRecorder inApp;
    auto *unit = new LOCTradeProcessUnit(LOCTradeProcessManager::getInstance(), nullptr, environment());
    m_units << unit;
    unit->setCTPLoginInfo(account(70));
    QVERIFY(unit->startProcessUnit());
    QCOMPARE(m_counter.takeCalls(1).size(), 1);
    if (result != 0) {
        LOCLoginAccountInfo info;
        if (reason.startsWith(QLatin1String("CTP:"))) { // the counter's own words
            info.m_errorID = 3;
            info.m_errorMessage = QStringLiteral("CTP:不合法的登录");
        }
        lastAdapter()->answerLogin(result, errorId, info);
    }
    if (result == 1) {
        QTRY_COMPARE(unit->getStatus(), 2);
    } else {
        QVERIFY(unit->wait(5000));
        QCOMPARE(unit->getStatus(), 4);
    }
    QTRY_COMPARE(reports.statuses, statuses);
    QCOMPARE(reports.loginIds, QList<int>{loginId});
    QCOMPARE(reports.loginReasons, QStringList{reason});
    QVERIFY(!log.contains(QStringLiteral("secret-pw")));
    // The in-app log's own thread emits its lines.
    if (!inAppLine.isEmpty())
        QTRY_COMPARE(inApp.lines().filter(QStringLiteral("用户loc70")), QStringList{inAppLine});
    else
        QCOMPARE(inApp.lines().filter(QStringLiteral("用户loc70")), QStringList());
}

void TestLocTradeProcessUnit::frontDisconnectDuringLogin()
{
    Reports reports(QStringLiteral("71"));
    auto *unit = new LOCTradeProcessUnit(LOCTradeProcessManager::getInstance(), nullptr, environment());
    m_units << unit;
    unit->setCTPLoginInfo(account(71));
    QVERIFY(unit->startProcessUnit());
    QTRY_COMPARE(unit->getStatus(), 1);
    FakeAdapter *adapter = lastAdapter();
    adapter->owner()->onFrontDisconnected(adapter, 0x1001);
    QCOMPARE(unit->getStatus(), 3);
    adapter->answerLogin(1, 0);
    // The loop starts, meets the exit command queued before it and ends.
    QVERIFY(unit->wait(5000));
    QCOMPARE(unit->getStatus(), 4);
    QTRY_COMPARE(reports.statuses, (QList<int>{2, 5, 8, 8}));
}

void TestLocTradeProcessUnit::stopDuringLoginWaitLeavesNoLateEvents()
{
    Reports reports(QStringLiteral("72"));
    auto *unit = new LOCTradeProcessUnit(LOCTradeProcessManager::getInstance(), nullptr, environment());
    m_units << unit;
    unit->setCTPLoginInfo(account(72));
    QVERIFY(unit->startProcessUnit());
    QTRY_COMPARE(unit->getStatus(), 1);
    FakeAdapter *adapter = lastAdapter();
    // Returns pushed from other threads while the unit is stopped. The stop frees the adapter, so
    // the pusher holds only what a counter library's thread holds: the callback and the handle.
    LOCTraderCallbackBase *owner = adapter->owner();
    LOCCTPObjectBase *handle = adapter->object();
    std::thread pusher([owner, handle] {
        for (int i = 0; i < 200; ++i) {
            LOCOrderModel om;
            om.m_orderID = QString::number(i);
            owner->onRtnOrder(handle, om, 1);
        }
    });
    QVERIFY(unit->stopProcessUnit());
    QCOMPARE(unit->getStatus(), 4);
    pusher.join();
    QVERIFY(unit->wait(3000));
    QTest::qWait(50);
    QCOMPARE(reports.statuses, (QList<int>{2, 8}));
    QVERIFY(reports.events.isEmpty());
    QVERIFY(reports.loginIds.isEmpty());
}

void TestLocTradeProcessUnit::managerStartOutcomesAndRestart()
{
    auto *m = LOCTradeProcessManager::getInstance();
    // 80 logs in, 81 has no custom broker, 82 is answered nothing.
    int outcome = -1;
    QList<MRVHttpAccount> failed;
    m->startTrading({account(80), account(81, 99), account(82)}, [&](LOCTradeCommandBase *c) {
        auto *start = static_cast<LOCTradeCommandStartUnit *>(c);
        outcome = start->m_resultType;
        failed = start->m_failedAccountList;
    });
    QCOMPARE(outcome, 1);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().id, qint64(81));
    QCOMPARE(m->getProcessUnitStatus(QStringLiteral("81")), 6);
    LOCTradeProcessUnit *first = m->getProcessUnit(QStringLiteral("80"));
    QVERIFY(first);
    m_adapters.first()->answerLogin(1, 0);
    QTRY_COMPARE(m->getProcessUnitStatus(QStringLiteral("80")), 2);

    // A running unit is left alone; a stopped one is replaced.
    m->startTrading({account(80)}, [&](LOCTradeCommandBase *c) {
        outcome = static_cast<LOCTradeCommandStartUnit *>(c)->m_resultType;
    });
    QCOMPARE(outcome, 0);
    QCOMPARE(m->getProcessUnit(QStringLiteral("80")), first);
    m->stopTrading({account(80), account(81)}, [&](LOCTradeCommandBase *c) {
        outcome = static_cast<LOCTradeCommandStopUnit *>(c)->m_resultType;
    });
    QCOMPARE(outcome, 0);
    QCOMPARE(m->getProcessUnitStatus(QStringLiteral("80")), 4);
    m->startTrading({account(80)}, nullptr);
    QVERIFY(m->getProcessUnit(QStringLiteral("80")) != first);
    QTRY_COMPARE(m->getProcessUnitStatus(QStringLiteral("80")), 1);

    m->startTrading({account(83, 99), account(84, 99)}, [&](LOCTradeCommandBase *c) {
        outcome = static_cast<LOCTradeCommandStartUnit *>(c)->m_resultType;
    });
    QCOMPARE(outcome, 2);
    // A stop of all (a logout) takes the stopped units out of the manager.
    const QPointer<LOCTradeProcessUnit> unit80 = m->getProcessUnit(QStringLiteral("80"));
    const QPointer<LOCTradeProcessUnit> unit82 = m->getProcessUnit(QStringLiteral("82"));
    QVERIFY(m->stopAllProcessUnits());
    QCOMPARE(m->getProcessUnit(QStringLiteral("80")), nullptr);
    QCOMPARE(m->getProcessUnit(QStringLiteral("82")), nullptr);
    QCOMPARE(m->getProcessUnitStatus(QStringLiteral("80")), 6);
    QVERIFY(!m->removeProcessUnit(QStringLiteral("80"))); // gone already
    // Deleted once their threads end, before the fake counter goes.
    QTRY_VERIFY(!unit80 && !unit82);
}

// A logout, a single-account session of another account with its own logout, then the first user's
// login again: the account's start makes a new unit, which logs in and is confirmed.
void TestLocTradeProcessUnit::accountStartsAgainAfterLogouts()
{
    auto *m = LOCTradeProcessManager::getInstance();
    const auto confirm = [&](const QString &id) {
        QTRY_COMPARE(m->getProcessUnitStatus(id), 1);
        lastAdapter()->answerLogin(1, 0);
        QTRY_COMPARE(m->getProcessUnitStatus(id), 2);
    };
    m->startTrading({account(87)}, nullptr);
    confirm(QStringLiteral("87"));
    const QPointer<LOCTradeProcessUnit> first = m->getProcessUnit(QStringLiteral("87"));
    QVERIFY(m->stopAllProcessUnits());
    QTRY_VERIFY(!first); // left the manager and deleted once its thread ended
    m->startSingleAccountTrading({account(88)}, nullptr);
    confirm(QStringLiteral("88"));
    QVERIFY(m->stopAllProcessUnits());
    QCOMPARE(m->getProcessUnit(QStringLiteral("87")), nullptr);
    int outcome = -1;
    const auto adapters = [this] {
        QMutexLocker lock(&m_adaptersMutex);
        return m_adapters.size();
    };
    const int before = adapters();
    m->startTrading({account(87)}, [&](LOCTradeCommandBase *c) {
        outcome = static_cast<LOCTradeCommandStartUnit *>(c)->m_resultType;
    });
    QCOMPARE(outcome, 0);
    QCOMPARE(adapters(), before + 1); // a new unit with its own adapter
    confirm(QStringLiteral("87"));
    const QPointer<LOCTradeProcessUnit> again = m->getProcessUnit(QStringLiteral("87"));
    QVERIFY(m->stopAllProcessUnits());
    QTRY_VERIFY(!again); // its thread has ended before the fake counter goes
}

void TestLocTradeProcessUnit::managerRefusalsAndMapping()
{
    auto *m = LOCTradeProcessManager::getInstance();
    struct Seen
    {
        int type = 0;
        int result = 0;
        int calls = 0;
    } seen;
    auto record = [&](LOCTradeCommandBase *c) {
        seen = {c->m_commandType, c->m_result, seen.calls + 1};
    };
    m->reqQryTradingAccount(QStringLiteral("404"), record);
    QCOMPARE(seen.type, 7);
    QCOMPARE(seen.result, -2);
    m->reqOrderAction(QStringLiteral("404"), QStringLiteral("x"), record);
    QCOMPARE(seen.type, 4);
    m->reqQryTradingAccount(QStringLiteral("404"), nullptr);

    m->startTrading({account(85)}, nullptr);
    QTRY_COMPARE(m->getProcessUnitStatus(QStringLiteral("85")), 1);
    const QList<std::pair<std::function<void()>, int>> unconfirmed{
        {[&] { m->reqQryTradingAccount(QStringLiteral("85"), record); }, 8},
        {[&] { m->settlementInfoConfirm(QStringLiteral("85"), record); }, 5},
        {[&] { m->reqQrySettlementInfo(QStringLiteral("85"), record); }, 13},
        {[&] { m->reqQryDayOrMonthSettlementInfo(QStringLiteral("85"), "20261214", QuerySettlementInfoType(0), record); }, 15},
        {[&] { m->reqQryInstrumentMarginRate(QStringLiteral("85"), "rb2701", LOC_HF_Speculation, record); }, 9},
        {[&] { m->reqQryInstrumentCommissionRate(QStringLiteral("85"), "rb2701", record); }, 17},
        {[&] { m->reqOrderAction(QStringLiteral("85"), "1", record); }, 4},
        {[&] {
             m->reqOrderInsert(QStringLiteral("85"), MRVInstrumentResolver::resolve("rb2701"),
                               TradeDirectionBuy, TradeOffsetOpen, 1, 1, 1,
                               TradeOrderLimitPrice, TradeHedgeSpeculation, record);
         }, 3},
        {[&] {
             m->reqCTPConditionOrderInsert(QStringLiteral("85"), MRVInstrumentResolver::resolve("rb2701"),
                                           ConditionDirectionBuy, ConditionOffsetOpen,
                                           ConditionTriggerLess, 1, ConditionPriceOpponent, 1, 1, ConditionValidToday,
                                           1, record);
         }, 56},
    };
    for (const auto &row : unconfirmed) {
        const int before = seen.calls;
        row.first();
        QCOMPARE(seen.calls, before + 1);
        QCOMPARE(seen.type, row.second);
        QCOMPARE(seen.result, -1);
    }
    m->stopTrading({account(85)}, nullptr);

    QCOMPARE(LOCTradeProcessManager::mapDirection(TradeDirectionSell), LOC_D_Sell);
    QCOMPARE(LOCTradeProcessManager::mapDirection(MRVTradeDirectionType(7)), LOC_D_Sell);
    QCOMPARE(LOCTradeProcessManager::mapOffset(TradeOffsetCloseToday), LOC_OF_CloseToday);
    QCOMPARE(LOCTradeProcessManager::mapOffset(MRVTradeOffsetType(9)), LOC_OF_Close);
    QCOMPARE(LOCTradeProcessManager::mapPriceType(TradeOrderMarketPrice), LOC_OPT_AnyPrice);
    QCOMPARE(LOCTradeProcessManager::mapPriceType(MRVTradeOrderType(4)), LOC_OPT_LimitPrice);
    QCOMPARE(LOCTradeProcessManager::mapHedge(TradeHedgeHedge), LOC_HF_Hedge);
    QCOMPARE(LOCTradeProcessManager::mapHedge(MRVTradeHedgeType(5)), LOC_HF_MarketMaker);
    QCOMPARE(LOCTradeProcessManager::mapHedge(MRVTradeHedgeType(3)), LOC_HF_MarketMaker);
}

void TestLocTradeProcessUnit::pacing_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QList<int>>("sleeps");
    QTest::newRow("first request does not wait") << "QS" << QStringList{"order"} << QList<int>{};
    QTest::newRow("QS orders 300 ms apart") << "QS" << QStringList{"order", "order"} << QList<int>{100, 100, 100};
    QTest::newRow("DEZ orders 50 ms apart") << "DEZ" << QStringList{"order", "order"} << QList<int>{100};
    QTest::newRow("RH query, the order behind it at the order pacing")
        << "RH" << QStringList{"margin", "order"} << QList<int>{100, 100, 100};
    QTest::newRow("RH query then query 1200 ms apart")
        << "RH" << QStringList{"margin", "margin"} << QList<int>{240, 240, 240, 240, 240};
    QTest::newRow("DEZ query then query") << "DEZ" << QStringList{"margin", "margin"} << QList<int>{100};
}

void TestLocTradeProcessUnit::pacing()
{
    QFETCH(QString, code);
    QFETCH(QStringList, requests);
    QFETCH(QList<int>, sleeps);
    LOCTradeProcessUnit *unit = startUnit(73, code);
    m_counter.takeCalls();
    {
        QMutexLocker lock(&m_counter.mutex);
        m_counter.sleeps.clear();
    }
    int done = 0;
    int asked = 0;
    for (const QString &r : requests) {
        // Each request once the one before it is at the counter: an order queued beside a query
        // would go ahead of it.
        QTRY_COMPARE(m_counter.seen(QStringLiteral("(order|margin)")).size(), asked);
        ++asked;
        if (r == QLatin1String("order"))
            QVERIFY(unit->reqOrderInsert(MRVInstrumentResolver::resolve("rb2701"),
                                         LOC_D_Buy, LOC_OF_Open, 1, 1, 123, LOC_OPT_LimitPrice,
                                         LOC_HF_Speculation, [&](LOCTradeCommandBase *) { ++done; }));
        else
            QVERIFY(unit->reqQryInstrumentMarginRate("rb2701", LOC_HF_Speculation, nullptr));
    }
    QTRY_COMPARE(m_counter.seen(QStringLiteral("(order|margin)")).size(), requests.size());
    const QStringList sent = m_counter.seen(QStringLiteral("(order|margin)"));
    if (requests.first() == QLatin1String("order"))
        QVERIFY(sent.first().contains(QStringLiteral(" 000000000042 ")) && sent.first().endsWith(QStringLiteral("#123")));
    QTest::qWait(20);
    QMutexLocker lock(&m_counter.mutex);
    QCOMPARE(m_counter.sleeps, sleeps);

}

// Ten fills, queued while the unit waits for the counter, each queue a funds and a position
// query, which they share. An order placed while the first of them is at the counter goes out
// next, ahead of the query still queued.
void TestLocTradeProcessUnit::ordersGoAheadOfQueuedQueries()
{
    LOCLoginAccountInfo info;
    info.m_positionList << position(QStringLiteral("rb2701"), LOC_D_Buy, 0, 0, 1, 3000, 30000);
    LOCTradeProcessUnit *unit = startUnit(76, QStringLiteral("RH"), 1, info);
    FakeAdapter *a = lastAdapter();
    QSemaphore atCounter, release;
    std::atomic<int> held{0}; // the margin query and the first position query wait at the counter
    m_counter.onCall = [&](const QString &call) {
        if ((call.startsWith(QLatin1String("margin")) || call.startsWith(QLatin1String("position"))) && held < 2) {
            ++held;
            atCounter.release();
            release.acquire();
        }
    };
    QVERIFY(unit->reqQryInstrumentMarginRate("ag2706", LOC_HF_Speculation, nullptr));
    QVERIFY(QTest::qWaitFor([&] { return atCounter.available() == 1; }));
    for (int i = 1; i <= 10; ++i) {
        LOCTradeModel trade;
        trade.m_tradeID = QString::number(i);
        a->owner()->onRtnPosition(a, position(QStringLiteral("rb2701"), LOC_D_Buy, 0, 0, 1 + i, 3000, 30000.0 * (1 + i)), 2);
        a->owner()->onRtnTrade(a, trade);
    }
    release.release();
    QVERIFY(QTest::qWaitFor([&] { return atCounter.available() == 2; }));
    QVERIFY(unit->reqOrderInsert(MRVInstrumentResolver::resolve("rb2701"),
                                 LOC_D_Sell, LOC_OF_Close, 3000, 1, 9, LOC_OPT_LimitPrice,
                                 LOC_HF_Speculation, nullptr));
    release.release();
    QTRY_COMPARE(m_counter.seen(QStringLiteral("funds")).size(), 1);
    QTest::qWait(50);
    m_counter.onCall = nullptr;
    const QStringList calls = m_counter.takeCalls();
    QCOMPARE(calls.size(), 4);
    QCOMPARE(calls.at(0), QStringLiteral("margin ag2706"));
    QCOMPARE(calls.at(1), QStringLiteral("position rb2701"));
    QVERIFY(calls.at(2).startsWith(QStringLiteral("order rb2701 ")));
    QCOMPARE(calls.at(3), QStringLiteral("funds"));
}

void TestLocTradeProcessUnit::queriesCompleteExactlyOnce()
{
    LOCTradeProcessUnit *unit = startUnit(74, QStringLiteral("DEZ"));
    FakeAdapter *adapter = lastAdapter();
    QList<std::pair<int, int>> completed; // type, result
    auto record = [&](LOCTradeCommandBase *c) { completed << std::make_pair(c->m_commandType, c->m_result); };
    QVERIFY(unit->reqQryTradingAccount(record));
    QVERIFY(m_counter.takeCalls(1).contains(QStringLiteral("funds")));
    // A second query of the same kind displaces the first, which learns it gets no answer.
    QVERIFY(unit->reqQryTradingAccount(record));
    QTRY_COMPARE(completed.size(), 1);
    QCOMPARE(completed.first(), std::make_pair(7, -3));
    QVERIFY(m_counter.takeCalls(1).contains(QStringLiteral("funds")));
    // A query of another kind does not: a slow answer still reaches the query waiting for it.
    QVERIFY(unit->reqQryInstrumentMarginRate("rb2701", LOC_HF_Speculation, record));
    QCOMPARE(m_counter.takeCalls(1), QStringList{"margin rb2701"});
    adapter->owner()->onRspQryTradingAccount(adapter, LOCTradingAccountModel(), 0, QString());
    QTRY_COMPARE(completed.size(), 2);
    QCOMPARE(completed.last(), std::make_pair(7, 0));
    LOCInstrumentMarginRateModel rate;
    adapter->owner()->onRspQryInstrumentMarginRate(adapter, rate, 0, QString());
    QTRY_COMPARE(completed.size(), 3);
    QCOMPARE(completed.last(), std::make_pair(9, 0));
    // The day statement completes when its statement arrives, and the statement is still signalled.
    Reports reports(QStringLiteral("74"));
    QVERIFY(unit->reqQryDayOrMonthSettlementInfo("20261214", QuerySettlementInfoType(0), record));
    QVERIFY(m_counter.takeCalls(1).contains(QStringLiteral("statement 20261214")));
    adapter->owner()->OnRspQrySettlementInfo(adapter, LOCSettlementInfo(), 0, QString());
    QTRY_COMPARE(completed.size(), 4);
    QCOMPARE(completed.last(), std::make_pair(15, 0));
    QTRY_COMPARE(reports.events, QStringList{"statement"});
    // A refused statement query completes with the counter's answer, and no statement: the port
    // gives it the cloud road's shape (the counter's id and text), not an unknown code.
    LogCapture log;
    MRVAccountCommandResult refusal;
    QVERIFY(unit->reqQryDayOrMonthSettlementInfo("202611", QuerySettlementInfoType(1), [&](LOCTradeCommandBase *c) {
        record(c);
        refusal = MRVLocalAccountCommands::toResult(MRVAccountCommandResult::SettlementInfo, c);
    }));
    QVERIFY(m_counter.takeCalls(1).contains(QStringLiteral("statement 202611")));
    adapter->owner()->OnRspQrySettlementInfo(adapter, LOCSettlementInfo(), 44, QStringLiteral("无结算单"));
    QTRY_COMPARE(completed.size(), 5);
    QCOMPARE(completed.last(), std::make_pair(15, 0));
    QVERIFY(refusal.ok());
    QCOMPARE(refusal.returnCode, 44);
    QCOMPARE(refusal.settlementInfo.errorCode, 44);
    QCOMPARE(refusal.settlementInfo.errorMessage, QStringLiteral("无结算单"));
    QCOMPARE(reports.events, QStringList{"statement"});
    QVERIFY(log.contains(QStringLiteral("接收到了错误的结算单查询应答")));
    // The counter refusing a call completes with -3 and the adapter's reason, which the requester's
    // log line shows in place of the code's text.
    m_counter.refused << QStringLiteral("commission") << QStringLiteral("order");
    QString reason;
    QVERIFY(unit->reqQryInstrumentCommissionRate("rb2701", [&](LOCTradeCommandBase *c) {
        record(c);
        reason = MRVLocalAccountCommands::toResult(MRVAccountCommandResult::CommissionRate, c).message;
    }));
    QTRY_COMPARE(completed.size(), 6);
    QCOMPARE(completed.last(), std::make_pair(17, -3));
    QCOMPARE(reason, QStringLiteral("柜台拒绝了commission"));
    QVERIFY(unit->reqOrderInsert(MRVInstrumentResolver::resolve("rb2701"),
                                 LOC_D_Buy, LOC_OF_Open, 1, 1, 5, LOC_OPT_LimitPrice, LOC_HF_Speculation,
                                 [&](LOCTradeCommandBase *c) {
                                     reason = MRVLocalAccountCommands::toResult(MRVAccountCommandResult::OrderInsert, c)
                                                  .message;
                                 }));
    QTRY_COMPARE(reason, QStringLiteral("柜台拒绝了order"));
    QCOMPARE(locCommandResultText(-3), QStringLiteral("发生了未知错误"));
    QTest::qWait(50);
    QCOMPARE(completed.size(), 6);
}

// Rate queries of one kind all wait; an answer completes the query of its instrument (and hedge
// flag), a commission answer may name the product; an error answer the oldest; a stray answer none.
void TestLocTradeProcessUnit::rateAnswersCompleteTheQueryTheyAreFor()
{
    LOCTradeProcessUnit *unit = startUnit(75, QStringLiteral("DEZ"));
    FakeAdapter *adapter = lastAdapter();
    QStringList completed; // asked instrument, the answer's error id, answered instrument
    auto margin = [&](LOCTradeCommandBase *c) {
        auto *q = static_cast<LOCTradeCommandReqQryInstrumentMarginRate *>(c);
        completed << QStringLiteral("%1 %2 %3").arg(q->m_instrumentID).arg(q->m_rsp ? q->m_rsp->m_errorID : -1).arg(
                         q->m_rsp ? q->m_rsp->m_marginRate.m_instrumentID : QString());
    };
    auto commission = [&](LOCTradeCommandBase *c) {
        auto *q = static_cast<LOCTradeCommandReqQryInstrumentCommissionRate *>(c);
        completed << QStringLiteral("%1 %2 %3").arg(q->m_instrumentID).arg(q->m_rsp ? q->m_rsp->m_errorID : -1).arg(
                         q->m_rsp ? q->m_rsp->m_commissionRate.m_instrumentID : QString());
    };
    QVERIFY(unit->reqQryInstrumentMarginRate("rb2701", LOC_HF_Speculation, margin));
    QVERIFY(unit->reqQryInstrumentMarginRate("rb2701", LOC_HF_Hedge, margin));
    QVERIFY(unit->reqQryInstrumentMarginRate("ag2612", LOC_HF_Speculation, margin));
    QVERIFY(unit->reqQryInstrumentCommissionRate("cu2701", commission));
    QTRY_COMPARE(m_counter.seen(QStringLiteral("(margin|commission)")).size(), 4);
    QVERIFY(completed.isEmpty()); // nothing displaced

    LOCInstrumentMarginRateModel rate;
    rate.m_instrumentID = QStringLiteral("ag2612");
    rate.m_hedgeType = LOC_HF_Speculation;
    adapter->owner()->onRspQryInstrumentMarginRate(adapter, rate, 0, QString());
    rate.m_instrumentID = QStringLiteral("rb2701");
    rate.m_hedgeType = LOC_HF_Hedge;
    adapter->owner()->onRspQryInstrumentMarginRate(adapter, rate, 0, QString());
    rate.m_instrumentID = QStringLiteral("zn2701"); // asked by no one
    adapter->owner()->onRspQryInstrumentMarginRate(adapter, rate, 0, QString());
    LOCInstrumentCommissionRateModel fee;
    fee.m_instrumentID = QStringLiteral("cu");
    adapter->owner()->OnRspQryInstrumentCommissionRate(adapter, fee, 0, QString());
    adapter->owner()->onRspQryInstrumentMarginRate(adapter, LOCInstrumentMarginRateModel(), 31, QStringLiteral("refused"));
    QTRY_COMPARE(completed.size(), 4);
    QCOMPARE(completed, (QStringList{"ag2612 0 ag2612", "rb2701 0 rb2701", "cu2701 0 cu", "rb2701 31 "}));
    QTest::qWait(50);
    QCOMPARE(completed.size(), 4);
}

void TestLocTradeProcessUnit::answersGoAheadInTheOrderTheyCame()
{
    LOCTradeCommandQueue queue;
    LOCTradeCommandReqQryTradingAccount request, later;
    LOCTradeCommandRspQryTradingAccount first, second, third;
    queue.push(&request);
    queue.pushFront(&first);
    queue.pushFront(&second);
    QCOMPARE(queue.tryPop(), &first);
    queue.push(&later);
    queue.pushFront(&third);
    const QList<LOCTradeCommandBase *> rest{queue.tryPop(), queue.tryPop(), queue.tryPop(), queue.tryPop()};
    QCOMPARE(rest, (QList<LOCTradeCommandBase *>{&second, &third, &request, &later}));
    QVERIFY(!queue.tryPop());
}

void TestLocTradeProcessUnit::returnsReachTheDataHub()
{
    LOCLoginAccountInfo info;
    LOCInvestorPositionModel held;
    held.m_instrumentID = QStringLiteral("rb2701");
    held.m_position = 2;
    info.m_positionList << held;
    LOCOrderModel known;
    known.m_orderID = QStringLiteral("k");
    known.m_instrumentID = QStringLiteral("rb2701");
    info.m_orderList << known;
    info.m_account.m_available = 5;
    Reports reports(QStringLiteral("75"));
    LOCTradeProcessUnit *unit = startUnit(75, QStringLiteral("DEZ"), 1, info);
    FakeAdapter *a = lastAdapter();
    LOCTraderCallbackBase *cb = a->owner();
    QTRY_COMPARE(reports.events, QStringList{"funds 5 1"});
    reports.events.clear();
    m_counter.takeCalls();

    cb->onRtnOrder(a, LOCOrderModel(), 0); // a fill's order the adapter did not hold: no row
    LOCOrderModel fresh;
    fresh.m_orderID = QStringLiteral("n");
    cb->onRtnOrder(a, fresh, 1);
    LOCOrderModel changed = known;
    changed.m_tradeVolume = 1;
    cb->onRtnOrder(a, changed, 2);
    LOCOrderModel unknown;
    unknown.m_orderID = QStringLiteral("u");
    cb->onRtnOrder(a, unknown, 2);
    LOCTradeModel trade;
    trade.m_tradeID = QStringLiteral("t1");
    cb->onRtnTrade(a, trade);
    QTRY_COMPARE(reports.events, (QStringList{"order n 2", "order k 1", "order u 2", "trade t1"}));
    // The trade queues a funds query; its answer updates the funds.
    QVERIFY(m_counter.takeCalls(1).contains(QStringLiteral("funds")));
    LOCTradingAccountModel funds;
    funds.m_available = 9;
    cb->onRspQryTradingAccount(a, funds, 0, QString());
    QTRY_VERIFY(reports.events.contains(QStringLiteral("funds 9 0")));
    reports.events.clear();

    LOCInvestorPositionModel p = held;
    p.m_position = 3;
    cb->onRtnPosition(a, p, 2);
    QTRY_COMPARE(reports.events, QStringList{"position rb2701 3 0 3"});
    QVERIFY(m_counter.takeCalls(1).contains(QStringLiteral("position rb2701")));
    LOCInvestorPositionModel answered = p;
    answered.m_margin = 77;
    LOCInvestorPositionModel notHeld;
    notHeld.m_instrumentID = QStringLiteral("ag2706");
    cb->onRspQryInvestorPosition(a, {answered, notHeld}, 0, QString());
    QTRY_COMPARE(reports.events.size(), 2);
    QCOMPARE(reports.events.last(), QStringLiteral("position rb2701 3 77 3"));
    LOCInvestorPositionModel other;
    other.m_instrumentID = QStringLiteral("ag2706");
    other.m_position = 1;
    cb->onRtnPosition(a, other, 1);
    cb->onRtnPosition(a, other, 3);
    QTRY_COMPARE(reports.events.size(), 4);
    QCOMPARE(reports.events.mid(2), (QStringList{"position ag2706 1 0 2", "position ag2706 1 0 4"}));
    reports.events.clear();

    UserLogRecorder inApp;
    LOCOrderModel rejected = unknown;
    rejected.m_instrumentID = QStringLiteral("rb2701");
    rejected.m_price = 3500.5;
    rejected.m_directionType = LOC_D_Buy;
    rejected.m_offsetType = LOC_OF_Open;
    rejected.m_volume = 2;
    cb->onRtnErrOrder(a, rejected, LOC_REO_InsertRejectedByCounter, 31, QStringLiteral("资金不足"));
    cb->onRtnOrderCancel(a, known);
    cb->onRtnErrCancel(a, known, LOC_REO_ActionRejectedByCounter, 26, QStringLiteral("已成交"));
    LOCOrderModel stranger;
    stranger.m_orderID = QStringLiteral("s");
    cb->onRtnOrderCancel(a, stranger);
    QTRY_COMPARE(reports.events.size(), 3);
    // The hub gets the counter's own text; the in-app line is composed.
    QCOMPARE(reports.events.at(0), QStringLiteral("error 1 资金不足"));
    QCOMPARE(reports.events.at(1), QStringLiteral("cancelled k"));
    QCOMPARE(reports.events.at(2), QStringLiteral("error 3 已成交"));
    QTRY_VERIFY(inApp.contains(QStringLiteral("3:账号loc75的下单发生错误(CTP报单)。rb2701 买 开仓 3500.5 2。资金不足")));
    QTRY_VERIFY(inApp.lines().filter(QStringLiteral("3:账号loc75的撤单发生错误")).size() == 1);
    // A refused cancel of an order the counter no longer lists (a row kept from an earlier
    // session asked for it) is said too: to the hub and in the log view.
    LOCOrderModel gone;
    gone.m_orderID = QStringLiteral("9|1|000000000042");
    gone.m_custom = 42;
    cb->onRtnErrCancel(a, gone, LOC_REO_ActionRejectedByCounter, 26, QStringLiteral("CTP:撤单找不到相应报单"));
    QTRY_COMPARE(reports.events.size(), 4);
    QCOMPARE(reports.events.at(3), QStringLiteral("error 3 CTP:撤单找不到相应报单"));
    QTRY_VERIFY(inApp.contains(QStringLiteral("3:账号loc75的撤单发生错误(CTP报单)。9|1|000000000042。CTP:撤单找不到相应报单")));

    // A cancel carries the instrument of its order, looked up on the unit thread.
    QVERIFY(unit->reqOrderAction(QStringLiteral("k"), nullptr));
    QVERIFY(unit->reqOrderAction(QStringLiteral("none"), nullptr));
    QTRY_COMPARE(m_counter.seen(QStringLiteral("cancel")), (QStringList{"cancel k rb2701", "cancel none "}));
}

void TestLocTradeProcessUnit::queuedRequestsCompleteWithMinusOneAtStop()
{
    LOCTradeProcessUnit *unit = startUnit(76, QStringLiteral("QS"));
    QList<int> results;
    int called = 0;
    // The first order is held in the counter until the stop: the other four are surely queued then.
    m_counter.refused.clear();
    m_counter.holdOrders = true;
    for (int i = 0; i < 5; ++i)
        QVERIFY(unit->reqOrderInsert(MRVInstrumentResolver::resolve("rb2701"),
                                     LOC_D_Buy, LOC_OF_Open, 1, 1, i, LOC_OPT_LimitPrice,
                                     LOC_HF_Speculation, [&](LOCTradeCommandBase *c) {
                                         ++called;
                                         results << c->m_result;
                                     }));
    QVERIFY(m_counter.orderHeld.tryAcquire(1, 10000));
    QVERIFY(unit->stopProcessUnit());
    m_counter.holdOrders = false;
    m_counter.orderGate.release();
    QVERIFY(unit->wait(10000));
    QTRY_COMPARE(called, 5);
    QCOMPARE(results.count(-1), 4);
    QTest::qWait(30);
    QCOMPARE(called, 5);
}

void TestLocTradeProcessUnit::stopReleasesTheAdapterOnTheUnitThread_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::newRow("logging in") << false;
    QTest::newRow("logged in") << true;
}

void TestLocTradeProcessUnit::stopReleasesTheAdapterOnTheUnitThread()
{
    QFETCH(bool, loggedIn);
    LOCTradeProcessUnit *unit = nullptr;
    if (loggedIn) {
        unit = startUnit(77, QStringLiteral("DEZ"));
        QCOMPARE(unit->getStatus(), 2);
    } else {
        unit = new LOCTradeProcessUnit(LOCTradeProcessManager::getInstance(), nullptr, environment());
        m_units << unit;
        unit->setCTPLoginInfo(account(77));
        QVERIFY(unit->startProcessUnit());
        QTRY_COMPARE(unit->getStatus(), 1);
        m_counter.takeCalls(1); // the connect
    }
    QVERIFY(unit->stopProcessUnit());
    QCOMPARE(unit->getStatus(), 4);
    QVERIFY(unit->wait(3000));
    QCOMPARE(m_counter.seen(QStringLiteral("release")), QStringList{QStringLiteral("release")});
}

void TestLocTradeProcessUnit::refreshTickEmitsFundsThenPositions()
{
    LOCLoginAccountInfo info;
    LOCInvestorPositionModel a;
    a.m_instrumentID = QStringLiteral("rb2701");
    a.m_position = 1;
    a.m_positionProfit = 10;
    LOCInvestorPositionModel b = a;
    b.m_instrumentID = QStringLiteral("ag2706");
    b.m_positionProfit = 4;
    info.m_positionList << a << b;
    info.m_account.m_preBalance = 100;
    info.m_account.m_currentMargin = 50;
    m_refreshMs = 30;
    m_positionWaitMs = 120;
    Reports reports(QStringLiteral("77"));
    // When the unit emits, not when the test thread gets to it.
    QMutex timesMutex;
    QMap<QString, qint64> emittedAt;
    QElapsedTimer clock;
    clock.start();
    QObject direct;
    auto *m = LOCTradeProcessManager::getInstance();
    connect(m, &LOCTradeProcessManager::signalLOCTraderAccountChanged, &direct,
            [&](QString id, LOCTradingAccountModel, bool init) {
                QMutexLocker lock(&timesMutex);
                if (id == QLatin1String("77") && !init && !emittedAt.contains("funds"))
                    emittedAt.insert("funds", clock.elapsed());
            }, Qt::DirectConnection);
    connect(m, &LOCTradeProcessManager::signalLOCTraderPositionChanged, &direct,
            [&](QString id, QList<LOCInvestorPositionModel>, int type) {
                QMutexLocker lock(&timesMutex);
                if (id == QLatin1String("77") && type == 1 && !emittedAt.contains("list"))
                    emittedAt.insert("list", clock.elapsed());
            }, Qt::DirectConnection);
    // Ticks during the login wait emit nothing.
    auto *unit = new LOCTradeProcessUnit(m, nullptr, environment());
    m_units << unit;
    unit->setCTPLoginInfo(account(77));
    QVERIFY(unit->startProcessUnit());
    QTRY_COMPARE(unit->getStatus(), 1);
    QTest::qWait(100);
    QVERIFY(reports.events.isEmpty());
    lastAdapter()->answerLogin(1, 0, info);
    QTRY_COMPARE(reports.events, QStringList{"funds 0 1"});
    QTest::qWait(100); // ticks without changes emit nothing
    QCOMPARE(reports.events.size(), 1);
    LOCTraderCallbackBase *cb = lastAdapter()->owner();
    cb->onRtnPosition(lastAdapter(), a, 3);
    // Removal, then funds (100 + 4 left, half of it margin), then the whole list once.
    QTRY_COMPARE(reports.events.size(), 4);
    QCOMPARE(reports.events.mid(1), (QStringList{"position rb2701 1 0 4", "funds 54 0", "position ag2706 1 0 1"}));
    {
        QMutexLocker lock(&timesMutex);
        // The list follows its tick's funds after the wait (less the time the tick took to be handled).
        QVERIFY2(emittedAt.value("list") - emittedAt.value("funds") >= m_positionWaitMs / 2,
                 qPrintable(QString::number(emittedAt.value("list") - emittedAt.value("funds"))));
    }
    unit->stopProcessUnit();
    QTest::qWait(100);
    QCOMPARE(reports.events.size(), 4);
}

// The refresh ticks, the quotes and the positions answers come all day for every account: at the
// default level they leave no line, while the unit's other commands keep theirs.
void TestLocTradeProcessUnit::periodicCommandsLeaveNoLine()
{
    LOCLoginAccountInfo info;
    info.m_positionList << position("rb2701", LOC_D_Buy, 2, 3500, 1, 3520, 105300);
    m_refreshMs = 30;
    m_positionWaitMs = 10;
    Reports reports(QStringLiteral("80"));
    LogCapture log;
    startUnit(80, QStringLiteral("DEZ"), 1, info);
    QTRY_COMPARE(reports.funds.size(), 1);
    MRVQuoteManager *qm = MRVQuoteManager::getInstance();
    emit qm->signalStatusChanged(MRVQuoteManager::QuoteManagerStatus_LongConnected);
    QTRY_VERIFY(log.contains(QStringLiteral("无法进行行情预约操作")));
    emit qm->signalOutInstrumentSimpleQuoteChanged(quote("rb2701", 3510));
    QTRY_VERIFY(!reports.lists.isEmpty() && find(reports.lists.last(), "rb2701").m_positionProfit == 100.0);
    // A positions answer, then a funds answer: once the latter's line is there, the former was handled.
    FakeAdapter *a = lastAdapter();
    a->owner()->onRspQryInvestorPosition(a, {}, 0, QString());
    a->owner()->onRspQryTradingAccount(a, LOCTradingAccountModel(), 0, QString());
    QTRY_VERIFY(log.contains(QStringLiteral("开始处理命令，comandType为:8")));
    for (int type : {12, 58, 59})
        QVERIFY2(!log.contains(QStringLiteral("开始处理命令，comandType为:%1").arg(type)), qPrintable(QString::number(type)));
    emit qm->signalStatusChanged(MRVQuoteManager::QuoteManagerStatus_Stopped);
}

void TestLocTradeProcessUnit::positionsAreValuedFromQuotes_data()
{
    QTest::addColumn<double>("preBalance");
    QTest::addColumn<double>("fund");
    QTest::addColumn<double>("risk");
    QTest::newRow("with a fund") << 1000.0 << 1100.0 << 500.0 / 1100.0;
    QTest::newRow("no fund, no risk") << -100.0 << 0.0 << 0.0;
}

void TestLocTradeProcessUnit::positionsAreValuedFromQuotes()
{
    const VerboseLines verbose; // the per-quote lines this test reads
    QFETCH(double, preBalance);
    QFETCH(double, fund);
    QFETCH(double, risk);
    LOCLoginAccountInfo info;
    // Yesterday 2 at 3500 and today 1 at 3520 (multiple 10, open cost 105300); a short call of 2;
    // a put the instrument list does not know.
    info.m_positionList << position("rb2701", LOC_D_Buy, 2, 3500, 1, 3520, 105300)
                        << position("m2701-C-3000", LOC_D_Sell, 2, 10, 0, 0, 200)
                        << position("m2701-P-2800", LOC_D_Buy, 1, 5, 0, 0, 50);
    info.m_account.m_preBalance = preBalance;
    info.m_account.m_currentMargin = 500;
    m_refreshMs = 30;
    m_positionWaitMs = 10;
    Reports reports(QStringLiteral("78"));
    LogCapture log;
    startUnit(78, QStringLiteral("DEZ"), 1, info);
    QTRY_COMPARE(reports.funds.size(), 1);
    // The quote manager becomes ready after the login: the positions' instruments are subscribed.
    MRVQuoteManager *qm = MRVQuoteManager::getInstance();
    emit qm->signalStatusChanged(MRVQuoteManager::QuoteManagerStatus_LongConnected);
    QTRY_VERIFY(log.contains(QStringLiteral("无法进行行情预约操作")));
    emit qm->signalOutInstrumentSimpleQuoteChanged(quote("ag2706", 5000)); // not held: dropped
    emit qm->signalOutInstrumentSimpleQuoteChanged(quote("rb2701", 3510));
    emit qm->signalOutOptionSimpleQuoteChanged(quote("m2701-C-3000", 12.5f));
    emit qm->signalOutOptionSimpleQuoteChanged(quote("m2701-P-2800", 6));
    QTRY_VERIFY(!reports.lists.isEmpty() && find(reports.lists.last(), "m2701-C-3000").m_marketValue != 0);
    const QList<LOCInvestorPositionModel> list = reports.lists.last();
    QCOMPARE(list.size(), 3);
    QCOMPARE(list.first().m_instrumentID, QStringLiteral("rb2701")); // arrival order
    const LOCInvestorPositionModel futures = find(list, "rb2701");
    QCOMPARE(futures.m_positionProfit, 100.0);
    QCOMPARE(futures.m_floatProfit, 0.0);
    QCOMPARE(futures.m_marketValue, 0.0);
    const LOCInvestorPositionModel call = find(list, "m2701-C-3000");
    QCOMPARE(call.m_marketValue, -250.0);
    QCOMPARE(call.m_positionProfit, -50.0); // 10 → 12.5 on 2 × 10, short
    QCOMPARE(call.m_floatProfit, -50.0);
    QCOMPARE(find(list, "m2701-P-2800").m_marketValue, 0.0);
    QVERIFY(log.contains(QStringLiteral("option: m2701-C-3000计算得到的持仓市值为-250")));
    QVERIFY(log.contains(QStringLiteral("无法获取合约:m2701-P-2800的基本数据")));
    QVERIFY(!log.contains(QStringLiteral("ag2706")));
    // The funds: options count by their market value, in neither the position profit nor the fund,
    // as on the cloud road.
    QTRY_VERIFY(!reports.funds.isEmpty() && reports.funds.last().m_optionMarketValue == -250.0);
    const LOCTradingAccountModel funds = reports.funds.last();
    QCOMPARE(funds.m_positionProfit, 100.0);
    QCOMPARE(funds.m_fund, fund);
    QCOMPARE(funds.m_available, fund - 500);
    QCOMPARE(funds.m_risk, risk);
    // An option quote with a price revalues even when the price stands still.
    emit qm->signalOutOptionSimpleQuoteChanged(quote("m2701-C-3000", 12.5f));
    QTRY_COMPARE(log.count(QStringLiteral("option: m2701-C-3000计算得到的持仓市值为-250")), 2);
    // A quote outage forgets the subscriptions; the return subscribes the positions again.
    const int refused = log.count(QStringLiteral("无法进行行情预约操作"));
    emit qm->signalStatusChanged(MRVQuoteManager::QuoteManagerStatus_LongDisconnected);
    QTest::qWait(50);
    emit qm->signalOutInstrumentSimpleQuoteChanged(quote("rb2701", 3520));
    QTest::qWait(50);
    QCOMPARE(log.count(QStringLiteral("接收到了rb2701的行情推送")), 1);
    emit qm->signalStatusChanged(MRVQuoteManager::QuoteManagerStatus_LongConnected);
    QTRY_COMPARE(log.count(QStringLiteral("无法进行行情预约操作")), refused + 1);
    emit qm->signalOutInstrumentSimpleQuoteChanged(quote("rb2701", 3520));
    QTRY_COMPARE(log.count(QStringLiteral("接收到了rb2701的行情推送")), 2);
    emit qm->signalStatusChanged(MRVQuoteManager::QuoteManagerStatus_Stopped);
}

void TestLocTradeProcessUnit::returnsAndAnswersCarryTheValuation()
{
    const VerboseLines verbose; // the per-quote lines this test reads
    LOCLoginAccountInfo info;
    info.m_positionList << position("rb2701", LOC_D_Buy, 2, 3500, 1, 3520, 105300)
                        << position("m2701-C-3000", LOC_D_Sell, 2, 10, 0, 0, 200);
    Reports reports(QStringLiteral("79"));
    LogCapture log;
    startUnit(79, QStringLiteral("DEZ"), 1, info);
    FakeAdapter *a = lastAdapter();
    LOCTraderCallbackBase *cb = a->owner();
    QTRY_COMPARE(reports.funds.size(), 1); // the loop runs: the quote manager is listened to
    MRVQuoteManager *qm = MRVQuoteManager::getInstance();
    emit qm->signalStatusChanged(MRVQuoteManager::QuoteManagerStatus_LongConnected);
    QTRY_VERIFY(log.contains(QStringLiteral("无法进行行情预约操作")));
    emit qm->signalOutInstrumentSimpleQuoteChanged(quote("rb2701", 3510));
    emit qm->signalOutOptionSimpleQuoteChanged(quote("m2701-C-3000", 12.5f));
    QTRY_COMPARE(log.count(QStringLiteral("option: m2701-C-3000计算得到的持仓市值为-250")), 1);
    reports.events.clear();
    QList<std::pair<QString, LOCInvestorPositionModel>> changed;
    QObject context;
    connect(LOCTradeProcessManager::getInstance(), &LOCTradeProcessManager::signalLOCTraderPositionChanged, &context,
            [&](QString id, QList<LOCInvestorPositionModel> list, int type) {
                if (id == QLatin1String("79") && type != 1)
                    for (const auto &p : list)
                        changed << std::make_pair(QString::number(type), p);
            });

    // A changed option position is valued from the kept quote before it is reported.
    LOCInvestorPositionModel more = position("m2701-C-3000", LOC_D_Sell, 3, 10, 0, 0, 300);
    cb->onRtnPosition(a, more, 2);
    QTRY_COMPARE(changed.size(), 1);
    QCOMPARE(changed.first().first, QStringLiteral("3"));
    QCOMPARE(changed.first().second.m_marketValue, -375.0);
    m_counter.takeCalls(1); // its position query

    // A futures return after a fill is valued at once from the kept quote (3510), at its new
    // volume, not left at the counter's figures until the paced position answer.
    LOCInvestorPositionModel returned = position("rb2701", LOC_D_Buy, 2, 3500, 2, 3505, 140100);
    returned.m_positionProfit = 1;
    returned.m_floatProfit = 1;
    cb->onRtnPosition(a, returned, 2);
    QTRY_COMPARE(changed.size(), 2);
    QCOMPARE(changed.last().second.m_positionProfit, 300.0);
    QCOMPARE(changed.last().second.m_floatProfit, 300.0);
    m_counter.takeCalls(1);
    LOCInvestorPositionModel answered = returned;
    answered.m_margin = 7000;
    cb->onRspQryInvestorPosition(a, {answered, position("ag2706", LOC_D_Buy, 1, 1, 0, 0, 1)}, 0, QString());
    QTRY_COMPARE(changed.size(), 3);
    QCOMPARE(changed.last().first, QStringLiteral("3"));
    QCOMPARE(changed.last().second.m_margin, 7000.0);
    QCOMPARE(changed.last().second.m_positionProfit, 300.0);
    // An empty answer reports nothing.
    cb->onRspQryInvestorPosition(a, {}, 0, QString());
    // A closed-out position leaves the subscriptions: its quotes are no longer taken.
    cb->onRtnPosition(a, info.m_positionList.first(), 3);
    QTRY_COMPARE(changed.size(), 4);
    QCOMPARE(changed.last().first, QStringLiteral("4"));
    const int seen = log.count(QStringLiteral("接收到了rb2701的行情推送"));
    emit qm->signalOutInstrumentSimpleQuoteChanged(quote("rb2701", 3600));
    emit qm->signalOutOptionSimpleQuoteChanged(quote("m2701-C-3000", 13));
    QTRY_COMPARE(log.count(QStringLiteral("接收到了m2701-C-3000的期权行情推送")), 2);
    QCOMPARE(log.count(QStringLiteral("接收到了rb2701的行情推送")), seen);
    QCOMPARE(changed.size(), 4);
    emit qm->signalStatusChanged(MRVQuoteManager::QuoteManagerStatus_Stopped);
}

// Through the simulated counter with the real pacing: an order waiting its turn when the account
// stops completes with -1, and the counter receives only the order before it.
void TestLocTradeProcessUnit::noOrderReachesTheCounterAfterAStop()
{
    sim::CounterFront front;
    QVERIFY(front.listen(0));
    front.setInstrument(QStringLiteral("rb2701"), QStringLiteral("SHFE"), 10);
    front.addAccount(sim::CounterFront::account(QStringLiteral("8888"), QStringLiteral("loc78"),
                                                QStringLiteral("secret-pw"), QStringLiteral("app"),
                                                QStringLiteral("auth")));
    MRVUserManager::instance()->setCustomBrokers(
        {customBroker(9, QStringLiteral("QS"), QStringLiteral("127.0.0.1:%1").arg(front.port()))});
    MRVHttpAccount a = account(78, 9);
    a.productinfo = QStringLiteral("korvel");

    // The program's adapter and clock; the login's own pacing is shortened, the orders' is not.
    LOCUnitEnvironment env = LOCUnitEnvironment::standard();
    const auto create = env.createAdapter;
    env.createAdapter = [create](int variant, LOCTraderCallbackBase *owner) {
        std::unique_ptr<LOCCTPAdapterHandle> handle = create(variant, owner);
        if (auto *adapter = dynamic_cast<LOCQuanShangCTPObject *>(handle->object())) {
            adapter->setQueryIntervalMs(100);
            adapter->setAnswerSliceMs(1000);
        }
        return handle;
    };
    // Tells when the unit thread starts a pacing wait.
    auto waiting = std::make_shared<QSemaphore>();
    const auto sleep = env.sleepMs;
    env.sleepMs = [sleep, waiting](int ms) {
        waiting->release();
        sleep(ms);
    };
    auto *unit = new LOCTradeProcessUnit(LOCTradeProcessManager::getInstance(), nullptr, env);
    m_units << unit;
    QVERIFY(unit->setCTPLoginInfo(a));
    QCOMPARE(unit->getOrderInsertInterval(), 300);
    QVERIFY(unit->startProcessUnit());
    QTRY_COMPARE_WITH_TIMEOUT(unit->getStatus(), 2, 15000);

    QList<int> results;
    const auto place = [&](int customNo) {
        return unit->reqOrderInsert(MRVInstrumentResolver::resolve("rb2701"),
                                    LOC_D_Buy, LOC_OF_Open, 3500, 1, customNo, LOC_OPT_LimitPrice,
                                    LOC_HF_Speculation, [&](LOCTradeCommandBase *c) { results << c->m_result; });
    };
    QVERIFY(place(1));
    QVERIFY(place(2)); // waits 300 ms behind the first
    QVERIFY(waiting->tryAcquire(1, 10000));
    QVERIFY(unit->stopProcessUnit());
    QVERIFY(unit->wait(10000));
    QTRY_COMPARE(results, (QList<int>{0, -1}));
    QTest::qWait(50); // whatever the library wrote before its release has been read
    int inserts = 0;
    for (const sim::CounterRequest &r : front.requests())
        inserts += r.type == counterwire::OrderInsert ? 1 : 0;
    QCOMPARE(inserts, 1);
}

// Through the simulated counter: an order the counter takes without a word is said unknown once
// the answer bound passes (its late return still reaches the hub) and the account counts as not
// answering, which refuses the next order with that reason until the counter speaks again; a counter
// silent to the unit's own positions query does the same; a link that ends before an order's return
// says that order's state is unknown.
void TestLocTradeProcessUnit::theCounterIsHeldToItsAnswerBound()
{
    sim::CounterFront front;
    QVERIFY(front.listen(0));
    front.setInstrument(QStringLiteral("rb2701"), QStringLiteral("SHFE"), 10);
    front.addAccount(sim::CounterFront::account(QStringLiteral("8888"), QStringLiteral("loc81"),
                                                QStringLiteral("secret-pw"), QStringLiteral("app"),
                                                QStringLiteral("auth")));
    MRVUserManager::instance()->setCustomBrokers(
        {customBroker(9, QStringLiteral("QS"), QStringLiteral("127.0.0.1:%1").arg(front.port()))});
    MRVHttpAccount a = account(81, 9);
    a.productinfo = QStringLiteral("korvel");
    LOCUnitEnvironment env = LOCUnitEnvironment::standard();
    const auto create = env.createAdapter;
    env.createAdapter = [create](int variant, LOCTraderCallbackBase *owner) {
        std::unique_ptr<LOCCTPAdapterHandle> handle = create(variant, owner);
        if (auto *adapter = dynamic_cast<LOCQuanShangCTPObject *>(handle->object())) {
            adapter->setQueryIntervalMs(100);
            adapter->setAnswerSliceMs(1000);
        }
        return handle;
    };
    // Bounds a loaded machine's round trips stay well inside.
    env.answerBoundMs = 3000;
    env.silenceProbeMs = 300;
    auto *unit = new LOCTradeProcessUnit(LOCTradeProcessManager::getInstance(), nullptr, env);
    m_units << unit;
    QVERIFY(unit->setCTPLoginInfo(a));
    QVERIFY(unit->startProcessUnit());
    QTRY_COMPARE_WITH_TIMEOUT(unit->getStatus(), 2, 15000);

    UserLogRecorder log;
    const auto logged = [&log](const QString &part) { return !log.lines().filter(part).isEmpty(); };
    QObject context;
    QList<int> unanswered;
    QList<int> returned;
    QMap<int, QString> orderIds;
    QStringList cancelled;
    LOCTradeProcessManager *m = LOCTradeProcessManager::getInstance();
    connect(m, &LOCTradeProcessManager::signalLOCTraderOrderUnanswered, &context, [&](QString id, int customNo) {
        if (id == QStringLiteral("81"))
            unanswered << customNo;
    });
    connect(m, &LOCTradeProcessManager::signalLOCTraderOrderUpdate, &context, [&](QString id, LOCOrderModel o, int) {
        if (id == QStringLiteral("81")) {
            returned << o.m_custom;
            orderIds.insert(o.m_custom, o.m_orderID);
        }
    });
    connect(m, &LOCTradeProcessManager::signalLOCTraderOrderAction, &context, [&](QString id, LOCOrderModel o) {
        if (id == QStringLiteral("81"))
            cancelled << o.m_orderID;
    });
    QMap<int, QPair<int, QString>> results;
    const auto place = [&](int customNo) {
        unit->reqOrderInsert(MRVInstrumentResolver::resolve("rb2701"),
                             LOC_D_Buy, LOC_OF_Open, 3500, 1, customNo, LOC_OPT_LimitPrice,
                             LOC_HF_Speculation, [&results, customNo](LOCTradeCommandBase *c) {
                                 results.insert(customNo, {c->m_result, c->m_resultText});
                             });
    };
    const auto inserts = [&front] {
        int n = 0;
        for (const sim::CounterRequest &r : front.requests())
            n += r.type == counterwire::OrderInsert ? 1 : 0;
        return n;
    };

    // An order sent without a number returns under its reference: awaited by that, it is never said
    // unanswered (below, only the held order is).
    place(0);
    QTRY_VERIFY_WITH_TIMEOUT(!returned.isEmpty(), 10000);
    QVERIFY(!returned.contains(0));

    // An order the counter reads and answers nothing to (while it answers the rest).
    front.holdAnswers(counterwire::OrderInsert, true);
    place(11);
    QTRY_COMPARE_WITH_TIMEOUT(unanswered, QList<int>{11}, 10000);
    QCOMPARE(results.value(11).first, 0);
    // The log view's lines come through the log manager's thread.
    QTRY_VERIFY_WITH_TIMEOUT(
        logged(QStringLiteral("账户loc81的委托（rb2701 买 开仓 3500 1手）3秒内未收到柜台回报，状态未知，请核对委托")), 10000);
    // It answers at last: the return still reaches the hub.
    front.holdAnswers(counterwire::OrderInsert, false);
    QCOMPARE(front.releaseHeldAnswers(), 1);
    QTRY_VERIFY(returned.contains(11));

    // Silence: the unit asks for the positions, and a question unanswered for the bound marks the
    // counter as not answering; the next order is refused with that reason and never sent.
    front.holdAnswers(counterwire::QryInvestorPosition, true);
    QTRY_VERIFY_WITH_TIMEOUT(unit->isNotAnswering(), 15000);
    QVERIFY(front.heldAnswerCount() >= 1);
    QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("账户loc81的柜台前置3秒内没有应答，暂停下单")), 10000);
    const int sent = inserts();
    place(12);
    QTRY_VERIFY(results.contains(12));
    QCOMPARE(results.value(12), qMakePair(-5, QStringLiteral("柜台前置3秒内没有应答，委托未发送")));
    QCOMPARE(inserts(), sent);
    // It speaks again: orders go out again.
    front.holdAnswers(counterwire::QryInvestorPosition, false);
    front.releaseHeldAnswers();
    QTRY_VERIFY(!unit->isNotAnswering());
    QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("账户loc81的柜台前置恢复应答，可以下单")), 10000);
    place(13);
    QTRY_VERIFY(returned.contains(13));
    QCOMPARE(results.value(13).first, 0);
    QCOMPARE(unanswered, QList<int>{11});

    // A cancel the counter returns is answered: nothing is said of it once the bound has passed
    // (an order held after it is said first).
    QVERIFY(unit->reqOrderAction(orderIds.value(13), {}));
    QTRY_VERIFY_WITH_TIMEOUT(cancelled.contains(orderIds.value(13)), 10000);
    front.holdAnswers(counterwire::OrderInsert, true);
    place(15);
    QTRY_COMPARE_WITH_TIMEOUT(unanswered, (QList<int>{11, 15}), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(log.lines().filter(QStringLiteral("3秒内未收到柜台回报，状态未知")).size(), 2, 10000);
    QVERIFY2(!logged(QStringLiteral("撤单可能已送达")), qPrintable(log.lines().join(QLatin1Char('\n'))));
    front.holdAnswers(counterwire::OrderInsert, false);
    QCOMPARE(front.releaseHeldAnswers(), 1);
    QTRY_VERIFY(returned.contains(15));

    // The link ends with an order out.
    front.holdAnswers(counterwire::OrderInsert, true);
    const int before = inserts();
    place(14);
    QTRY_COMPARE(inserts(), before + 1);
    front.disconnectAll();
    QTRY_VERIFY_WITH_TIMEOUT(unit->runEnd() == LOCTradeProcessUnit::RunEnd::Dropped, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral(
        "账户loc81与柜台的连接断开，委托（rb2701 买 开仓 3500 1手）未收到回报，状态未知，重新登录后以委托回报为准")), 10000);
    QVERIFY(!unanswered.contains(14));
    front.holdAnswers(counterwire::OrderInsert, false);
}

// The unit thread's reports of a run (its statuses, the funds and the three lists) may still wait
// in the GUI thread's queue when the account stops: the stop's 8 arrives after all of them.
void TestLocTradeProcessUnit::nothingOfAStoppedRunArrivesAfterItsEight()
{
    auto *m = LOCTradeProcessManager::getInstance();
    QStringList hub; // as the data hub receives them, on this thread
    QObject context;
    const QString id = QStringLiteral("79");
    connect(m, &LOCTradeProcessManager::signalLOCTraderStatusChanged, &context, [&](QString t, MRVTraderStatus s) {
        if (t == id)
            hub << QStringLiteral("status %1").arg(int(s));
    });
    connect(m, &LOCTradeProcessManager::signalLOCTraderAccountChanged, &context,
            [&](QString t, LOCTradingAccountModel, bool) {
                if (t == id)
                    hub << QStringLiteral("funds");
            });
    connect(m, &LOCTradeProcessManager::signalLOCTraderPositionInit, &context,
            [&](QString t, QList<LOCInvestorPositionModel>) {
                if (t == id)
                    hub << QStringLiteral("positions");
            });
    connect(m, &LOCTradeProcessManager::signalLOCTraderOrderInit, &context, [&](QString t, QList<LOCOrderModel>) {
        if (t == id)
            hub << QStringLiteral("orders");
    });
    connect(m, &LOCTradeProcessManager::signalLOCTraderTradeInit, &context, [&](QString t, QList<LOCTradeModel>) {
        if (t == id)
            hub << QStringLiteral("trades");
    });
    QSemaphore initialised; // released on the unit thread once the lists went out
    connect(
        m, &LOCTradeProcessManager::signalLOCTraderTradeInit, &context,
        [&](QString t, QList<LOCTradeModel>) {
            if (t == id)
                initialised.release();
        },
        Qt::DirectConnection);

    auto *unit = new LOCTradeProcessUnit(m, nullptr, environment());
    m_units << unit;
    unit->setCTPLoginInfo(account(79));
    QVERIFY(unit->startProcessUnit());
    // No event of this thread runs until the stop.
    QDeadlineTimer deadline(10000);
    while (unit->getStatus() != 1 && !deadline.hasExpired())
        QThread::msleep(1);
    QCOMPARE(unit->getStatus(), 1);
    LOCLoginAccountInfo info;
    info.m_positionList << position(QStringLiteral("rb2701"), LOC_D_Buy, 1, 3500, 0, 0, 35000);
    lastAdapter()->answerLogin(1, 0, info);
    QVERIFY(initialised.tryAcquire(1, 10000));
    QVERIFY(hub.isEmpty());
    QVERIFY(unit->stopProcessUnit());
    QTRY_VERIFY(hub.contains(QStringLiteral("status 8")));
    QCoreApplication::processEvents();
    QCOMPARE(hub.last(), QStringLiteral("status 8"));
    QCOMPARE(hub.count(QStringLiteral("status 8")), 1);
    QVERIFY(hub.contains(QStringLiteral("trades")));
}

// Answers of the settlement, funds and rate queries that come while the unit is not logged in are
// dropped at once, each with its line; a positions answer is queued in any state.
void TestLocTradeProcessUnit::answersOutsideTheRunningStateAreDropped()
{
    auto *unit = new LOCTradeProcessUnit(LOCTradeProcessManager::getInstance(), nullptr, environment());
    m_units << unit;
    unit->setCTPLoginInfo(account(69));
    QVERIFY(unit->startProcessUnit());
    QTRY_COMPARE(unit->getStatus(), 1);
    FakeAdapter *a = lastAdapter();
    LOCTraderCallbackBase *cb = a->owner();
    LogCapture log;
    cb->onRspSettlementInfoConfirm(a, LOCSettlementInfoConfirm(), 0, QString());
    cb->OnRspQrySettlementInfo(a, LOCSettlementInfo(), 0, QString());
    cb->onRspQryTradingAccount(a, LOCTradingAccountModel(), 0, QString());
    cb->onRspQryInstrumentMarginRate(a, LOCInstrumentMarginRateModel(), 0, QString());
    cb->OnRspQryInstrumentCommissionRate(a, LOCInstrumentCommissionRateModel(), 0, QString());
    for (const char *line : {"在非运行期间收到结算单确认的返回消息", "在非运行期间收到结算单查询的返回消息",
                             "在非运行期间收到查询账户的返回消息", "在非运行期间收到查询保证金率的返回消息",
                             "在非运行期间收到查询手续费率的返回消息"})
        QVERIFY2(log.contains(QString::fromUtf8(line)), line);
    // Logged in, the positions answer that came meanwhile is handled, the others are gone; the
    // command lines of a positions answer are the verbose log's.
    const VerboseLines verbose;
    cb->onRspQryInvestorPosition(a, {}, 0, QString());
    a->answerLogin(1, 0);
    QTRY_COMPARE(unit->getStatus(), 2);
    QTRY_VERIFY(log.contains(QStringLiteral("开始处理命令，comandType为:12")));
    for (int type : {6, 8, 10, 14, 18})
        QVERIFY(!log.contains(QStringLiteral("开始处理命令，comandType为:%1").arg(type)));
}

QTEST_GUILESS_MAIN(TestLocTradeProcessUnit)
#include "tst_loctradeprocessunit.moc"
