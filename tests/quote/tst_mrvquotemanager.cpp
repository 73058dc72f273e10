// The quote manager against the simulated quote server's live market: session, reference loading,
// pushes, subscriptions and reconnection, each observed on the server's side as well.
#include "data/mrvinstrumentquotedatacollector.h"
#include "data/mrvoptionquotedatacollector.h"
#include "message/quote/mrvquotemessagebase.h"
#include "message/quote/mrvquoteregistnoimplmessage.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquotemanager.h"
#include "quote/mrvquoteproductmanager.h"
#include "quote/option/mrvquoteoptioninstrumentmanager.h"
#include "manager/userlogrecorder.h"
#include "quotemanagerharness.h"
#include "sim/faultproxy.h"
#include "support/logcapture.h"
#include "support/verboselines.h"
#include <easylogging++.h>

#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtEndian>
#include <QtTest>
#include <atomic>
#include <memory>

using namespace sim;


class TestQuoteManager : public QObject
{
    Q_OBJECT
private slots:
    void sessionPassesThroughLoginToLongConnectionWithHeartbeats();
    void connectedOnlyOnceTheServerAnsweredAHeartbeat();
    void secondInitAndStartWhileConnectedAreRefused();
    void refusedOrSilentLoginFailsAndIsRetried_data();
    void refusedOrSilentLoginFailsAndIsRetried();
    void referenceListsLoadInOrderIntoManagersRecordsAndSlots();
    void failedListStepEndsTheRunAndKeepsTheSessionAlive_data();
    void failedListStepEndsTheRunAndKeepsTheSessionAlive();
    void pushesMergeOnlyTheFieldsCarried();
    void pushesSignalTheTradingSideOnlyForItsInstruments();
    void badFramesLeaveTheStreamInStep();
    void impossibleLengthsDropTheLongConnection_data();
    void impossibleLengthsDropTheLongConnection();
    void pushBodiesCutAnywhereChangeNothing();
    void framesSplitOrJoinedInTransitAreMergedOnce_data();
    void framesSplitOrJoinedInTransitAreMergedOnce();
    void subscriptionLevelsReachTheServer();
    void theServerSeesTheCountsInTheOrderMade();
    void cancelsBelowZeroAndUnknownIdsAreLoggedAndSkipped();
    void nettedViewChangeSendsAtMostFourRequests();
    void dumpsListEveryRegisteredRecordInIndexOrder();
    void subscriptionsAreRefusedUnlessConnected();
    void aDirectReceiverMayRegisterAgainFromTheSnapshotSignal();
    void lookUpsOnOtherThreadsDuringReloads();
    void reconnectRestoresSubscriptionsAndPushes();
    void aFailedReloadAfterAReconnectIsSaidAndTriedAgain();
    void stopClearsTheSessionAndAllowsAStart();
};

void TestQuoteManager::sessionPassesThroughLoginToLongConnectionWithHeartbeats()
{
    Harness h;
    h.market->setClock(QDateTime(QDate(2024, 5, 6), QTime(9, 30, 15)));
    h.start();
    QTRY_COMPARE(h.recorder.statuses, QList<int>({1, 2, 4, 5}));
    // The first heartbeat goes at once; its reply carries the server clock to the automatic logout.
    QTRY_VERIFY(h.clocks->count() >= 1);
    QCOMPARE(h.clocks->last().year, qint16(2024));
    QCOMPARE(h.clocks->last().hourMinute(), 930);
    QCOMPARE(h.manager->lastServerStatus().second, qint8(15));
    // Then one per interval.
    const int before = h.requests(120);
    QTRY_VERIFY(h.requests(120) >= before + 3);
}

namespace {
// Stands between the terminal's long connection and the server: holds what the terminal sends
// until released, then relays both ways. The server ties a long connection to its session by the
// first heartbeat it reads, so while held the connection is up and tied to nothing.
class HeldRelay : public QTcpServer
{
public:
    explicit HeldRelay(quint16 target)
        : m_target(target)
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                m_in = s;
                connect(s, &QTcpSocket::readyRead, this, [this] {
                    const QByteArray bytes = m_in->readAll();
                    if (m_firstChunk == 0)
                        m_firstChunk = bytes.size();
                    m_held += bytes;
                    m_receivedBytes += bytes.size();
                    forward();
                });
            }
        });
    }
    // The heartbeats that reached the relay, counted in sizes of the first one.
    int heartbeatsReceived() const { return m_firstChunk > 0 ? m_receivedBytes / m_firstChunk : 0; }
    void release()
    {
        m_up = new QTcpSocket(this);
        connect(m_up, &QTcpSocket::readyRead, this, [this] { m_in->write(m_up->readAll()); });
        connect(m_up, &QTcpSocket::connected, this, [this] {
            m_open = true;
            forward();
        });
        m_up->connectToHost(QHostAddress::LocalHost, m_target);
    }

private:
    void forward()
    {
        if (m_open && !m_held.isEmpty()) {
            m_up->write(m_held);
            m_held.clear();
        }
    }

    quint16 m_target;
    QTcpSocket *m_in = nullptr;
    QTcpSocket *m_up = nullptr;
    bool m_open = false;
    QByteArray m_held;
    int m_firstChunk = 0;
    int m_receivedBytes = 0;
};
} // namespace

void TestQuoteManager::connectedOnlyOnceTheServerAnsweredAHeartbeat()
{
    // Until the server has read a heartbeat on the long connection it sends a subscription's whole
    // quote nowhere, and a server may read the subscription's own connection first: nobody may
    // subscribe before the server answered a heartbeat.
    Harness h;
    HeldRelay relay(h.peers.ports().quote);
    h.peers.quote().setLongConnectionPort(relay.serverPort());
    h.start();
    // Up, and beating: the status reported on the first heartbeat's writing was delivered long
    // before the second heartbeat reached the relay.
    QTRY_VERIFY(relay.heartbeatsReceived() >= 2);
    QCOMPARE(h.recorder.statuses, QList<int>({1, 2, 4}));
    QVERIFY(!h.manager->registQuote(MRVQuoteRegistType_RegistSimple, true, {"rb2405"}, {}));
    relay.release();
    QTRY_COMPARE(h.recorder.statuses, QList<int>({1, 2, 4, 5}));
    QVERIFY(h.peers.quote().session(h.session).longConnection);
    QTRY_VERIFY_WITH_TIMEOUT(h.manager->isInitFinished(), 10000);
    // The first subscription of the session gets the instrument's whole quote.
    QVERIFY(h.manager->registQuote(MRVQuoteRegistType_RegistSimple, true, {"rb2405"}, {}));
    QTRY_VERIFY(h.recorder.quotesFor("rb2405") >= 1);
}

void TestQuoteManager::secondInitAndStartWhileConnectedAreRefused()
{
    Harness h;
    LogCapture log;
    h.manager->init();
    QVERIFY(log.contains(QStringLiteral("MRVQuoteManager已经初始化")));
    h.start();
    QTRY_VERIFY(h.connected());
    h.start();
    QTRY_VERIFY(log.contains(QStringLiteral("已经进行过连接")));
    QCOMPARE(h.requests(100), 1);
}

void TestQuoteManager::refusedOrSilentLoginFailsAndIsRetried_data()
{
    QTest::addColumn<bool>("silent");
    QTest::newRow("refused with an errorID") << false;
    QTest::newRow("never answered") << true;
}

void TestQuoteManager::refusedOrSilentLoginFailsAndIsRetried()
{
    QFETCH(bool, silent);
    Harness h;
    LogCapture log;
    if (silent)
        h.market->setCommandFault(QuoteCommand::Login, Fault::NeverAnswer);
    else
        h.market->setCommandError(QuoteCommand::Login, 1);
    h.start();
    QTRY_VERIFY_WITH_TIMEOUT(h.recorder.statuses.contains(3), 5000);
    QCOMPARE(h.recorder.statuses.first(), 1);
    // The period check logs in again, and once the server answers the session comes up.
    QTRY_VERIFY(log.contains(QStringLiteral("重新连接行情")));
    h.market->clearFaults();
    QTRY_VERIFY_WITH_TIMEOUT(h.connected(), 5000);
    QVERIFY(h.requests(100) >= 2);
}

void TestQuoteManager::referenceListsLoadInOrderIntoManagersRecordsAndSlots()
{
    MarketFixture fixture = MarketFixture::standard();
    for (FixtureOption &o : fixture.options) {
        if (o.product == QLatin1String("si_o"))
            o.tickTenThousandths = 0; // no decimals can be derived: whole numbers, and no endless loop
    }
    Harness h(fixture);
    START_LOADED(h);
    const QList<QPair<QString, int>> expected = {
        {"正在获取合约一览", 0}, {"获取合约一览完毕", 1}, {"正在获取品种一览", 1}, {"获取合约品种一览完毕", 2},
        {"正在获取交易所一览", 2}, {"获取交易所一览完毕", 3}, {"正在获取主力合约一览", 3},
        {"获取主力合约一览完毕", 4}, {"正在获取夜盘一览", 4}, {"获取夜盘一览完毕", 5}, {"正在获取期权一览", 5},
        {"获取期权一览完毕，正在构建界面", 6}};
    QCOMPARE(h.recorder.inits, expected);
    QCOMPARE(h.manager->initCounter(), 6);

    // The requests went out one after the other in the fixed order.
    QList<quint8> order;
    for (const RequestFrame &r : h.peers.quoteServer().receivedRequests()) {
        if (r.commandId != 120 && r.commandId != 100)
            order << r.commandId;
    }
    QCOMPARE(order, QList<quint8>({106, 130, 129, 108, 109, 105}));

    // Records and slots in list order.
    const MarketFixture &f = h.market->fixture();
    for (int i : {0, 1, f.instruments.size() - 1}) {
        PushRegistData *r = h.manager->findPushRegistData(f.instruments.at(i).id);
        QVERIFY(r);
        QCOMPARE(r->m_code, f.instruments.at(i).id);
    }
    QCOMPARE(h.manager->findPushRegistData(f.instruments.at(1).id) - h.manager->findPushRegistData(f.instruments.at(0).id), 1);
    QVERIFY(h.manager->findPushOptionRegistData("m2405-C-3000"));
    QVERIFY(!h.manager->findPushRegistData("m2405-C-3000"));
    QVERIFY(MRVInstrumentQuoteDataCollector::getInstance()->getInstrumentQuoteData("SP a2401&a2405"));
    // The option store is filled just after the sixth announcement.
    QTRY_VERIFY(MRVOptionQuoteDataCollector::getInstance()->getOptionQuoteData("IO2401-C-3500"));

    // The managers hold the lists; option products are built from their underlyings.
    QCOMPARE(MRVQuoteInstrumentManager::getInstance()->getInstrumentModel("cu2403").m_instrumentName, QStringLiteral("沪铜2403"));
    QVERIFY(MRVQuoteInstrumentManager::getInstance()->isMainInstrument("cu2403"));
    QVERIFY(!MRVQuoteInstrumentManager::getInstance()->getNightInstrumentModels().isEmpty());
    const MRVProductModel cuOption = MRVQuoteProductManager::getInstance()->getProductModel("cu_o");
    QCOMPARE(cuOption.m_productName, QStringLiteral("沪铜期权"));
    QCOMPARE(cuOption.m_priceTick, 2.0f);
    QCOMPARE(int(cuOption.m_priceDecimals), 0);
    QCOMPARE(int(cuOption.m_productClass), 1);
    QCOMPARE(cuOption.m_tradingTimes.size(), 4);
    const MRVProductModel mOption = MRVQuoteProductManager::getInstance()->getProductModel("m_o");
    QCOMPARE(mOption.m_priceTick, 0.5f);
    QCOMPARE(int(mOption.m_priceDecimals), 1);
    QCOMPARE(int(MRVQuoteProductManager::getInstance()->getProductModel("au_o").m_priceDecimals), 2);
    QCOMPARE(int(MRVQuoteProductManager::getInstance()->getProductModel("si_o").m_priceDecimals), 0);
    QVERIFY(MRVQuoteProductManager::getInstance()->isInTradingTime("au", 13000));
    QCOMPARE(MRVQuoteOptionInstrumentManager::getInstance()->getOptionInstrumentModelsOfExchange("GFEX").size(), 6);

    // A second connection loads again: the counter goes on and the terminal stays loaded.
    h.market->dropLongConnections();
    // While the lists load again the terminal stays loaded: the start-up must not see a failure.
    QTRY_VERIFY(h.manager->initCounter() > 6);
    QVERIFY(h.manager->isInitFinished());
    QTRY_VERIFY_WITH_TIMEOUT(h.manager->initCounter() == 12, 10000);
    QVERIFY(h.manager->isInitFinished());
    QTRY_COMPARE(h.recorder.inits.last(), qMakePair(QStringLiteral("获取期权一览完毕，正在构建界面"), 12));
}

void TestQuoteManager::failedListStepEndsTheRunAndKeepsTheSessionAlive_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QString>("announcement");
    QTest::addColumn<int>("lastCounter");
    QTest::newRow("exchanges refused") << 129 << false << "获取交易所一览失败" << -2;
    QTest::newRow("instruments refused") << 106 << false << "获取合约一览失败" << -1;
    QTest::newRow("instruments never answered") << 106 << true << "获取合约一览失败" << -1;
    QTest::newRow("options never answered") << 105 << true << "获取期权一览失败" << -5;
}

void TestQuoteManager::failedListStepEndsTheRunAndKeepsTheSessionAlive()
{
    QFETCH(int, command);
    QFETCH(bool, silent);
    QFETCH(QString, announcement);
    QFETCH(int, lastCounter);
    Harness h;
    if (silent)
        h.market->setCommandFault(quint8(command), Fault::NeverAnswer);
    else
        h.market->setCommandError(quint8(command), 2);
    h.start();
    QTRY_VERIFY_WITH_TIMEOUT(h.recorder.inits.contains(qMakePair(announcement, lastCounter)), 5000);
    QVERIFY(!h.manager->isInitFinished());
    // No later list is asked for.
    static const QList<int> order = {106, 130, 129, 108, 109, 105};
    for (int later : order.mid(order.indexOf(command) + 1))
        QCOMPARE(h.requests(quint8(later)), 0);
    // Heartbeats and the session go on.
    QVERIFY(h.connected());
    const int heartbeats = h.requests(120);
    QTRY_VERIFY(h.requests(120) >= heartbeats + 2);
    QVERIFY(h.connected());
}

void TestQuoteManager::pushesMergeOnlyTheFieldsCarried()
{
    Harness h;
    START_LOADED(h);
    h.market->setClock(QDateTime(QDate(2024, 1, 2), QTime(21, 5, 9)));
    Completion done;
    QVERIFY(h.manager->registQuote(MRVQuoteRegistType_RegistSimple, true, {"cu2403"}, done.callback()));
    QTRY_COMPARE(h.market->subscriptionLevel(h.session, "cu2403"), int(QuoteRegistRequest::Level::Simple));
    // The server's first push carries the whole quote.
    QTRY_VERIFY(h.recorder.quotesFor("cu2403") >= 1);
    const MRVInstrumentQuoteModel first = h.manager->getInstrumentQuoteSnapshot("cu2403");
    QCOMPARE(first.m_updateTime, 210509);
    QVERIFY(first.m_openInterest > 0);

    h.market->pushItems("cu2403", {{5, 68010.0}, {22, 12.9}, {11, -12.9}, {8, 1.0}});
    QTRY_COMPARE(h.manager->getInstrumentQuoteSnapshot("cu2403").m_lastPrice, 68010.0f);
    const MRVInstrumentQuoteModel merged = h.manager->getInstrumentQuoteSnapshot("cu2403");
    QCOMPARE(merged.buy1Volume, 12);
    QCOMPARE(merged.m_acceptVolumn, -12);
    QCOMPARE(merged.m_openInterest, first.m_openInterest);
    QCOMPARE(merged.sell1Price, first.sell1Price);
    QCOMPARE(merged.m_preSettlementPrice, first.m_preSettlementPrice);
    // The slot store follows the record.
    QTRY_COMPARE(MRVInstrumentQuoteDataCollector::getInstance()->getInstrumentQuoteData("cu2403")[lastPrice].floatValue(),
                 68010.0f);
    // The registration's reply comes on its own connection, in no fixed order with the pushes.
    QTRY_COMPARE(done.calls.load(), 1);
}

void TestQuoteManager::pushesSignalTheTradingSideOnlyForItsInstruments()
{
    Harness h;
    START_LOADED(h);
    QVERIFY(h.manager->registQuote(MRVQuoteRegistType_RegistSimple, false, {"au2406", "m2405-C-3000"}, {}));
    QVERIFY(h.manager->registQuoteView(QuoteViewRegistType_Default, MRVQuoteRegistType_RegistSimple, false,
                                       {"al2402", "SP a2401&a2405"}, {}));
    QTRY_COMPARE(h.market->subscribers("SP a2401&a2405").size(), 1);
    QTRY_COMPARE(h.market->subscribers("al2402").size(), 1);
    QTRY_VERIFY(h.recorder.quotesFor("au2406") >= 1);
    QTRY_VERIFY(!h.recorder.optionQuotes.isEmpty());
    for (int i = 0; i < 5; ++i)
        h.market->pushRound();
    QTRY_VERIFY(h.recorder.quotesFor("au2406") >= 6);
    // View-only instruments reach the slot store but never the trading side.
    QTRY_VERIFY(MRVInstrumentQuoteDataCollector::getInstance()->getInstrumentQuoteData("al2402")[lastPrice].updateTime() >= 0);
    QTRY_VERIFY(MRVInstrumentQuoteDataCollector::getInstance()->getInstrumentQuoteData("SP a2401&a2405")[lastPrice].updateTime() >= 0);
    QCOMPARE(h.recorder.quotesFor("al2402"), 0);
    QCOMPARE(h.recorder.quotesFor("SP a2401&a2405"), 0);
    QCOMPARE(MRVInstrumentQuoteDataCollector::getInstance()->getInstrumentQuoteData("SP a2401&a2405")[volume].intValue(),
             100000000);
}

void TestQuoteManager::badFramesLeaveTheStreamInStep()
{
    Harness h;
    START_LOADED(h);
    QVERIFY(h.manager->registQuote(MRVQuoteRegistType_RegistSimple, false, {"rb2405"}, {}));
    QTRY_VERIFY(h.recorder.quotesFor("rb2405") >= 1);
    LogCapture log;
    QCOMPARE(h.market->pushUnknownOpcode(99), 1);
    QCOMPARE(h.market->pushWithError("rb2405"), 1);
    QCOMPARE(h.market->pushShortBody("rb2405"), 1);
    h.market->pushItems("rb2405", {{5, 3901.0}});
    QTRY_COMPARE(h.manager->getInstrumentQuoteSnapshot("rb2405").m_lastPrice, 3901.0f);
    QVERIFY(log.contains(QStringLiteral("无法识别的messageid:")));
    QVERIFY(log.contains(QStringLiteral("无法获取opCode为99的message解码对象")));
    QCOMPARE(log.count(QStringLiteral("message解码出现了失败。opcode:50")), 2);
    QVERIFY(h.connected());
}

void TestQuoteManager::impossibleLengthsDropTheLongConnection_data()
{
    QTest::addColumn<qint32>("length");
    QTest::newRow("negative") << qint32(-1);
    QTest::newRow("past the limit") << qint32(16 * 1024 * 1024 + 1);
}

void TestQuoteManager::impossibleLengthsDropTheLongConnection()
{
    QFETCH(qint32, length);
    Harness h;
    START_LOADED(h);
    QVERIFY(h.manager->registQuote(MRVQuoteRegistType_RegistSimple, false, {"rb2405"}, {}));
    QTRY_VERIFY(h.recorder.quotesFor("rb2405") >= 1);
    const float before = h.manager->getInstrumentQuoteSnapshot("rb2405").m_lastPrice;
    LogCapture log;
    h.recorder.statuses.clear();
    // A header with an impossible length, then a push that would be merged if the stream were
    // read on: nothing after the bad header can be trusted.
    QByteArray bad = QByteArray::fromHex("32000000000000");
    qToBigEndian<qint32>(length, bad.data() + 3);
    FuturesQuotePush push;
    push.instrumentId = "rb2405";
    push.items = {{5, double(before) + 7}};
    ReplyFrame frame;
    frame.opcode = quint8(QuoteCommand::PushQuote);
    frame.body = encodeFuturesQuotePush(push);
    h.peers.quote().session(h.session).longConnection->sendRaw(bad + encodeReply(frame));
    QTRY_VERIFY(log.contains(QStringLiteral("行情长连接收到了错误的数据长度:%1。opcode:50").arg(length)));
    // Dropped by the terminal (6), and logged in again by the period check.
    QTRY_VERIFY_WITH_TIMEOUT(h.recorder.statuses.size() >= 5, 5000);
    QCOMPARE(h.recorder.statuses.mid(0, 5), QList<int>({6, 1, 2, 4, 5}));
    QCOMPARE(h.manager->getInstrumentQuoteSnapshot("rb2405").m_lastPrice, before);
}

void TestQuoteManager::pushBodiesCutAnywhereChangeNothing()
{
    Harness h;
    START_LOADED(h);
    QVERIFY(h.manager->registQuote(MRVQuoteRegistType_RegistSimple, false, {"rb2405"}, {}));
    QTRY_VERIFY(h.recorder.quotesFor("rb2405") >= 1);
    const MRVInstrumentQuoteModel before = h.manager->getInstrumentQuoteSnapshot("rb2405");
    // Floats, an int32, the turnover's double, an id the merge does not keep, and one id twice.
    FuturesQuotePush push;
    push.instrumentId = "rb2405";
    push.hour = 9;
    push.minute = 31;
    push.second = 7;
    push.items = {{5, 3901.0}, {12, 123456789.5}, {8, 1.0}, {22, 7.0}, {91, 2.5}, {5, 3902.0}};
    ReplyFrame whole;
    whole.opcode = quint8(QuoteCommand::PushQuote);
    whole.body = encodeFuturesQuotePush(push);
    push.instrumentId = "zz9999"; // listed nowhere: its body is still read to its end
    ReplyFrame unlisted = whole;
    unlisted.body = encodeFuturesQuotePush(push);

    LogCapture log;
    for (const ReplyFrame &frame : {whole, unlisted}) {
        for (int cut = 0; cut < frame.body.size(); ++cut) {
            ReplyFrame shortFrame = frame;
            shortFrame.body.truncate(cut);
            QCOMPARE(h.peers.quote().pushToAll(shortFrame), 1);
        }
    }
    QCOMPARE(h.peers.quote().pushToAll(unlisted), 1);
    // Frames are handled in order: once this one is merged, every cut one before it was read.
    h.market->pushItems("rb2405", {{24, 3.0}});
    QTRY_COMPARE(h.manager->getInstrumentQuoteSnapshot("rb2405").sell1Volume, 3);
    const MRVInstrumentQuoteModel afterCuts = h.manager->getInstrumentQuoteSnapshot("rb2405");
    QCOMPARE(afterCuts.m_lastPrice, before.m_lastPrice);
    QCOMPARE(afterCuts.m_acceptMoney, before.m_acceptMoney);
    QCOMPARE(afterCuts.buy1Volume, before.buy1Volume);
    QCOMPARE(afterCuts.m_pushField91, before.m_pushField91);
    QCOMPARE(log.count(QStringLiteral("message解码出现了失败。opcode:50")), whole.body.size() + unlisted.body.size());

    QCOMPARE(h.peers.quote().pushToAll(whole), 1);
    QTRY_COMPARE(h.manager->getInstrumentQuoteSnapshot("rb2405").m_lastPrice, 3902.0f);
    const MRVInstrumentQuoteModel merged = h.manager->getInstrumentQuoteSnapshot("rb2405");
    QCOMPARE(merged.m_updateTime, 93107);
    QCOMPARE(merged.m_acceptMoney, 123456789.5);
    QCOMPARE(merged.buy1Volume, 7);
    QCOMPARE(merged.m_pushField91, 2.5f);
    QCOMPARE(merged.sell1Volume, 3);
    QCOMPARE(merged.sell1Price, before.sell1Price);
    QCOMPARE(merged.m_openInterest, before.m_openInterest);
    QCOMPARE(MRVInstrumentQuoteDataCollector::getInstance()->getInstrumentQuoteData("rb2405")[money].doubleValue(),
             123456789.5);
}

void TestQuoteManager::framesSplitOrJoinedInTransitAreMergedOnce_data()
{
    QTest::addColumn<int>("fault");
    QTest::newRow("split in three writes") << int(Fault::SplitFrame);
    QTest::newRow("two frames in one write") << int(Fault::TwoFramesInOneWrite);
}

void TestQuoteManager::framesSplitOrJoinedInTransitAreMergedOnce()
{
    QFETCH(int, fault);
    Harness h;
    START_LOADED(h);
    QVERIFY(h.manager->registQuote(MRVQuoteRegistType_RegistSimple, false, {"ru2405"}, {}));
    QTRY_VERIFY(h.recorder.quotesFor("ru2405") >= 1);
    const quint64 merged = h.manager->mergedPushCount();
    h.peers.quoteServer().setFault(Fault(fault), QuoteCommand::PushQuote, 30);
    h.market->pushItems("ru2405", {{5, 13815.0}});
    const quint64 expected = merged + (fault == int(Fault::TwoFramesInOneWrite) ? 2 : 1);
    QTRY_COMPARE(h.manager->mergedPushCount(), expected);
    QCOMPARE(h.manager->getInstrumentQuoteSnapshot("ru2405").m_lastPrice, 13815.0f);
    // Trading-state pushes are read and dropped without a word.
    LogCapture log;
    h.peers.quoteServer().clearFault();
    QCOMPARE(h.peers.quote().pushToAll(QuoteServer::instrumentStatusPush({"ru2405", 2})), 1);
    QCOMPARE(h.peers.quote().pushToAll(QuoteServer::combinationStatusPush({"SP a2401&a2405", 2})), 1);
    h.market->pushItems("ru2405", {{5, 13820.0}});
    QTRY_COMPARE(h.manager->getInstrumentQuoteSnapshot("ru2405").m_lastPrice, 13820.0f);
    QVERIFY(!log.contains(QStringLiteral("opcode")));
    QVERIFY(!log.contains(QStringLiteral("opCode")));
}

void TestQuoteManager::subscriptionLevelsReachTheServer()
{
    Harness h;
    START_LOADED(h);
    const QString id = QStringLiteral("i2405");
    auto regists = [&] { return h.requests(101); };
    auto level = [&] { return h.market->subscriptionLevel(h.session, id); };
    const int simple = int(QuoteRegistRequest::Level::Simple), full = int(QuoteRegistRequest::Level::Full);

    QVERIFY(h.manager->registQuote(MRVQuoteRegistType_RegistSimple, false, {id}, {}));
    QTRY_COMPARE(level(), simple);
    QCOMPARE(regists(), 1);
    // A second simple registration sends nothing; its callback gets the placeholder once the
    // first one's answer is in.
    Completion second;
    QVERIFY(h.manager->registQuote(MRVQuoteRegistType_RegistSimple, false, {id}, second.callback()));
    QTRY_COMPARE(second.placeholders.load(), 1);
    // The view side asks for full: the level rises.
    QVERIFY(h.manager->registQuoteView(QuoteViewRegistType_Default, MRVQuoteRegistType_RegistFull, false, {id}, {}));
    QTRY_COMPARE(level(), full);
    QCOMPARE(regists(), 2);
    // The view cancels its full registration: the id falls back to simple with a simple request.
    QVERIFY(h.manager->registQuoteView(QuoteViewRegistType_Default, MRVQuoteRegistType_CancelFull, false, {id}, {}));
    QTRY_COMPARE(level(), simple);
    QCOMPARE(regists(), 3);
    // The trading side cancels twice (it registered twice): only the last cancel reaches the server.
    QVERIFY(h.manager->registQuote(MRVQuoteRegistType_CancelSimple, false, {id}, {}));
    QTest::qWait(50);
    QCOMPARE(regists(), 3);
    QVERIFY(h.manager->registQuote(MRVQuoteRegistType_CancelSimple, false, {id}, {}));
    QTRY_COMPARE(level(), -1);
    QCOMPARE(regists(), 4);
    PushRegistData *r = h.manager->findPushRegistData(id);
    QVERIFY(!r->hasRegist());
}

void TestQuoteManager::theServerSeesTheCountsInTheOrderMade()
{
    // Windows opened and closed one after the other on one instrument: each close takes the count
    // to 0 (a cancel), each open back to 1 (a subscription). The server answers late, so a request
    // sent before the one before it was answered would race it on its own connection.
    Harness h;
    START_LOADED(h);
    const QString id = QStringLiteral("cu2406");
    QuoteReplyScript late;
    late.delayMs = 150;
    h.peers.quote().setScript(101, late);
    int overlapping = 0;
    connect(&h.peers.quote(), &QuoteServer::subscriptionChanged, &h.recorder,
            [&](qint32, const QStringList &ids, int) {
                if (ids.contains(id) && h.peers.quote().delayedRepliesPending() > 0)
                    ++overlapping;
            });
    for (int i = 0; i < 5; ++i) {
        QVERIFY(h.manager->registQuote(MRVQuoteRegistType_RegistSimple, false, {id}, {}));
        QVERIFY(h.manager->registQuote(MRVQuoteRegistType_CancelSimple, false, {id}, {}));
    }
    Completion first;
    QVERIFY(h.manager->registQuote(MRVQuoteRegistType_RegistSimple, false, {id}, first.callback()));
    QTRY_COMPARE_WITH_TIMEOUT(first.calls.load(), 1, 10000);
    QCOMPARE(h.market->subscriptionLevel(h.session, id), int(QuoteRegistRequest::Level::Simple));
    QCOMPARE(h.requests(101), 11);
    QCOMPARE(overlapping, 0);

    // A second holder is answered only once the server holds the id: after a cancel and a new
    // subscription under way, not at once because the count already stands at 1.
    QVERIFY(h.manager->registQuote(MRVQuoteRegistType_CancelSimple, false, {id}, {}));
    QVERIFY(h.manager->registQuote(MRVQuoteRegistType_RegistSimple, false, {id}, {}));
    Completion second;
    QVERIFY(h.manager->registQuote(MRVQuoteRegistType_RegistSimple, false, {id}, second.callback()));
    QCOMPARE(second.calls.load(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(second.placeholders.load(), 1, 10000);
    QCOMPARE(h.market->subscriptionLevel(h.session, id), int(QuoteRegistRequest::Level::Simple));
    QCOMPARE(overlapping, 0);
}

void TestQuoteManager::cancelsBelowZeroAndUnknownIdsAreLoggedAndSkipped()
{
    const VerboseLines verbose; // the dump after the skipped ids
    Harness h;
    START_LOADED(h);
    LogCapture log;
    // Full cancel while only a simple registration is held: logged, clamped, nothing sent.
    QVERIFY(h.manager->registQuote(MRVQuoteRegistType_RegistSimple, false, {"y2405"}, {}));
    QTRY_COMPARE(h.requests(101), 1);
    QVERIFY(h.manager->registQuote(MRVQuoteRegistType_CancelFull, false, {"y2405"}, {}));
    QVERIFY(log.contains(QStringLiteral("多次要求注销，将m_traderFullCounter恢复到0。code:y2405 类别:1")));
    QCOMPARE(h.manager->findPushRegistData("y2405")->m_traderFullCounter.load(), 0);
    QCOMPARE(h.manager->findPushRegistData("y2405")->m_traderSimpleCounter.load(), 1);
    // A cancel of the side that holds nothing.
    QVERIFY(h.manager->registQuoteView(QuoteViewRegistType_Default, MRVQuoteRegistType_CancelSimple, false, {"y2405"}, {}));
    QVERIFY(log.contains(QStringLiteral("在没有注册信息的情况下收到了行情界面的取消注册命令。icode:y2405 registType:0")));
    // Unknown ids are skipped; a type outside the four changes nothing.
    Completion done;
    // An id is written into the line as it is, placeholders included.
    QVERIFY(h.manager->registQuote(MRVQuoteRegistType(7), false, {"y2405", "zz%2"}, done.callback()));
    QVERIFY(log.contains(QStringLiteral("未能找到合约的注册管理数据。icode:zz%2 registType:7")));
    QTRY_COMPARE(done.placeholders.load(), 1);
    QTest::qWait(50);
    QCOMPARE(h.requests(101), 1);
    QVERIFY(log.contains(QStringLiteral("PushRegistData icode:y2405 t_simple:1 t_full:0 v_simple:0 v_full:0")));
}

// The lines between a dump's first and last line.
static QStringList dumpBody(const QStringList &lines, const QString &first, const QString &last)
{
    QStringList body;
    bool inside = false;
    for (const QString &line : lines) {
        if (line.endsWith(first)) {
            inside = true;
            body.clear();
        } else if (line.endsWith(last)) {
            inside = false;
        } else if (inside) {
            body << line.mid(line.indexOf(QLatin1String("Push")));
        }
    }
    return body;
}

void TestQuoteManager::dumpsListEveryRegisteredRecordInIndexOrder()
{
    const VerboseLines verbose;
    Harness h;
    START_LOADED(h);
    const QString futuresFirst = QStringLiteral("开始输出预约信息"), futuresLast = QStringLiteral("预约信息输出完毕");
    const QString optionsFirst = QStringLiteral("开始输出期权的预约信息"), optionsLast = QStringLiteral("期权的预约信息输出完毕");
    auto futures = [&] {
        LogCapture log;
        h.manager->printRegistQuoteData();
        return dumpBody(log.lines(), futuresFirst, futuresLast);
    };
    auto options = [&] {
        LogCapture log;
        h.manager->printOptionRegistQuoteData();
        return dumpBody(log.lines(), optionsFirst, optionsLast);
    };
    QCOMPARE(futures(), QStringList());
    QCOMPARE(options(), QStringList());

    // Registered in another order than the records': listed by record.
    QVERIFY(h.manager->registQuote(MRVQuoteRegistType_RegistSimple, false, {"y2405", "a2401"}, {}));
    QVERIFY(h.manager->registQuoteViewDual(QuoteViewRegistType_Default, MRVQuoteRegistType_RegistSimple, true,
                                           {"a2403", "m2405-C-3000"}, MRVQuoteRegistType_CancelSimple, {}, {}));
    QStringList ids{"y2405", "a2401", "a2403"};
    std::sort(ids.begin(), ids.end(), [&](const QString &a, const QString &b) {
        return h.manager->findPushRegistData(a) < h.manager->findPushRegistData(b);
    });
    QStringList expected;
    for (const QString &id : ids)
        expected << h.manager->findPushRegistData(id)->toString();
    QCOMPARE(futures(), expected);
    QCOMPARE(options(), QStringList{"PushOptionRegistData optionid:m2405-C-3000 t_simple:0 t_full:0 v_simple:1 v_full:0"});

    // A record cancelled to nothing leaves the dump; registered again, it is back.
    QVERIFY(h.manager->registQuote(MRVQuoteRegistType_CancelSimple, false, {"y2405"}, {}));
    QVERIFY(h.manager->registQuoteViewDual(QuoteViewRegistType_Default, MRVQuoteRegistType_RegistSimple, true, {},
                                           MRVQuoteRegistType_CancelSimple, {"m2405-C-3000"}, {}));
    expected.removeAll(QStringLiteral("PushRegistData icode:y2405 t_simple:1 t_full:0 v_simple:0 v_full:0"));
    QCOMPARE(futures(), expected);
    QCOMPARE(options(), QStringList());
    QVERIFY(h.manager->registQuoteView(QuoteViewRegistType_Default, MRVQuoteRegistType_RegistSimple, false, {"y2405"}, {}));
    QVERIFY(futures().contains(QStringLiteral("PushRegistData icode:y2405 t_simple:0 t_full:0 v_simple:1 v_full:0")));
    QCOMPARE(futures().size(), 3);

    // Without --v=1 a registration writes no dump: an account's login registers its positions'
    // instruments, and 300 logins wrote the whole table 300 times.
    el::Loggers::setVerboseLevel(0);
    LogCapture quiet;
    QVERIFY(h.manager->registQuote(MRVQuoteRegistType_RegistSimple, false, {"a2405"}, {}));
    h.manager->printRegistQuoteData();
    h.manager->printOptionRegistQuoteData();
    QVERIFY(!quiet.contains(futuresFirst));
    QVERIFY(!quiet.contains(optionsFirst));
    QVERIFY(!quiet.contains(QStringLiteral("PushRegistData")));
}

void TestQuoteManager::nettedViewChangeSendsAtMostFourRequests()
{
    Harness h;
    START_LOADED(h);
    auto levelOf = [&](const QString &id) { return h.market->subscriptionLevel(h.session, id); };
    // The view shows a and b; the trading side holds c at full.
    QVERIFY(h.manager->registQuoteViewDual(QuoteViewRegistType_Default, MRVQuoteRegistType_RegistSimple, true,
                                           {"a2401", "a2403", "c2401"}, MRVQuoteRegistType_CancelSimple, {}, {}));
    QTRY_COMPARE(levelOf("a2403"), int(QuoteRegistRequest::Level::Simple));
    QVERIFY(h.manager->registQuoteView(QuoteViewRegistType_Default, MRVQuoteRegistType_RegistFull, false, {"c2403"}, {}));
    QTRY_COMPARE(levelOf("c2403"), int(QuoteRegistRequest::Level::Full));
    const int before = h.requests(101);

    // Scroll: a2401 stays (in both lists), a2403 and c2403 leave, m2405 and c2405 arrive.
    Completion done;
    // The requests are opened on the quote thread; their completion still comes on the caller's.
    std::atomic<QThread *> completedOn{nullptr};
    auto completion = [&completedOn, count = done.callback()](MRVQuoteMessageBase *reply) {
        completedOn = QThread::currentThread();
        count(reply);
    };
    QVERIFY(h.manager->registQuoteViewDual(QuoteViewRegistType_Default, MRVQuoteRegistType_RegistSimple, true,
                                           {"a2401", "m2405", "c2405", "zz01"}, MRVQuoteRegistType_CancelSimple,
                                           {"a2401", "a2403", "c2401"}, completion));
    QTRY_COMPARE(levelOf("m2405"), int(QuoteRegistRequest::Level::Simple));
    QTRY_COMPARE(levelOf("a2403"), -1);
    QTRY_COMPARE(levelOf("c2401"), -1);
    QCOMPARE(levelOf("a2401"), int(QuoteRegistRequest::Level::Simple));
    QTRY_COMPARE(done.calls.load(), 1);
    QCOMPARE(completedOn.load(), QThread::currentThread());
    // Cancel simple (a2403, c2401) and regist simple (m2405, c2405): two requests, not five.
    QCOMPARE(h.requests(101), before + 2);
    QCOMPARE(h.manager->findPushRegistData("a2401")->m_viewSimpleCounter.load(), 1);

    // Nothing changes level: no request, the placeholder at once.
    Completion none;
    QVERIFY(h.manager->registQuoteViewDual(QuoteViewRegistType_Default, MRVQuoteRegistType_RegistSimple, true, {"a2401"},
                                           MRVQuoteRegistType_CancelSimple, {"a2401"}, none.callback()));
    QCOMPARE(none.placeholders.load(), 1);
    QTest::qWait(50);
    QCOMPARE(h.requests(101), before + 2);
}

void TestQuoteManager::subscriptionsAreRefusedUnlessConnected()
{
    Harness h;
    LogCapture log;
    Completion done;
    QVERIFY(!h.manager->registQuote(MRVQuoteRegistType_RegistSimple, true, {"cu2403"}, done.callback()));
    QVERIFY(!h.manager->registQuoteView(QuoteViewRegistType_Default, MRVQuoteRegistType_RegistSimple, true, {"cu2403"},
                                        done.callback()));
    QVERIFY(!h.manager->registQuoteViewDual(QuoteViewRegistType_Default, MRVQuoteRegistType_RegistSimple, true,
                                            {"cu2403"}, MRVQuoteRegistType_CancelSimple, {}, done.callback()));
    QCOMPARE(done.calls.load(), 0);
    QVERIFY(log.contains(QStringLiteral("当前QuoteManager的状态为0,无法进行行情预约操作")));
    QVERIFY(log.contains(QStringLiteral("当前QuoteManager的状态为0,无法进行View类型的行情预约操作")));
}

void TestQuoteManager::aDirectReceiverMayRegisterAgainFromTheSnapshotSignal()
{
    Harness h;
    START_LOADED(h);
    QVERIFY(h.manager->registQuote(MRVQuoteRegistType_RegistSimple, false, {"y2409"}, {}));
    // A receiver called directly on the registering thread registers the same id again: the
    // snapshot is emitted after the record lock is released, so this neither waits nor deadlocks.
    int nested = 0;
    QObject receiver;
    connect(h.manager, &MRVQuoteManager::signalOutInstrumentSimpleQuoteChanged, &receiver,
            [&](const MRVInstrumentQuoteModel &) {
                if (nested++ == 0)
                    h.manager->registQuote(MRVQuoteRegistType_RegistSimple, false, {"y2409"}, {});
            },
            Qt::DirectConnection);
    QVERIFY(h.manager->registQuote(MRVQuoteRegistType_RegistSimple, true, {"y2409"}, {}));
    QVERIFY(nested >= 1);
    QCOMPARE(h.manager->findPushRegistData("y2409")->m_traderSimpleCounter.load(), 3);
}

void TestQuoteManager::lookUpsOnOtherThreadsDuringReloads()
{
    Harness h;
    START_LOADED(h);
    std::atomic<bool> stop{false};
    std::atomic<int> missing{0};
    QList<QThread *> readers;
    for (int r = 0; r < 2; ++r) {
        readers << QThread::create([&] {
            MRVQuoteDataFields fields;
            while (!stop) {
                if (!h.manager->findPushRegistData("cu2403") || !h.manager->findPushOptionRegistData("m2405-C-3000"))
                    ++missing;
                (void)h.manager->getInstrumentQuoteSnapshot("cu2403");
                (void)MRVQuoteInstrumentManager::getInstance()->getInstrumentModel("cu2403");
                (void)MRVQuoteOptionInstrumentManager::getInstance()->getOptionInstrumentModelsOfExchange("DCE");
                (void)MRVInstrumentQuoteDataCollector::getInstance()->readInstrumentQuoteData("cu2403", &fields);
            }
        });
        readers.last()->start();
    }
    for (int reload = 1; reload <= 2; ++reload) {
        h.market->dropLongConnections();
        QTRY_VERIFY_WITH_TIMEOUT(h.manager->initCounter() == 6 * (reload + 1), 10000);
    }
    stop = true;
    for (QThread *t : readers) {
        t->wait();
        delete t;
    }
    // A reload only adds ids: a listed instrument never disappears from the maps meanwhile.
    QCOMPARE(missing.load(), 0);
}

void TestQuoteManager::reconnectRestoresSubscriptionsAndPushes()
{
    Harness h;
    START_LOADED(h);
    // A holder registers whenever the status reaches 5, as traders and views do.
    QObject holder;
    auto registerAll = [&h] {
        h.manager->registQuote(MRVQuoteRegistType_RegistSimple, true, {"sc2403"}, {});
        h.manager->registQuoteView(QuoteViewRegistType_Default, MRVQuoteRegistType_RegistSimple, true, {"lc2407"}, {});
    };
    connect(h.manager, &MRVQuoteManager::signalStatusChanged, &holder, [&](MRVQuoteManager::QuoteManagerStatus s) {
        if (s == MRVQuoteManager::QuoteManagerStatus_LongConnected)
            registerAll();
    }, Qt::QueuedConnection);
    registerAll();
    QTRY_COMPARE(h.market->subscribers("lc2407").size(), 1);
    const qint32 firstSession = h.session;

    h.recorder.statuses.clear();
    QCOMPARE(h.market->dropLongConnections(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(h.session != firstSession && h.connected(), 5000);
    // The recorder gets the statuses queued: wait for the new session's 5 itself.
    QTRY_VERIFY(h.recorder.statuses.indexOf(1) >= 0
                && h.recorder.statuses.indexOf(5, h.recorder.statuses.indexOf(1)) >= 0);
    // The server's abort reaches the client as a lost connection: a plain close (6), or an error
    // on the connected socket, whose closing then passes 6 too (7, 6).
    const int relogin = h.recorder.statuses.indexOf(1);
    const QList<int> lost = h.recorder.statuses.mid(0, relogin);
    QVERIFY2(lost == QList<int>({6}) || lost == QList<int>({7, 6}),
             qPrintable(QStringLiteral("%1 statuses before the new login").arg(lost.size())));
    QCOMPARE(h.recorder.statuses.mid(relogin, 4), QList<int>({1, 2, 4, 5}));
    // The new session holds the subscriptions again and pushes resume.
    QTRY_COMPARE(h.market->subscriptionLevel(h.session, "sc2403"), int(QuoteRegistRequest::Level::Simple));
    QTRY_COMPARE(h.market->subscriptionLevel(h.session, "lc2407"), int(QuoteRegistRequest::Level::Simple));
    const int quotes = h.recorder.quotesFor("sc2403");
    h.market->pushRound();
    QTRY_VERIFY(h.recorder.quotesFor("sc2403") > quotes);
    // The counters equal the live holders.
    QCOMPARE(h.manager->findPushRegistData("sc2403")->m_traderSimpleCounter.load(), 1);
    QCOMPARE(h.manager->findPushRegistData("lc2407")->m_viewSimpleCounter.load(), 1);
}

// The lists are loaded again over every new link. One that fails then (its reply lost on the way)
// is said in the log view once and loaded again by the period check while the link stays up.
void TestQuoteManager::aFailedReloadAfterAReconnectIsSaidAndTriedAgain()
{
    Harness h;
    sim::FaultProxy proxy(sim::FaultProxy::Wire::Quote);
    QVERIFY(proxy.listen(h.peers.ports().quote));
    h.manager->startQuote(QStringLiteral("127.0.0.1"), proxy.port());
    QTRY_VERIFY_WITH_TIMEOUT(h.manager->isInitFinished(), 10000);
    QTRY_COMPARE(h.manager->initCounter(), 6);
    UserLogRecorder log;

    // The long connection breaks; after the new one the instrument list's reply is lost once (the
    // lists are asked for on the login's port, where the proxy stands).
    constexpr quint8 instruments = 106;
    const int asked = h.requests(instruments);
    sim::FaultProxy::Faults faults;
    faults.heldKinds = {instruments};
    proxy.setFaults(faults);
    const int lost = proxy.replied(instruments);
    QCOMPARE(h.market->dropLongConnections(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(proxy.replied(instruments) > lost, 10000);
    proxy.heal();
    const QString said = QStringLiteral("3:获取合约一览失败，将重新获取");
    QTRY_VERIFY2_WITH_TIMEOUT(log.contains(said), qPrintable(log.lines().join(QLatin1Char('\n'))), 10000);

    // Tried again: all six lists load, and the failure was said once, nothing else.
    QTRY_COMPARE_WITH_TIMEOUT(h.manager->initCounter(), 12, 10000);
    QTRY_VERIFY(h.manager->isInitFinished());
    QVERIFY(h.connected());
    QCOMPARE(h.requests(instruments), asked + 2);
    for (quint8 later : {130, 129, 108, 109, 105})
        QCOMPARE(h.requests(later), 2);
    QCOMPARE(log.lines().filter(QStringLiteral("失败")), QStringList{said});
}

void TestQuoteManager::stopClearsTheSessionAndAllowsAStart()
{
    Harness h;
    START_LOADED(h);
    QVERIFY(h.manager->registQuote(MRVQuoteRegistType_RegistSimple, false, {"ag2406"}, {}));
    h.manager->stopQuote();
    QTRY_COMPARE(h.manager->getStatus(), MRVQuoteManager::QuoteManagerStatus_Stopped);
    // Closing the connected long connection passes 6 on its way to 0.
    QTRY_COMPARE(h.recorder.statuses, QList<int>({1, 2, 4, 5, 6, 0}));
    QCOMPARE(h.manager->findPushRegistData("ag2406")->m_traderSimpleCounter.load(), 0);
    // A heartbeat written just before the stop may still be on its way: once the server has seen the
    // long connection close, it has read everything sent before.
    QTRY_VERIFY_WITH_TIMEOUT(!h.peers.quote().session(h.session).longConnection
                                 || !h.peers.quote().session(h.session).longConnection->isOpen(),
                             5000);
    const int heartbeats = h.requests(120);
    QTest::qWait(400);
    QCOMPARE(h.requests(120), heartbeats);
    QCOMPARE(h.requests(100), 1); // no period re-login after a stop
    h.start();
    QTRY_VERIFY_WITH_TIMEOUT(h.connected(), 5000);
}

QTEST_GUILESS_MAIN(TestQuoteManager)
#include "tst_mrvquotemanager.moc"
