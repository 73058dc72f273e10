/*
 * Runs the quote and trade command connectors against simulated servers on the loopback address
 * and checks how often, on which thread and with what message the completion function is called.
 * Each test gets a fresh workspace and fresh peers from init(), and cleanup() waits until no
 * connector or worker thread is left before it deletes them. A typical test sets a fault on a
 * server, starts an exchange through start() or fetchQuote(), and lets the QTRY macros run the
 * event loop until the counters in Completion change. Started connectors are not deleted here: the
 * live counts falling to zero show that they end themselves.
 */
#include "message/mrvmessagebase.h"
#include "connector/mrvconnectiongate.h"
#include "message/mrvrequestorderinsertmessage.h"
#include "message/quote/mrvfetchquotemessage.h"
#include "message/quote/mrvquotegetexchangemessage.h"
#include "sim/faultproxy.h"
#include "sim/tradeserver.h"
#include "sim/simpeers.h"
#include "support/hungpeer.h"
#include "support/logcapture.h"
#include "support/testworkspace.h"
#include "connector/mrvquotecommandconnector.h"
#include "connector/mrvtradecommandconnector.h"

#include <QThread>
#include <QtTest>
#include <atomic>

using namespace sim;

namespace {
// What the completion function saw.
struct Completion
{
    // Atomic because the callback may run on a worker or exchange thread while the test thread
    // polls these fields.
    std::atomic<int> calls{0};
    std::atomic<int> nullCalls{0};
    std::atomic<bool> decoded{false};
    // Stays -1 until a message arrives, so an empty exchange list (0) differs from no reply at
    // all.
    std::atomic<int> exchanges{-1};
    std::atomic<QThread *> thread{nullptr};

    // The returned function keeps a pointer to this object, so a Completion has to outlive each
    // exchange that can still call it.
    MRVQuoteCommandConnector::Callback callback()
    {
        return [this](MRVQuoteMessageBase *message) {
            thread = QThread::currentThread();
            if (!message) {
                ++nullCalls;
            } else {
                decoded = message->getDecodeResult();
                // The cast fits only the exchange-list request sent by start(). fetchQuote() sends
                // an MRVFetchQuoteMessage, and the tests using it expect null completions, which
                // do not come this way.
                exchanges = static_cast<MRVQuoteGetExchangeMessage *>(message)->exchangeList().size();
            }
            // Raised last: a test that has seen calls reach 1 can read the other fields at once,
            // even when they were written on another thread.
            ++calls;
        };
    }
};

// A trade request whose reply body is one string.
class TradeEcho : public MRVMessageBase
{
    Q_OBJECT
public:
    // The constructor passes this as qint8, where 200 becomes -56 with the same eight bits. The
    // server's handler and fault are registered under the unsigned 200.
    static constexpr quint8 command = 200;
    TradeEcho()
        : MRVMessageBase(qint8(command), 7)
    {
    }
    QString toString() override { return QStringLiteral("TradeEcho"); }
    QString reply;

protected:
    bool decodeResponseExecute(MRVByteBufReader &reader) override
    {
        reply = readString(reader);
        return true;
    }
    void encodeRequestExecute(MRVByteBufWriter &writer) override { writeString(writer, QStringLiteral("ab")); }
};
} // namespace

class TestCommandConnector : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void replyDecodesOnce_data();
    void replyDecodesOnce();
    void failuresCompleteOnceWithNull_data();
    void failuresCompleteOnceWithNull();
    void refusedStart();
    void workerModeCompletesOnItsThreadAndEnds();
    void workerModeWithContextCompletesOnTheRequesterThread();
    void workerThreadEndsWhenThePoolIsGone();
    void exchangeThreadCompletesOnce_data();
    void exchangeThreadCompletesOnce();
    void openExchangeEndsWithItsThread();
    void tradeConnectorUsesTradeFrames();
    void aHungPeerNeverHoldsAnotherPeersOrder();
    void aWaitForAPlaceCountsAgainstTheTimeout();
    void aLongReplyIsBoundedBySilenceACommandByItsWhole_data();
    void aLongReplyIsBoundedBySilenceACommandByItsWhole();

private:
    bool start(Completion &completion, bool workerMode = false, int timeoutMs = 5000, QObject *context = nullptr,
               QThread *exchangeThread = nullptr);

    SimPeers *m_peers = nullptr;
    TestWorkspace *m_workspace = nullptr;
};

namespace {
// Takes the port from the caller, so a test can aim at a HungPeer instead of the simulated quote
// server. The return value only tells whether the start was accepted; the outcome comes through
// the completion.
bool fetchQuote(quint16 port, Completion &completion, int timeoutMs)
{
    auto *connector = new MRVQuoteCommandConnector(nullptr, false);
    connector->setTimeoutMs(timeoutMs);
    auto *fetch = new MRVFetchQuoteMessage(1);
    fetch->addInstrument(QStringLiteral("rb2605"));
    return connector->connectStart(QStringLiteral("127.0.0.1"), port, fetch, completion.callback());
}
} // namespace

void TestCommandConnector::init()
{
    m_workspace = new TestWorkspace;
    m_peers = new SimPeers;
    QVERIFY(m_peers->start());
}

void TestCommandConnector::cleanup()
{
    // Every exchange ends with its connector and worker thread gone.
    QTRY_COMPARE(MRVCommandConnectorBase::liveConnectors(), 0);
    QTRY_COMPARE(MRVCommandConnectorBase::liveWorkerThreads(), 0);
    delete m_peers;
    m_peers = nullptr;
    delete m_workspace;
    m_workspace = nullptr;
}

// Sends an exchange-list request to the simulated quote server. Timeout, context and thread are
// all set before connectStart, which begins the exchange. The defaults mean no worker thread, no
// completion context and a bound of 5000 ms.
bool TestCommandConnector::start(Completion &completion, bool workerMode, int timeoutMs, QObject *context,
                                 QThread *exchangeThread)
{
    auto *connector = new MRVQuoteCommandConnector(nullptr, workerMode);
    connector->setTimeoutMs(timeoutMs);
    connector->setCompletionContext(context);
    connector->setExchangeThread(exchangeThread);
    return connector->connectStart(QStringLiteral("127.0.0.1"), m_peers->ports().quote,
                                   new MRVQuoteGetExchangeMessage(1), completion.callback());
}

void TestCommandConnector::replyDecodesOnce_data()
{
    QTest::addColumn<int>("fault");
    QTest::newRow("plain") << int(Fault::None);
    QTest::newRow("split in three writes") << int(Fault::SplitFrame);
    QTest::newRow("two frames in one write") << int(Fault::TwoFramesInOneWrite);
    QTest::newRow("late") << int(Fault::AnswerLate);
}

void TestCommandConnector::replyDecodesOnce()
{
    QFETCH(int, fault);
    m_peers->quoteServer().setFault(Fault(fault), QuoteCommand::ExchangeList, 50);
    Completion completion;
    QVERIFY(start(completion));
    QTRY_COMPARE(completion.calls.load(), 1);
    QVERIFY(completion.decoded);
    QCOMPARE(completion.exchanges.load(), QuoteServer::defaultReferenceData().exchanges.size());
    QTRY_COMPARE(MRVCommandConnectorBase::liveConnectors(), 0);
    QTest::qWait(60); // a second frame or late bytes must not complete again
    QCOMPARE(completion.calls.load(), 1);
}

// An empty logLine means that the row checks no log text, only the single null completion.
void TestCommandConnector::failuresCompleteOnceWithNull_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("logLine");
    QTest::newRow("refused") << int(Fault::Refuse) << QStringLiteral("收到了slotConnectionError:");
    QTest::newRow("closed without reply") << int(Fault::CloseWithoutAnswer) << QString();
    // The 200ms in this text is the timeout that the test passes to start(); the two have to
    // change together.
    QTest::newRow("no reply: timeout") << int(Fault::NeverAnswer) << QStringLiteral("等待应答超时(200ms)");
    QTest::newRow("negative length") << int(Fault::BadLength) << QStringLiteral("收到的帧长度无效:-1");
}

void TestCommandConnector::failuresCompleteOnceWithNull()
{
    QFETCH(int, fault);
    QFETCH(QString, logLine);
    LogCapture log;
    m_peers->quoteServer().setFault(Fault(fault), QuoteCommand::ExchangeList);
    Completion completion;
    QVERIFY(start(completion, false, 200));
    QTRY_COMPARE(completion.calls.load(), 1);
    QCOMPARE(completion.nullCalls.load(), 1);
    if (!logLine.isEmpty())
        QCOMPARE(log.count(logLine), 1);
    QTRY_COMPARE(MRVCommandConnectorBase::liveConnectors(), 0);
    // The aborted socket leaves the server without a connection.
    QTRY_VERIFY(m_peers->quoteServer().connections().isEmpty());
    // Waits beyond the 200 ms timeout, so a timer still running after the failure would show up as
    // a second call.
    QTest::qWait(250);
    QCOMPARE(completion.calls.load(), 1);
}

void TestCommandConnector::refusedStart()
{
    LogCapture log;
    Completion completion;
    // Worker mode on purpose: cleanup() then also proves that a start refused for its host leaves
    // no worker thread behind. A host of blanks only counts as empty.
    auto *blank = new MRVQuoteCommandConnector(nullptr, true);
    auto *message = new MRVQuoteGetExchangeMessage(1);
    QVERIFY(!blank->connectStart(QStringLiteral("   "), m_peers->ports().quote, message, completion.callback()));
    QVERIFY(log.contains(QStringLiteral("host值为空:")));
    delete message; // a refused start leaves the message with the caller

    auto *noMessage = new MRVQuoteCommandConnector(nullptr, false);
    QVERIFY(!noMessage->connectStart(QStringLiteral("127.0.0.1"), m_peers->ports().quote, nullptr,
                                     completion.callback()));
    QVERIFY(log.contains(QStringLiteral("message值为空:")));
    // Nothing here deletes the two refused connectors, so the count reaches zero only if they free
    // themselves. No callback and no accepted connection may result from either.
    QTRY_COMPARE(MRVCommandConnectorBase::liveConnectors(), 0);
    QCOMPARE(completion.calls.load(), 0);
    QCOMPARE(m_peers->quoteServer().acceptedCount(), 0);
}

void TestCommandConnector::workerModeCompletesOnItsThreadAndEnds()
{
    Completion completion;
    QVERIFY(start(completion, true));
    QTRY_COMPARE(completion.calls.load(), 1);
    QVERIFY(completion.decoded);
    // Without a completion context the callback runs away from the test's thread.
    QVERIFY(completion.thread.load() != QThread::currentThread());
    QTRY_COMPARE(MRVCommandConnectorBase::liveWorkerThreads(), 0);
}

void TestCommandConnector::workerThreadEndsWhenThePoolIsGone()
{
    // A connector freed on its worker thread after main returned: the global pool is gone by then.
    QThread thread;
    // Exists only to have an object living on the thread, so that invokeMethod runs the lambda
    // there. The blocking connection returns after the lambda has finished.
    QObject onThread;
    onThread.moveToThread(&thread);
    thread.start();
    QMetaObject::invokeMethod(
        &onThread, [&thread] { MRVCommandConnectorBase::releaseWorkerThread(&thread, nullptr); },
        Qt::BlockingQueuedConnection);
    // Nothing in this test calls quit(), so wait() succeeds within 5 seconds only if
    // releaseWorkerThread ended the thread's event loop, here with a null second argument.
    QVERIFY(thread.wait(5000));
}

void TestCommandConnector::workerModeWithContextCompletesOnTheRequesterThread()
{
    QObject requester;
    Completion completion;
    // The requester lives on the test's thread, and passing it as the context moves the completion
    // there although the exchange runs on a worker.
    QVERIFY(start(completion, true, 5000, &requester));
    QTRY_COMPARE(completion.calls.load(), 1);
    QVERIFY(completion.decoded);
    QCOMPARE(completion.thread.load(), QThread::currentThread());
    QTRY_COMPARE(MRVCommandConnectorBase::liveWorkerThreads(), 0);

    // A requester gone before the reply gets no call, and the message is not leaked.
    Completion orphan;
    auto *gone = new QObject;
    // The late answer leaves time to delete the context while the exchange is still open.
    m_peers->quoteServer().setFault(Fault::AnswerLate, QuoteCommand::ExchangeList, 100);
    QVERIFY(start(orphan, true, 5000, gone));
    delete gone;
    QTRY_COMPARE(MRVCommandConnectorBase::liveConnectors(), 0);
    // Runs the event loop a little longer, so a call still queued for this thread would be
    // delivered and counted.
    QTest::qWait(20);
    QCOMPARE(orphan.calls.load(), 0);
}

void TestCommandConnector::exchangeThreadCompletesOnce_data()
{
    QTest::addColumn<bool>("withContext");
    QTest::addColumn<int>("fault");
    QTest::newRow("reply, completes on the exchange thread") << false << int(Fault::None);
    QTest::newRow("reply, completes on the requester thread") << true << int(Fault::None);
    QTest::newRow("refused, requester thread") << true << int(Fault::Refuse);
    QTest::newRow("no reply, requester thread") << true << int(Fault::NeverAnswer);
}

// Here the test supplies the thread and worker mode stays off. Each row must complete exactly
// once, on the requester's thread when a context is given and otherwise on the exchange thread,
// whether a reply came or not.
void TestCommandConnector::exchangeThreadCompletesOnce()
{
    QFETCH(bool, withContext);
    QFETCH(int, fault);
    m_peers->quoteServer().setFault(Fault(fault), QuoteCommand::ExchangeList);
    QThread exchange;
    exchange.start();
    QObject requester;
    Completion completion;
    QVERIFY(start(completion, false, 200, withContext ? &requester : nullptr, &exchange));
    QTRY_COMPARE(completion.calls.load(), 1);
    // Every fault row expects a null message; only the rows with Fault::None carry a reply.
    QCOMPARE(completion.nullCalls.load(), fault == int(Fault::None) ? 0 : 1);
    QCOMPARE(completion.thread.load(), withContext ? QThread::currentThread() : &exchange);
    QTRY_COMPARE(MRVCommandConnectorBase::liveConnectors(), 0);
    QTest::qWait(250);
    QCOMPARE(completion.calls.load(), 1);
    // The thread belongs to the test and is ended only after the connector is gone. Qt aborts the
    // program when a QThread is destroyed while still running, so wait() must follow quit().
    exchange.quit();
    exchange.wait();
}

void TestCommandConnector::openExchangeEndsWithItsThread()
{
    // A shutdown ends the thread while the server is still silent: the connector must not outlive it.
    m_peers->quoteServer().setFault(Fault::NeverAnswer, QuoteCommand::ExchangeList);
    QThread exchange;
    exchange.start();
    Completion completion;
    // A bound of 60000 ms keeps the timeout from ending the exchange, so only the end of the
    // thread can.
    QVERIFY(start(completion, false, 60000, nullptr, &exchange));
    // The connection must have reached the server before the thread ends, or the test would not
    // cover an open exchange.
    QTRY_COMPARE(m_peers->quoteServer().connections().size(), 1);
    exchange.quit();
    exchange.wait();
    // A plain compare, not a retrying one: the connector has to be gone by the time wait()
    // returns. Its callback is then not called at all, not even with null.
    QCOMPARE(MRVCommandConnectorBase::liveConnectors(), 0);
    QCOMPARE(completion.calls.load(), 0);
}

void TestCommandConnector::tradeConnectorUsesTradeFrames()
{
    FrameServer &trade = m_peers->tradeServer();
    trade.setHandler(TradeEcho::command, [](FrameConnection *connection, const RequestFrame &request) {
        ReplyFrame reply;
        reply.opcode = request.commandId;
        // A string body is a two-byte length followed by its bytes: 0002, then "ok". TradeEcho
        // reads it back with readString.
        reply.body = QByteArray::fromHex("0002") + "ok";
        connection->send(reply);
    });
    trade.setFault(Fault::SplitFrame, TradeEcho::command);
    // Both modes must put together a reply that arrives in pieces.
    for (bool worker : {false, true}) {
        std::atomic<int> calls{0};
        QString reply;
        auto *connector = new MRVTradeCommandConnector(nullptr, worker);
        QVERIFY(connector->connectStart(QStringLiteral("127.0.0.1"), m_peers->ports().trade, new TradeEcho,
                                        [&](MRVMessageBase *message) {
                                            if (message)
                                                reply = static_cast<TradeEcho *>(message)->reply;
                                            // Raised after reply is written: in worker mode this
                                            // runs on another thread, and the test reads the plain
                                            // QString only once it has seen the count.
                                            ++calls;
                                        }));
        QTRY_COMPARE(calls.load(), 1);
        QCOMPARE(reply, QStringLiteral("ok"));
        QTRY_COMPARE(MRVCommandConnectorBase::liveConnectors(), 0);
    }
    // The last request comes from the worker-mode round. Its session id 7 is the one TradeEcho's
    // constructor sets, and its body is the encoded "ab": length 0002, then 61 62.
    const RequestFrame request = trade.receivedRequests().constLast();
    QCOMPARE(int(request.version), 4);
    QCOMPARE(request.sessionId, 7);
    QCOMPARE(request.body, QByteArray::fromHex("00026162"));
}

void TestCommandConnector::aHungPeerNeverHoldsAnotherPeersOrder()
{
    // One snapshot request per account of a 300-account login, to a quote server that hangs.
    HungPeer hung;
    QVERIFY(hung.isListening());
    MRVConnectionGate &gate = MRVConnectionGate::instance();
    Completion snapshots;
    // The long timeout of 600000 ms keeps every snapshot pending, so no place at the gate comes
    // free while the order is tested. Only gate.limit() of them connect; the rest wait under the
    // hung peer's key.
    for (int i = 0; i < 300; ++i)
        QVERIFY(fetchQuote(hung.serverPort(), snapshots, 600000));
    QTRY_COMPARE(hung.accepted(), gate.limit());
    QCOMPARE(gate.waitingNow(hung.key()), 300 - gate.limit());

    // An order to the healthy trade server goes out at once and is answered, the snapshots still held.
    std::atomic<int> inserts{0};
    // The returned 0 is the result that the order's reply must carry back; the counter shows that
    // the order reached the server once.
    m_peers->trade().setOrderInsertHandler([&](const OrderInsertRequest &, const TradeRequestContext &) {
        ++inserts;
        return 0;
    });
    std::atomic<int> calls{0};
    qint32 result = -1;
    auto *order = new MRVRequestOrderInsertMessage(7);
    order->instrumentid = QStringLiteral("rb2605");
    order->price = 3600;
    order->volume = 1;
    auto *connector = new MRVTradeCommandConnector(nullptr, false);
    QVERIFY(connector->connectStart(QStringLiteral("127.0.0.1"), m_peers->ports().trade, order,
                                    [&](MRVMessageBase *message) {
                                        if (message)
                                            result = static_cast<MRVRequestOrderInsertMessage *>(message)->result;
                                        ++calls;
                                    }));
    QTRY_COMPARE(calls.load(), 1);
    QCOMPARE(result, 0);
    QCOMPARE(inserts.load(), 1);
    // Still no snapshot finished and the hung peer's places are all taken, so the order did not
    // get through because one of them came free.
    QCOMPARE(snapshots.calls.load(), 0);
    QCOMPARE(gate.openNow(hung.key()), gate.limit());

    // The hung server goes: every snapshot ends without a reply.
    hung.end();
    // Requests that were still waiting for a place have to complete too, not only the connected
    // ones, hence the longer limit of 30 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(snapshots.calls.load(), 300, 30000);
    QCOMPARE(snapshots.nullCalls.load(), 300);
    QCOMPARE(gate.openNow(), 0);
    QCOMPARE(gate.waitingNow(), 0);
}

void TestCommandConnector::aWaitForAPlaceCountsAgainstTheTimeout()
{
    MRVConnectionGate &gate = MRVConnectionGate::instance();
    gate.setLimit(1);
    // The gate is one shared instance, so a limit of 1 would carry over into later tests. The
    // guard restores the default even when a failed check returns early.
    auto restore = qScopeGuard([&gate] { gate.setLimit(MRVConnectionGate::defaultLimit); });
    HungPeer hung;
    Completion first;
    QVERIFY(fetchQuote(hung.serverPort(), first, 600000));
    // The first request has to hold the only place before the second starts, or the second could
    // take it.
    QTRY_COMPARE(hung.accepted(), 1);

    // The second request never gets the place: it ends unsent in its own time, the first still held.
    LogCapture log;
    Completion second;
    QVERIFY(fetchQuote(hung.serverPort(), second, 200));
    // Checked without retrying: the second request is already queued when connectStart returns,
    // and its 200 ms run while it waits.
    QCOMPARE(gate.waitingNow(hung.key()), 1);
    QTRY_COMPARE(second.calls.load(), 1);
    QCOMPARE(second.nullCalls.load(), 1);
    QCOMPARE(gate.waitingNow(hung.key()), 0);
    QCOMPARE(gate.openNow(hung.key()), 1);
    QCOMPARE(first.calls.load(), 0);
    QVERIFY(log.contains(QStringLiteral("等待连接超时(200ms)，请求未发出")));

    hung.end();
    QTRY_COMPARE(first.calls.load(), 1);
    // The count stays at 1: the request that timed out in the queue never opened a connection.
    QCOMPARE(hung.accepted(), 1);
}

void TestCommandConnector::aLongReplyIsBoundedBySilenceACommandByItsWhole_data()
{
    QTest::addColumn<bool>("silence");
    QTest::newRow("a list: silence") << true;
    QTest::newRow("a command: the whole exchange") << false;
}

void TestCommandConnector::aLongReplyIsBoundedBySilenceACommandByItsWhole()
{
    QFETCH(bool, silence);
    // The program's choices: every quote command is a list or snapshot, a trade command an order
    // unless its caller says otherwise.
    QCOMPARE(MRVQuoteCommandConnector(nullptr, false).bound(), MRVCommandConnectorBase::Bound::Silence);
    // Both connectors in these checks are temporaries that are never started, so they can be
    // destroyed at the end of the statement.
    QCOMPARE(MRVTradeCommandConnector(nullptr, false).bound(), MRVCommandConnectorBase::Bound::Whole);
    // The list's reply trickles in over several times the bound, never silent for long.
    FaultProxy proxy(FaultProxy::Wire::Quote);
    QVERIFY(proxy.listen(m_peers->ports().quote));
    FaultProxy::Faults slow;
    // At 100 bytes per second only about 50 bytes pass within the 500 ms bound, so a longer reply
    // outlasts the bound while bytes keep arriving.
    slow.bytesPerSecond = 100;
    proxy.setFaults(slow);
    constexpr int boundMs = 500;
    Completion completion;
    auto *connector = new MRVQuoteCommandConnector(nullptr, false);
    connector->setTimeoutMs(boundMs);
    // Only this row changes the bound, as Silence is what a quote connector starts with.
    if (!silence)
        connector->setBound(MRVCommandConnectorBase::Bound::Whole);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(connector->connectStart(QStringLiteral("127.0.0.1"), proxy.port(), new MRVQuoteGetExchangeMessage(1),
                                    completion.callback()));
    QTRY_COMPARE_WITH_TIMEOUT(completion.calls.load(), 1, 30000);
    if (silence) {
        QVERIFY(completion.decoded);
        QCOMPARE(completion.exchanges.load(), QuoteServer::defaultReferenceData().exchanges.size());
        // Proves that the reply really took longer than the bound; a faster one would pass without
        // testing anything.
        QVERIFY2(clock.elapsed() > boundMs, qPrintable(QString::number(clock.elapsed())));
    } else {
        // Under Whole the same trickling reply is cut off, and the exchange completes with null
        // although bytes were still coming.
        QCOMPARE(completion.nullCalls.load(), 1);
    }
}

// Runs the tests with a QCoreApplication, so there is an event loop but no need for a display. The
// moc file is included because classes with Q_OBJECT are defined in this source file.
QTEST_GUILESS_MAIN(TestCommandConnector)
#include "tst_commandconnector.moc"
