#include "connector/mrvquotecommandconnector.h"
#include "connector/mrvtradecommandconnector.h"
#include "manager/mrvengineservices.h"
#include "message/quote/mrvquotegetexchangemessage.h"
#include "message/mrvtradeorderactionmessage.h"
#include "service/mrvbrokerinfomanager.h"
#include "service/mrvmasterdatamanager.h"
#include "support/hungpeer.h"
#include "support/logcapture.h"
#include "support/testworkspace.h"
#include "support/threadwarnings.h"

#include <QtTest>
#include <atomic>

class TestEngineServices : public QObject
{
    Q_OBJECT
private slots:
    void exitWaitsForWorkerExchangesAndStartsNoMore();
};

void TestEngineServices::exitWaitsForWorkerExchangesAndStartsNoMore()
{
    TestWorkspace workspace;
    HungPeer hung;
    QVERIFY(hung.isListening());
    const QString host = QStringLiteral("127.0.0.1");

    // A quote and a trade request on worker threads, both to a peer that never answers: they run
    // on past the exit unless it waits for them.
    std::atomic<int> quoteCalls{0}, tradeCalls{0};
    auto *quote = new MRVQuoteCommandConnector(nullptr, true);
    quote->setTimeoutMs(300);
    QVERIFY(quote->connectStart(host, hung.serverPort(), new MRVQuoteGetExchangeMessage(1),
                                [&](MRVQuoteMessageBase *reply) { quoteCalls += reply ? 100 : 1; }));
    auto *trade = new MRVTradeCommandConnector(nullptr, true);
    trade->setTimeoutMs(600);
    QVERIFY(trade->connectStart(host, hung.serverPort(), new MRVTradeOrderActionMessage(1),
                                [&](MRVMessageBase *reply) { tradeCalls += reply ? 100 : 1; }));
    QTRY_COMPARE(hung.accepted(), 2);
    QCOMPARE(quoteCalls.load() + tradeCalls.load(), 0);
    // The start-up's broker list, fetched on its manager's own thread from the same silent peer
    // (the default time-out, far past the workers'), is still open at the exit.
    MRVHttpMaster tradeServer;
    tradeServer.value1 = host;
    tradeServer.value2 = QString::number(hung.serverPort());
    MRVMasterDataManager::instance()->addTradeServers({tradeServer});
    emit MRVBrokerInfoManager::getInstance()->signalRefreshFetchBroker();
    QTRY_COMPARE(hung.accepted(), 3);

    // The exit returns only once the workers' exchanges ended, by their own time-outs, and the
    // broker list's was dropped with its thread: nothing is left to reach the process's statics
    // after main.
    MRVEngineServices::shutDown();
    QCOMPARE(quoteCalls.load(), 1);
    QCOMPARE(tradeCalls.load(), 1);
    QCOMPARE(MRVCommandConnectorBase::liveConnectors(), 0);

    // A request after the exit is refused at once: it reaches no peer and its message stays here.
    LogCapture log;
    auto *late = new MRVTradeCommandConnector(nullptr, true);
    auto *message = new MRVTradeOrderActionMessage(1);
    QVERIFY(!late->connectStart(host, hung.serverPort(), message, [&](MRVMessageBase *) { ++tradeCalls; }));
    delete message;
    QVERIFY(log.contains(QStringLiteral("程序正在退出，请求未发出")));
    QTRY_COMPARE(MRVCommandConnectorBase::liveConnectors(), 0);
    QCOMPARE(tradeCalls.load(), 1);
    QCOMPARE(hung.accepted(), 3);
    QTRY_COMPARE(MRVCommandConnectorBase::liveWorkerThreads(), 0);
}

KORVEL_GUILESS_TEST_MAIN_CHECKING_THREADS(TestEngineServices)
#include "tst_engineservices.moc"
