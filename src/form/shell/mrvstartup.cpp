#include "form/shell/mrvstartup.h"

#include "custom/quoteview/mrvquotefavourites.h"
#include "db/mrvlocaldbmanager.h"
#include "form/shell/futuresrurezar.h"
#include "form/shell/mrvcrashreport.h"
#include "custom/mrvinputpolicy.h"
#include "custom/mrvscreenfit.h"
#include "custom/mrvmessagebox.h"
#include "form/shell/mrvinterruptedupdate.h"
#include "form/shell/mrvupdatecheck.h"
#include "form/shell/shellmetatypes.h"
#include "service/mrvbrokerinfomanager.h"
#include "service/mrvlogmanager.h"
#include "manager/mrvengineservices.h"
#include "service/mrvmasterdatamanager.h"
#include "manager/mrvorderinserttimer.h"
#include "service/mrvuserinstrumentmanager.h"
#include "platform/displayscale.h"
#include "platform/monotonicwait.h"
#include "platform/randompick.h"
#include "platform/singleinstance.h"
#include "platform/terminationsignals.h"
#include "quote/mrvquotemanager.h"
#include "util/mrvlogging.h"
#include "util/mrvstartupvalues.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QPixmap>
#include <QSplashScreen>
#include <QTranslator>

namespace {

const QString startupError() { return QObject::tr("启动错误"); }

// The quote views' favourites, kept by the favourites manager.
class UserInstrumentFavourites : public MRVQuoteFavourites
{
public:
    bool containsUserInstrument(const QString &instrumentId) const override
    {
        return MRVUserInstrumentManager::instance()->containsUserInstrument(instrumentId);
    }
    bool addUserInstrument(const QString &instrumentId, int groupId) override
    {
        return MRVUserInstrumentManager::instance()->addUserInstrument(instrumentId, groupId);
    }
    bool removeUserInstrument(const QString &instrumentId) override
    {
        return MRVUserInstrumentManager::instance()->removeUserInstrument(instrumentId);
    }
    QList<QPair<QString, int>> getUserInstruments() const override
    {
        QList<QPair<QString, int>> list;
        for (const MRVUserInstrumentManager::UserInstrument &u : MRVUserInstrumentManager::instance()->getUserInstruments())
            list.append(qMakePair(u.instrumentId, u.groupId));
        return list;
    }
};

} // namespace

MRVStartup::MRVStartup()
    : m_fetch(MRVHttpUserCenter::getMaster)
    , m_lockFolder(SingleInstance::defaultFolder())
{
    Q_INIT_RESOURCE(shell);
}

MRVStartup::~MRVStartup()
{
    finish();
}

void MRVStartup::setMasterFetch(MasterFetch fetch)
{
    m_fetch = std::move(fetch);
}

void MRVStartup::setSingleInstanceFolder(const QString &folder)
{
    m_lockFolder = folder;
}

void MRVStartup::setQuoteManager(MRVQuoteManager *manager)
{
    m_quote = manager;
}

void MRVStartup::setQuoteWaits(int connectPasses, int connectSliceMs, int initPasses, int initSliceMs)
{
    m_connectPasses = connectPasses;
    m_connectSliceMs = connectSliceMs;
    m_initPasses = initPasses;
    m_initSliceMs = initSliceMs;
}

bool MRVStartup::loadQtTranslation(QTranslator *translator)
{
    const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    return translator->load(QStringLiteral("qt_zh_CN"), folder)
        || translator->load(QStringLiteral("qtbase_zh_CN"), folder);
}

bool MRVStartup::end(int code)
{
    m_exitCode = code;
    return false;
}

void MRVStartup::showSplashMessage(const QString &text)
{
    m_splashMessages.append(text);
    if (m_splash)
        m_splash->showMessage(text, Qt::AlignCenter | Qt::AlignBottom, Qt::white);
}

bool MRVStartup::run(int argc, char **argv)
{
    // Keys and the wheel follow one rule in every window, from the first box on.
    MRVInputPolicy::install();
    // Every window opens within its screen, its buttons reachable.
    MRVScreenFit::install();
    m_translator = std::make_unique<QTranslator>();
    loadQtTranslation(m_translator.get());
    QCoreApplication::installTranslator(m_translator.get());

    displayScale = DisplayScale::ofPrimaryScreen();

    m_instance = std::make_unique<SingleInstance>(SingleInstance::defaultName(), m_lockFolder);
    if (!m_instance->tryAcquire()) {
        // A second start only when another terminal holds the lock; a folder the lock cannot be
        // written in is a start error of its own.
        if (m_instance->heldByAnother()) {
            MRVMessageBox::critical(QStringLiteral("多重启动"), QStringLiteral("程序无法多重启动"));
            return end(exitSecondInstance);
        }
        MRVMessageBox::critical(startupError(), QStringLiteral("无法创建锁文件%1")
                                                    .arg(QDir::toNativeSeparators(m_instance->lockFilePath())));
        return end(exitStartupStepFailed);
    }

    initLogging(argc, argv);
    MRVCrashReport::install();
    registerShellMetaTypes();
    // Every modal box of the services goes through the program's one presenter.
    MRVMessageBox::installAsProgramPresenter();

    // An update cut short is undone before anything of the half-installed folder is used, and the
    // terminal then ends: this process may be the build the rollback took away. A running update
    // program keeps the terminal from starting.
    if (!MRVInterruptedUpdate::run(QCoreApplication::applicationDirPath()))
        return end(exitStartupStepFailed);

    m_splashPixmap = std::make_unique<QPixmap>(QStringLiteral(":/images/images/korvel_splash.jpg"));
    m_splash = std::make_unique<QSplashScreen>(*m_splashPixmap);
    m_splash->show();

    // A store that cannot open is logged by the store; the terminal runs without it.
    MRVLocalDBManager::instance()->dbInit();

    bool ok = true;
    showSplashMessage(tr("正在获取基础数据..."));
    // A newer version: the update program takes over, or a refused mandatory update ends here.
    if (!MRVUpdateCheck::run(m_fetch))
        return end(0);

    MRVMasterDataManager *master = MRVMasterDataManager::instance();
    ok = loadMasterKind(1, [master](const QList<MRVHttpMaster> &r) { master->addTradeServers(r); },
                        tr("无法获取交易服务器的地址"));
    ok = ok && loadMasterKind(100, [master](const QList<MRVHttpMaster> &r) { master->addCtpServerTypes(r); },
                              tr("无法获取CTP服务器类型"));
    ok = ok && loadMasterKind(101, [master](const QList<MRVHttpMaster> &r) { master->addAuthCtpServerTypes(r); },
                              tr("无法获取登陆时需要认证的CTP服务器类型"));
    ok = ok && loadMasterKind(102, [master](const QList<MRVHttpMaster> &r) { master->addRelayCtpServerTypes(r); },
                              tr("无法获取登陆时需要转发的CTP服务器类型"));
    ok = ok && loadMasterKind(600, [master](const QList<MRVHttpMaster> &r) { master->addRiskCategories(r); },
                              tr("无法获取风控的类别信息"));
    if (ok) {
        showSplashMessage(tr("正在获取期货公司数据一览..."));
        MRVBrokerInfoManager *brokers = MRVBrokerInfoManager::getInstance();
        brokers->reloadKnownGroups();
        ok = brokers->initBrokerInfo();
        QCoreApplication::processEvents();
        // A list longer than its count can say is not cured by a restart: it is said as it is.
        const QString tooLong = tr("期货公司数据一览长于终端能读取的长度（至多32767家）");
        if (brokers->listOverCount())
            MRVLogManager::getInstance()->addLog(LogError, ok ? tr("%1，只载入了其中一部分").arg(tooLong) : tooLong);
        if (!ok)
            MRVMessageBox::critical(startupError(), brokers->listOverCount()
                                                        ? tr("%1，无法启动，请联系管理员").arg(tooLong)
                                                        : tr("无法获取期货公司数据一览，请重新启动"));
    }
    // A failed step leaves the terminal without the data it trades with: it ends here, without
    // waiting for quotes it would not use.
    if (!ok)
        return end(exitStartupStepFailed);

    // The trading services are process-wide and started once, however often a start-up runs.
    static bool tradingStarted = false;
    showSplashMessage(tr("正在初始化交易管理数据..."));
    if (!tradingStarted) {
        tradingStarted = true;
        MRVEngineServices::initTrading();
    }
    showSplashMessage(tr("正在初始化自选合约数据..."));
    static bool favouritesStarted = false;
    if (!favouritesStarted) {
        favouritesStarted = true;
        MRVUserInstrumentManager::instance()->startRefreshThread();
        static UserInstrumentFavourites favourites;
        MRVQuoteFavourites::install(&favourites);
    }

    showSplashMessage(tr("正在连接行情服务器..."));
    if (!m_quote) {
        m_quote = MRVQuoteManager::getInstance();
        static bool quoteStarted = false;
        if (!quoteStarted) {
            quoteStarted = true;
            m_quote->init();
        }
    } else {
        m_quote->init();
    }
    if (!pickQuoteServer())
        return end(exitQuoteFailed);
    if (!waitForQuotes())
        return end(exitQuoteFailed);
    m_quoteReceiver.reset();

    MRVOrderInsertTimer::getInstance();

    m_mainWindow = std::make_unique<FuturesRurezar>(nullptr);
    // From here on a session's end, a kill by the service manager or Ctrl+C ends the terminal as
    // its close does (before, there is nothing of the user's to keep).
    m_termination = std::make_unique<TerminationSignals>();
    if (m_termination->install(terminationGraceSeconds))
        connect(m_termination.get(), &TerminationSignals::received, m_mainWindow.get(),
                &FuturesRurezar::closeWithoutAsking);
    m_mainWindow->show();
    m_mainWindow->showLoginDialog();
    // "退出" or the window's close during the login's waits: the event loop would drop that request
    // and run on without the services they stopped.
    if (m_mainWindow->isExitRequested())
        return end(0);
    m_splash->finish(m_mainWindow.get());
    return true;
}

bool MRVStartup::loadMasterKind(int type1, const std::function<void(const QList<MRVHttpMaster> &)> &store,
                                const QString &failure)
{
    const MRVHttpMasterResult reply = m_fetch(type1, -1);
    if (!reply.isSuccess()) {
        LOG(ERROR) << QStringLiteral("获取基础数据失败 type1:%1 status:%2 code:%3")
                          .arg(type1)
                          .arg(reply.statusCode)
                          .arg(reply.code);
        MRVMessageBox::critical(startupError(), failure);
        return false;
    }
    store(reply.data);
    return true;
}

bool MRVStartup::pickQuoteServer()
{
    const MRVHttpMasterResult reply = m_fetch(2, -1);
    // The records mean something only with code 0: any other reply is a failure like a lost one.
    if (!reply.isSuccess()) {
        MRVMessageBox::critical(tr("获取行情服务器地址和端口"), tr("获取行情服务器地址和端口失败，请重新启动"));
        return false;
    }
    const int n = reply.data.size();
    if (n >= 1) {
        const int i = RandomPick::index(n);
        quoteServerHost = reply.data.at(i).value1;
        quoteServerPort = reply.data.at(i).value2.toInt();
        // Which server this run uses: a fact for the reader, no failure.
        LOG(INFO) << QStringLiteral("行情服务器候选数量：%1 rand:%2 IP:%3  port:%4")
                          .arg(n)
                          .arg(i)
                          .arg(quoteServerHost)
                          .arg(quoteServerPort);
    }
    return true;
}

bool MRVStartup::waitForQuotes()
{
    m_quoteInitFailed = false;
    m_quoteReceiver = std::make_unique<QuoteManagerSignalReceiveInMain>();
    const int loadedBefore = m_quote->initCounter();
    connect(m_quote, &MRVQuoteManager::signalQuoteManagerInit, m_quoteReceiver.get(),
            [this, loadedBefore](const QString &msg, int lastCounter) {
                if (lastCounter < 0) {
                    // Only a failed first list ends the wait at once: nothing at all came, and waiting
                    // out the minute and a half would tell the user nothing more. After a later list
                    // the wait goes on, since a reconnection loads the lists again.
                    if (m_quote->initCounter() == loadedBefore)
                        m_quoteInitFailed = true;
                    MRVMessageBox::critical(tr("行情初始化失败"), tr("行情初始化失败，请重新启动"));
                } else {
                    showSplashMessage(QStringLiteral("行情服务器连接成功，正在进行行情初始化\n") + msg);
                }
            });
    m_quote->startQuote(quoteServerHost, quoteServerPort);

    const auto connected = [this] { return m_quote->getStatus() == MRVQuoteManager::QuoteManagerStatus_LongConnected; };
    int passes = 0;
    // Each pass ends early once the connection is up; the outcome is the same as a full pass.
    while (passes < m_connectPasses && !connected()) {
        MonotonicWait::waitUntil(m_connectSliceMs, connected);
        ++passes;
    }
    LOG(INFO) << QStringLiteral("sleepCounter: %1  行情服务器连接状态：%2").arg(passes).arg(int(m_quote->getStatus()));
    if (!connected()) {
        MRVMessageBox::critical(startupError(), tr("无法连接行情服务器，请重新启动"));
        return false;
    }

    const auto settled = [this] { return m_quote->isInitFinished() || m_quoteInitFailed; };
    for (int pass = 0; pass < m_initPasses && !settled(); ++pass)
        MonotonicWait::waitUntil(m_initSliceMs, settled);
    if (!m_quote->isInitFinished()) {
        MRVMessageBox::critical(startupError(), tr("行情服务器初始化失败，请重新启动"));
        return false;
    }
    return true;
}

void MRVStartup::finish()
{
    m_termination.reset();
    m_mainWindow.reset();
    m_quoteReceiver.reset();
    m_splash.reset();
    m_splashPixmap.reset();
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator.get());
        m_translator.reset();
    }
}
