// Cloud trading: one order fanned out to many accounts against the simulated trade server, beside
// a baseline of plain loopback connections; and push handling through the trader.
#include "manager/mrvbrokerinfomanager.h"
#include "manager/mrvmasterdatamanager.h"
#include "message/mrvmessagebase.h"
#include "model/mrvhttpmaster.h"
#include "model/mrvmetatypes.h"
#include "sim/brokerlist.h"
#include "sim/simpeers.h"
#include "sim/tradeaccounts.h"
#include "trade/mrvtrader.h"
#include "trade/mrvtradermanager.h"
#include "util/mrvbytebufreader.h"

#include <benchmark/benchmark.h>
#include <easylogging++.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

namespace {
constexpr int maxAccounts = 100;

QCoreApplication *app()
{
    static int argc = 1;
    static char name[] = "korvel-bench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *instance = [] {
        // Log lines would be the measurement: the benchmarks run with logging off.
        el::Configurations quiet;
        quiet.setToDefault();
        quiet.setGlobally(el::ConfigurationType::Enabled, "false");
        el::Loggers::reconfigureLogger("default", quiet);
        return QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    }();
    return instance;
}

// The simulated trade server (with 100 accounts) and a 64-byte echo server, on their own thread.
class Peers : public QThread
{
public:
    ~Peers() override
    {
        quit();
        wait();
    }
    void startPeers()
    {
        start();
        m_ready.acquire();
    }
    quint16 tradePort = 0;
    quint16 echoPort = 0;

protected:
    void run() override
    {
        sim::SimPeers peers;
        peers.start();
        sim::BrokerList brokers(peers.tradeServer());
        sim::SimBroker b;
        b.brokerId = QStringLiteral("9999");
        b.brokerName = QStringLiteral("模拟期货");
        b.defGroup = QStringLiteral("DEZ");
        b.counterType = QStringLiteral("DEZ");
        brokers.setBrokers({b});
        sim::TradeAccounts accounts(peers.trade());
        for (int i = 0; i < maxAccounts; ++i)
            accounts.addAccount(QStringLiteral("bench%1").arg(i), QStringLiteral("pw"));
        QTcpServer echo;
        echo.listen(QHostAddress::LocalHost);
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
        echoPort = echo.serverPort();
        m_ready.release();
        exec();
    }

private:
    QSemaphore m_ready;
};

// Measures the longest gap between the ticks of a 1 ms timer on the calling thread.
struct StallProbe
{
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 worst = 0;
    StallProbe()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            worst = std::max(worst, now - last);
            last = now;
        });
        clock.start();
        timer.start();
    }
};

bool setUpTrading()
{
    static bool ready = [] {
        app();
        registerSharedMetaTypes();
        static Peers peers;
        peers.startPeers();
        MRVMasterDataManager *md = MRVMasterDataManager::instance();
        MRVHttpMaster dez;
        dez.value1 = QStringLiteral("DEZ");
        md->addCtpServerTypes({dez});
        MRVHttpMaster server;
        server.value1 = QStringLiteral("127.0.0.1");
        server.value2 = QString::number(peers.tradePort);
        md->addTradeServers({server});
        MRVBrokerInfoManager::getInstance()->reloadKnownGroups();
        if (!MRVBrokerInfoManager::getInstance()->initBrokerInfo())
            return false;
        MRVTraderManager *m = MRVTraderManager::getInstance();
        m->setStartPauseMs(0);
        m->init();
        QList<MRVHttpAccount> accounts;
        for (int i = 0; i < maxAccounts; ++i) {
            MRVHttpAccount a;
            a.id = 10000 + i;
            a.accountName = QStringLiteral("bench%1").arg(i);
            a.accountPassword = QStringLiteral("pw");
            a.brokerid = QStringLiteral("9999");
            accounts.append(a);
        }
        m->startTrading(accounts, nullptr);
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            int readyCount = 0;
            for (int i = 0; i < maxAccounts; ++i)
                readyCount += m->getTraderStatus(QString::number(10000 + i)) == TraderStatusConfirmed;
            if (readyCount == maxAccounts) {
                // The traders log from the manager's thread: stop them before the statics go.
                std::atexit([] {
                    MRVTraderManager::getInstance()->stopAllTradingSync();
                    MRVTraderManager::getInstance()->clearAllTraders();
                    QCoreApplication::processEvents();
                    QThread::msleep(200);
                });
                return true;
            }
        }
        return false;
    }();
    return ready;
}

} // namespace

static Peers *peersForBaseline()
{
    static Peers *peers = [] {
        app();
        auto *p = new Peers;
        p->startPeers();
        return p;
    }();
    return peers;
}

// Baseline: 100 short-lived loopback connections (connect, 64 bytes each way, close) driven from
// one event loop.
static void BM_Baseline_Loopback100(benchmark::State &state)
{
    const quint16 port = peersForBaseline()->echoPort;
    const QByteArray payload(64, 'x');
    StallProbe probe;
    for (auto _ : state) {
        int done = 0;
        QEventLoop loop;
        QList<QTcpSocket *> sockets;
        for (int i = 0; i < 100; ++i) {
            auto *s = new QTcpSocket;
            sockets.append(s);
            QObject::connect(s, &QTcpSocket::connected, s, [s, &payload] { s->write(payload); });
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, &done, &loop] {
                if (s->bytesAvailable() < 64)
                    return;
                s->readAll();
                s->close();
                if (++done == 100)
                    loop.quit();
            });
            s->connectToHost(QHostAddress::LocalHost, port);
        }
        if (done < 100)
            loop.exec();
        qDeleteAll(sockets);
    }
    state.counters["maxStallMs"] = double(probe.worst) / 1e6;
}
BENCHMARK(BM_Baseline_Loopback100)->Unit(benchmark::kMillisecond)->UseRealTime();

// One order to N cloud accounts: from the first request to the last completion on this thread.
static void BM_FanOut(benchmark::State &state)
{
    if (!setUpTrading()) {
        state.SkipWithError("trading set-up failed");
        return;
    }
    const int n = int(state.range(0));
    MRVTraderManager *m = MRVTraderManager::getInstance();
    StallProbe probe;
    for (auto _ : state) {
        int done = 0;
        QEventLoop loop;
        for (int i = 0; i < n; ++i) {
            m->reqOrderInsert(QString::number(10000 + i), QStringLiteral("rb2605"), TradeDirectionBuy,
                              TradeOffsetOpen, 3400, 1, 0, TradeOrderLimitPrice, TradeHedgeSpeculation,
                              [&done, &loop, n](MRVBaseCommandResult *) {
                                  if (++done == n)
                                      loop.quit();
                              });
        }
        if (done < n)
            loop.exec();
    }
    state.counters["maxStallMs"] = double(probe.worst) / 1e6;
}
BENCHMARK(BM_FanOut)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// Order and trade pushes handled by a trader: decode of the frame and the push handler with its
// signal (no receiver connected).
static void pushThroughTrader(benchmark::State &state, const sim::ReplyFrame &frame)
{
    app();
    MRVHttpAccount a;
    a.id = 1;
    a.accountName = QStringLiteral("push");
    MRVTrader trader(a, MRVTraderManager::getInstance());
    for (auto _ : state) {
        MRVMessageBase *message = trader.getMessageObjectProto(static_cast<qint8>(frame.opcode));
        MRVByteBufReader reader(frame.body.constData(), quint32(frame.body.size()));
        message->decodeResponse(static_cast<qint8>(frame.opcode), 0, 0, reader);
        trader.processMessageFromConnection(message);
    }
    state.SetItemsProcessed(state.iterations());
}

static void BM_TraderOrderPush(benchmark::State &state)
{
    sim::SimOrder o;
    o.orderId = QStringLiteral("00000001");
    o.instrumentId = QStringLiteral("rb2605");
    o.volume = 1;
    o.statusMessage = QStringLiteral("未成交");
    pushThroughTrader(state, sim::pushOrder(o));
}
BENCHMARK(BM_TraderOrderPush)->Iterations(200000);

static void BM_TraderTradePush(benchmark::State &state)
{
    sim::SimTrade t;
    t.tradeId = QStringLiteral("T1");
    t.instrumentId = QStringLiteral("rb2605");
    t.volume = 1;
    t.tradeTime = QStringLiteral("10:00:00");
    pushThroughTrader(state, sim::pushTrade(t));
}
BENCHMARK(BM_TraderTradePush)->Iterations(200000);
