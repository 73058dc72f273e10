#include "form/shell/futuresrurezar.h"
#include "form/shell/mrvupdatecheck.h"
#include "custom/mrvinputpolicy.h"
#include "custom/mrvmessagebox.h"
#include "form/shell/mrvshellservices.h"
#include "form/shell/mrvstartup.h"
#include "form/shell/shellmetatypes.h"
#include "form/shell/userlogindialog.h"
#include "service/mrvbrokerinfomanager.h"
#include "service/mrvmasterdatamanager.h"
#include "manager/simthread.h"
#include "message/quote/mrvquotegetinstrumentexmessage.h"
#include "message/quote/mrvquoteloginmessage.h"
#include "message/quote/mrvquotegetproductmessage.h"
#include "platform/randompick.h"
#include "platform/singleinstance.h"
#include "quote/mrvquotemanager.h"
#include "sim/brokerlist.h"
#include "sim/quotemarket.h"
#include "sim/usercentreserver.h"
#include "rest/mrvhttprestframe.h"
#include "updater/updateaddress.h"
#include "util/mrvmainwindowhandle.h"
#include "platform/settingsstore.h"
#include "support/logcapture.h"
#include "support/modaldriver.h"
#include "support/testworkspace.h"
#include "support/threadwarnings.h"
#include "util/mrvstartupvalues.h"

#include "ui_futuresrurezarmain.h"

#include <QSplashScreen>
#include <QtTest>

#include <iterator>
#include <limits>
#include <memory>

namespace {

enum class Case {
    SecondInstance,
    LockFolderUnwritable,
    UpdateAccepted,
    MandatoryUpdateRefused,
    OptionalUpdateRefused,
    TradeServersRefused,
    CtpTypesRefused,
    RiskCategoriesLost,
    NoBrokers,
    BrokersPastTheCount,
    QuoteServersLost,
    QuoteServersRefused,
    QuoteNeverLogsIn,
    FirstListFails,
    LaterListFails,
    Happy,
};

using Boxes = QList<QPair<QString, QString>>;

MRVHttpMaster record(const QString &v1, const QString &v2)
{
    MRVHttpMaster m;
    m.value1 = v1;
    m.value2 = v2;
    return m;
}

// Records the services that the window's exit stops, in place of the process-wide ones.
class StopRecorder : public MRVShellServices
{
public:
    explicit StopRecorder(QStringList *log) : m_log(log) {}
    void requestLogQuit() override { *m_log << QStringLiteral("logQuit"); }
    void setTraderSignalsEnabled(bool) override {}
    int stopAllTradingSync() override
    {
        *m_log << QStringLiteral("stopCloud");
        return 0;
    }
    void setLocalSignalsEnabled(bool) override {}
    bool stopAllProcessUnits() override
    {
        *m_log << QStringLiteral("stopLocal");
        return true;
    }
    void stopQuote() override { *m_log << QStringLiteral("stopQuote"); }

private:
    QStringList *m_log;
};

} // namespace

Q_DECLARE_METATYPE(Case)

// The start-up against the simulated quote and trade servers, on their own thread (the broker-list
// step blocks the GUI thread), with the master data answered in-process.
class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void exitCodes_data();
    void exitCodes();
    void throughTheSimulatedUserCentre();
    void translationsAndMetaTypes();

private:
    SimThread m_sim;
    std::shared_ptr<sim::QuoteMarket> m_market;
    QList<QObject *> m_loginParents;
};

void TestStartup::initTestCase()
{
    failOnThreadWarnings();
    auto market = std::make_shared<std::shared_ptr<sim::QuoteMarket>>();
    m_sim.startPeers([market](sim::SimPeers &p) { *market = std::make_shared<sim::QuoteMarket>(p.quote()); });
    m_market = *market;
    MRVBrokerInfoManager::getInstance()->setWaitTimes(5000, 10);
    // The login dialog over the new main window is closed at once.
    FuturesRurezar::setLoginDialogRunner([this](UserLoginDialog *dialog) {
        m_loginParents << dialog->parent();
        return int(QDialog::Rejected);
    });
}

void TestStartup::exitCodes_data()
{
    QTest::addColumn<Case>("which");
    QTest::addColumn<bool>("runs");
    QTest::addColumn<int>("code");
    QTest::addColumn<QList<int>>("fetched");
    QTest::addColumn<Boxes>("boxes");
    const QString startError = QStringLiteral("启动错误");
    // The update check asks first (999), then the master-data kinds.
    const QList<int> allKinds = {999, 1, 100, 101, 102, 600, 2};
    QTest::newRow("second instance") << Case::SecondInstance << false << 1 << QList<int>()
                                     << Boxes{{"多重启动", "程序无法多重启动"}};
    // No other terminal runs: the folder cannot hold the lock (a file stands where it should be).
    QTest::newRow("lock folder unwritable") << Case::LockFolderUnwritable << false << 2 << QList<int>()
                                            << Boxes{{startError, "无法创建锁文件"}};
    QTest::newRow("update accepted") << Case::UpdateAccepted << false << 0 << QList<int>{999} << Boxes();
    QTest::newRow("mandatory update refused") << Case::MandatoryUpdateRefused << false << 0 << QList<int>{999}
                                              << Boxes{{"强制升级", "您必须安装此更新才能继续使用"}};
    QTest::newRow("trade servers refused") << Case::TradeServersRefused << false << 2 << QList<int>{999, 1}
                                           << Boxes{{startError, "无法获取交易服务器的地址"}};
    QTest::newRow("ctp types refused") << Case::CtpTypesRefused << false << 2 << QList<int>{999, 1, 100}
                                       << Boxes{{startError, "无法获取CTP服务器类型"}};
    QTest::newRow("risk categories lost") << Case::RiskCategoriesLost << false << 2
                                          << QList<int>{999, 1, 100, 101, 102, 600}
                                          << Boxes{{startError, "无法获取风控的类别信息"}};
    QTest::newRow("no brokers") << Case::NoBrokers << false << 2 << QList<int>{999, 1, 100, 101, 102, 600}
                                << Boxes{{startError, "无法获取期货公司数据一览，请重新启动"}};
    // The list's 16-bit count reads 40 000 as negative: nothing is read, and a restart would not help.
    QTest::newRow("brokers past the count")
        << Case::BrokersPastTheCount << false << 2 << QList<int>{999, 1, 100, 101, 102, 600}
        << Boxes{{startError, "期货公司数据一览长于终端能读取的长度（至多32767家），无法启动，请联系管理员"}};
    const Boxes quoteList{{"获取行情服务器地址和端口", "获取行情服务器地址和端口失败，请重新启动"}};
    QTest::newRow("quote servers status 500") << Case::QuoteServersLost << false << -1 << allKinds << quoteList;
    QTest::newRow("quote servers code 1") << Case::QuoteServersRefused << false << -1 << allKinds << quoteList;
    QTest::newRow("quote never logs in") << Case::QuoteNeverLogsIn << false << -1 << allKinds
                                         << Boxes{{startError, "无法连接行情服务器，请重新启动"}};
    QTest::newRow("first reference list fails")
        << Case::FirstListFails << false << -1 << allKinds
        << Boxes{{"行情初始化失败", "行情初始化失败，请重新启动"}, {startError, "行情服务器初始化失败，请重新启动"}};
    // The box shows; the wait goes on, and the lists loaded again after a reconnection complete it.
    QTest::newRow("later reference list fails")
        << Case::LaterListFails << true << 0 << allKinds << Boxes{{"行情初始化失败", "行情初始化失败，请重新启动"}};
    // A full start (the broker list stays loaded afterwards): after the cases that end before it.
    QTest::newRow("optional update refused") << Case::OptionalUpdateRefused << true << 0 << allKinds << Boxes();
    QTest::newRow("happy path") << Case::Happy << true << 0 << allKinds << Boxes();
}

void TestStartup::exitCodes()
{
    QFETCH(Case, which);
    QFETCH(bool, runs);
    QFETCH(int, code);
    QFETCH(QList<int>, fetched);
    QFETCH(Boxes, boxes);

    TestWorkspace workspace;
    QString lockFolder = workspace.path();
    if (which == Case::LockFolderUnwritable) {
        QFile file(workspace.filePath(QStringLiteral("file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        lockFolder = file.fileName();
        boxes.first().second += QDir::toNativeSeparators(lockFolder + QStringLiteral("/Tazmerel.lock"));
    }
    MRVMasterDataManager::instance()->clear();
    const quint16 tradePort = m_sim.tradePort();
    const quint16 quotePort = m_sim.quotePort();
    auto market = m_market;
    m_sim.onPeers([which, market](sim::SimPeers &p) {
        QList<sim::SimBroker> brokers = sim::BrokerList::defaultFixture();
        if (which == Case::NoBrokers)
            brokers.clear();
        while (which == Case::BrokersPastTheCount && brokers.size() < 40000)
            brokers << brokers.first();
        p.brokerList().setBrokers(brokers);
        market->clearFaults();
        p.quoteServer().clearFault();
        if (which == Case::QuoteNeverLogsIn)
            market->setCommandFault(quint8(MRVQuoteLoginMessage::command), sim::Fault::NeverAnswer);
        if (which == Case::FirstListFails)
            market->setCommandError(quint8(MRVQuoteGetInstrumentExMessage::command), 2);
        if (which == Case::LaterListFails)
            market->setCommandError(quint8(MRVQuoteGetProductMessage::command), 2);
    });

    // Forty thousand brokers take the simulated server a while to write on a loaded machine.
    MRVBrokerInfoManager::getInstance()->setWaitTimes(which == Case::BrokersPastTheCount ? 60000 : 5000, 10);
    Boxes shown;
    auto *quote = new MRVQuoteManager;
    MRVMessageBox::setPresenter([&shown, this, which](const MRVMessageBox::Box &box) {
        shown << qMakePair(box.title, box.text);
        if (which == Case::LaterListFails && box.title == QStringLiteral("行情初始化失败")) {
            // The server answers again and drops the long connection: the reconnection reloads.
            m_sim.onPeers([market = m_market](sim::SimPeers &) {
                market->clearFaults();
                market->dropLongConnections();
            });
        }
        return QMessageBox::Ok;
    });
    QList<int> asked;
    const QList<MRVHttpMaster> quoteServers = {record("127.0.0.1", QString::number(quotePort)),
                                               record("127.0.0.1", QString::number(quotePort))};
    auto fetch = [&](int type1, int type2) {
        asked << type1;
        MRVHttpMasterResult reply;
        reply.statusCode = 200;
        reply.code = 0;
        Q_UNUSED(type2)
        switch (type1) {
        case 1:
            reply.data = {record("127.0.0.1", QString::number(tradePort))};
            if (which == Case::TradeServersRefused)
                reply.code = 1;
            break;
        case 100:
            reply.data = {record("QS", "期货公司")};
            if (which == Case::CtpTypesRefused)
                reply.code = 3;
            break;
        case 999: {
            // A newer version, mandatory only where refusing it must end the start-up.
            MRVHttpMaster update = record(QStringLiteral("99.0.0.0"), UpdateAddress::defaultAddress());
            update.value4 = which == Case::MandatoryUpdateRefused ? QStringLiteral("1") : QStringLiteral("0");
            if (which == Case::UpdateAccepted || which == Case::MandatoryUpdateRefused
                || which == Case::OptionalUpdateRefused)
                reply.data = {update};
            break;
        }
        case 600:
            if (which == Case::RiskCategoriesLost)
                reply.statusCode = 500;
            break;
        case 2:
            reply.data = quoteServers;
            if (which == Case::QuoteServersLost)
                reply.statusCode = 500;
            if (which == Case::QuoteServersRefused)
                reply.code = 1;
            break;
        default: break;
        }
        return reply;
    };

    // The pick is the generator's second draw (the trade server takes the first).
    RandomPick::seed(7);
    RandomPick::index(1);
    const int expectedPick = RandomPick::index(quoteServers.size());
    RandomPick::seed(7);
    QStringList launched;
    MRVUpdateCheck::setLauncher([&launched](const QString &program, const QStringList &arguments) {
        launched << program << arguments;
        return true;
    });
    MRVUpdateCheck::setDialogRunner([which](UpdateInfoDialog *) {
        return which == Case::UpdateAccepted ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });

    std::unique_ptr<SingleInstance> other;
    if (which == Case::SecondInstance) {
        other = std::make_unique<SingleInstance>(SingleInstance::defaultName(), workspace.path());
        QVERIFY(other->tryAcquire());
    }
    quote->setHeartbeatIntervalMs(200);
    quote->setHeartbeatSilenceLimit(20); // a loaded machine may answer a heartbeat late
    quote->setCommandTimeoutMs(1000);
    bool result = false;
    LogCapture log;
    {
        MRVStartup startup;
        startup.setMasterFetch(fetch);
        startup.setSingleInstanceFolder(lockFolder);
        startup.setQuoteManager(quote);
        // The connection wait is shortened only where the case ends by it (a quote server that never
        // logs in): elsewhere a loaded machine may take longer, above all where a later list fails
        // and its box drops the connection inside the wait. The reference wait has no end of its own
        // here: every case must end it by its outcome (lists loaded, or a failed first list).
        startup.setQuoteWaits(which == Case::QuoteNeverLogsIn ? 6 : 300, 100, std::numeric_limits<int>::max(),
                              MRVStartup::initSliceMs);
        m_loginParents.clear();
        result = startup.run(0, nullptr);

        // The keys and wheel rule is the program's own, whatever step the start-up ended at.
        QVERIFY(MRVInputPolicy::isInstalled());
        QCOMPARE(result, runs);
        if (!runs)
            QCOMPARE(startup.exitCode(), code);
        QCOMPARE(asked, fetched);
        QCOMPARE(shown, boxes);
        if (which == Case::UpdateAccepted)
            QCOMPARE(launched, (QStringList{QCoreApplication::applicationDirPath() + QStringLiteral("/Updater"),
                                            UpdateAddress::defaultAddress(), QStringLiteral("99.0.0.0")}));
        else
            QVERIFY(launched.isEmpty());
        QCOMPARE(bool(startup.mainWindow()), runs);
        if (runs) {
            QCOMPARE(MRVMainWindowHandle::get(), static_cast<QObject *>(startup.mainWindow()));
            QVERIFY(startup.mainWindow()->isVisible());
            QVERIFY(!startup.mainWindow()->isLogin());
            QCOMPARE(m_loginParents, QList<QObject *>{startup.mainWindow()});
            QVERIFY(!startup.splash()->isVisible());
            QCOMPARE(quote->getStatus(), MRVQuoteManager::QuoteManagerStatus_LongConnected);
            QVERIFY(quote->isInitFinished());
            QCOMPARE(quoteServerHost, QStringLiteral("127.0.0.1"));
            QVERIFY(log.contains(QStringLiteral("行情服务器候选数量：2 rand:%1 IP:127.0.0.1  port:%2")
                                     .arg(expectedPick)
                                     .arg(quotePort)));
            QCOMPARE(quoteServerPort, int(quotePort));
            QVERIFY(MRVBrokerInfoManager::getInstance()->getBrokerInfo(QStringLiteral("0059")).brokerId.size() > 0);
            const QStringList messages = startup.splashMessages();
            QCOMPARE(messages.first(), QStringLiteral("正在获取基础数据..."));
            QVERIFY(messages.contains(QStringLiteral("正在连接行情服务器...")));
            QVERIFY(messages.last().startsWith(QStringLiteral("行情服务器连接成功，正在进行行情初始化\n")));
        }
    }
    QCOMPARE(MRVMainWindowHandle::get(), static_cast<QObject *>(nullptr));
    delete quote;
    MRVMessageBox::setPresenter(nullptr);
}

void TestStartup::throughTheSimulatedUserCentre()
{
    TestWorkspace workspace;
    MRVMasterDataManager::instance()->clear();
    m_sim.onPeers([market = m_market](sim::SimPeers &p) {
        p.brokerList().setBrokers(sim::BrokerList::defaultFixture());
        market->clearFaults();
        p.quoteServer().clearFault();
    });
    sim::UserCentreServer centre;
    centre.setQuoteServer(QStringLiteral("127.0.0.1"), m_sim.quotePort());
    centre.setTradeServer(QStringLiteral("127.0.0.1"), m_sim.tradePort());
    QVERIFY(centre.start());
    MRVHttpRestFrame::setBaseUrl(centre.baseUrl());
    Boxes shown;
    MRVMessageBox::setPresenter([&shown](const MRVMessageBox::Box &box) {
        shown << qMakePair(box.title, box.text);
        return QMessageBox::Ok;
    });

    auto *quote = new MRVQuoteManager;
    quote->setCommandTimeoutMs(1000);
    {
        MRVStartup startup;
        startup.setSingleInstanceFolder(workspace.path());
        startup.setQuoteManager(quote);
        QVERIFY(startup.run(0, nullptr));
        QCOMPARE(shown, Boxes());
        QVERIFY(startup.mainWindow()->isVisible());
        QCOMPARE(quoteServerPort, int(m_sim.quotePort()));
        QCOMPARE(MRVMasterDataManager::instance()->getTradeServer().port, int(m_sim.tradePort()));
        QCOMPARE(MRVMasterDataManager::instance()->getRiskCategories().size(), 4);
    }
    delete quote;

    // The login menu held: the user closes the login dialog and picks "退出" before the event loop
    // has started. The program ends there, with the services stopped, instead of running on without
    // them.
    MRVMasterDataManager::instance()->clear();
    SettingsStore::setValue(QStringLiteral("loginMenu/host"), QStringLiteral("127.0.0.1"));
    SettingsStore::setValue(QStringLiteral("loginMenu/port"), centre.loginMenuPort());
    centre.setFault(QLatin1String(sim::UserCentreServer::loginMenuPath), sim::UserCentreFault(sim::UserCentreFault::Hold));
    MRVMessageBox::setPresenter([](const MRVMessageBox::Box &box) {
        return box.kind == MRVMessageBox::Question ? QMessageBox::Yes : QMessageBox::Ok;
    });
    QStringList stopped;
    FuturesRurezar::setLoginDialogRunner([&centre, &stopped](UserLoginDialog *dialog) {
        auto *window = static_cast<FuturesRurezar *>(dialog->parentWidget());
        window->setShellServices(std::make_unique<StopRecorder>(&stopped));
        window->setExitPauseMs(10);
        QTimer user;
        user.setInterval(10);
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (QApplication::activeModalWidget() != dialog || centre.heldRequests() == 0)
                return;
            user.stop();
            dialog->reject();
            chooseMenuEntry(window, window->form()->menu_2, window->form()->programExit);
        });
        user.start();
        return dialog->exec();
    });
    quote = new MRVQuoteManager;
    quote->setCommandTimeoutMs(1000);
    {
        MRVStartup startup;
        startup.setSingleInstanceFolder(workspace.path());
        startup.setQuoteManager(quote);
        QVERIFY(!startup.run(0, nullptr));
        QCOMPARE(startup.exitCode(), 0);
        QVERIFY(startup.mainWindow()->isExitRequested());
        QCOMPARE(stopped, (QStringList{"logQuit", "stopCloud", "stopLocal", "stopQuote"}));
    }
    delete quote;
    centre.releaseHeld();
    centre.clearFaults();
    FuturesRurezar::setLoginDialogRunner([this](UserLoginDialog *dialog) {
        m_loginParents << dialog->parent();
        return int(QDialog::Rejected);
    });
    MRVMessageBox::setPresenter([&shown](const MRVMessageBox::Box &box) {
        shown << qMakePair(box.title, box.text);
        return QMessageBox::Ok;
    });

    // A user centre that answers every master-data call with 500: the first kind's box, no window.
    MRVMasterDataManager::instance()->clear();
    sim::UserCentreFault fault(sim::UserCentreFault::Status);
    centre.setFault(QStringLiteral("master/getMaster"), fault);
    {
        MRVStartup startup;
        startup.setSingleInstanceFolder(workspace.path());
        QVERIFY(!startup.run(0, nullptr));
        QCOMPARE(startup.exitCode(), MRVStartup::exitStartupStepFailed);
        QCOMPARE(shown, (Boxes{{"启动错误", "无法获取交易服务器的地址"}}));
        QVERIFY(!startup.mainWindow());
    }
    MRVHttpRestFrame::setBaseUrl(QString());
    MRVMessageBox::setPresenter(nullptr);
}

void TestStartup::translationsAndMetaTypes()
{
    QTranslator translator;
    QVERIFY(MRVStartup::loadQtTranslation(&translator));
    QCOMPARE(translator.translate("QPlatformTheme", "OK"), QStringLiteral("确定"));
    QCOMPARE(translator.translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));

    // The start-up's 51 names, in their order; checked against Qt's registry, not the code's own list.
    const char *const wanted[] = {
        "MRVHttpAccount", "QList<MRVHttpAccount>", "MRVInstrumentQuoteModel",
        "MRVAccountModel", "MRVInstrumentModel", "MRVOptionInstrumentModel",
        "MRVInvestorPositionModel", "QList<MRVInvestorPositionModel>", "MRVOrderModel",
        "QList<MRVOrderModel>", "MRVTradeModel", "QList<MRVTradeModel>",
        "MRVTraderStatus", "TradeOrderErrorSourceType", "MRVTradeHedgeType",
        "MRVTradeOrderType", "MRVTradeOffsetType", "MRVTradeDirectionType",
        "MRVTradeContingentConditionType", "MRVTradeTimeConditionType", "MRVTradePriceType",
        "MRVLogDataLevel", "MRVLogManagerData", "AccountDetailPosition::PositionTableData",
        "AccountDetailPosition::PositionTableDataAccountItem", "AccountDetailOrder::OrderTableData", "AccountDetailOrder::TradeTableData",
        "QVector<int>", "MRVHttpCustomBroker", "MRVQuoteManager::QuoteManagerStatus",
        "MRVTradePushAccountStatusMessage::AccountStatusData", "QList<MRVTradePushAccountStatusMessage::AccountStatusData>", "PushAccountStatusType",
        "CTPConditionOrderPriceInputMode", "CTPConditionOrderPriceTriggerMode", "CTPConditionOrderDirection",
        "CTPConditionOrderOffset", "CTPConditionOrderValidTimeRange", "LOCTradingAccountModel",
        "LOCInvestorPositionModel", "QList<LOCInvestorPositionModel>", "LOCOrderModel",
        "QList<LOCOrderModel>", "LOCTradeModel", "QList<LOCTradeModel>",
        "LOCRtnErrOrderType", "MRVTimeCondOrderRule", "SingleOrMultipleAccountLoginType",
        "LOCSettlementInfo", "CilckPriceOrderModel", "QuerySettlementInfoType",
    };
    QCOMPARE(int(std::size(wanted)), 51);
    registerShellMetaTypes();
    for (const char *name : wanted)
        QVERIFY2(QMetaType::type(name) != QMetaType::UnknownType, name);
}

KORVEL_TEST_MAIN_CHECKING_THREADS(TestStartup)
#include "tst_startup.moc"
