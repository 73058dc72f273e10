// Cloud trading: one order fanned out to many accounts against the simulated trade server, beside
// a baseline of plain loopback connections; and push handling through the trader.
#include "cloudtrading.h"
#include "filelog.h"
#include "manager/mrvaccountcommands.h"
#include "message/mrvmessagebase.h"
#include "sim/simpeers.h"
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

using namespace benchcloud;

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

// One order to N cloud accounts: from the first request to the last completion on this thread,
// with the program's file log on (the trading windows' benchmarks it is compared with log too).
static void BM_FanOut(benchmark::State &state)
{
    if (!setUpTrading()) {
        state.SkipWithError("trading set-up failed");
        return;
    }
    const FileLogOn fileLog(state);
    const int n = int(state.range(0));
    MRVTraderManager *m = MRVTraderManager::getInstance();
    StallProbe probe;
    for (auto _ : state) {
        int done = 0;
        QEventLoop loop;
        for (int i = 0; i < n; ++i) {
            m->reqOrderInsert(QString::number(firstAccountId + i), QStringLiteral("rb2605"), TradeDirectionBuy,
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

// The same fan-out through the account port, as the order windows send it: the answers come back
// through the window's context.
static void BM_FanOutPort(benchmark::State &state)
{
    if (!setUpTrading()) {
        state.SkipWithError("trading set-up failed");
        return;
    }
    const FileLogOn fileLog(state);
    const int n = int(state.range(0));
    MRVAccountCommands *port = MRVAccountCommands::forRoad(MRVAccountRoad::Cloud);
    QObject window;
    StallProbe probe;
    for (auto _ : state) {
        int done = 0;
        QEventLoop loop;
        for (int i = 0; i < n; ++i) {
            port->insertOrder(QString::number(firstAccountId + i), QStringLiteral("rb2605"), TradeDirectionBuy,
                              TradeOffsetOpen, 3400, 1, 0, TradeOrderLimitPrice, TradeHedgeSpeculation, &window,
                              [&done, &loop, n](const MRVAccountCommandResult &) {
                                  if (++done == n)
                                      loop.quit();
                              });
        }
        if (done < n)
            loop.exec();
    }
    state.counters["maxStallMs"] = double(probe.worst) / 1e6;
}
BENCHMARK(BM_FanOutPort)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// Order and trade pushes handled by a trader: decode of the frame and the push handler with its
// signal (no receiver connected), without the log line (200000 of them would be the measurement).
static void pushThroughTrader(benchmark::State &state, const sim::ReplyFrame &frame)
{
    app();
    const FileLogPaused quiet;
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
