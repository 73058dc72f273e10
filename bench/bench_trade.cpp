// Cloud trading: one order fanned out to many accounts against the simulated trade server, beside
// a baseline of plain loopback connections; and push handling through the trader.
#include "cloudtrading.h"
#include "filelog.h"
#include "connector/mrvcommandconnectorbase.h"
#include "connector/mrvconnectiongate.h"
#include "manager/mrvaccountcommands.h"
#include "message/mrvframeheader.h"
#include "message/mrvsettlementinfoconfirmmessage.h"
#include "message/mrvtradeinitmessage.h"
#include "message/mrvtradeloginmessage.h"
#include "trade/mrvstoptradingresult.h"
#include "util/mrvbytebufwriter.h"
#include "message/mrvmessagebase.h"
#include "quote/mrvinstrumentresolver.h"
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
#include <QSet>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <pthread.h>
#include <memory>
#include <vector>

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

namespace {

// The most command connections the process's connection gate held, and the most requests waiting
// for a place, sampled every millisecond on the calling thread while it lives.
struct GateSampler
{
    QTimer timer;
    int openMax = 0;
    int waitingMax = 0;
    GateSampler()
    {
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const MRVConnectionGate &gate = MRVConnectionGate::instance();
            openMax = std::max(openMax, gate.openNow());
            waitingMax = std::max(waitingMax, gate.waitingNow());
        });
        timer.start();
    }
    void report(benchmark::State &state) const
    {
        state.counters["gateOpenMax"] = openMax;
        state.counters["gateWaitingMax"] = waitingMax;
    }
};

} // namespace

// Baseline: n short-lived loopback connections (connect, 64 bytes each way, close) driven from one
// event loop.
static void loopbackConnections(benchmark::State &state, int n)
{
    const quint16 port = peersForBaseline()->echoPort;
    const QByteArray payload(64, 'x');
    StallProbe probe;
    for (auto _ : state) {
        int done = 0;
        QEventLoop loop;
        QList<QTcpSocket *> sockets;
        for (int i = 0; i < n; ++i) {
            auto *s = new QTcpSocket;
            sockets.append(s);
            QObject::connect(s, &QTcpSocket::connected, s, [s, &payload] { s->write(payload); });
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, &done, &loop, n] {
                if (s->bytesAvailable() < 64)
                    return;
                s->readAll();
                s->close();
                if (++done == n)
                    loop.quit();
            });
            s->connectToHost(QHostAddress::LocalHost, port);
        }
        if (done < n)
            loop.exec();
        qDeleteAll(sockets);
    }
    state.counters["maxStallMs"] = double(probe.worst) / 1e6;
}

static void BM_Baseline_Loopback100(benchmark::State &state)
{
    loopbackConnections(state, 100);
}
BENCHMARK(BM_Baseline_Loopback100)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline of the fan-out to 300 accounts.
static void BM_Baseline_Loopback300(benchmark::State &state)
{
    loopbackConnections(state, 300);
}
BENCHMARK(BM_Baseline_Loopback300)->Unit(benchmark::kMillisecond)->UseRealTime();

// One order to N cloud accounts: from the first request to the last completion on this thread,
// with the program's file log on (the trading windows' benchmarks it is compared with log too).
static void BM_FanOut(benchmark::State &state)
{
    const int n = int(state.range(0));
    if (!setUpTrading(n)) {
        state.SkipWithError("trading set-up failed");
        return;
    }
    const ExtraTradersStopped extra(n);
    const FileLogOn fileLog(state);
    MRVTraderManager *m = MRVTraderManager::getInstance();
    StallProbe probe;
    GateSampler gate;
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
    gate.report(state);
}
BENCHMARK(BM_FanOut)->Arg(1)->Arg(10)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same fan-out through the account port, as the order windows send it: the answers come back
// through the window's context.
static void BM_FanOutPort(benchmark::State &state)
{
    const int n = int(state.range(0));
    if (!setUpTrading(n)) {
        state.SkipWithError("trading set-up failed");
        return;
    }
    const ExtraTradersStopped extra(n);
    const FileLogOn fileLog(state);
    MRVAccountCommands *port = MRVAccountCommands::forRoad(MRVAccountRoad::Cloud);
    // Resolved once, as the window does before its send.
    const MRVInstrumentResolution rb = MRVInstrumentResolver::resolve(QStringLiteral("rb2605"));
    QObject window;
    StallProbe probe;
    GateSampler gate;
    for (auto _ : state) {
        int done = 0;
        QEventLoop loop;
        for (int i = 0; i < n; ++i) {
            port->insertOrder(QString::number(firstAccountId + i), rb, TradeDirectionBuy,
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
    gate.report(state);
}
BENCHMARK(BM_FanOutPort)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- A login and a logout of 300 accounts -----------------------------------------------------

namespace {

QSet<QString> traderIds(const QList<MRVHttpAccount> &accounts)
{
    QSet<QString> ids;
    for (const MRVHttpAccount &a : accounts)
        ids.insert(QString::number(a.id));
    return ids;
}

// The program's login of the accounts, all started at once (the manager's pause between starts set
// to 0, as the set-up has it): from startTrading until this thread has seen every trader's status
// change to confirmed (the settlement confirmation answered). False after a minute without it.
bool loginUntilConfirmed(const QList<MRVHttpAccount> &accounts)
{
    MRVTraderManager *m = MRVTraderManager::getInstance();
    QSet<QString> waiting = traderIds(accounts);
    QEventLoop loop;
    const QMetaObject::Connection watch = QObject::connect(
        m, &MRVTraderManager::signalTraderStatusChanged, &loop, [&waiting, &loop](QString id, MRVTraderStatus ts) {
            if (ts == TraderStatusConfirmed && waiting.remove(id) && waiting.isEmpty())
                loop.quit();
        });
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    bound.start(60000);
    m->startTrading(accounts, nullptr);
    if (!waiting.isEmpty())
        loop.exec();
    QObject::disconnect(watch);
    return waiting.isEmpty();
}

// One account's sessions as the trader has them, with the simulated trade server alone: the long
// connection and its login, then a command connection with the settlement confirmation; with init,
// once it is answered, a third connection with the trade initialisation, which has the server push
// the account's lists on the long connection (as the trader asks on its confirmation). The
// requests are encoded before the timing; the replies are cut and decoded as they arrive.
class PeerSession : public QObject
{
public:
    PeerSession(const MRVHttpAccount &account, quint16 port, std::function<void()> confirmed, bool init = false)
        : m_port(port)
        , m_confirmed(std::move(confirmed))
        , m_withInit(init)
    {
        MRVTradeLoginMessage login(90, account.accountName, account.accountPassword, account.brokerid, 0, QString(),
                                   false, QString(), QString(), QString(), QStringList(), QStringList());
        MRVByteBufWriter writer;
        login.encodeRequest(writer);
        m_loginBytes = writer.toByteArray();
        QObject::connect(&m_long, &QTcpSocket::connected, this, [this] { m_long.write(m_loginBytes); });
        QObject::connect(&m_long, &QTcpSocket::readyRead, this, [this] { readLong(); });
        QObject::connect(&m_command, &QTcpSocket::connected, this, [this] {
            MRVSettlementInfoConfirmMessage confirm(m_session);
            MRVByteBufWriter writer;
            confirm.encodeRequest(writer);
            m_command.write(writer.data(), writer.getWritePos());
        });
        QObject::connect(&m_command, &QTcpSocket::readyRead, this, [this] { readCommand(); });
        QObject::connect(&m_init, &QTcpSocket::connected, this, [this] {
            MRVTradeInitMessage init(m_session);
            MRVByteBufWriter writer;
            init.encodeRequest(writer);
            m_init.write(writer.data(), writer.getWritePos());
        });
        QObject::connect(&m_init, &QTcpSocket::readyRead, this, [this] {
            MRVFrameHeader header;
            QByteArray frame;
            if (nextFrame(m_init, header, frame))
                m_init.close();
        });
    }
    void start()
    {
        m_long.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_long.connectToHost(QHostAddress::LocalHost, m_port);
    }
    void stop() { m_long.close(); }
    QTcpSocket &longConnection() { return m_long; }

private:
    // The next whole frame of the socket, or false.
    static bool nextFrame(QTcpSocket &socket, MRVFrameHeader &header, QByteArray &frame)
    {
        if (MRVFrameHeader::peek(&socket, header) != MRVFrameHeader::Status::Complete)
            return false;
        frame = socket.read(header.frameSize());
        return true;
    }
    void readLong()
    {
        MRVFrameHeader header;
        QByteArray frame;
        while (nextFrame(m_long, header, frame)) {
            if (header.opcode != MRVTradeLoginMessage::commandCode)
                continue;
            MRVTradeLoginMessage reply(0, QString(), QString(), QString(), 0, QString(), false, QString(), QString(),
                                       QString(), QStringList(), QStringList());
            MRVByteBufReader reader(frame.constData() + MRVFrameHeader::size, quint32(header.length));
            reply.decodeResponse(header.opcode, header.headerFlag, header.errorID, reader);
            m_session = reply.getLoginData().newSessionID;
            m_command.setSocketOption(QAbstractSocket::LowDelayOption, 1);
            m_command.connectToHost(QHostAddress::LocalHost, m_port);
        }
    }
    void readCommand()
    {
        MRVFrameHeader header;
        QByteArray frame;
        if (!nextFrame(m_command, header, frame))
            return;
        MRVSettlementInfoConfirmMessage reply(m_session);
        MRVByteBufReader reader(frame.constData() + MRVFrameHeader::size, quint32(header.length));
        reply.decodeResponse(header.opcode, header.headerFlag, header.errorID, reader);
        m_command.close();
        if (!reply.getDecodeResult() || reply.confirmData.errorCode != 0)
            return;
        m_confirmed();
        if (m_withInit) {
            m_init.setSocketOption(QAbstractSocket::LowDelayOption, 1);
            m_init.connectToHost(QHostAddress::LocalHost, m_port);
        }
    }

    quint16 m_port;
    std::function<void()> m_confirmed;
    bool m_withInit;
    QByteArray m_loginBytes;
    qint32 m_session = 0;
    QTcpSocket m_long;
    QTcpSocket m_command;
    QTcpSocket m_init;
};

// The same accounts' sessions with the peers alone, all started at once, until every confirmation
// is answered (with init, each confirmed session also asks its trade initialisation); false after
// a minute without it.
bool peerLoginUntilConfirmed(std::vector<std::unique_ptr<PeerSession>> &sessions,
                             const QList<MRVHttpAccount> &accounts, quint16 port, bool init = false)
{
    int confirmed = 0;
    const int n = accounts.size();
    QEventLoop loop;
    sessions.clear();
    for (const MRVHttpAccount &a : accounts) {
        sessions.push_back(std::make_unique<PeerSession>(
            a, port,
            [&confirmed, &loop, n] {
                if (++confirmed == n)
                    loop.quit();
            },
            init));
    }
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    bound.start(60000);
    for (const auto &s : sessions)
        s->start();
    if (confirmed < n)
        loop.exec();
    return confirmed == n;
}

double secondsOf(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

// The CPU clock of the trader manager's thread.
clockid_t managerThreadClock()
{
    clockid_t clock{};
    QMetaObject::invokeMethod(
        MRVTraderManager::getInstance(), [&clock] { pthread_getcpuclockid(pthread_self(), &clock); },
        Qt::BlockingQueuedConnection);
    return clock;
}

double cpuSecondsOf(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The CPU time per iteration of the threads a login runs on: the calling thread (the baseline's
// sessions), the trader manager's, its command threads' and the simulated peers'; what they used,
// without the waits for a core that a loaded machine adds to the wall time.
struct ThreadsCpu
{
    qint64 caller = 0, manager = 0, command = 0, peers = 0;
    qint64 callerAt = 0, managerAt = 0, commandAt = 0, peersAt = 0;
    int runs = 0;
    void begin()
    {
        callerAt = StallProbe::threadCpuNs();
        managerAt = threadsCpuNs("MRVTraderManager");
        commandAt = threadsCpuNs("MRVTradeCommand");
        peersAt = threadsCpuNs(peersThreadName);
    }
    void end()
    {
        caller += StallProbe::threadCpuNs() - callerAt;
        manager += threadsCpuNs("MRVTraderManager") - managerAt;
        command += threadsCpuNs("MRVTradeCommand") - commandAt;
        peers += threadsCpuNs(peersThreadName) - peersAt;
        ++runs;
    }
    void report(benchmark::State &state) const
    {
        const double per = 1e6 * std::max(1, runs);
        state.counters["callerCpuMs"] = double(caller) / per;
        state.counters["managerCpuMs"] = double(manager) / per;
        state.counters["commandCpuMs"] = double(command) / per;
        state.counters["peersCpuMs"] = double(peers) / per;
    }
};

} // namespace

// A login of N cloud accounts until all are confirmed, as the account table's start-all runs it
// through the trader manager (the pause between starts 0); the logout between iterations is not
// timed. `gateOpenMax` is the most command connections the connection gate held at once.
static void BM_CloudLogin(benchmark::State &state)
{
    const int n = int(state.range(0));
    if (!setUpTrading(n)) {
        state.SkipWithError("trading set-up failed");
        return;
    }
    const FileLogOn fileLog(state);
    const QList<MRVHttpAccount> accounts = cloudAccounts(n);
    MRVTraderManager::getInstance()->setStartPauseMs(0);
    if (!stopTraders(accounts) || !commandExchangesEnded()) {
        state.SkipWithError("the traders did not stop");
        return;
    }
    GateSampler gate;
    ThreadsCpu cpu;
    LogLineCount lines;
    long loginLines = 0, logoutLines = 0, belowInfo = 0;
    for (auto _ : state) {
        QElapsedTimer timing;
        timing.start();
        cpu.begin();
        lines.reset();
        if (!loginUntilConfirmed(accounts)) {
            state.SkipWithError("not every account was confirmed");
            break;
        }
        cpu.end();
        state.SetIterationTime(secondsOf(timing));
        // The login's lines include its trade initialisations, which end after the confirmation.
        if (!commandExchangesEnded()) {
            state.SkipWithError("the trade initialisations did not end");
            break;
        }
        loginLines += lines.infoOrAbove();
        belowInfo += lines.below();
        lines.reset();
        // Stopped, and the last login's trade initialisations ended: each login starts from
        // stopped accounts with nothing of the one before still holding the gate's places.
        if (!stopTraders(accounts) || !commandExchangesEnded()) {
            state.SkipWithError("the traders did not stop");
            break;
        }
        logoutLines += lines.infoOrAbove();
        belowInfo += lines.below();
    }
    gate.report(state);
    cpu.report(state);
    // The day's file per account and login or logout: the lines at INFO and above, and the others
    // the file takes (DEBUG) over both.
    const double perAccount = double(n) * double(std::max<int64_t>(1, state.iterations()));
    state.counters["loginLinesPerAccount"] = double(loginLines) / perAccount;
    state.counters["logoutLinesPerAccount"] = double(logoutLines) / perAccount;
    state.counters["debugLinesPerAccount"] = double(belowInfo) / perAccount;
    // The set-up's traders run again for the benchmarks after this one, the others stay stopped.
    setUpTrading();
}
BENCHMARK(BM_CloudLogin)->Arg(300)->Unit(benchmark::kMillisecond)->UseManualTime();

// The baseline: the same sessions with the simulated trade server alone (plain sockets on this
// thread's event loop, no gate), all at once; closing them between iterations is not timed.
static void peerLogin(benchmark::State &state, bool init)
{
    if (!setUpTrading()) {
        state.SkipWithError("trading set-up failed");
        return;
    }
    const QList<MRVHttpAccount> accounts = cloudAccounts(int(state.range(0)));
    const quint16 port = tradingPeers()->tradePort;
    std::vector<std::unique_ptr<PeerSession>> sessions;
    ThreadsCpu cpu;
    for (auto _ : state) {
        QElapsedTimer timing;
        timing.start();
        cpu.begin();
        if (!peerLoginUntilConfirmed(sessions, accounts, port, init)) {
            state.SkipWithError("not every session was confirmed");
            break;
        }
        cpu.end();
        state.SetIterationTime(secondsOf(timing));
        sessions.clear();
        QCoreApplication::processEvents();
    }
    cpu.report(state);
}

// Login and settlement confirmation only, without the trade initialisation the trader asks on
// each confirmation.
static void BM_Baseline_PeerLogin(benchmark::State &state)
{
    peerLogin(state, false);
}
BENCHMARK(BM_Baseline_PeerLogin)->Arg(300)->Unit(benchmark::kMillisecond)->UseManualTime();

// The whole of the trader's sessions up to its confirmation: each confirmed session asks its trade
// initialisation as the trader does, so the server's answers and list pushes of the sessions
// confirmed first fall within the login of the others, as they do in BM_CloudLogin.
static void BM_Baseline_PeerLoginInit(benchmark::State &state)
{
    peerLogin(state, true);
}
BENCHMARK(BM_Baseline_PeerLoginInit)->Arg(300)->Unit(benchmark::kMillisecond)->UseManualTime();

// A logout of N confirmed cloud accounts: stopTrading until the manager answers that every trader
// stopped; the login between iterations is not timed.
static void BM_CloudLogout(benchmark::State &state)
{
    const int n = int(state.range(0));
    if (!setUpTrading(n)) {
        state.SkipWithError("trading set-up failed");
        return;
    }
    const FileLogOn fileLog(state);
    const QList<MRVHttpAccount> accounts = cloudAccounts(n);
    MRVTraderManager::getInstance()->setStartPauseMs(0);
    const clockid_t managerClock = managerThreadClock();
    double managerCpu = 0;
    for (auto _ : state) {
        QElapsedTimer timing;
        timing.start();
        const double cpuBefore = cpuSecondsOf(managerClock);
        if (!stopTraders(accounts)) {
            state.SkipWithError("the traders did not stop");
            break;
        }
        managerCpu += cpuSecondsOf(managerClock) - cpuBefore;
        state.SetIterationTime(secondsOf(timing));
        if (!loginUntilConfirmed(accounts)) {
            state.SkipWithError("not every account was confirmed");
            break;
        }
    }
    // The manager's thread's CPU time from the call to the answer: the stops without the waits
    // for a core that a loaded machine adds to the wall time.
    state.counters["managerCpuMs"] = benchmark::Counter(managerCpu * 1e3 / double(std::max<int64_t>(1, state.iterations())));
    stopExtraTraders();
}
BENCHMARK(BM_CloudLogout)->Arg(300)->Unit(benchmark::kMillisecond)->UseManualTime();

// The baseline: the same sessions' long connections closed by plain sockets, until each reported
// its close; the logins between iterations are not timed.
static void BM_Baseline_PeerLogout(benchmark::State &state)
{
    if (!setUpTrading()) {
        state.SkipWithError("trading set-up failed");
        return;
    }
    const QList<MRVHttpAccount> accounts = cloudAccounts(int(state.range(0)));
    const quint16 port = tradingPeers()->tradePort;
    std::vector<std::unique_ptr<PeerSession>> sessions;
    double closeCpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const bool loggedIn = peerLoginUntilConfirmed(sessions, accounts, port);
        state.ResumeTiming();
        if (!loggedIn) {
            state.SkipWithError("not every session was confirmed");
            break;
        }
        QElapsedTimer timing;
        timing.start();
        const double cpuBefore = cpuSecondsOf(CLOCK_THREAD_CPUTIME_ID);
        int closed = 0;
        const int n = accounts.size();
        for (const auto &s : sessions) {
            QObject::connect(&s->longConnection(), &QTcpSocket::disconnected, [&closed] { ++closed; });
            s->stop();
        }
        while (closed < n)
            QCoreApplication::processEvents();
        closeCpu += cpuSecondsOf(CLOCK_THREAD_CPUTIME_ID) - cpuBefore;
        state.SetIterationTime(secondsOf(timing));
        sessions.clear();
    }
    // This thread's CPU time for the closes, beside the manager's of the program's logout.
    state.counters["closeCpuMs"] = benchmark::Counter(closeCpu * 1e3 / double(std::max<int64_t>(1, state.iterations())));
}
BENCHMARK(BM_Baseline_PeerLogout)->Arg(300)->Unit(benchmark::kMillisecond)->UseManualTime();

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
