// Each trade request through a command connector against the simulated trade server, and the
// pushes it answers a trade initialisation with, decoded by the terminal's push classes.
#include "message/mrvframeheader.h"
#include "message/mrvqryinstrumentcommissionratemessage.h"
#include "message/mrvqryinstrumentmarginratemessage.h"
#include "message/mrvreqqrysettlementinfomessage.h"
#include "message/mrvrequestconditionorderinsertmessage.h"
#include "message/mrvrequestorderinsertmessage.h"
#include "message/mrvsettlementinfoconfirmmessage.h"
#include "message/mrvtradecloseandbackhandmessage.h"
#include "message/mrvtradeheartbeatmessage.h"
#include "message/mrvtradeinitmessage.h"
#include "message/mrvtradeloginmessage.h"
#include "message/mrvtradeorderactionmessage.h"
#include "message/push/mrvtradepushaccountstatusmessage.h"
#include "message/push/mrvtradepushinvestorpositionmessage.h"
#include "message/push/mrvtradepushorderlistmessage.h"
#include "message/push/mrvtradepushordermessage.h"
#include "message/push/mrvtradepushtradelistmessage.h"
#include "message/push/mrvtradepushtradingaccountmessage.h"
#include "sim/simpeers.h"
#include "support/logcapture.h"
#include "connector/mrvtradecommandconnector.h"

#include <QTcpSocket>
#include <QtTest>

namespace {
// A cloud account's long connection as the trader keeps it: login first, then pushes.
class LongLink
{
public:
    // Connecting is asynchronous and nothing here waits for it. QTcpSocket queues bytes written
    // while it is still connecting, so send may follow straight away; the connect and the write
    // then make progress in the event loop that receive runs.
    explicit LongLink(quint16 port) { m_socket.connectToHost(QHostAddress::LocalHost, port); }

    // Only queues the encoded request; it does not wait for it to leave or for an answer. Exactly
    // getWritePos() bytes are written, the part of the writer's buffer that encodeRequest has
    // filled.
    void send(MRVMessageBase &message)
    {
        MRVByteBufWriter writer;
        message.encodeRequest(writer);
        m_socket.write(writer.data(), writer.getWritePos());
    }

    // Decodes the next frame into the message the caller made for it.
    bool receive(MRVMessageBase &message, int timeoutMs = 5000)
    {
        MRVFrameHeader header;
        // Waits until the socket holds a whole frame, since TCP may deliver one in pieces.
        // qWaitFor spins the event loop, which is what lets the socket and the simulated server
        // work while the test waits. If no complete frame turns up in time, nothing has been read
        // and the caller gets false.
        if (!QTest::qWaitFor([&] { return MRVFrameHeader::peek(&m_socket, header) == MRVFrameHeader::Status::Complete; },
                             timeoutMs))
            return false;
        // The read takes one frame and leaves any following ones queued in the socket for the next
        // receive. The size covers the header too, which is why decoding below starts from the
        // opcode.
        const QByteArray frame = m_socket.read(header.frameSize());
        MRVByteBufReader reader(frame.constData(), quint32(frame.size()));
        qint8 op = 0, flag = 0, error = 0;
        qint32 length = 0;
        // Steps over the seven header bytes, three of one byte and a four-byte length, so that
        // decodeResponse gets the reader placed at the body. The length is read just to move past
        // it; the frame was already cut to size above.
        reader.readInt8(op).readInt8(flag).readInt8(error).readInt32(length);
        message.decodeResponse(op, flag, error, reader);
        // Also false when the frame is of another kind than the message expects. That frame has
        // been consumed by then, so callers must receive in the order the server sends.
        return message.getOpcode() == message.getCommandId() && message.getDecodeResult();
    }

    // Returns the new session id, or 0 when no valid login reply arrives, so callers check for
    // non-zero before using it. The same message object encodes the request and decodes the reply.
    qint32 login(const QString &account)
    {
        MRVTradeLoginMessage login(90, account, QStringLiteral("pw"), QStringLiteral("9999"), 0,
                                   QString(), false, {}, {}, {}, {}, {});
        send(login);
        if (!receive(login))
            return 0;
        return login.getLoginData().newSessionID;
    }

private:
    QTcpSocket m_socket;
};
} // namespace

// Qt Test runs init and cleanup around each test slot, so every test has its own simulated
// servers, and handlers, scripts and account states set in one do not carry over to the next.
class TestTradeRoundTrip : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void loginOverACommandConnection();
    void requests();
    void refusalsReachTheCaller();
    void tradeInitBringsTheListsOnTheLongConnection();

private:
    sim::SimPeers *m_peers = nullptr;
};

void TestTradeRoundTrip::init()
{
    m_peers = new sim::SimPeers;
    QVERIFY(m_peers->start());
}

void TestTradeRoundTrip::cleanup()
{
    // The servers go first, then the test waits for the connector count to fall to zero. The tests
    // create connectors with new and never delete them, so this is where one that failed to go
    // away shows up.
    delete m_peers;
    m_peers = nullptr;
    QTRY_COMPARE(MRVCommandConnectorBase::liveConnectors(), 0);
}

namespace {
// Sends one request and runs check on the reply inside the completion: the connector deletes the
// message once the completion returns.
template <typename Message>
bool roundTrip(quint16 port, Message *message, const std::function<void(Message *)> &check)
{
    // Written by the completion through reference captures, so this function has to stay on the
    // stack until the completion has run.
    bool completed = false;
    bool gotMessage = false;
    auto *connector = new MRVTradeCommandConnector(nullptr, false);
    connector->setTimeoutMs(5000);
    const bool started = connector->connectStart(QStringLiteral("127.0.0.1"), port, message,
                                                 [&](MRVMessageBase *reply) {
                                                     completed = true;
                                                     gotMessage = reply != nullptr;
                                                     // The cast is unchecked: Message must be the type of
                                                     // the request that was passed in. A failing QVERIFY
                                                     // or QCOMPARE inside check marks the test as failed
                                                     // but returns only from that lambda.
                                                     if (reply)
                                                         check(static_cast<Message *>(reply));
                                                 });
    if (!started)
        return false;
    // The wait of 7000 ms outlasts the connector's 5000 ms timeout, leaving room for a timed-out
    // request to complete first. True means a non-null reply came, not that check passed or that
    // the reply decoded well.
    return QTest::qWaitFor([&] { return completed; }, 7000) && gotMessage;
}
} // namespace

void TestTradeRoundTrip::loginOverACommandConnection()
{
    auto *login = new MRVTradeLoginMessage(90, QStringLiteral("acct9"), QStringLiteral("pw"),
                                           QStringLiteral("9999"), 0, QString(), true,
                                           QStringLiteral("app"), QStringLiteral("code"),
                                           QStringLiteral("prod"), {QStringLiteral("h:1")}, {});
    // Copied out inside the completion because the message does not outlive it. If an earlier
    // check there bails out, this stays 0 and the last line of the test fails too.
    qint32 session = 0;
    QVERIFY(roundTrip<MRVTradeLoginMessage>(m_peers->ports().trade, login, [&](MRVTradeLoginMessage *m) {
        QVERIFY(m->getDecodeResult());
        QCOMPARE(m->getLoginData().loginResult, 0);
        session = m->getLoginData().newSessionID;
        QCOMPARE(m->getLoginData().lastSettlementTime, QStringLiteral("15:30:00"));
    }));
    QVERIFY(session != 0);
}

void TestTradeRoundTrip::requests()
{
    sim::TradeServer &server = m_peers->trade();
    sim::OrderInsertRequest seenInsert;
    sim::ConditionOrderRequest seenCondition;
    sim::CloseAndBackhandRequest seenBackhand;
    QString seenOrderId;
    QString seenDay;
    // The handlers record what the server decoded and answer with different codes, so each test
    // step can verify both directions: the fields that arrived and the result that came back. This
    // one also picks its code by whether the session is known, -100 if so and -10 if not.
    server.setOrderInsertHandler([&](const sim::OrderInsertRequest &r, const sim::TradeRequestContext &c) {
        seenInsert = r;
        return c.sessionKnown ? -100 : -10;
    });
    server.setOrderActionHandler([&](const sim::OrderActionRequest &r, const sim::TradeRequestContext &) {
        seenOrderId = r.orderId;
        return -1;
    });
    server.setCloseAndBackhandHandler([&](const sim::CloseAndBackhandRequest &r, const sim::TradeRequestContext &) {
        seenBackhand = r;
        return -3;
    });
    server.setConditionOrderHandler([&](const sim::ConditionOrderRequest &r, const sim::TradeRequestContext &) {
        seenCondition = r;
        return 0;
    });

    // The login happens once on this connection. Each request below opens a connection of its own
    // and is tied to the account only by the session id it carries.
    LongLink link(m_peers->ports().trade);
    const qint32 session = link.login(QStringLiteral("acct1"));
    QVERIFY(session != 0);
    const quint16 port = m_peers->ports().trade;

    auto *insert = new MRVRequestOrderInsertMessage(session);
    insert->instrumentid = QStringLiteral("rb2410");
    insert->direction = TradeDirectionSell;
    insert->offset = TradeOffsetClose;
    insert->price = 90.07;
    insert->volume = 4;
    insert->custom = 31337;
    insert->hedge = TradeHedgeHedge;
    QVERIFY(roundTrip<MRVRequestOrderInsertMessage>(port, insert, [](MRVRequestOrderInsertMessage *m) {
        QVERIFY(m->getDecodeResult());
        QCOMPARE(m->result, -100);
    }));
    QCOMPARE(seenInsert.instrumentId, QStringLiteral("rb2410"));
    // Prices travel as whole ten-thousandths: 90.07 becomes 900700. Since 90.07 has no exact
    // binary form, a conversion that cut off the fraction instead of rounding could arrive one
    // tick low.
    QCOMPARE(seenInsert.priceTicks, qint64(900700));
    // The enum values set on the message reach the server as small integers: sell as 1, close as 1
    // and, further down, hedge as 2.
    QCOMPARE(seenInsert.direction, qint8(1));
    QCOMPARE(seenInsert.offset, qint8(1));
    QCOMPARE(seenInsert.volume, 4);
    QCOMPARE(seenInsert.custom, 31337);
    QCOMPARE(seenInsert.hedge, qint8(2));

    auto *action = new MRVTradeOrderActionMessage(session);
    action->orderid = QStringLiteral("ord-42");
    QVERIFY(roundTrip<MRVTradeOrderActionMessage>(port, action, [](MRVTradeOrderActionMessage *m) {
        QCOMPARE(m->result, -1);
    }));
    QCOMPARE(seenOrderId, QStringLiteral("ord-42"));

    auto *backhand = new MRVTradeCloseAndBackhandMessage(session);
    backhand->instrumentid = QStringLiteral("ag2412");
    backhand->direction = TradeDirectionSell;
    backhand->backhandFlag = true;
    QVERIFY(roundTrip<MRVTradeCloseAndBackhandMessage>(port, backhand, [](MRVTradeCloseAndBackhandMessage *m) {
        QCOMPARE(m->result, -3);
    }));
    QCOMPARE(seenBackhand.instrumentId, QStringLiteral("ag2412"));
    QCOMPARE(seenBackhand.direction, qint8(1));
    QVERIFY(seenBackhand.backhand);

    auto *condition = new MRVRequestConditionOrderInsertMessage(session);
    condition->instrumentid = QStringLiteral("ag2412");
    condition->condition = ConditionTriggerLessEqual;
    condition->condPrice = 3512.5;
    condition->priceType = ConditionPriceCustom;
    condition->orderPrice = 2.01;
    condition->volume = 6;
    condition->customNo = 8;
    QVERIFY(roundTrip<MRVRequestConditionOrderInsertMessage>(port, condition, [](MRVRequestConditionOrderInsertMessage *m) {
        QCOMPARE(m->result, 0);
    }));
    // Condition orders have codes of their own: less-or-equal arrives as 2 and a custom price as
    // 0. Both prices use the same scale as above, 3512.5 giving 35125000 and 2.01 giving 20100.
    QCOMPARE(seenCondition.condition, qint8(2));
    QCOMPARE(seenCondition.condPriceTicks, qint64(35125000));
    QCOMPARE(seenCondition.priceCode, qint8(0));
    QCOMPARE(seenCondition.orderPriceTicks, qint64(20100));
    QCOMPARE(seenCondition.volume, 6);

    auto *margin = new MRVQryInstrumentMarginRateMessage(session);
    margin->instrumentid = QStringLiteral("rb2410");
    QVERIFY(roundTrip<MRVQryInstrumentMarginRateMessage>(port, margin, [](MRVQryInstrumentMarginRateMessage *m) {
        QVERIFY(m->getDecodeResult());
        QCOMPARE(m->marginRate.errorCode, 0);
        QCOMPARE(m->marginRate.instrumentID, QStringLiteral("rb2410"));
        // The test sets only the session and the instrument on the request, so the investor in the
        // reply has to match the account that logged in on the link.
        QCOMPARE(m->marginRate.investorID, QStringLiteral("acct1"));
        // QCOMPARE compares doubles with a small relative tolerance, so the rate need not survive
        // bit for bit.
        QCOMPARE(m->marginRate.longMarginRatioByMoney, 0.1);
    }));

    auto *commission = new MRVQryInstrumentCommissionRateMessage(session);
    commission->instrumentid = QStringLiteral("rb2410");
    QVERIFY(roundTrip<MRVQryInstrumentCommissionRateMessage>(port, commission, [](MRVQryInstrumentCommissionRateMessage *m) {
        QVERIFY(m->getDecodeResult());
        QCOMPARE(m->commissionRate.instrumentID, QStringLiteral("rb2410"));
        QCOMPARE(m->commissionRate.brokerID, QStringLiteral("9999"));
        QCOMPARE(m->commissionRate.openRatioByMoney, 0.0001);
    }));

    auto *confirm = new MRVSettlementInfoConfirmMessage(session);
    QVERIFY(roundTrip<MRVSettlementInfoConfirmMessage>(port, confirm, [](MRVSettlementInfoConfirmMessage *m) {
        QVERIFY(m->getDecodeResult());
        QCOMPARE(m->confirmData.errorCode, 0);
        QCOMPARE(m->confirmData.investorID, QStringLiteral("acct1"));
        // Only the length is checked, so the test does not depend on a particular date.
        QCOMPARE(m->confirmData.confirmDate.size(), 8);
    }));

    auto *statement = new MRVReqQrySettlementInfoMessage(session);
    statement->tradeDay = QStringLiteral("202611");
    QVERIFY(roundTrip<MRVReqQrySettlementInfoMessage>(port, statement, [](MRVReqQrySettlementInfoMessage *m) {
        QVERIFY(m->getDecodeResult());
        QVERIFY(m->settlementInfo.content.contains(QStringLiteral("202611")));
    }));

    auto *heartbeat = new MRVTradeHeartbeatMessage(session);
    QVERIFY(roundTrip<MRVTradeHeartbeatMessage>(port, heartbeat, [](MRVTradeHeartbeatMessage *m) {
        QVERIFY(m->getDecodeResult());
        // The cast to int gives both sides of QCOMPARE the same type, which it requires.
        QCOMPARE(int(m->getOpcode()), 11);
    }));

    // A request of a session the server does not know.
    auto *stranger = new MRVRequestOrderInsertMessage(session + 500);
    // The insert handler runs for this request as well and overwrites seenInsert, so checks on the
    // first insert must stay above this point.
    stranger->instrumentid = QStringLiteral("rb2410");
    QVERIFY(roundTrip<MRVRequestOrderInsertMessage>(port, stranger, [](MRVRequestOrderInsertMessage *m) {
        QCOMPARE(m->result, -10);
    }));
}

void TestTradeRoundTrip::refusalsReachTheCaller()
{
    LongLink link(m_peers->ports().trade);
    const qint32 session = link.login(QStringLiteral("acct1"));
    QVERIFY(session != 0);
    // One refusal script is registered under three command numbers, for the three requests that
    // follow. It has to be in place before they are sent.
    sim::TradeReplyScript refusal;
    refusal.errorID = 3;
    m_peers->trade().setScript(111, refusal);
    m_peers->trade().setScript(114, refusal);
    m_peers->trade().setScript(70, refusal);
    // Created before the first refused request so that the line it logs is captured.
    LogCapture log;

    QVERIFY(roundTrip<MRVSettlementInfoConfirmMessage>(m_peers->ports().trade, new MRVSettlementInfoConfirmMessage(session),
                                                       [](MRVSettlementInfoConfirmMessage *m) {
                                                           // A refusal still completes with a message, so
                                                           // roundTrip returns true; the failure shows only in
                                                           // the decode result and the error id.
                                                           QVERIFY(!m->getDecodeResult());
                                                           QCOMPARE(int(m->getErrorID()), 3);
                                                       }));
    // Matches the exact log text, including the class name and the error id 3, so rewording that
    // log line breaks this test.
    QVERIFY(log.contains(QStringLiteral("MRVSettlementInfoConfirmMessage返回值errorID错误，其值为3")));
    QVERIFY(roundTrip<MRVReqQrySettlementInfoMessage>(m_peers->ports().trade, new MRVReqQrySettlementInfoMessage(session),
                                                      [](MRVReqQrySettlementInfoMessage *m) {
                                                          QVERIFY(!m->getDecodeResult());
                                                      }));
    QVERIFY(roundTrip<MRVRequestOrderInsertMessage>(m_peers->ports().trade, new MRVRequestOrderInsertMessage(session),
                                                    [](MRVRequestOrderInsertMessage *m) {
                                                        QVERIFY(!m->getDecodeResult());
                                                        // For a refused insert the result field reads -1 in
                                                        // addition to the failed decode.
                                                        QCOMPARE(m->result, -1);
                                                    }));

    // A server that closes instead of answering gives the caller a null completion.
    sim::TradeReplyScript closes;
    closes.fault = sim::Fault::CloseWithoutAnswer;
    m_peers->trade().setScript(71, closes);
    // Done by hand because roundTrip returns false both for a null completion and for none at all.
    // Starting gotMessage at true means that only the completion can make it false, and completed
    // proves that it ran.
    bool completed = false;
    bool gotMessage = true;
    auto *connector = new MRVTradeCommandConnector(nullptr, false);
    auto *action = new MRVTradeOrderActionMessage(session);
    QVERIFY(connector->connectStart(QStringLiteral("127.0.0.1"), m_peers->ports().trade, action,
                                    [&](MRVMessageBase *m) {
                                        completed = true;
                                        gotMessage = m != nullptr;
                                    }));
    QTRY_VERIFY(completed);
    QVERIFY(!gotMessage);
}

void TestTradeRoundTrip::tradeInitBringsTheListsOnTheLongConnection()
{
    sim::TradeAccountState state = sim::TradeServer::defaultAccountState();
    state.funds.available = 500.5;
    sim::SimPosition position;
    position.instrumentId = QStringLiteral("rb2410");
    position.position = 3;
    // The same position twice must come back as two entries. Checking the second one below also
    // shows that decoding the first left the reader at the right place.
    state.positions = {position, position};
    sim::SimOrder order;
    order.orderId = QStringLiteral("o1");
    state.orders = {order};
    // Must be set before the trade initialisation, whose pushes are built from this state.
    m_peers->trade().setAccountState(QStringLiteral("acct1"), state);

    LongLink link(m_peers->ports().trade);
    const qint32 session = link.login(QStringLiteral("acct1"));
    QVERIFY(session != 0);
    // The reply to the initialisation arrives on the request's own connection, while the lists go
    // to the link that logged in. They can wait in its socket until received below.
    QVERIFY(roundTrip<MRVTradeInitMessage>(m_peers->ports().trade, new MRVTradeInitMessage(session),
                                           [](MRVTradeInitMessage *m) { QVERIFY(m->getDecodeResult()); }));

    // The receives follow the server's sending order: account status, funds, positions, orders,
    // trades. Each takes the next frame whatever it is, so swapping two of them makes both fail.
    MRVTradePushAccountStatusMessage status(session);
    QVERIFY(link.receive(status));
    QCOMPARE(status.statusList.size(), 3);
    QCOMPARE(int(status.pushtype), 1);
    MRVTradePushTradingAccountMessage funds(session);
    QVERIFY(link.receive(funds));
    QCOMPARE(funds.accountinfo.available, 500.5);
    MRVTradePushInvestorPositionMessage positions(session);
    QVERIFY(link.receive(positions));
    QCOMPARE(positions.positionList.size(), 2);
    QCOMPARE(positions.positionList.at(1).m_position, 3);
    MRVTradePushOrderListMessage orders(session);
    QVERIFY(link.receive(orders));
    QCOMPARE(orders.orderList.size(), 1);
    QCOMPARE(orders.orderList.first().m_orderID, QStringLiteral("o1"));
    MRVTradePushTradeListMessage trades(session);
    // An empty trade list is still sent as a frame of its own, so this receive succeeds and leaves
    // the link ready for the next push.
    QVERIFY(link.receive(trades));
    QVERIFY(trades.tradeList.isEmpty());

    // A later single update on the same connection.
    sim::SimOrderError error;
    error.isError = true;
    error.source = 1;
    error.code = 22;
    // Sends one order update straight to the session, without a request. Source 1 must decode to
    // OrderErrorSourceExchangeOrder, and code 22 must arrive unchanged.
    QVERIFY(m_peers->trade().push(session, sim::pushOrder(order, error)));
    MRVTradePushOrderMessage update(session);
    QVERIFY(link.receive(update));
    QVERIFY(update.isError);
    QCOMPARE(update.errorSource, OrderErrorSourceExchangeOrder);
    QCOMPARE(update.errorCode, 22);
}

// Runs the tests under a QCoreApplication, which supplies the event loop that sockets need without
// requiring a display.
QTEST_GUILESS_MAIN(TestTradeRoundTrip)
#include "tst_traderoundtrip.moc"
