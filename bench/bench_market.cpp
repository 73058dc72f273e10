// Market data on its hot paths, each beside a baseline measured in the same run: quote pushes from
// long-connection bytes into the slot store, pushes from the simulated server through loopback,
// and the reference load of 5000 futures and 25000 options.
#include "allocationcounter.h"

#include "data/mrvinstrumentquotedatacollector.h"
#include "data/mrvoptionquotedatacollector.h"
#include "quote/mrvquotemanager.h"
#include "sim/frameconnection.h"
#include "sim/quotemarket.h"
#include "sim/quotemessages.h"
#include "sim/simpeers.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <cstring>
#include <memory>
#include <vector>

namespace {

QCoreApplication *application()
{
    static int argc = 1;
    static char name[] = "korvel-bench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = QCoreApplication::instance() ? QCoreApplication::instance()
                                                                : new QCoreApplication(argc, argv);
    return app;
}

bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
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

void BM_ReferenceLoad(benchmark::State &state)
{
    application();
    sim::SimPeers peers;
    peers.start();
    sim::QuoteMarket market(peers.quote(), sim::MarketFixture::capacity());
    long peakGrowth = 0;
    for (auto _ : state) {
        const long before = residentKb();
        MRVQuoteManager manager;
        manager.setCommandTimeoutMs(60000);
        // The event loop blocks while the connector threads work instead of spinning beside them; it
        // ends after the handler of the sixth list has returned, as a spinning wait saw it.
        QEventLoop loop;
        QObject::connect(&manager, &MRVQuoteManager::signalQuoteManagerInit, &loop, [&](const QString &, int counter) {
            if (counter < 0 || manager.isInitFinished())
                loop.quit();
        });
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        manager.slotStartQuote(QStringLiteral("127.0.0.1"), peers.ports().quote);
        loop.exec();
        if (!manager.isInitFinished()) {
            state.SkipWithError("the lists did not load");
            break;
        }
        peakGrowth = qMax(peakGrowth, residentKb() - before);
        manager.slotStopQuote();
    }
    state.counters["rss_growth_kB"] = double(peakGrowth);
}
BENCHMARK(BM_ReferenceLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The baseline: the same lists as one JSON file parsed with QJsonDocument into plain records.
QByteArray capacityJson()
{
    const sim::MarketFixture f = sim::MarketFixture::capacity();
    QJsonArray instruments, options;
    for (const sim::FixtureInstrument &i : f.instruments)
        instruments.append(QJsonObject{{"exchangeID", i.exchange}, {"productID", i.product}, {"instrumentID", i.id},
                                       {"instrumentName", i.name}, {"volumeMultiple", i.multiple}});
    for (const sim::FixtureOption &o : f.options) {
        QJsonObject object{{"instrumentID", o.id}, {"productID", o.product}, {"instrumentName", o.name},
                           {"underlyingProductID", o.underlyingProduct}, {"exchangeID", o.exchange},
                           {"priceTick", o.tickTenThousandths}, {"volumeMultiple", o.multiple},
                           {"strike", o.strike}};
        options.append(object);
    }
    QJsonArray products;
    for (const sim::FixtureProduct &p : f.products)
        products.append(QJsonObject{{"exchangeID", p.exchange}, {"productID", p.id}, {"productName", p.name},
                                    {"priceTick", p.tick}});
    return QJsonDocument(QJsonObject{{"instruments", instruments}, {"options", options}, {"products", products}})
        .toJson(QJsonDocument::Compact);
}

void BM_Baseline_ReferenceJson(benchmark::State &state)
{
    const QByteArray json = capacityJson();
    long peakGrowth = 0;
    for (auto _ : state) {
        const long before = residentKb();
        const QJsonObject root = QJsonDocument::fromJson(json).object();
        QList<MRVInstrumentModel> instruments;
        for (const QJsonValue &v : root.value(QLatin1String("instruments")).toArray()) {
            const QJsonObject o = v.toObject();
            MRVInstrumentModel m;
            m.m_exchangeID = o.value(QLatin1String("exchangeID")).toString();
            m.m_productID = o.value(QLatin1String("productID")).toString();
            m.m_instrumentID = o.value(QLatin1String("instrumentID")).toString();
            m.m_instrumentName = o.value(QLatin1String("instrumentName")).toString();
            m.m_volumeMultiple = o.value(QLatin1String("volumeMultiple")).toInt();
            instruments.append(m);
        }
        QList<MRVOptionInstrumentModel> options;
        for (const QJsonValue &v : root.value(QLatin1String("options")).toArray()) {
            const QJsonObject o = v.toObject();
            MRVOptionInstrumentModel m;
            m.m_instrumentID = o.value(QLatin1String("instrumentID")).toString();
            m.m_productID = o.value(QLatin1String("productID")).toString();
            m.m_instrumentName = o.value(QLatin1String("instrumentName")).toString();
            m.m_underlyingProductID = o.value(QLatin1String("underlyingProductID")).toString();
            m.m_exchangeID = o.value(QLatin1String("exchangeID")).toString();
            m.m_priceTick = o.value(QLatin1String("priceTick")).toInt();
            m.m_volumeMultiple = o.value(QLatin1String("volumeMultiple")).toInt();
            m.m_extraDouble1 = o.value(QLatin1String("strike")).toDouble();
            options.append(m);
        }
        peakGrowth = qMax(peakGrowth, residentKb() - before);
        benchmark::DoNotOptimize(instruments.size() + options.size());
    }
    state.counters["rss_growth_kB"] = double(peakGrowth);
    state.counters["json_kB"] = double(json.size()) / 1024.0;
}
BENCHMARK(BM_Baseline_ReferenceJson)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
