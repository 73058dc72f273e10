#include "cloudtrading.h"

#include "guiapplication.h"

#include "service/mrvbrokerinfomanager.h"
#include "service/mrvmasterdatamanager.h"
#include "model/mrvhttpmaster.h"
#include "manager/mrvmetatypes.h"
#include "sim/brokerlist.h"
#include "sim/marketclock.h"
#include "sim/simpeers.h"
#include "sim/tradeaccounts.h"
#include "connector/mrvconnectiongate.h"
#include "connector/mrvcommandconnectorbase.h"
#include "trade/mrvstoptradingresult.h"
#include "trade/mrvtradermanager.h"

#include <easylogging++.h>

#include <QApplication>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdlib>

namespace benchcloud {

namespace {
Peers *g_tradingPeers = nullptr;
}

QCoreApplication *app()
{
    // A widget application (offscreen), so benchmarks of windows can share the process with these.
    static QCoreApplication *instance = [] {
        el::Configurations quiet;
        quiet.setToDefault();
        quiet.setGlobally(el::ConfigurationType::Enabled, "false");
        el::Loggers::reconfigureLogger("default", quiet);
        return static_cast<QCoreApplication *>(benchApplication());
    }();
    return instance;
}

Peers::~Peers()
{
    quit();
    wait();
}

void Peers::startPeers()
{
    // Named, so that the benchmarks can read its CPU time (threadsCpuNs).
    setObjectName(QStringLiteral("benchPeers"));
    start();
    m_ready.acquire();
}

void Peers::onPeers(const std::function<void(sim::SimPeers &, sim::TradeAccounts &)> &f)
{
    QMetaObject::invokeMethod(m_context, [this, f] { f(*m_peers, *m_accounts); }, Qt::BlockingQueuedConnection);
}

void Peers::run()
{
    sim::SimPeers peers;
    QObject context;
    peers.start();
    sim::BrokerList brokers(peers.tradeServer());
    sim::SimBroker b;
    b.brokerId = QStringLiteral("9999");
    b.brokerName = QStringLiteral("模拟期货");
    b.defGroup = QStringLiteral("DEZ");
    b.counterType = QStringLiteral("DEZ");
    brokers.setBrokers({b});
    sim::TradeAccounts accounts(peers.trade());
    for (int i = 0; i < serverAccounts; ++i)
        accounts.addAccount(QStringLiteral("bench%1").arg(i), QStringLiteral("pw"));
    QTcpServer echo;
    sim::listenLoopback(echo, 0);
    QObject::connect(&echo, &QTcpServer::newConnection, [&echo] {
        while (QTcpSocket *s = echo.nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                if (s->bytesAvailable() >= 64)
                    s->write(s->read(64));
            });
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    tradePort = peers.ports().trade;
    quotePort = peers.ports().quote;
    echoPort = echo.serverPort();
    tradeServer = &peers.trade();
    m_context = &context;
    m_peers = &peers;
    m_accounts = &accounts;
    m_ready.release();
    exec();
    m_accounts = nullptr;
    m_peers = nullptr;
    m_context = nullptr;
    tradeServer = nullptr;
}

sim::TradeServer *tradeServer()
{
    return g_tradingPeers ? g_tradingPeers->tradeServer : nullptr;
}

Peers *tradingPeers()
{
    return g_tradingPeers;
}

QList<MRVHttpAccount> cloudAccounts(int count)
{
    QList<MRVHttpAccount> accounts;
    for (int i = 0; i < std::min(count, serverAccounts); ++i) {
        MRVHttpAccount a;
        a.id = firstAccountId + i;
        a.accountName = QStringLiteral("bench%1").arg(i);
        a.accountPassword = QStringLiteral("pw");
        a.brokerid = QStringLiteral("9999");
        a.localRemoteType = 2;
        accounts.append(a);
    }
    return accounts;
}

namespace {

bool allConfirmed(MRVTraderManager *m, int accounts)
{
    for (int i = 0; i < accounts; ++i) {
        if (m->getTraderStatus(QString::number(firstAccountId + i)) != TraderStatusConfirmed)
            return false;
    }
    return true;
}

// The traders logged in to the set-up's server, each time a benchmark asks: one before may have
// stopped or cleared them (the data hub's stopAndClearAllAccounts stops every trader) or replaced
// the master data and broker list their login reads. False when they are not back within a minute.
bool tradersLoggedIn(quint16 tradePort, int accounts)
{
    MRVTraderManager *m = MRVTraderManager::getInstance();
    if (allConfirmed(m, accounts))
        return true;
    MRVMasterDataManager *md = MRVMasterDataManager::instance();
    // The start-up benchmarks leave their own trade server in the list, and a trader takes a
    // random one of them: the set-up's server must be the only one, or the orders go elsewhere.
    md->clear();
    MRVHttpMaster dez;
    dez.value1 = QStringLiteral("DEZ");
    md->addCtpServerTypes({dez});
    MRVHttpMaster server;
    server.value1 = QStringLiteral("127.0.0.1");
    server.value2 = QString::number(tradePort);
    md->addTradeServers({server});
    MRVBrokerInfoManager::getInstance()->reloadKnownGroups();
    if (!MRVBrokerInfoManager::getInstance()->initBrokerInfo())
        return false;
    m->setStartPauseMs(0);
    // Traders on their way in are left to finish; stopped or cleared ones start again.
    m->startTrading(cloudAccounts(accounts), nullptr);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (allConfirmed(m, accounts))
            return true;
    }
    return false;
}

} // namespace

bool setUpTrading(int accounts)
{
    static bool started = [] {
        app();
        registerSharedMetaTypes();
        static Peers peers;
        peers.startPeers();
        g_tradingPeers = &peers;
        MRVTraderManager::getInstance()->init();
        // Made before the handler below is registered, so that they go after the handler has run:
        // the command threads' requests of a last login leave their places in the gate, and the
        // trade server answers those that reached it with the market's time.
        MRVConnectionGate::instance();
        sim::MarketClock::zone();
        // The traders log from the manager's thread: stop them before the statics go.
        std::atexit([] {
            // The traders' stop logs on the manager's thread: it must end before the program's
            // statics go, also on a loaded machine.
            MRVTraderManager::getInstance()->setSyncStopTimeoutMs(60000);
            MRVTraderManager::getInstance()->stopAllTradingSync();
            MRVTraderManager::getInstance()->clearAllTraders();
            QCoreApplication::processEvents();
            // The manager's and the command threads end here, as the program's own shut-down
            // ends them: a command thread finishing a request after the gate went crashed. The
            // peers' thread too, still answering what reached it, before the statics it uses go.
            MRVTraderManager::getInstance()->shutdown();
            peers.quit();
            peers.wait();
        });
        return true;
    }();
    return started && tradersLoggedIn(g_tradingPeers->tradePort, std::max(accounts, maxAccounts));
}

bool stopExtraTraders()
{
    MRVTraderManager *m = MRVTraderManager::getInstance();
    const QList<MRVHttpAccount> extra = cloudAccounts(serverAccounts).mid(maxAccounts);
    bool stopped = false;
    m->stopTrading(extra, [&stopped](MRVBaseCommandResult *) { stopped = true; });
    QElapsedTimer waited;
    waited.start();
    while (!stopped && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return stopped;
}

// Stops the accounts' traders and waits for the manager's answer; false when it reports a failure
// or does not answer within a minute.
bool stopTraders(const QList<MRVHttpAccount> &accounts)
{
    bool answered = false;
    bool stopped = false;
    // Waits in an event loop, as a window's thread does: a loop spinning on processEvents took a
    // core from the manager's thread it waits for on a loaded machine.
    QEventLoop loop;
    MRVTraderManager::getInstance()->stopTrading(accounts, [&answered, &stopped, &loop](MRVBaseCommandResult *r) {
        answered = true;
        auto *result = dynamic_cast<MRVStopTradingResult *>(r);
        stopped = result && result->failedAccounts.isEmpty();
        loop.quit();
    });
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    bound.start(60000);
    if (!answered)
        loop.exec();
    return stopped;
}

// Waits until no command exchange is left in the process (the trade initialisations a login's
// confirmations started run on after the accounts are stopped again); false after a minute.
bool commandExchangesEnded()
{
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&loop] {
        if (MRVCommandConnectorBase::liveConnectors() == 0)
            loop.quit();
    });
    look.start(1);
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    bound.start(60000);
    if (MRVCommandConnectorBase::liveConnectors() > 0)
        loop.exec();
    return MRVCommandConnectorBase::liveConnectors() == 0;
}

} // namespace benchcloud
