// The simulated quote server answered by the terminal's own connectors and messages: the two sides
// were written apart from the same layouts, so agreement here checks both.
#include "message/mrvframeheader.h"
#include "message/quote/mrvfetchbackupquotemessage.h"
#include "message/quote/mrvfetchquotemessage.h"
#include "message/quote/mrvquotegetexchangemessage.h"
#include "message/quote/mrvquotegetinstrumentexmessage.h"
#include "message/quote/mrvquotegetinstrumentmessage.h"
#include "message/quote/mrvquotegetmaininstrumentmessage.h"
#include "message/quote/mrvquotegetnightinstrumentmessage.h"
#include "message/quote/mrvquotegetoptioninstrumentmessage.h"
#include "message/quote/mrvquotegetproductmessage.h"
#include "message/quote/mrvquoteheartbeatmessage.h"
#include "message/quote/mrvquoteloginmessage.h"
#include "message/quote/mrvquotepushcombinationquotemessage.h"
#include "message/quote/mrvquotepushcombinationstatusmessage.h"
#include "message/quote/mrvquotepushinstrumentstatusmessage.h"
#include "message/quote/mrvquotepushoptionquotemessage.h"
#include "message/quote/mrvquotepushquotemessage.h"
#include "message/quote/mrvquoteregistmessage.h"
#include "sim/quotemarket.h"
#include "sim/simpeers.h"
#include "support/testworkspace.h"
#include "connector/mrvquotecommandconnector.h"

#include <QTcpSocket>
#include <QtTest>
#include <functional>
#include <memory>

using namespace sim;

namespace {
// The long connection as the terminal holds it: sends requests, cuts received frames and decodes
// each with the message class its opcode names.
struct LongConnection
{
    // The signal connections made in the constructor belong to this socket, so they end with it
    // and need no explicit disconnect.
    QTcpSocket socket;
    // Holds decoded frames in arrival order, and the tests address them by index. A frame that
    // fails to decode is kept too, while one with an opcode unknown to create() is not.
    QList<std::shared_ptr<MRVQuoteMessageBase>> received;
    qint32 sessionId;
    bool closed = false;

    // connectToHost returns before the connection stands, so a test waits for ConnectedState
    // before it sends. The handlers are attached first, so no early data or disconnect is missed.
    LongConnection(quint16 port, qint32 session)
        : sessionId(session)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { read(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] { closed = true; });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    // The socket buffers what write() is given, so the local writer may go out of scope before the
    // bytes leave.
    void send(MRVQuoteMessageBase &message)
    {
        MRVByteBufWriter writer;
        message.encodeRequest(writer);
        socket.write(writer.data(), writer.getWritePos());
    }
    void read()
    {
        MRVFrameHeader header;
        // One readyRead may bring several frames or only part of one. The loop takes every
        // complete frame and leaves an unfinished one in the socket, where the next readyRead
        // finds it again from its first byte.
        while (MRVFrameHeader::peek(&socket, header) == MRVFrameHeader::Status::Complete) {
            // peek left the header in the socket, so this read takes header and body together. The
            // reader below therefore starts MRVFrameHeader::size bytes in and spans just the
            // header.length bytes of the body.
            const QByteArray frame = socket.read(header.frameSize());
            MRVByteBufReader reader(frame.constData() + MRVFrameHeader::size, quint32(header.length));
            // The whole frame is already consumed here, so skipping an opcode without a message
            // class keeps the stream aligned on the next header.
            std::shared_ptr<MRVQuoteMessageBase> message(create(quint8(header.opcode)));
            if (!message)
                continue;
            // The outcome is stored in the message and not checked here, so a test can wait for a
            // push that carries an error and then assert that its decoding failed.
            message->decodeResponse(header.opcode, header.headerFlag, header.errorID, reader);
            received.append(message);
        }
    }
    // Returns a new object that the caller owns, or null for an opcode not listed. A push type
    // needs a case here before a test can see it in received.
    MRVQuoteMessageBase *create(quint8 opcode) const
    {
        switch (opcode) {
        case QuoteCommand::Heartbeat: return new MRVQuoteHeartbeatMessage(sessionId);
        case QuoteCommand::PushQuote: return new MRVQuotePushQuoteMessage(sessionId);
        case QuoteCommand::PushOptionQuote: return new MRVQuotePushOptionQuoteMessage(sessionId);
        case QuoteCommand::PushCombinationQuote: return new MRVQuotePushCombinationQuoteMessage(sessionId);
        case QuoteCommand::PushInstrumentStatus: return new MRVQuotePushInstrumentStatusMessage(sessionId);
        case QuoteCommand::PushCombinationStatus: return new MRVQuotePushCombinationStatusMessage(sessionId);
        default: return nullptr;
        }
    }
};
} // namespace

// Each test function runs between init() and cleanup(), so it starts with new peers: no sessions,
// snapshots or scripts carry over from the test before.
class TestQuoteServer : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void login();
    void subscriptions();
    void snapshots();
    void referenceLists();
    void longConnectionHeartbeatAndPushes();
    void heartbeatOfUnknownSessionCloses();
    void scripts();
    void quoteTableIsItsOwn();

private:
    // Runs one exchange through a quote connector; inspect sees the reply (null on failure).
    bool exchange(MRVQuoteMessageBase *message, const std::function<void(MRVQuoteMessageBase *)> &inspect,
                  int timeoutMs = 5000);
    // Logs in with the default login message and gives the session id, or 0 if the server answered
    // with an error or the reply did not decode.
    qint32 loginSession();

    SimPeers *m_peers = nullptr;
    TestWorkspace *m_workspace = nullptr;
};

void TestQuoteServer::init()
{
    m_workspace = new TestWorkspace;
    m_peers = new SimPeers;
    QVERIFY(m_peers->start());
}

void TestQuoteServer::cleanup()
{
    // exchange() creates connectors and never deletes them. Waiting until none is alive keeps a
    // connector from outliving the server and workspace deleted below.
    QTRY_COMPARE(MRVCommandConnectorBase::liveConnectors(), 0);
    delete m_peers;
    delete m_workspace;
}

// Turns the asynchronous connector into a blocking call by spinning the event loop until the
// callback has run. Callers copy what they need out of the reply inside inspect and do not keep
// the pointer.
bool TestQuoteServer::exchange(MRVQuoteMessageBase *message,
                               const std::function<void(MRVQuoteMessageBase *)> &inspect, int timeoutMs)
{
    bool done = false;
    bool gotReply = false;
    auto *connector = new MRVQuoteCommandConnector;
    connector->setTimeoutMs(timeoutMs);
    if (!connector->connectStart(QStringLiteral("127.0.0.1"), m_peers->ports().quote, message,
                                 [&](MRVQuoteMessageBase *reply) {
                                     // done is set last, so once the wait ends inspect has run in
                                     // full and the caller's captured variables hold their
                                     // results.
                                     gotReply = reply != nullptr;
                                     inspect(reply);
                                     done = true;
                                 }))
        return false;
    // The extra two seconds let the connector's own timeout fire first. With a timeout of 200 ms
    // the wait lasts up to 2200 ms, so a silent server ends in the null callback and not in this
    // wait running out.
    if (!QTest::qWaitFor([&] { return done; }, timeoutMs + 2000))
        return false;
    // True only says that a reply arrived. A refusal by the server is a reply as well, so callers
    // check the decode result or the error number themselves.
    return gotReply;
}

qint32 TestQuoteServer::loginSession()
{
    qint32 session = 0;
    exchange(MRVQuoteLoginMessage::createDefault(), [&](MRVQuoteMessageBase *m) {
        auto *login = static_cast<MRVQuoteLoginMessage *>(m);
        // session keeps its 0 unless both conditions hold, which lets callers test the login with
        // a plain QVERIFY(session).
        if (login->getDecodeResult() && login->getErrorID() == 0)
            session = login->getReplySessionId();
    });
    return session;
}

void TestQuoteServer::login()
{
    quint16 port = 0;
    qint32 session = 0;
    // A QVERIFY that fails inside the lambda records the failure but returns from the lambda only.
    // session then stays 0, and the check after the exchange ends the test.
    QVERIFY(exchange(MRVQuoteLoginMessage::createDefault(), [&](MRVQuoteMessageBase *m) {
        auto *login = static_cast<MRVQuoteLoginMessage *>(m);
        QVERIFY(login->getDecodeResult());
        QCOMPARE(int(login->getErrorID()), 0);
        session = login->getReplySessionId();
        port = login->getLongConnectionPort();
    }));
    QVERIFY(session != 0);
    // The login reply names the port for the long connection, and here it is the same one that
    // serves the short exchanges. LongConnection relies on this when it is given ports().quote.
    QCOMPARE(port, m_peers->ports().quote);
    QCOMPARE(m_peers->quote().session(session).id, session);
    // The password never stays in the server: the login is kept without its body.
    QVERIFY(m_peers->quoteServer().receivedRequests().constLast().body.isEmpty());

    int errorID = 0;
    // The exchange itself succeeds because the refusal comes back as a reply with error 1. The
    // session count below stays at the one from the first login, so a refused login opens none.
    QVERIFY(exchange(new MRVQuoteLoginMessage(0, QStringLiteral("KQW"), QStringLiteral("wrong"), QStringLiteral("0")),
                     [&](MRVQuoteMessageBase *m) { errorID = m->getErrorID(); }));
    QCOMPARE(errorID, 1);
    QCOMPARE(m_peers->quote().sessions().size(), 1);
}

void TestQuoteServer::subscriptions()
{
    const qint32 session = loginSession();
    QVERIFY(session);
    // The spy must exist before the first request, or that request's signal would go uncounted.
    QSignalSpy changed(&m_peers->quote(), &QuoteServer::subscriptionChanged);
    const QStringList ids{QStringLiteral("rb2505"), QStringLiteral("cu2506")};
    bool ok = false;
    QVERIFY(exchange(new MRVQuoteRegistMessage(session, 100, true, ids),
                     [&](MRVQuoteMessageBase *m) { ok = m->getDecodeResult(); }));
    QVERIFY(ok);
    QCOMPARE(m_peers->quote().session(session).subscriptions.value(QStringLiteral("cu2506")),
             QuoteRegistRequest::Level::Full);
    // One request gives one signal that carries the whole list in the order sent, not one signal
    // for each instrument.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(1).toStringList(), ids);

    // Only rb2505 is named, so cu2506 must stay: a removal works by instrument and does not clear
    // the session's other subscriptions.
    QVERIFY(exchange(new MRVQuoteRegistMessage(session, 1, false, {QStringLiteral("rb2505")}),
                     [&](MRVQuoteMessageBase *m) { ok = m->getDecodeResult(); }));
    QVERIFY(ok);
    QCOMPARE(m_peers->quote().session(session).subscriptions.keys(), QStringList{QStringLiteral("cu2506")});

    // A session the server never handed out is refused.
    QVERIFY(exchange(new MRVQuoteRegistMessage(session + 100, 50, false, ids),
                     [&](MRVQuoteMessageBase *m) { ok = m->getDecodeResult(); }));
    // ok was true after the previous exchange, so false here can only have been written by this
    // reply.
    QVERIFY(!ok);
}

void TestQuoteServer::snapshots()
{
    SnapshotRecord record;
    record.instrumentCode = QStringLiteral("rb2505");
    record.status = 2;
    record.lastPrice = 3510;
    record.sell1Volume = 12;
    m_peers->quote().setSnapshot(record);

    auto *fetch = new MRVFetchQuoteMessage(1);
    fetch->addInstrument(QStringLiteral("rb2505"));
    // No snapshot was set for cu2506. The reply still has an item for it, with an empty instrument
    // code, so items keep the positions of the instruments asked for.
    fetch->addInstrument(QStringLiteral("cu2506"));
    QList<FetchQuoteItem> items;
    QVERIFY(exchange(fetch, [&](MRVQuoteMessageBase *m) {
        QVERIFY(m->getDecodeResult());
        items = static_cast<MRVFetchQuoteMessage *>(m)->quoteItems();
    }));
    QCOMPARE(items.size(), 2);
    QCOMPARE(items[0].quote.m_lastPrice, 3510.0f);
    QCOMPARE(items[0].quote.m_status, 2);
    QCOMPARE(items[0].quote.sell1Volume, 12);
    QVERIFY(items[1].quote.m_instrumentCode.isEmpty());

    auto *backup = new MRVFetchBackupQuoteMessage(1);
    backup->addInstrument(QStringLiteral("rb2505"));
    QVERIFY(exchange(backup, [&](MRVQuoteMessageBase *m) {
        QVERIFY(m->getDecodeResult());
        items = static_cast<MRVFetchBackupQuoteMessage *>(m)->quoteItems();
    }));
    // The same record is read through the backup message: the status comes out as 0 although the
    // record holds 2, while the sell volume of 12 is still there.
    QCOMPARE(items[0].quote.m_status, 0);
    QCOMPARE(items[0].quote.sell1Volume, 12);

    // The simulated market's snapshot carries the day's limit prices: 91 upper, 92 lower.
    m_peers->quote().clearSnapshots();
    // The market is built on the same quote server, whose hand-set snapshots were just cleared, so
    // the values fetched below come from the market's generator.
    QuoteMarket market(m_peers->quote());
    const MarketQuote &q = market.generator().quote(market.generator().indexOf(QStringLiteral("au2406")));
    auto *limits = new MRVFetchQuoteMessage(1);
    limits->addInstrument(q.id);
    QVERIFY(exchange(limits, [&](MRVQuoteMessageBase *m) {
        QVERIFY(m->getDecodeResult());
        items = static_cast<MRVFetchQuoteMessage *>(m)->quoteItems();
    }));
    QCOMPARE(items.size(), 1);
    // The message holds floats, and QCOMPARE needs both sides of one type, hence the cast of the
    // generator's price.
    QCOMPARE(items[0].quote.m_pushField91, float(q.price(q.upperLimitTicks)));
    QCOMPARE(items[0].quote.m_pushField92, float(q.price(q.lowerLimitTicks)));
    // The strict order lower, last, upper would fail if the two limit fields were swapped or if
    // one were left at zero.
    QVERIFY(items[0].quote.m_pushField92 < items[0].quote.m_lastPrice
            && items[0].quote.m_lastPrice < items[0].quote.m_pushField91);
}

void TestQuoteServer::referenceLists()
{
    QuoteReferenceData data = QuoteServer::defaultReferenceData();
    // The option list is replaced by a single known entry, so the count of 1 and the tick of 5000
    // below do not depend on the default data.
    SimOption option;
    option.optionId = QStringLiteral("m2505-C-3000");
    option.priceTick = 5000;
    data.options = {option};
    m_peers->quote().setReferenceData(data);

    // The counts start at -1, which no list size can equal, so a callback that never ran cannot
    // pass as an empty list.
    int exchanges = -1, products = -1, sections = -1, instrumentsEx = -1, instruments = -1, main = -1,
        night = -1, options = -1;
    QVERIFY(exchange(new MRVQuoteGetExchangeMessage(1), [&](MRVQuoteMessageBase *m) {
        QVERIFY(m->getDecodeResult());
        exchanges = static_cast<MRVQuoteGetExchangeMessage *>(m)->exchangeList().size();
    }));
    QVERIFY(exchange(new MRVQuoteGetProductMessage(1), [&](MRVQuoteMessageBase *m) {
        QVERIFY(m->getDecodeResult());
        const auto &list = static_cast<MRVQuoteGetProductMessage *>(m)->productList();
        products = list.size();
        // value(0) gives a default product when the list is empty, so a missing product shows up
        // as a section count of 0 and not as an access out of range.
        sections = list.value(0).m_tradingTimes.size();
    }));
    QVERIFY(exchange(new MRVQuoteGetInstrumentExMessage(1), [&](MRVQuoteMessageBase *m) {
        QVERIFY(m->getDecodeResult());
        instrumentsEx = static_cast<MRVQuoteGetInstrumentExMessage *>(m)->instrumentExList().size();
    }));
    QVERIFY(exchange(new MRVQuoteGetInstrumentMessage(1), [&](MRVQuoteMessageBase *m) {
        instruments = static_cast<MRVQuoteGetInstrumentMessage *>(m)->instrumentList().size();
    }));
    QVERIFY(exchange(new MRVQuoteGetMainInstrumentMessage(1), [&](MRVQuoteMessageBase *m) {
        main = static_cast<MRVQuoteGetMainInstrumentMessage *>(m)->instrumentList().size();
    }));
    QVERIFY(exchange(new MRVQuoteGetNightInstrumentMessage(1), [&](MRVQuoteMessageBase *m) {
        night = static_cast<MRVQuoteGetNightInstrumentMessage *>(m)->instrumentList().size();
    }));
    int tick = 0;
    QVERIFY(exchange(new MRVQuoteGetOptionInstrumentMessage(1), [&](MRVQuoteMessageBase *m) {
        QVERIFY(m->getDecodeResult());
        const auto &list = static_cast<MRVQuoteGetOptionInstrumentMessage *>(m)->optionList();
        options = list.size();
        tick = list.value(0).m_priceTick;
    }));
    QCOMPARE(exchanges, data.exchanges.size());
    QCOMPARE(products, data.products.size());
    // The sections are taken from the first product on both sides, so this also relies on the
    // server keeping the order of the products.
    QCOMPARE(sections, data.products.at(0).sections.size());
    QCOMPARE(instrumentsEx, data.instrumentsEx.size());
    QCOMPARE(instruments, data.instruments.size());
    QCOMPARE(main, data.mainInstruments.size());
    QCOMPARE(night, data.nightInstruments.size());
    QCOMPARE(options, 1);
    // The tick comes back as the integer that was set, with no scaling on the way.
    QCOMPARE(tick, 5000);

    // The lists are kept encoded: replaced reference data is what the next request gets.
    data.options.append(option);
    // The appended option repeats the first one. The count of 2 below shows both that the new data
    // replaced the old and that equal entries are not merged.
    m_peers->quote().setReferenceData(data);
    QVERIFY(exchange(new MRVQuoteGetOptionInstrumentMessage(1), [&](MRVQuoteMessageBase *m) {
        options = static_cast<MRVQuoteGetOptionInstrumentMessage *>(m)->optionList().size();
    }));
    QCOMPARE(options, 2);
}

void TestQuoteServer::longConnectionHeartbeatAndPushes()
{
    const qint32 session = loginSession();
    QVERIFY(session);
    QuoteServerClock clock;
    clock.year = 2024;
    clock.month = 5;
    clock.day = 6;
    clock.hour = 14;
    clock.minute = 59;
    // The provider stays with the server after this function returns, until cleanup() deletes the
    // peers, so it captures the clock by value and not by reference.
    m_peers->quote().setClockProvider([clock] { return clock; });

    LongConnection connection(m_peers->ports().quote, session);
    // The binding of a connection to its session comes with the heartbeat, not with the connect,
    // so a spy created here still sees it.
    QSignalSpy bound(&m_peers->quote(), &QuoteServer::longConnectionBound);
    MRVQuoteHeartbeatMessage heartbeat(session);
    QTRY_VERIFY(connection.socket.state() == QAbstractSocket::ConnectedState);
    connection.send(heartbeat);
    QTRY_COMPARE(connection.received.size(), 1);
    QCOMPARE(bound.size(), 1);
    auto *reply = qobject_cast<MRVQuoteHeartbeatMessage *>(connection.received[0].get());
    QVERIFY(reply && reply->getDecodeResult());
    // hourMinute() joins the two clock fields into one number: 14 * 100 + 59 = 1459.
    QCOMPARE(reply->getServerStatus().hourMinute(), 1459);

    FuturesQuotePush quote;
    quote.instrumentId = QStringLiteral("rb2505");
    quote.hour = 9;
    quote.items = {{5, 3500.5}, {12, 0.25}, {41, 7}};
    DatedQuotePush option;
    option.instrumentId = QStringLiteral("m2505-C-3000");
    option.year = 2024;
    option.items = {{1, 12.5}};
    // A copy of the option push, so it has the same year and item. Only the instrument id differs,
    // and that is what the test checks on arrival.
    DatedQuotePush combination = option;
    combination.instrumentId = QStringLiteral("SP rb2505&rb2510");
    QVERIFY(m_peers->quote().push(session, QuoteServer::quotePush(quote)));
    QVERIFY(m_peers->quote().push(session, QuoteServer::optionQuotePush(option)));
    QVERIFY(m_peers->quote().push(session, QuoteServer::combinationQuotePush(combination)));
    // pushToAll returns how many connections it reached, here the one bound by the heartbeat
    // above.
    QCOMPARE(m_peers->quote().pushToAll(QuoteServer::instrumentStatusPush({QStringLiteral("rb2505"), 2})), 1);
    // The error number travels in the frame. push() still reports success because the frame was
    // sent, and the failure only appears when the receiver decodes it.
    ReplyFrame bad = QuoteServer::combinationStatusPush({QStringLiteral("SP a&b"), 3});
    bad.errorID = 4;
    QVERIFY(m_peers->quote().push(session, bad));
    // No connection is bound to this session id, so push() returns false and nothing is added to
    // the frames counted below.
    QVERIFY(!m_peers->quote().push(session + 1, QuoteServer::quotePush(quote)));

    // Six is the heartbeat reply plus the five pushes. They arrive in the order sent over the one
    // connection, so the indexes 1 to 5 below follow the order of the push calls.
    QTRY_COMPARE(connection.received.size(), 6);
    // qobject_cast gives null if the frame's opcode led to another message class, so each of these
    // checks covers the opcode as well as the body.
    auto *q = qobject_cast<MRVQuotePushQuoteMessage *>(connection.received[1].get());
    QVERIFY(q && q->getDecodeResult());
    QCOMPARE(q->getInstrumentId(), QStringLiteral("rb2505"));
    QCOMPARE(q->getItems().size(), 3);
    QCOMPARE(q->getItems()[0].value(), 3500.5);
    auto *o = qobject_cast<MRVQuotePushOptionQuoteMessage *>(connection.received[2].get());
    QVERIFY(o && o->getDecodeResult());
    QCOMPARE(o->getItems()[0].value(), 12.5);
    auto *c = qobject_cast<MRVQuotePushCombinationQuoteMessage *>(connection.received[3].get());
    QVERIFY(c && c->getDecodeResult());
    QCOMPARE(c->getInstrumentId(), QStringLiteral("SP rb2505&rb2510"));
    auto *s = qobject_cast<MRVQuotePushInstrumentStatusMessage *>(connection.received[4].get());
    QVERIFY(s && s->getDecodeResult());
    QCOMPARE(s->getStatus(), 2);
    auto *cs = qobject_cast<MRVQuotePushCombinationStatusMessage *>(connection.received[5].get());
    // This is the frame sent with error 4: it has the right class, but its decoding must fail.
    QVERIFY(cs && !cs->getDecodeResult());
}

void TestQuoteServer::heartbeatOfUnknownSessionCloses()
{
    // The peers are new and nobody has logged in, so 4242 is not a session the server handed out.
    LongConnection connection(m_peers->ports().quote, 4242);
    QTRY_VERIFY(connection.socket.state() == QAbstractSocket::ConnectedState);
    MRVQuoteHeartbeatMessage heartbeat(4242);
    connection.send(heartbeat);
    QTRY_VERIFY(connection.closed);
    // The server closes without answering first, so a client learns of a lost session from the
    // disconnect alone.
    QVERIFY(connection.received.isEmpty());
}

void TestQuoteServer::scripts()
{
    // A real session is used so that the refusal below comes from the script and not from an
    // unknown session. The error number 3 confirms it.
    const qint32 session = loginSession();
    QuoteReplyScript refuse;
    refuse.errorID = 3;
    // A script is tied to one command, so the login above and the other requests keep their normal
    // replies.
    m_peers->quote().setScript(QuoteCommand::Regist, refuse);
    bool ok = true;
    int errorID = 0;
    QVERIFY(exchange(new MRVQuoteRegistMessage(session, 50, false, {QStringLiteral("a")}),
                     [&](MRVQuoteMessageBase *m) {
                         ok = m->getDecodeResult();
                         errorID = m->getErrorID();
                     }));
    QVERIFY(!ok);
    QCOMPARE(errorID, 3);

    // A scripted body and a delay.
    QuoteReplyScript shaped;
    // Each text follows its length as two bytes, high byte first: 0004 before SHFE and 0002 before
    // SH. The text is joined outside fromHex, which skips characters that are not hex digits, and
    // fromHex keeps the zero bytes that would end a plain literal.
    shaped.body = QByteArray::fromHex("0001" "0004") + "SHFE" + QByteArray::fromHex("0002") + "SH";
    // 50 ms is far below the 5000 ms that exchange() allows by default, so the late reply still
    // counts as a reply.
    shaped.delayMs = 50;
    m_peers->quote().setScript(QuoteCommand::ExchangeList, shaped);
    QString name;
    QVERIFY(exchange(new MRVQuoteGetExchangeMessage(1), [&](MRVQuoteMessageBase *m) {
        name = static_cast<MRVQuoteGetExchangeMessage *>(m)->exchangeList().value(0).exchangeName;
    }));
    QCOMPARE(name, QStringLiteral("SH"));

    // A scripted fault: no answer, so the connector's timeout completes with null.
    QuoteReplyScript silent;
    silent.fault = Fault::NeverAnswer;
    m_peers->quote().setScript(QuoteCommand::ProductList, silent);
    bool called = false;
    // exchange() returns false both for a null reply and for a callback that never came. called is
    // set only by a null reply, so it tells the two apart.
    QVERIFY(!exchange(new MRVQuoteGetProductMessage(1), [&](MRVQuoteMessageBase *m) { called = m == nullptr; }, 200));
    QVERIFY(called);

    m_peers->quote().clearScripts();
    // The same request that went unanswered is sent again. ok is still false from the refused
    // request, so true shows that the normal reply is back.
    QVERIFY(exchange(new MRVQuoteGetProductMessage(1), [&](MRVQuoteMessageBase *m) { ok = m->getDecodeResult(); }));
    QVERIFY(ok);
}

void TestQuoteServer::quoteTableIsItsOwn()
{
    // 11 is a trade command; the quote server has no handler for it, the trade server none for 120.
    QSignalSpy unhandled(&m_peers->quoteServer(), &FrameServer::unhandledRequest);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_peers->ports().quote);
    QVERIFY(socket.waitForConnected(2000));
    // The frame is written by hand so that the quote port gets a command outside its own table.
    // Its first byte, 0b, is the opcode 11 that the signal must report.
    socket.write(QByteArray::fromHex("0b0000000700000000"));
    QTRY_COMPARE(unhandled.size(), 1);
    // The explicit quint8 on both sides gives QCOMPARE operands of one type, where a bare 11 would
    // be an int.
    QCOMPARE(unhandled.at(0).at(0).value<quint8>(), quint8(11));
}

QTEST_GUILESS_MAIN(TestQuoteServer)
#include "tst_quoteserver.moc"
