// Market data on its hot paths, each beside a baseline measured in the same run: quote pushes from
// long-connection bytes into the slot store, pushes from the simulated server through loopback,
// and the reference load of 5000 futures and 25000 options.
#include "guiapplication.h"
#include "allocationcounter.h"
#include "processmemory.h"
#include "referencejson.h"
#include "referenceload.h"
#include "spinuntil.h"

#include "data/mrvinstrumentquotedatacollector.h"
#include "data/mrvinstrumentquotedataunit.h"
#include "data/mrvoptionquotedatacollector.h"
#include "data/mrvoptionquotedataunit.h"
#include "quote/mrvquotemanager.h"
#include "quote/pushoptionregistdata.h"
#include "quote/pushregistdata.h"
#include "sim/frameconnection.h"
#include "sim/quotemarket.h"
#include "sim/quotemessages.h"
#include "sim/simpeers.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <cstring>
#include <memory>
#include <vector>

namespace {

QCoreApplication *application()
{
    return benchApplication();
}

// A loaded quote manager on the benchmark's own thread, its lists taken from the simulated server's
// capacity market (5000 futures, 25000 options); the session is stopped afterwards, so that bytes
// fed in by hand are the only traffic.
struct LoadedMarket
{
    sim::SimPeers peers;
    std::unique_ptr<sim::QuoteMarket> market;
    std::unique_ptr<MRVQuoteManager> manager;

    LoadedMarket()
    {
        application();
        peers.start();
        market = std::make_unique<sim::QuoteMarket>(peers.quote(), sim::MarketFixture::capacity());
        manager = std::make_unique<MRVQuoteManager>();
        manager->setCommandTimeoutMs(60000);
        manager->slotStartQuote(QStringLiteral("127.0.0.1"), peers.ports().quote);
        spinUntil([this] { return manager->isInitFinished(); }, 120000);
        spinUntil([] { return MRVOptionQuoteDataCollector::getInstance()->getOptionQuoteData(
                                  sim::MarketFixture::capacity(1, 1).options.first().id) != nullptr; },
                  10000);
        manager->slotStopQuote();
    }
};

LoadedMarket &loadedMarket()
{
    static LoadedMarket *loaded = new LoadedMarket;
    return *loaded;
}

// A recorded stream of futures pushes over `instruments` instruments, as the random walk moves them.
QByteArray pushStream(const sim::MarketFixture &fixture, int instruments, int frames)
{
    sim::MarketGenerator generator(fixture, 7);
    QByteArray stream;
    for (int n = 0; n < frames; ++n) {
        const int index = n % instruments;
        const sim::PushItems items = n < instruments ? generator.fullItems(index) : generator.step(index);
        sim::FuturesQuotePush push;
        push.instrumentId = fixture.instruments.at(index).id;
        push.hour = 10;
        push.minute = 5;
        push.second = qint8(n % 60);
        for (const auto &item : items)
            push.items.append({item.first, item.second});
        sim::ReplyFrame frame;
        frame.opcode = sim::QuoteCommand::PushQuote;
        frame.body = sim::encodeFuturesQuotePush(push);
        stream += sim::encodeReply(frame);
    }
    return stream;
}

void reportAllocations(benchmark::State &state, std::uint64_t allocations, double perIteration)
{
    state.counters["allocs/push"] =
        benchmark::Counter(double(allocations) / perIteration, benchmark::Counter::kAvgIterations);
}

// ---- 1. Bytes of the long connection to the slot store, one core --------------------------------

void BM_PushBytesToSlotStore(benchmark::State &state)
{
    LoadedMarket &loaded = loadedMarket();
    const int instruments = int(state.range(0));
    const int frames = 10000;
    const QByteArray stream = pushStream(loaded.market->fixture(), instruments, frames);
    loaded.manager->processReceivedBytes(stream); // first quotes: every later pass is a later quote
    AllocationCounter::start();
    for (auto _ : state) {
        const int handled = loaded.manager->processReceivedBytes(stream);
        benchmark::DoNotOptimize(handled);
    }
    reportAllocations(state, AllocationCounter::stop(), frames);
    state.SetItemsProcessed(state.iterations() * frames);
    state.SetBytesProcessed(state.iterations() * stream.size());
    state.counters["bytes/push"] = double(stream.size()) / frames;
}
BENCHMARK(BM_PushBytesToSlotStore)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

// The baseline: a fixed 120-byte record decoded, its 10-byte id found in a flat open-addressing
// table, its fields copied into a 30000-entry array.
struct FlatRecord
{
    char id[10];
    qint32 ints[10];
    double doubles[5];
    float floats[7];
    qint16 count;
};

struct FlatTable
{
    static constexpr quint32 size = 65536;
    std::vector<std::array<char, 10>> keys = std::vector<std::array<char, 10>>(size);
    std::vector<int> values = std::vector<int>(size, -1);

    static quint32 hash(const char *id)
    {
        quint32 h = 2166136261u;
        for (int i = 0; i < 10; ++i)
            h = (h ^ quint8(id[i])) * 16777619u;
        return h;
    }
    void insert(const char *id, int value)
    {
        for (quint32 i = hash(id) & (size - 1);; i = (i + 1) & (size - 1)) {
            if (values[i] < 0) {
                std::memcpy(keys[i].data(), id, 10);
                values[i] = value;
                return;
            }
        }
    }
    int find(const char *id) const
    {
        for (quint32 i = hash(id) & (size - 1);; i = (i + 1) & (size - 1)) {
            if (values[i] < 0)
                return -1;
            if (std::memcmp(keys[i].data(), id, 10) == 0)
                return values[i];
        }
    }
};

void BM_Baseline_FlatRecordToArray(benchmark::State &state)
{
    const int instruments = int(state.range(0));
    const int frames = 10000;
    FlatTable table;
    std::vector<FlatRecord> records(30000);
    QByteArray stream(frames * 120, '\0');
    for (int i = 0; i < instruments; ++i) {
        char id[10] = {};
        std::snprintf(id, sizeof id, "x%06d", i % 1000000);
        table.insert(id, i);
    }
    for (int n = 0; n < frames; ++n) {
        char *p = stream.data() + n * 120;
        std::snprintf(p, 10, "x%06d", n % instruments);
        for (int k = 10; k < 120; ++k)
            p[k] = char(n + k);
    }
    AllocationCounter::start();
    for (auto _ : state) {
        const char *p = stream.constData();
        for (int n = 0; n < frames; ++n, p += 120) {
            const int slot = table.find(p);
            if (slot < 0)
                continue;
            FlatRecord r;
            std::memcpy(r.id, p, 10);
            const char *q = p + 10;
            for (int i = 0; i < 10; ++i, q += 4)
                r.ints[i] = qFromBigEndian<qint32>(q);
            for (int i = 0; i < 5; ++i, q += 8) {
                const quint64 bits = qFromBigEndian<quint64>(q);
                std::memcpy(&r.doubles[i], &bits, 8);
            }
            for (int i = 0; i < 7; ++i, q += 4) {
                const quint32 bits = qFromBigEndian<quint32>(q);
                std::memcpy(&r.floats[i], &bits, 4);
            }
            r.count = qFromBigEndian<qint16>(q); // 10 + 40 + 40 + 28 + 2 = 120 bytes
            records[size_t(slot)] = r;
        }
        benchmark::DoNotOptimize(records.data());
    }
    reportAllocations(state, AllocationCounter::stop(), frames);
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_Baseline_FlatRecordToArray)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

// ---- 2. From the simulated server through loopback into the slot store -------------------------

void BM_LoopbackPushesToSlotStore(benchmark::State &state)
{
    application();
    sim::SimPeers peers;
    peers.start();
    sim::QuoteMarket market(peers.quote(), sim::MarketFixture::capacity());
    MRVQuoteManager manager;
    manager.setCommandTimeoutMs(60000);
    manager.init(); // on its own thread, as in the terminal
    manager.startQuote(QStringLiteral("127.0.0.1"), peers.ports().quote);
    if (!spinUntil([&] { return manager.isInitFinished(); }, 120000)) {
        state.SkipWithError("the lists did not load");
        return;
    }
    const int instruments = int(state.range(0));
    const int frames = 20000;
    const QByteArray stream = pushStream(market.fixture(), instruments, frames);
    sim::FrameConnection *connection = nullptr;
    for (const sim::QuoteSession &s : peers.quote().sessions())
        connection = s.longConnection ? s.longConnection.data() : connection;
    if (!connection) {
        state.SkipWithError("no long connection");
        return;
    }
    for (auto _ : state) {
        const quint64 before = manager.mergedPushCount();
        connection->sendRaw(stream);
        if (!spinUntil([&] { return manager.mergedPushCount() >= before + frames; }, 60000)) {
            state.SkipWithError("pushes were not all merged");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * frames);
    manager.shutdown();
}
BENCHMARK(BM_LoopbackPushesToSlotStore)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: a plain QTcpSocket reader on its own thread cutting 100-byte frames.
void BM_Baseline_LoopbackReader(benchmark::State &state)
{
    application();
    const int frames = 20000;
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    std::atomic<quint64> read{0};
    QThread readerThread;
    QTcpSocket *reader = new QTcpSocket;
    reader->moveToThread(&readerThread);
    QObject::connect(reader, &QTcpSocket::readyRead, reader, [reader, &read] {
        char frame[100];
        while (reader->bytesAvailable() >= 100) {
            reader->read(frame, 100);
            read.fetch_add(1, std::memory_order_relaxed);
        }
    });
    readerThread.start();
    const quint16 port = server.serverPort();
    QMetaObject::invokeMethod(reader, [reader, port] { reader->connectToHost(QHostAddress::LocalHost, port); });
    spinUntil([&] { return server.hasPendingConnections(); }, 5000);
    QTcpSocket *writer = server.nextPendingConnection();
    const QByteArray stream(frames * 100, 'x');
    for (auto _ : state) {
        const quint64 before = read.load();
        writer->write(stream);
        if (!spinUntil([&] { return read.load() >= before + frames; }, 60000)) {
            state.SkipWithError("frames were not all read");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * frames);
    QMetaObject::invokeMethod(reader, [reader] { reader->deleteLater(); });
    readerThread.quit();
    readerThread.wait();
}
BENCHMARK(BM_Baseline_LoopbackReader)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- 3. Reference load of 5000 futures and 25000 options ----------------------------------------

// The peak resident growth of one run of korvel-refmem (next to this program) with these
// arguments, each in a fresh process; this thread's event loop runs meanwhile (the simulated
// server lives on it). -1 when the run failed.
long childPeakKb(const QStringList &arguments)
{
    QProcess child;
    QEventLoop loop;
    QObject::connect(&child, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop,
                     &QEventLoop::quit);
    QObject::connect(&child, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    child.start(QCoreApplication::applicationDirPath() + QStringLiteral("/korvel-refmem"), arguments);
    if (child.state() != QProcess::NotRunning)
        loop.exec();
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return -1;
    const QByteArray out = child.readAllStandardOutput().trimmed();
    return out.startsWith("peak_kB=") ? out.mid(8).toLong() : -1;
}

long jsonPeakKb(const QByteArray &json)
{
    QTemporaryFile file;
    if (!file.open() || file.write(json) != json.size() || !file.flush())
        return -1;
    return childPeakKb({QStringLiteral("json"), file.fileName()});
}

// What the loaded lists and stores hold as plain bytes: the fixed registration tables and slot
// stores, and the six lists as the server sends them.
double rawReferenceKb(const sim::QuoteReferenceData &lists)
{
    const double stores = MRVQuoteManager::InstrumentCapacity * double(sizeof(PushRegistData))
        + MRVQuoteManager::OptionCapacity * double(sizeof(PushOptionRegistData))
        + MRVInstrumentQuoteDataCollector::SlotCount * double(sizeof(MRVInstrumentQuoteDataUnit))
        + MRVOptionQuoteDataCollector::SlotCount * double(sizeof(MRVOptionQuoteDataUnit));
    const double wire = sim::encodeInstrumentExList(lists.instrumentsEx).size()
        + sim::encodeProductList(lists.products).size() + sim::encodeExchangeList(lists.exchanges).size()
        + sim::encodeInstrumentList(lists.mainInstruments).size()
        + sim::encodeInstrumentList(lists.nightInstruments).size() + sim::encodeOptionList(lists.options).size();
    return (stores + wire) / 1024.0;
}

void BM_ReferenceLoad(benchmark::State &state)
{
    application();
    sim::SimPeers peers;
    peers.start();
    sim::QuoteMarket market(peers.quote(), sim::MarketFixture::capacity());
    const quint16 port = peers.ports().quote;
    long peakGrowth = 0; // within this process: later iterations reuse memory the earlier freed
    for (auto _ : state) {
        const long before = ProcessMemory::residentKb();
        const bool loaded = loadReferenceLists(
            port, [&] { peakGrowth = qMax(peakGrowth, ProcessMemory::residentKb() - before); });
        if (!loaded) {
            state.SkipWithError("the lists did not load");
            break;
        }
    }
    state.counters["rss_growth_kB"] = double(peakGrowth);
}
BENCHMARK(BM_ReferenceLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The baseline: the same lists as one JSON file parsed with QJsonDocument into plain records.
void BM_Baseline_ReferenceJson(benchmark::State &state)
{
    const QByteArray json = capacityReferenceJson();
    long peakGrowth = 0;
    for (auto _ : state) {
        const long before = ProcessMemory::residentKb();
        const int records = parseReferenceJson(
            json, [&] { peakGrowth = qMax(peakGrowth, ProcessMemory::residentKb() - before); });
        benchmark::DoNotOptimize(records);
    }
    state.counters["rss_growth_kB"] = double(peakGrowth);
    state.counters["json_kB"] = double(json.size()) / 1024.0;
}
BENCHMARK(BM_Baseline_ReferenceJson)->Unit(benchmark::kMillisecond)->Iterations(3);

// Peak memory of the load and of the baseline, each in a fresh process of its own (the growth
// within this long-running process hides behind memory that earlier work freed), beside the
// target's limit: the baseline plus four times the raw bytes. Registered after the timed
// benchmarks: starting a process makes this one's pages copy-on-write for a while.
void BM_ReferencePeakMemory(benchmark::State &state)
{
    application();
    sim::SimPeers peers;
    peers.start();
    sim::QuoteMarket market(peers.quote(), sim::MarketFixture::capacity());
    const QByteArray json = capacityReferenceJson();
    long loadPeak = -1, jsonPeak = -1;
    for (auto _ : state) {
        loadPeak = childPeakKb({QStringLiteral("load"), QString::number(peers.ports().quote)});
        jsonPeak = jsonPeakKb(json);
    }
    if (loadPeak < 0 || jsonPeak < 0)
        state.SkipWithError("a measuring process failed");
    const double raw = rawReferenceKb(peers.quote().referenceData());
    state.counters["load_peak_kB"] = double(loadPeak);
    state.counters["json_peak_kB"] = double(jsonPeak);
    state.counters["raw_kB"] = raw;
    state.counters["limit_kB"] = double(jsonPeak) + 4 * raw;
}
BENCHMARK(BM_ReferencePeakMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
