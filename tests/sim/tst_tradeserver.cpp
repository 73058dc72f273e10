/*
 * Runs the simulated trade server and talks to it over local sockets as a terminal would,
 * comparing replies and pushes byte by byte or field by field. A test usually logs in on one
 * connection, which stays open and receives the pushes, and sends its commands with the returned
 * session number on another. The later tests attach trade accounts to the server, so that orders
 * reach a book and are judged by risk rules under a clock that stands still. Peers are built anew
 * for every test, and log output is captured while a test runs.
 */
#include "sim/simpeers.h"
#include "sim/tradeaccounts.h"

#include <QTcpSocket>
#include <QtEndian>
#include <QtTest>

using namespace sim;

namespace {
// Builds a request with a 10-byte header: the command, a fixed byte, then session and body length
// as big-endian 32-bit numbers at offsets 2 and 6. A body holding the string "ord-9" is 2 + 5 = 7
// bytes, so that request is 17 bytes long.
QByteArray tradeRequest(quint8 command, qint32 session, const QByteArray &body)
{
    // The array gets its full size first because the numbers are written in place through a raw
    // pointer.
    QByteArray bytes(10, '\0');
    bytes[0] = static_cast<char>(command);
    bytes[1] = 4;
    qToBigEndian<qint32>(session, bytes.data() + 2);
    qToBigEndian<qint32>(body.size(), bytes.data() + 6);
    return bytes + body;
}

// Writes the login fields in wire order, so the calls must not be rearranged. Without auth a
// single 0 byte stands in for the three auth texts. The front addresses follow a one-byte count,
// and one more 0 ends the body; with no fronts the count is therefore the second byte from the
// end, which a later test relies on.
QByteArray loginBody(const QString &account, const QString &password, bool auth,
                     const QStringList &fronts = {})
{
    TradeWireWriter w;
    w.int8(90).string(account).string(password).string(QStringLiteral("9999")).int8(0).string(QString());
    if (auth)
        w.int8(1).string(QStringLiteral("app")).string(QStringLiteral("code-xyz")).string(QStringLiteral("info"));
    else
        w.int8(0);
    w.int8(static_cast<qint8>(fronts.size()));
    for (const QString &front : fronts)
        w.string(front);
    w.int8(0);
    return w.bytes();
}

// A raw terminal-side socket that cuts the 7-byte-header frames it receives.
struct Client
{
    // The callbacks capture this object's address, so a client has to stay where it was built.
    QTcpSocket socket;
    QByteArray buffer;
    QList<ReplyFrame> frames;
    bool disconnected = false;

    explicit Client(quint16 port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            buffer += socket.readAll();
            // TCP keeps no message borders: one read can bring half a frame or several. The loop
            // cuts off every complete frame and leaves the remainder in the buffer for the next
            // read. A frame with a 4-byte body is taken once 7 + 4 = 11 bytes are there.
            while (buffer.size() >= 7) {
                const qint32 length = qFromBigEndian<qint32>(buffer.constData() + 3);
                if (buffer.size() < 7 + length)
                    break;
                ReplyFrame f;
                f.opcode = quint8(buffer.at(0));
                f.headerFlag = qint8(buffer.at(1));
                f.errorID = qint8(buffer.at(2));
                f.body = buffer.mid(7, length);
                frames.append(f);
                buffer.remove(0, 7 + length);
            }
        });
        // The flag stays set once the peer has closed, so a test can wait for it at any later
        // time.
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] { disconnected = true; });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    // May be called right after construction: the socket buffers what is written while the
    // connection is still being set up.
    void send(quint8 command, qint32 session, const QByteArray &body)
    {
        socket.write(tradeRequest(command, session, body));
    }
};

// Both are shared with the message handler, which is a plain function and cannot carry state of
// its own. init() sets them before a test body runs, and cleanup() puts the former handler back.
QtMessageHandler g_previousHandler = nullptr;
QStringList g_messages;
void captureMessages(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // Each message is recorded and then passed on, so the normal test output is not lost.
    g_messages.append(text);
    g_previousHandler(type, context, text);
}
} // namespace

// The data tables use these types as columns, which needs them known to the meta-type system. The
// macro has to stand at global scope, hence the break between the two unnamed namespaces.
Q_DECLARE_METATYPE(sim::TradeAccounts::OrderPrice)
Q_DECLARE_METATYPE(sim::AppliedRiskRule)

namespace {
// A rule of one of the demo templates (its text as the fixture words it) applied to account 7.
AppliedRiskRule riskRule(const QString &subtype, const QString &text, const QStringList &params,
                         const QList<QPair<QString, QString>> &actions, const QString &products = QString(),
                         const QString &window = QString())
{
    // The template text keeps its placeholders; the server fills {1}, {2} and so on from params,
    // as the expected messages show: "{1}" with "2000000" reads as 2000000. Account number 7 comes
    // back in the risk notice.
    AppliedRiskRule rule;
    rule.ruleId = 1;
    rule.accountId = 7;
    rule.actionType = QStringLiteral("1");
    rule.actionSubtype = subtype;
    rule.templateText = text;
    rule.params = params;
    rule.actions = actions;
    rule.products = products;
    rule.timeWindow = window;
    return rule;
}

// Pairs each action with its argument. Only SENDRISK gets one, the number of minutes between two
// notices; the others carry an empty text.
QList<QPair<QString, QString>> actions(const QStringList &codes)
{
    QList<QPair<QString, QString>> out;
    for (const QString &code : codes)
        out.append(qMakePair(code, code == QLatin1String("SENDRISK") ? QStringLiteral("5") : QString()));
    return out;
}

// The market clock the risk tests read: 10:00:00 China time on a weekday, standing still.
std::shared_ptr<MarketClock> tenOClock()
{
    // The clock is shared, so a test that advances its own pointer moves the time the accounts
    // see. With a fixed 10:00 the time windows in the rules give the same result at any hour the
    // tests are run.
    return std::make_shared<MarketClock>(QDateTime(QDate(2026, 12, 15), QTime(10, 0)), false);
}

// Pushes of several kinds arrive mixed on one connection; this picks out one kind and keeps the
// order of arrival.
QList<ReplyFrame> framesOf(const QList<ReplyFrame> &frames, quint8 opcode)
{
    QList<ReplyFrame> out;
    for (const ReplyFrame &f : frames) {
        if (f.opcode == opcode)
            out.append(f);
    }
    return out;
}
} // namespace

class TestTradeServer : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void loginOpensASessionWithoutKeepingThePassword();
    void loginRefusalsAndScripts_data();
    void loginRefusalsAndScripts();
    void requestsAreDecodedAndAnswered_data();
    void requestsAreDecodedAndAnswered();
    void recordRepliesEndAfterANonZeroErrorCode();
    void unknownSessionIsRefused();
    void unknownSessionQueriesAreRefused_data();
    void unknownSessionQueriesAreRefused();
    void scriptsShapeTheAnswer();
    void scriptFaultReachesTheFrameServer();
    void shortBodiesCloseTheConnection_data();
    void shortBodiesCloseTheConnection();
    void tradeInitPushesTheListsOnTheLongConnection();
    void pushLayouts();
    void closingTheLongConnectionEndsTheSession();
    void placedOrdersArePricedAndPushed_data();
    void placedOrdersArePricedAndPushed();
    void riskRulesActOnOrders_data();
    void riskRulesActOnOrders();
    void riskNoticesKeepTheirInterval();
    void closeAndReverseMeetsTheRiskRules_data();
    void closeAndReverseMeetsTheRiskRules();

private:
    // Logs in on the given client, whose connection then receives the session's pushes, and
    // returns the session number. The result is 0 on a timeout or a refused login, so callers
    // compare it with 0 before going on.
    qint32 login(Client &client, const QString &account = QStringLiteral("acct1"));
    SimPeers *m_peers = nullptr;
};

void TestTradeServer::init()
{
    m_peers = new SimPeers;
    QVERIFY(m_peers->start());
    g_messages.clear();
    // Installed after the peers have started, so the record begins with the test's own messages.
    g_previousHandler = qInstallMessageHandler(captureMessages);
}

void TestTradeServer::cleanup()
{
    // The handler is restored before the peers are deleted, so messages from their shutdown no
    // longer reach the capture.
    qInstallMessageHandler(g_previousHandler);
    delete m_peers;
    m_peers = nullptr;
}

qint32 TestTradeServer::login(Client &client, const QString &account)
{
    client.send(tradecmd::login, 0, loginBody(account, QStringLiteral("s3cret-pw"), false));
    if (!QTest::qWaitFor([&] { return !client.frames.isEmpty(); }, 5000))
        return 0;
    // The reply is taken out of the list, so the frames left on this client are pushes and can be
    // counted from zero. The first number is the result code, the second the session.
    TradeWireReader r(client.frames.takeFirst().body);
    r.int32();
    return r.int32();
}

void TestTradeServer::loginOpensASessionWithoutKeepingThePassword()
{
    Client client(m_peers->ports().trade);
    // The spy is connected before the request goes out, so the signal cannot be missed.
    QSignalSpy loggedIn(&m_peers->trade(), &TradeServer::loggedIn);
    client.send(tradecmd::login, 0,
                loginBody(QStringLiteral("acct1"), QStringLiteral("s3cret-pw"), true,
                          {QStringLiteral("tcp://a:1"), QStringLiteral("tcp://b:2")}));
    QTRY_COMPARE(client.frames.size(), 1);
    const ReplyFrame reply = client.frames.first();
    QCOMPARE(reply.opcode, tradecmd::login);
    QCOMPARE(reply.errorID, qint8(0));
    TradeWireReader r(reply.body);
    QCOMPARE(r.int32(), 0);
    const qint32 session = r.int32();
    QVERIFY(session != 0);
    QCOMPARE(r.string().size(), 8); // last settlement date yyyyMMdd
    QCOMPARE(r.string(), QStringLiteral("15:30:00"));
    QCOMPARE(r.string(), QString());
    QVERIFY(r.ok());
    // Nothing may follow the last field; a leftover byte would mean that the layout has grown.
    QCOMPARE(r.remaining(), 0);

    QCOMPARE(loggedIn.size(), 1);
    QCOMPARE(m_peers->trade().sessionOf(QStringLiteral("acct1")), session);
    QCOMPARE(m_peers->trade().session(session).brokerId, QStringLiteral("9999"));

    // Neither the frame server's record nor any log line holds the password or the auth code.
    const QList<RequestFrame> kept = m_peers->tradeServer().receivedRequests();
    QCOMPARE(kept.size(), 1);
    // The request is still on record, but with its body emptied, since the body holds the
    // password.
    QVERIFY(kept.first().body.isEmpty());
    const QString logged = g_messages.join('\n');
    // This positive check gives the next two their weight: an empty log would also contain no
    // password.
    QVERIFY(logged.contains(QStringLiteral("acct1")));
    QVERIFY(!logged.contains(QStringLiteral("s3cret-pw")));
    QVERIFY(!logged.contains(QStringLiteral("code-xyz")));
}

void TestTradeServer::loginRefusalsAndScripts_data()
{
    QTest::addColumn<QString>("password");
    // The value 1 marks a row in which the server answers by itself; the other rows use negative
    // codes.
    QTest::addColumn<int>("scriptCode");   // 1: no script
    QTest::addColumn<QByteArray>("expected");
    // The eight bytes are the code -1 and session 0. In the next row fffffffc is -4.
    QTest::newRow("empty password") << QString() << 1 << QByteArray::fromHex("ffffffff00000000");
    QTest::newRow("scripted refusal") << "pw" << -4 << QByteArray::fromHex("fffffffc00000000");
    TradeWireWriter counter;
    // Some codes carry more than the plain eight bytes: -20 adds a number and a text, and -10 adds
    // a text and two numbers. The refusal therefore has to be built according to its code.
    counter.int32(-20).int32(0).int32(0).string(QString());
    QTest::newRow("scripted counter error") << "pw" << -20 << counter.bytes();
    TradeWireWriter redirect;
    redirect.int32(-10).int32(0).string(QString()).int32(0).int32(0);
    QTest::newRow("scripted redirect") << "pw" << -10 << redirect.bytes();
}

void TestTradeServer::loginRefusalsAndScripts()
{
    QFETCH(QString, password);
    QFETCH(int, scriptCode);
    QFETCH(QByteArray, expected);
    if (scriptCode != 1) {
        TradeReplyScript script;
        script.code = scriptCode;
        m_peers->trade().setScript(tradecmd::login, script);
    }
    Client client(m_peers->ports().trade);
    client.send(tradecmd::login, 0, loginBody(QStringLiteral("acct1"), password, false));
    QTRY_COMPARE(client.frames.size(), 1);
    QCOMPARE(client.frames.first().body, expected);
    // Whatever the kind of refusal, no session may be left behind.
    QVERIFY(m_peers->trade().sessions().isEmpty());
}

void TestTradeServer::requestsAreDecodedAndAnswered_data()
{
    QTest::addColumn<quint8>("command");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expectedReply");

    const QByteArray accepted = QByteArray::fromHex("00000000");
    TradeWireWriter insert;
    // Prices travel as whole numbers of ten-thousandths: 35125000 stands for 3512.5, as the
    // decoded request is checked to return.
    insert.string("rb2410").int8(1).int8(2).int64(35125000).int32(3).int32(777).int8(0).int8(5);
    QTest::newRow("order insert") << tradecmd::orderInsert << insert.bytes() << accepted;
    QTest::newRow("order action") << tradecmd::orderAction << TradeWireWriter().string("ord-9").bytes()
                                  << accepted;
    // The golden close-and-reverse body of a six-character id, direction 0, no reverse: 30 bytes.
    const QByteArray backhand = QByteArray::fromHex("0006") + "rb2410" + QByteArray(2 + 16 + 4, '\0');
    // The length adds up as 2 + 6 for the id, 2 for direction and reverse flag, 16 for four 32-bit
    // numbers and 4 for the lengths of two empty texts.
    QTest::newRow("close and backhand") << tradecmd::closeAndBackhand << backhand << accepted;
    TradeWireWriter condition;
    condition.string("ag2412").int8(3).int64(41000000).int8(1).int8(1).int8(0).int64(41000000)
        .int32(2).int8(1).int32(55);
    QTest::newRow("condition order") << tradecmd::conditionOrder << condition.bytes() << accepted;
    // The trade init and the heartbeat are answered by a header alone, without even a result code.
    QTest::newRow("trade init") << tradecmd::tradeInit << QByteArray() << QByteArray();
    QTest::newRow("heartbeat") << tradecmd::heartbeat << QByteArray() << QByteArray();
}

void TestTradeServer::requestsAreDecodedAndAnswered()
{
    QFETCH(quint8, command);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expectedReply);
    // A check on the table itself: the close-and-reverse row is 30 bytes long and no other row is,
    // so a slip in building that body shows before anything is sent.
    QCOMPARE(body.size() == 30, command == tradecmd::closeAndBackhand);

    OrderInsertRequest seenInsert;
    CloseAndBackhandRequest seenBackhand;
    ConditionOrderRequest seenCondition;
    QString seenOrderId;
    TradeServer &server = m_peers->trade();
    // The handler's return value becomes the reply's result code. Answering -10 for an unknown
    // session means that the accepted reply also proves that the session number was recognised.
    server.setOrderInsertHandler([&](const OrderInsertRequest &r, const TradeRequestContext &c) {
        seenInsert = r;
        return c.sessionKnown ? 0 : -10;
    });
    server.setOrderActionHandler([&](const OrderActionRequest &r, const TradeRequestContext &) {
        seenOrderId = r.orderId;
        return 0;
    });
    server.setCloseAndBackhandHandler([&](const CloseAndBackhandRequest &r, const TradeRequestContext &) {
        seenBackhand = r;
        return 0;
    });
    server.setConditionOrderHandler([&](const ConditionOrderRequest &r, const TradeRequestContext &) {
        seenCondition = r;
        return 0;
    });

    Client longLink(m_peers->ports().trade);
    const qint32 session = login(longLink);
    QVERIFY(session != 0);
    // A second connection, separate from the one that logged in. The session is found by the
    // number in the header, not by the socket the request comes from.
    Client command_(m_peers->ports().trade);
    command_.send(command, session, body);
    QTRY_COMPARE(command_.frames.size(), 1);
    QCOMPARE(command_.frames.first().opcode, command);
    QCOMPARE(command_.frames.first().errorID, qint8(0));
    QCOMPARE(command_.frames.first().body, expectedReply);

    // Each handler fills its own variable, so the decoded fields are read only for the command the
    // row has sent.
    if (command == tradecmd::orderInsert) {
        QCOMPARE(seenInsert.instrumentId, QStringLiteral("rb2410"));
        QCOMPARE(seenInsert.direction, qint8(1));
        QCOMPARE(seenInsert.offset, qint8(2));
        QCOMPARE(seenInsert.priceTicks, qint64(35125000));
        QCOMPARE(seenInsert.price(), 3512.5);
        QCOMPARE(seenInsert.volume, 3);
        QCOMPARE(seenInsert.custom, 777);
        QCOMPARE(seenInsert.hedge, qint8(5));
    } else if (command == tradecmd::orderAction) {
        QCOMPARE(seenOrderId, QStringLiteral("ord-9"));
    } else if (command == tradecmd::closeAndBackhand) {
        QCOMPARE(seenBackhand.instrumentId, QStringLiteral("rb2410"));
        QCOMPARE(seenBackhand.backhand, false);
    } else if (command == tradecmd::conditionOrder) {
        QCOMPARE(seenCondition.condition, qint8(3));
        QCOMPARE(seenCondition.condPriceTicks, qint64(41000000));
        QCOMPARE(seenCondition.priceCode, qint8(0));
        QCOMPARE(seenCondition.validity, qint8(1));
        QCOMPARE(seenCondition.customNo, 55);
    }
}

void TestTradeServer::recordRepliesEndAfterANonZeroErrorCode()
{
    Client longLink(m_peers->ports().trade);
    const qint32 session = login(longLink);
    QVERIFY(session != 0);

    struct Case { quint8 command; QByteArray body; };
    // These four commands share one reply form: a code, a message and, when the code is 0, the
    // records.
    const QList<Case> cases = {
        {tradecmd::marginRate, TradeWireWriter().string("rb2410").int8(0).bytes()},
        {tradecmd::commissionRate, TradeWireWriter().string("rb2410").bytes()},
        {tradecmd::settlementConfirm, QByteArray()},
        {tradecmd::settlementInfo, TradeWireWriter().string("20261211").bytes()},
    };
    for (const Case &c : cases) {
        Client ok(m_peers->ports().trade);
        ok.send(c.command, session, c.body);
        QTRY_COMPARE(ok.frames.size(), 1);
        TradeWireReader r(ok.frames.first().body);
        QCOMPARE(r.int32(), 0);
        QCOMPARE(r.string(), QString());
        QVERIFY(r.remaining() > 0);

        TradeReplyScript script;
        script.code = -3;
        m_peers->trade().setScript(c.command, script);
        Client refused(m_peers->ports().trade);
        refused.send(c.command, session, c.body);
        QTRY_COMPARE(refused.frames.size(), 1);
        // The code -3 and an empty message are all that is sent. A reader must stop there, because
        // no record count follows a refusal.
        QCOMPARE(refused.frames.first().body, QByteArray::fromHex("fffffffd0000"));
        // Scripts stay until they are cleared. Without this the statement request below would
        // still get the scripted refusal.
        m_peers->trade().clearScripts();
    }

    // The statement names the account and the asked day.
    Client statement(m_peers->ports().trade);
    statement.send(tradecmd::settlementInfo, session, TradeWireWriter().string("20261211").bytes());
    QTRY_COMPARE(statement.frames.size(), 1);
    TradeWireReader r(statement.frames.first().body);
    r.int32();
    r.string();
    // The code and message have been read past; this is the number of records, and the statement's
    // text is the third string of the one record.
    QCOMPARE(r.int32(), 1);
    r.string();
    r.string();
    const QString content = r.string();
    QVERIFY(content.contains(QStringLiteral("acct1")));
    QVERIFY(content.contains(QStringLiteral("20261211")));
}

void TestTradeServer::unknownSessionIsRefused()
{
    Client client(m_peers->ports().trade);
    TradeWireWriter insert;
    insert.string("rb2410").int8(0).int8(0).int64(1).int32(1).int32(1).int8(0).int8(0);
    // No login has given out this session number.
    client.send(tradecmd::orderInsert, 4242, insert.bytes());
    QTRY_COMPARE(client.frames.size(), 1);
    // The bytes are -10 as a 32-bit number. An order reply holds just the code, while the queries
    // in the next test add a message.
    QCOMPARE(client.frames.first().body, QByteArray::fromHex("fffffff6"));
}

void TestTradeServer::unknownSessionQueriesAreRefused_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("margin rate") << int(tradecmd::marginRate) << TradeWireWriter().string("rb2410").int8(0).bytes();
    QTest::newRow("commission rate") << int(tradecmd::commissionRate) << TradeWireWriter().string("rb2410").bytes();
    QTest::newRow("settlement confirm") << int(tradecmd::settlementConfirm) << QByteArray();
    QTest::newRow("settlement info") << int(tradecmd::settlementInfo) << TradeWireWriter().string("20240506").bytes();
}

void TestTradeServer::unknownSessionQueriesAreRefused()
{
    QFETCH(int, command);
    QFETCH(QByteArray, body);
    Client client(m_peers->ports().trade);
    client.send(quint8(command), 4242, body);
    QTRY_COMPARE(client.frames.size(), 1);
    // Only the beginning is compared, as the code and message are what the four query replies must
    // have in common.
    const QByteArray refusal = TradeWireWriter().int32(-10).string("session not logged in").bytes();
    QVERIFY2(client.frames.first().body.startsWith(refusal), client.frames.first().body.toHex().constData());
}

void TestTradeServer::scriptsShapeTheAnswer()
{
    Client longLink(m_peers->ports().trade);
    const qint32 session = login(longLink);
    const QByteArray body = TradeWireWriter().string("ord-1").bytes();

    // A refusal in the header byte goes without a body unless one is scripted.
    TradeReplyScript refusal;
    // This error sits in the frame header, apart from the result code inside the body.
    refusal.errorID = 3;
    m_peers->trade().setScript(tradecmd::orderAction, refusal);
    Client a(m_peers->ports().trade);
    a.send(tradecmd::orderAction, session, body);
    QTRY_COMPARE(a.frames.size(), 1);
    QCOMPARE(a.frames.first().errorID, qint8(3));
    QVERIFY(a.frames.first().body.isEmpty());

    TradeReplyScript shaped;
    // A scripted body replaces the usual answer byte for byte and does not have to follow any
    // layout.
    shaped.body = QByteArray::fromHex("0102");
    shaped.delayMs = 80;
    m_peers->trade().setScript(tradecmd::orderAction, shaped);
    Client b(m_peers->ports().trade);
    QElapsedTimer timer;
    timer.start();
    b.send(tradecmd::orderAction, session, body);
    QTRY_COMPARE(b.frames.size(), 1);
    // The limit is 10 ms under the scripted delay, because timers may fire slightly early.
    QVERIFY(timer.elapsed() >= 70);
    QCOMPARE(b.frames.first().body, QByteArray::fromHex("0102"));

    m_peers->trade().clearScript(tradecmd::orderAction);
    Client c(m_peers->ports().trade);
    c.send(tradecmd::orderAction, session, body);
    QTRY_COMPARE(c.frames.size(), 1);
    // With the script gone the built-in answer returns, an accepted code of 0.
    QCOMPARE(c.frames.first().body, QByteArray::fromHex("00000000"));
}

void TestTradeServer::scriptFaultReachesTheFrameServer()
{
    Client longLink(m_peers->ports().trade);
    const qint32 session = login(longLink);
    TradeReplyScript script;
    // The fault is carried out one level lower, by the frame server, which drops the connection
    // instead of replying.
    script.fault = Fault::CloseWithoutAnswer;
    m_peers->trade().setScript(tradecmd::settlementConfirm, script);
    Client a(m_peers->ports().trade);
    a.send(tradecmd::settlementConfirm, session, QByteArray());
    QTRY_VERIFY(a.disconnected);
    QVERIFY(a.frames.isEmpty());

    m_peers->trade().clearScripts();
    // The trade server hands its fault to the frame server, so clearing scripts has to reset it
    // there too. The same request is then answered again, which shows that it works in practice.
    QCOMPARE(m_peers->tradeServer().faultFor(tradecmd::settlementConfirm), Fault::None);
    Client b(m_peers->ports().trade);
    b.send(tradecmd::settlementConfirm, session, QByteArray());
    QTRY_COMPARE(b.frames.size(), 1);
}

void TestTradeServer::shortBodiesCloseTheConnection_data()
{
    QTest::addColumn<quint8>("command");
    QTest::addColumn<QByteArray>("body");
    // Eight bytes are the leading byte, 2 + 1 for the account "a", the password's length and its
    // first two letters, so the text breaks off after "pa".
    QTest::newRow("login cut in the password") << tradecmd::login << loginBody("a", "password", false).left(8);
    // A front-address count of 127 with none following: refused, nothing reserved for them.
    QByteArray manyFronts = loginBody("a", "pw", false);
    // With no fronts given, the count is the second byte from the end, just before the closing 0.
    manyFronts[manyFronts.size() - 2] = 127;
    QTest::newRow("login front count beyond the body") << tradecmd::login << manyFronts;
    // One byte too few: the other fields are complete and the hedge flag is absent.
    QTest::newRow("order insert without hedge") << tradecmd::orderInsert
                                                << TradeWireWriter().string("x").int8(0).int8(0).int64(1).int32(1).int32(1).int8(0).bytes();
    // The length says 255 and a single byte follows.
    QTest::newRow("string longer than the body") << tradecmd::orderAction << QByteArray::fromHex("00ff41");
    QTest::newRow("margin without hedge") << tradecmd::marginRate << TradeWireWriter().string("x").bytes();
    QTest::newRow("statement empty") << tradecmd::settlementInfo << QByteArray();
    QTest::newRow("condition cut") << tradecmd::conditionOrder << TradeWireWriter().string("x").int8(0).bytes();
    QTest::newRow("backhand without texts") << tradecmd::closeAndBackhand
                                            << TradeWireWriter().string("x").int8(0).int8(0).int32(0).int32(0).int32(0).int32(0).bytes();
}

void TestTradeServer::shortBodiesCloseTheConnection()
{
    QFETCH(quint8, command);
    QFETCH(QByteArray, body);
    QSignalSpy malformed(&m_peers->trade(), &TradeServer::malformedRequest);
    Client client(m_peers->ports().trade);
    // No session is given on purpose. An order with a whole body would be answered with -10 here,
    // so the silent close shows that the body is decoded before the session is looked at.
    client.send(command, 0, body);
    QTRY_VERIFY(client.disconnected);
    QVERIFY(client.frames.isEmpty());
    // Exactly one report per bad request, although the connection closes as well.
    QCOMPARE(malformed.size(), 1);
    QVERIFY(m_peers->trade().sessions().isEmpty());
}

void TestTradeServer::tradeInitPushesTheListsOnTheLongConnection()
{
    TradeAccountState state = TradeServer::defaultAccountState();
    SimOrder order;
    order.orderId = QStringLiteral("o1");
    order.instrumentId = QStringLiteral("rb2410");
    state.orders = {order};
    // The account's state is set before the login, so that the lists pushed later are built from
    // it.
    m_peers->trade().setAccountState(QStringLiteral("acct1"), state);

    Client longLink(m_peers->ports().trade);
    const qint32 session = login(longLink);
    Client command(m_peers->ports().trade);
    command.send(tradecmd::tradeInit, session, QByteArray());
    QTRY_COMPARE(command.frames.size(), 1);
    QCOMPARE(command.frames.first().opcode, tradecmd::tradeInit);
    // The connection that asked gets an empty acknowledgement; the lists themselves go to the one
    // that logged in.
    QVERIFY(command.frames.first().body.isEmpty());

    QTRY_COMPARE(longLink.frames.size(), 5);
    QString opcodes;
    for (const ReplyFrame &f : longLink.frames)
        opcodes += QChar(f.opcode);
    // The opcodes are the characters '1' to '5', and their order is part of the protocol checked
    // here.
    QCOMPARE(opcodes, QStringLiteral("12345"));
    // Index 3 is the push with opcode '4', the order list.
    TradeWireReader orders(longLink.frames.at(3).body);
    QCOMPARE(orders.int32(), 0);
    QCOMPARE(orders.string(), QString());
    QCOMPARE(orders.int32(), 1);
    orders.int32(); // the item's leading int32
    QCOMPARE(orders.string(), QStringLiteral("o1"));

    // Heartbeats are answered on the long connection.
    longLink.send(tradecmd::heartbeat, session, QByteArray());
    // The five lists are still in the client's frames, so the heartbeat's answer is the sixth.
    QTRY_COMPARE(longLink.frames.size(), 6);
    QCOMPARE(longLink.frames.last().opcode, tradecmd::heartbeat);
}

void TestTradeServer::pushLayouts()
{
    SimOrder order;
    order.orderId = QStringLiteral("o1");
    // 'F' without error: the byte after the flag starts the order id's length.
    const ReplyFrame plain = pushOrder(order);
    QCOMPARE(plain.opcode, quint8('F'));
    // After a leading 32-bit number come the error flag 00 and the length 0002 of "o1". No error
    // fields stand between them.
    QCOMPARE(plain.body.mid(4, 3), QByteArray::fromHex("000002"));
    SimOrderError error;
    error.isError = true;
    error.source = 2;
    error.code = 31;
    error.message = QStringLiteral("资金不足");
    const ReplyFrame rejected = pushOrder(order, error);
    // With the flag set, a source, a code and a message are placed in front of the order id, so a
    // reader must check the flag before it goes on.
    TradeWireReader r(rejected.body);
    r.int32();
    QCOMPARE(r.int8(), qint8(1));
    QCOMPARE(r.int8(), qint8(2));
    QCOMPARE(r.int32(), 31);
    QCOMPARE(r.string(), QStringLiteral("资金不足"));
    QCOMPARE(r.string(), QStringLiteral("o1"));
    // The cancel push carries the short order layout: 1 + 8 + 1 bytes fewer than the full one.
    QCOMPARE(pushOrderCancel(order).body.size(), plain.body.size() - 1 - 10);

    // A trade list of one trade: count, a discarded int32, then the trade; no code or message.
    SimTrade trade;
    trade.tradeId = QStringLiteral("t1");
    const QByteArray tradeList = pushTradeList({trade}).body;
    QCOMPARE(tradeList.left(4), QByteArray::fromHex("00000001"));
    // The first 8 bytes are the count and the discarded number; then come the length 0002 and "t1"
    // as 74 31.
    QCOMPARE(tradeList.mid(8, 4), QByteArray::fromHex("00027431"));
    // Position list items have no leading int32.
    SimPosition position;
    position.instrumentId = QStringLiteral("p1");
    const QByteArray positions = pushPositionList({position}).body;
    // The ten bytes are a code of 0, an empty message and a count of 1. The position's id begins
    // right after them, at offset 10.
    QCOMPARE(positions.mid(0, 10), QByteArray::fromHex("00000000" "0000" "00000001"));
    QCOMPARE(positions.mid(10, 4), QByteArray::fromHex("00027031"));
    // Funds with an error code end after the message.
    QCOMPARE(pushTradingAccount(SimFunds(), -1, QStringLiteral("x")).body, QByteArray::fromHex("ffffffff000178"));
    // Account status: timestamp, type, count, then kind, flag, code, value, text.
    SimStatusItem item;
    item.kind = 3;
    item.value = 1;
    QCOMPARE(pushAccountStatus(5, 1, {item}).body,
             QByteArray::fromHex("0000000000000005" "01" "01" "03" "00" "0000" "00000001" "0000"));
    SimRiskNotice notice;
    notice.accountId = 7;
    notice.text = QStringLiteral("r");
    QCOMPARE(pushRisk(notice).body,
             QByteArray::fromHex("0000000000000007" "0000000000000000" "0000" "0000" "000172"));
}

void TestTradeServer::closingTheLongConnectionEndsTheSession()
{
    // Allocated on the heap so that deleting it closes the socket in the middle of the test.
    auto *longLink = new Client(m_peers->ports().trade);
    const qint32 session = login(*longLink);
    QVERIFY(m_peers->trade().push(session, pushRisk(SimRiskNotice())));
    // Waits for the push to arrive before the client goes, which proves that the connection was in
    // use.
    QTRY_COMPARE(longLink->frames.size(), 1);
    delete longLink;
    QTRY_VERIFY(m_peers->trade().sessions().isEmpty());
    // The session number is still a valid value but leads nowhere now; push() reports that by
    // returning false.
    QVERIFY(!m_peers->trade().push(session, pushRisk(SimRiskNotice())));
}

void TestTradeServer::placedOrdersArePricedAndPushed_data()
{
    using Price = TradeAccounts::OrderPrice;
    QTest::addColumn<double>("bid");
    QTest::addColumn<double>("ask");
    QTest::addColumn<int>("direction");
    QTest::addColumn<Price>("pricing");
    QTest::addColumn<double>("limitPrice");
    QTest::addColumn<int>("code");
    QTest::addColumn<double>("orderPrice"); // no order when negative
    QTest::addColumn<int>("status");
    // rb2605: tick 1, limits 3300 .. 3900.
    QTest::newRow("opposite buy takes the ask") << 3500.0 << 3502.0 << 0 << Price::Opposite << 0.0 << 0 << 3502.0 << 2;
    // A sell takes the other side of the quote, the bid. "Over" goes one tick further, 3500 - 1 =
    // 3499, and still fills.
    QTest::newRow("opposite sell takes the bid") << 3500.0 << 3502.0 << 1 << Price::Opposite << 0.0 << 0 << 3500.0 << 2;
    QTest::newRow("over sell is a tick below the bid") << 3500.0 << 3502.0 << 1 << Price::Over << 0.0 << 0 << 3499.0 << 2;
    // One tick over the ask would be 3901, above the upper limit, so the price is held at 3900.
    QTest::newRow("over buy stays within the limit") << 3899.0 << 3900.0 << 0 << Price::Over << 0.0 << 0 << 3900.0 << 2;
    // A market order carries the price 0 and is told apart by its order type, not by the price.
    QTest::newRow("market buy fills at once") << 3500.0 << 3502.0 << 0 << Price::Market << 0.0 << 0 << 0.0 << 2;
    QTest::newRow("limit below the ask rests") << 3500.0 << 3502.0 << 0 << Price::Limit << 3400.0 << 0 << 3400.0 << 0;
    QTest::newRow("no quote to price at") << 0.0 << 0.0 << 0 << Price::Opposite << 0.0 << int(TradeBook::GeneralError)
                                          << -1.0 << 0;
}

void TestTradeServer::placedOrdersArePricedAndPushed()
{
    QFETCH(double, bid);
    QFETCH(double, ask);
    QFETCH(int, direction);
    QFETCH(TradeAccounts::OrderPrice, pricing);
    QFETCH(double, limitPrice);
    QFETCH(int, code);
    QFETCH(double, orderPrice);
    QFETCH(int, status);

    TradeAccounts accounts(m_peers->trade());
    accounts.addAccount(QStringLiteral("acct1"), QStringLiteral("s3cret-pw"));
    // An account that was not added has no book, so the order is refused by the return value.
    QCOMPARE(accounts.placeOrder(QStringLiteral("nobody"), QStringLiteral("rb2605"), 0, 0,
                                 TradeAccounts::OrderPrice::Limit, 3500.0, 1),
             int(TradeBook::GeneralError));
    // The row without a quote skips this call, so the book has no market at all rather than one
    // with zero prices.
    if (bid > 0)
        accounts.setMarket(QStringLiteral("rb2605"), bid, 5, ask, 5, (bid + ask) / 2);
    Client longLink(m_peers->ports().trade);
    // The login comes before the order because the pushes go to the connection of the logged-in
    // account.
    QVERIFY(login(longLink) != 0);

    QCOMPARE(accounts.placeOrder(QStringLiteral("acct1"), QStringLiteral("rb2605"), direction, 0, pricing,
                                 limitPrice, 2),
             code);
    const QList<BookOrder> orders = accounts.book(QStringLiteral("acct1"))->orders();
    if (orderPrice < 0) {
        QVERIFY(orders.isEmpty());
        // Lets the event loop run for a moment, so that a push sent in error would have time to
        // arrive before the check.
        QTest::qWait(20);
        QVERIFY(longLink.frames.isEmpty());
        return;
    }
    QCOMPARE(orders.size(), 1);
    QCOMPARE(orders.first().price, orderPrice);
    QCOMPARE(orders.first().orderType, pricing == TradeAccounts::OrderPrice::Market ? 1 : 0);
    QCOMPARE(orders.first().status, status);
    // The logged-in trader hears of it as of an order he sent: the order, then its trade if it filled.
    const auto opcodes = [&] {
        QList<quint8> seen;
        for (const ReplyFrame &f : qAsConst(longLink.frames))
            seen << f.opcode;
        return seen;
    };
    // The list of opcodes is built again at each try, since frames keep arriving while the test
    // waits.
    QTRY_VERIFY(opcodes().contains(tradepush::order));
    if (status == 2)
        QTRY_VERIFY(opcodes().contains(tradepush::trade));
}

void TestTradeServer::riskRulesActOnOrders_data()
{
    QTest::addColumn<AppliedRiskRule>("rule");
    QTest::addColumn<QString>("setup"); // "position": 2 lots of rb2605 held long since yesterday at 3600;
                                        // "cancels": two rb2605 orders placed and cancelled, "old
                                        // cancels" the same 61 seconds before the order
    QTest::addColumn<int>("command");   // order insert or conditional order
    QTest::addColumn<QString>("instrument");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("refusal"); // empty: the order enters the book
    QTest::addColumn<QString>("notice");  // empty: none

    const int insert = tradecmd::orderInsert;
    const QString dsqp = QStringLiteral("动态权益低于{1}元时");
    // The account's balance is about 1000000, so a floor of 2000000 is undercut and one of 500000,
    // further down, is not. FORCECLOSE is among the actions, yet no forced order is expected from
    // it when an order is judged.
    const AppliedRiskRule balance =
        riskRule("DSQP", dsqp, {"2000000"}, actions({"OPENDENY", "SENDRISK", "FORCECLOSE"}));
    QTest::newRow("balance below: open refused, notice")
        << balance << "" << insert << "rb2605" << 0 << "风控规则禁止开仓：动态权益低于2000000元时"
        << "风控规则提示：动态权益低于2000000元时";
    // A rule with a comment is announced by it, with the filled-in condition in brackets; without
    // one the condition stands alone.
    AppliedRiskRule named = balance;
    named.comment = QStringLiteral("止损线");
    QTest::newRow("the rule's name comes first") << named << "" << insert << "rb2605" << 0
                                                 << "风控规则禁止开仓：止损线（动态权益低于2000000元时）"
                                                 << "风控规则提示：止损线（动态权益低于2000000元时）";
    QTest::newRow("conditional order refused as well")
        << balance << "" << int(tradecmd::conditionOrder) << "rb2605" << 0
        << "风控规则禁止开仓：动态权益低于2000000元时" << "风控规则提示：动态权益低于2000000元时";
    // A matching rule blocks just what its actions name: OPENDENY leaves a close alone, while the
    // notice is sent all the same.
    QTest::newRow("balance below, no deny: close goes on, notice")
        << balance << "position" << insert << "rb2605" << 1 << "" << "风控规则提示：动态权益低于2000000元时";
    QTest::newRow("balance above: nothing")
        << riskRule("DSQP", dsqp, {"500000"}, actions({"OPENDENY", "SENDRISK"})) << "" << insert << "rb2605" << 0
        << "" << "";
    AppliedRiskRule notice = balance;
    notice.actions = actions({"SENDRISK"});
    QTest::newRow("notice only: the open goes on")
        << notice << "" << insert << "rb2605" << 0 << "" << "风控规则提示：动态权益低于2000000元时";

    // 2 lots bought at 3600, last 3501: a loss of 1980 on 1000000.
    const QString rzks = QStringLiteral("当日亏损超过{1}%时");
    // The loss is 99 points * 2 lots * 10 = 1980, or 0.198% of the balance. It exceeds the figure
    // 0 used here and stays below the 1 used further down.
    const AppliedRiskRule loss =
        riskRule("RZKS", rzks, {"0"}, actions({"OPENDENY", "CLOSEDENY"}), QString(), "09:00:00-11:30:00");
    // CLOSEDENY also covers offset 2. No lot was opened today, and still the rule's text is the
    // answer, so the rule is asked before the volume is checked.
    QTest::newRow("day's loss within its window: close refused")
        << loss << "position" << insert << "rb2605" << 2 << "风控规则禁止平仓：当日亏损超过0%时" << "";
    // The loss is the same, but at 10:00 the afternoon window has not begun.
    AppliedRiskRule lateLoss = loss;
    lateLoss.timeWindow = QStringLiteral("13:30:00-15:00:00");
    QTest::newRow("day's loss outside its window: nothing") << lateLoss << "position" << insert << "rb2605" << 1
                                                            << "" << "";
    // A window whose start is later than its end runs over midnight: 10:00 comes before 10:30 and
    // so lies inside.
    AppliedRiskRule overNight = loss;
    overNight.timeWindow = QStringLiteral("21:00:00-10:30:00");
    QTest::newRow("a window over midnight") << overNight << "position" << insert << "rb2605" << 1
                                            << "风控规则禁止平仓：当日亏损超过0%时" << "";
    AppliedRiskRule bigLoss = loss;
    bigLoss.params = QStringList{"1"};
    QTest::newRow("day's loss below its figure: nothing") << bigLoss << "position" << insert << "rb2605" << 1
                                                          << "" << "";

    const QString ccsx = QStringLiteral("持仓超过{1}手时");
    // The product list limits the rule twice over: to the lots that are counted and to the orders
    // that can be refused. The 2 lots of rb exceed 1, so an open in rb is refused and one in IF is
    // not.
    const AppliedRiskRule held = riskRule("CCSX", ccsx, {"1"}, actions({"OPENDENY"}), "rb,m");
    QTest::newRow("lots held in its products: open refused")
        << held << "position" << insert << "rb2605" << 0 << "风控规则禁止开仓：持仓超过1手时" << "";
    QTest::newRow("another product's order: nothing") << held << "position" << insert << "IF2606" << 0 << ""
                                                      << "";
    // The comparison is strict: 2 lots held do not exceed a figure of 2.
    AppliedRiskRule fewHeld = held;
    fewHeld.params = QStringList{"2"};
    QTest::newRow("lots held at its figure: nothing") << fewHeld << "position" << insert << "rb2605" << 0 << ""
                                                      << "";

    const QString cdcs = QStringLiteral("撤单次数超过{1}次时");
    // The setup cancels two orders, and 2 exceeds 1. In the next case the rule watches m, where
    // nothing was cancelled, so the same two cancels do not count.
    QTest::newRow("day's cancels over its figure: open refused, notice")
        << riskRule("CDCS", cdcs, {"1"}, actions({"OPENDENY", "SENDRISK"}), "rb") << "cancels" << insert
        << "rb2605" << 0 << "风控规则禁止开仓：撤单次数超过1次时" << "风控规则提示：撤单次数超过1次时";
    QTest::newRow("day's cancels in another product: nothing")
        << riskRule("CDCS", cdcs, {"1"}, actions({"OPENDENY", "SENDRISK"}), "m") << "cancels" << insert
        << "m2605" << 0 << "" << "";

    const QString dspc = QStringLiteral("每日{1}(时分)起强平持仓");
    // The parameter is a time written as hhmm. At 10:00 the time 0930 has passed and 1030 has not.
    QTest::newRow("from its time of day: open refused")
        << riskRule("DSPC", dspc, {"0930"}, actions({"FORCECLOSE", "OPENDENY"})) << "" << insert << "rb2605" << 0
        << "风控规则禁止开仓：每日0930(时分)起强平持仓" << "";
    QTest::newRow("before its time of day: nothing")
        << riskRule("DSPC", dspc, {"1030"}, actions({"FORCECLOSE", "OPENDENY"})) << "" << insert << "rb2605" << 0
        << "" << "";

    // Either count may exceed its figure, and the traded lots must also be below theirs. The two
    // inserts exceed 1, the two cancels do not exceed 9, and 0 lots traded is below 1, so the rule
    // applies.
    const QString zhkz = QStringLiteral("{1}秒内报单超过{2}笔或撤单超过{3}笔且成交少于{4}手时");
    const QList<QPair<QString, QString>> all = actions({"OPENDENY", "CLOSEDENY", "SENDRISK", "FORCECLOSE"});
    QTest::newRow("inserts within its seconds, nothing traded: open refused")
        << riskRule("ZHKZ", zhkz, {"60", "1", "9", "1"}, all, "rb") << "cancels" << insert << "rb2605" << 0
        << "风控规则禁止开仓：60秒内报单超过1笔或撤单超过9笔且成交少于1手时"
        << "风控规则提示：60秒内报单超过1笔或撤单超过9笔且成交少于1手时";
    // Two inserts and two cancels do not exceed 2. The order being judged is not counted itself,
    // or it would be the third insert.
    QTest::newRow("too few inserts and cancels: nothing")
        << riskRule("ZHKZ", zhkz, {"60", "2", "2", "1"}, all, "rb") << "cancels" << insert << "rb2605" << 0 << ""
        << "";
    // The earlier orders are 61 seconds old and fall just outside the 60 seconds counted.
    QTest::newRow("inserts before its seconds: nothing")
        << riskRule("ZHKZ", zhkz, {"60", "1", "9", "1"}, all, "rb") << "old cancels" << insert << "rb2605" << 0
        << "" << "";
    // An unknown subtype is passed over, even though its action would deny the open.
    QTest::newRow("a template this server does not know: nothing")
        << riskRule("XXXX", QString(), {}, actions({"OPENDENY"})) << "" << insert << "rb2605" << 0 << "" << "";
}

void TestTradeServer::riskRulesActOnOrders()
{
    QFETCH(AppliedRiskRule, rule);
    QFETCH(QString, setup);
    QFETCH(int, command);
    QFETCH(QString, instrument);
    QFETCH(int, offset);
    QFETCH(QString, refusal);
    QFETCH(QString, notice);

    TradeAccounts accounts(m_peers->trade());
    const std::shared_ptr<MarketClock> clock = tenOClock();
    accounts.setMarketClock(clock);
    accounts.addAccount(QStringLiteral("acct1"), QStringLiteral("s3cret-pw"));
    accounts.setMarket(QStringLiteral("rb2605"), 3500, 5, 3502, 5, 3501);
    TradeBook *book = accounts.book(QStringLiteral("acct1"));
    if (setup == QLatin1String("position"))
        book->addYesterdayPosition(QStringLiteral("rb2605"), 0, 2, 3600);
    Client longLink(m_peers->ports().trade);
    const qint32 session = login(longLink);
    QVERIFY(session != 0);
    Client commands(m_peers->ports().trade);
    // Matches both "cancels" and "old cancels"; the second differs only in the clock being moved
    // afterwards.
    if (setup.endsWith(QLatin1String("cancels"))) {
        for (int i = 0; i < 2; ++i) {
            TradeWireWriter order;
            // The price is 3400, well below the ask of 3502, so the order rests and can be
            // cancelled.
            order.string("rb2605").int8(0).int8(0).int64(34000000).int32(1).int32(0).int8(0).int8(0);
            commands.send(tradecmd::orderInsert, session, order.bytes());
            // Each step waits for the book, because the cancel needs the id of the order just
            // placed.
            QTRY_COMPARE(book->orders().size(), i + 1);
            commands.send(tradecmd::orderAction, session,
                          TradeWireWriter().string(book->orders().last().orderId).bytes());
            QTRY_COMPARE(book->orders().last().status, 3);
        }
        // Two inserts and two cancels give four replies. All must be in before the frames are
        // cleared, or a late one would be taken for the reply under test.
        QTRY_COMPARE(commands.frames.size(), 4);
        if (setup.startsWith(QLatin1String("old")))
            clock->advance(61);
    }
    // The rules are set after the preparation, so they neither refuse those orders nor send a
    // notice for them.
    accounts.setRiskRules({{QStringLiteral("acct1"), {rule}}});
    const int ordersBefore = book->orders().size();
    commands.frames.clear();
    longLink.frames.clear();

    // A buy to open or a sell to close the long position, within the instrument's price limits.
    const qint64 price = instrument == QLatin1String("rb2605") ? 35010000 : instrument == QLatin1String("m2605") ? 30000000 : 40000000;
    // At 3501 both a buy and a sell of rb2605 lie between the bid of 3500 and the ask of 3502, so
    // an accepted order rests instead of trading.
    const qint8 direction = offset == 0 ? 0 : 1;
    TradeWireWriter body;
    // The two requests order their fields differently. The conditional one knows open and close
    // only, so close today is folded into close by qMin.
    if (command == tradecmd::orderInsert)
        body.string(instrument).int8(direction).int8(qint8(offset)).int64(price).int32(2).int32(41).int8(0).int8(0);
    else
        body.string(instrument).int8(1).int64(price).int8(direction).int8(qint8(qMin(offset, 1))).int8(0)
            .int64(price).int32(2).int8(0).int32(41);
    commands.send(quint8(command), session, body.bytes());
    QTRY_COMPARE(commands.frames.size(), 1);
    // The reply accepts the order even when a rule refuses it; the refusal comes as a push on the
    // other connection.
    QCOMPARE(commands.frames.first().body, QByteArray::fromHex("00000000"));
    // The notice follows the order's own pushes.
    QTRY_VERIFY(!framesOf(longLink.frames, tradepush::order).isEmpty());
    QTRY_COMPARE(framesOf(longLink.frames, tradepush::risk).size(), notice.isEmpty() ? 0 : 1);

    const QList<ReplyFrame> orderPushes = framesOf(longLink.frames, tradepush::order);
    TradeWireReader r(orderPushes.first().body);
    r.int32();
    const bool refused = r.int8() == 1;
    QCOMPARE(refused, !refusal.isEmpty());
    if (refused) {
        // A counter rejection: source 2, this server's code, the rule's text, then the order.
        QCOMPARE(r.int8(), qint8(2));
        QCOMPARE(r.int32(), int(TradeBook::RiskRuleRefused));
        QCOMPARE(r.string(), refusal);
        r.string(); // order id
        QCOMPARE(r.string(), instrument);
        QCOMPARE(orderPushes.size(), 1);
        // A refused order exists in the push alone. It must not enter the book, where it would
        // count as an order of the day.
        QCOMPARE(book->orders().size(), ordersBefore);
    } else {
        QCOMPARE(book->orders().size(), ordersBefore + 1);
    }

    const QList<ReplyFrame> notices = framesOf(longLink.frames, tradepush::risk);
    if (!notice.isEmpty()) {
        // Account, time, category, subtype, text.
        QCOMPARE(longLink.frames.last().opcode, tradepush::risk);
        TradeWireReader n(notices.first().body);
        QCOMPARE(n.int64(), qint64(7));
        // The notice is stamped with the market clock, not the computer's time, so with the clock
        // standing still the value can be compared exactly.
        QCOMPARE(n.int64(), clock->nowMSecs());
        QCOMPARE(n.string(), rule.actionType);
        QCOMPARE(n.string(), rule.actionSubtype);
        QCOMPARE(n.string(), notice);
        QVERIFY(n.ok());
        QCOMPARE(n.remaining(), 0);
    }
}

void TestTradeServer::riskNoticesKeepTheirInterval()
{
    TradeAccounts accounts(m_peers->trade());
    const std::shared_ptr<MarketClock> clock = tenOClock();
    accounts.setMarketClock(clock);
    accounts.addAccount(QStringLiteral("acct1"), QStringLiteral("s3cret-pw"));
    accounts.setMarket(QStringLiteral("rb2605"), 3500, 5, 3502, 5, 3501);
    AppliedRiskRule every5 = riskRule("DSQP", QStringLiteral("动态权益低于{1}元时"), {"2000000"},
                                      actions({"OPENDENY", "SENDRISK"}));
    // Both rules have the same condition, so each order meets both of them, and only their
    // intervals of 5 and 10 minutes decide which sends a notice. The separate rule id is needed
    // because each rule keeps its own interval.
    AppliedRiskRule every10 = every5;
    every10.ruleId = 2;
    every10.actions = {qMakePair(QStringLiteral("SENDRISK"), QStringLiteral("10"))};
    accounts.setRiskRules({{QStringLiteral("acct1"), {every5, every10}}});
    Client longLink(m_peers->ports().trade);
    QVERIFY(login(longLink) != 0);

    // Minutes after the first order, and the notices each order brings (by rule).
    const QList<QPair<int, int>> steps{{0, 2}, {4, 0}, {5, 1}, {10, 2}, {15, 1}};
    int minute = 0;
    for (const auto &step : steps) {
        // The table gives minutes from the start and the clock moves by differences: from 4 to 5
        // it advances 60 seconds.
        clock->advance(qint64(step.first - minute) * 60);
        minute = step.first;
        longLink.frames.clear();
        // The first rule denies opening, so the order is rejected by a push, yet the call returns
        // 0.
        QCOMPARE(accounts.placeOrder(QStringLiteral("acct1"), QStringLiteral("rb2605"), 0, 0,
                                     TradeAccounts::OrderPrice::Limit, 3400.0, 1),
                 0);
        QTRY_VERIFY(!framesOf(longLink.frames, tradepush::order).isEmpty());
        QTRY_COMPARE(framesOf(longLink.frames, tradepush::risk).size(), step.second);
    }
}

void TestTradeServer::closeAndReverseMeetsTheRiskRules_data()
{
    QTest::addColumn<QStringList>("denied");
    QTest::addColumn<QString>("refusal");  // the rejection pushed, empty: none
    QTest::addColumn<QList<int>>("offsets"); // the orders the book then holds
    QTest::newRow("close denied: nothing is done") << QStringList{"CLOSEDENY"}
                                                   << "风控规则禁止平仓：动态权益低于2000000元时" << QList<int>{};
    // The two halves are judged separately: the close goes through, then the open is refused,
    // which leaves the account flat instead of reversed.
    QTest::newRow("open denied: the close alone") << QStringList{"OPENDENY"}
                                                  << "风控规则禁止开仓：动态权益低于2000000元时" << QList<int>{1};
    // The book lists the close before the open, so the expected offsets are 1 and then 0.
    QTest::newRow("neither denied: both") << QStringList{} << "" << QList<int>{1, 0};
}

void TestTradeServer::closeAndReverseMeetsTheRiskRules()
{
    QFETCH(QStringList, denied);
    QFETCH(QString, refusal);
    QFETCH(QList<int>, offsets);
    TradeAccounts accounts(m_peers->trade());
    accounts.setMarketClock(tenOClock());
    accounts.addAccount(QStringLiteral("acct1"), QStringLiteral("s3cret-pw"));
    accounts.setMarket(QStringLiteral("rb2605"), 3500, 5, 3502, 5, 3501);
    TradeBook *book = accounts.book(QStringLiteral("acct1"));
    book->addYesterdayPosition(QStringLiteral("rb2605"), 0, 2, 3600);
    // No SENDRISK is among the actions, so no notice is expected. With an empty list the rule's
    // condition is met but has no effect.
    accounts.setRiskRules({{QStringLiteral("acct1"),
                            {riskRule("DSQP", QStringLiteral("动态权益低于{1}元时"), {"2000000"}, actions(denied))}}});
    Client longLink(m_peers->ports().trade);
    const qint32 session = login(longLink);
    QVERIFY(session != 0);
    Client commands(m_peers->ports().trade);
    TradeWireWriter body;
    // Direction 0 names the held long position and the 1 after it asks for the reverse; the
    // numbers and texts that follow are left at zero and empty.
    body.string("rb2605").int8(0).int8(1).int32(0).int32(0).int32(0).int32(0).string(QString()).string(QString());
    commands.send(tradecmd::closeAndBackhand, session, body.bytes());
    QTRY_COMPARE(commands.frames.size(), 1);
    // As with single orders, the reply reports success whatever the rules decide.
    QCOMPARE(commands.frames.first().body, QByteArray::fromHex("00000000"));
    QTRY_VERIFY(!framesOf(longLink.frames, tradepush::order).isEmpty());

    QList<int> held;
    // The rejected half leaves no entry, so these offsets show what was really sent to the book.
    for (const BookOrder &o : book->orders())
        held << o.offset;
    QCOMPARE(held, offsets);
    QStringList rejections;
    for (const ReplyFrame &f : framesOf(longLink.frames, tradepush::order)) {
        TradeWireReader r(f.body);
        // The error flag follows the leading number. Source and code are read past to reach the
        // message, and a push without the flag has no such fields and is skipped.
        r.int32();
        if (r.int8() == 1) {
            r.int8();
            r.int32();
            rejections << r.string();
        }
    }
    QCOMPARE(rejections, refusal.isEmpty() ? QStringList() : QStringList{refusal});
}

QTEST_GUILESS_MAIN(TestTradeServer)
#include "tst_tradeserver.moc"
