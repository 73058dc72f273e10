#pragma once

// A quote manager connected to the simulated quote server's market, with recorders for what it
// emits; shared by the quote manager's peer tests.
#include "message/quote/mrvquotemessagebase.h"
#include "message/quote/mrvquoteregistnoimplmessage.h"
#include "quote/mrvquotemanager.h"
#include "sim/quotemarket.h"
#include "sim/simpeers.h"
#include "support/testworkspace.h"
#include "connector/mrvcommandconnectorbase.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QtTest>
#include <atomic>
#include <memory>

using namespace sim;

// Collects what the quote manager emits, on the test thread.
class Recorder : public QObject
{
    Q_OBJECT
public:
    QList<int> statuses;
    QList<QPair<QString, int>> inits;
    QList<MRVInstrumentQuoteModel> instrumentQuotes;
    QList<MRVInstrumentQuoteModel> optionQuotes;

    void watch(MRVQuoteManager *m)
    {
        connect(m, &MRVQuoteManager::signalStatusChanged, this, [this](MRVQuoteManager::QuoteManagerStatus s) {
            statuses << int(s);
        }, Qt::QueuedConnection);
        connect(m, &MRVQuoteManager::signalQuoteManagerInit, this, [this](const QString &msg, int counter) {
            inits << qMakePair(msg, counter);
        }, Qt::QueuedConnection);
        connect(m, &MRVQuoteManager::signalOutInstrumentSimpleQuoteChanged, this,
                [this](const MRVInstrumentQuoteModel &q) { instrumentQuotes << q; }, Qt::QueuedConnection);
        connect(m, &MRVQuoteManager::signalOutOptionSimpleQuoteChanged, this,
                [this](const MRVInstrumentQuoteModel &q) { optionQuotes << q; }, Qt::QueuedConnection);
    }
    int quotesFor(const QString &id) const
    {
        int n = 0;
        for (const MRVInstrumentQuoteModel &q : instrumentQuotes)
            n += q.m_instrumentCode == id;
        return n;
    }
};

// Records the server clocks handed over on the quote thread.
struct ClockRecorder
{
    QMutex mutex;
    QList<MRVQuoteServerStatusModel> clocks;
    int count()
    {
        QMutexLocker lock(&mutex);
        return clocks.size();
    }
    MRVQuoteServerStatusModel last()
    {
        QMutexLocker lock(&mutex);
        return clocks.last();
    }
};

struct Harness
{
    TestWorkspace workspace;
    SimPeers peers;
    std::unique_ptr<QuoteMarket> market;
    MRVQuoteManager *manager = nullptr;
    Recorder recorder;
    std::shared_ptr<ClockRecorder> clocks = std::make_shared<ClockRecorder>();
    qint32 session = 0;

    explicit Harness(const MarketFixture &fixture = MarketFixture::standard())
    {
        peers.start();
        market = std::make_unique<QuoteMarket>(peers.quote(), fixture);
        QObject::connect(&peers.quote(), &QuoteServer::loggedIn, [this](qint32 id) { session = id; });
        manager = new MRVQuoteManager;
        manager->setHeartbeatIntervalMs(150);
        manager->setPeriodCheckIntervalMs(250);
        manager->setHeartbeatSilenceLimit(20); // a loaded machine may answer a heartbeat late
        manager->setCommandTimeoutMs(800);
        auto sink = clocks;
        manager->setServerStatusReceiver([sink](const MRVQuoteServerStatusModel &s) {
            QMutexLocker lock(&sink->mutex);
            sink->clocks << s;
        });
        recorder.watch(manager);
        manager->init();
    }
    ~Harness()
    {
        delete manager;
        // Exchanges still under way (the last session's reference load) end while the servers are
        // still there, so no worker thread of theirs outlives the test and logs during its exit.
        QElapsedTimer waited;
        waited.start();
        while ((MRVCommandConnectorBase::liveConnectors() > 0 || MRVCommandConnectorBase::liveWorkerThreads() > 0)
               && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    void start() { manager->startQuote(QStringLiteral("127.0.0.1"), peers.ports().quote); }
    int requests(quint8 command)
    {
        int n = 0;
        for (const RequestFrame &r : peers.quoteServer().receivedRequests())
            n += r.commandId == command;
        return n;
    }
    bool connected() const { return manager->getStatus() == MRVQuoteManager::QuoteManagerStatus_LongConnected; }
};

#define START_LOADED(h)                                                                                    \
    (h).start();                                                                                           \
    QTRY_VERIFY_WITH_TIMEOUT((h).manager->isInitFinished(), 10000);                                        \
    QTRY_VERIFY((h).recorder.inits.size() == 12)

// A caller's completion, run on whatever thread the connector chooses.
struct Completion
{
    std::atomic<int> calls{0};
    std::atomic<int> placeholders{0};
    std::atomic<int> nulls{0};
    MRVQuoteManager::Callback callback()
    {
        return [this](MRVQuoteMessageBase *m) {
            if (!m)
                ++nulls;
            else if (qobject_cast<MRVQuoteRegistNoImplMessage *>(m))
                ++placeholders;
            ++calls;
        };
    }
};

