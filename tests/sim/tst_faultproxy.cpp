// The fault proxy in front of a trade frame server: each fault does to the link what it says, and
// healing lets the next connection through as if nothing had happened.
#include "sim/faultproxy.h"
#include "sim/frameserver.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QtEndian>
#include <QtTest>
#include <memory>

using namespace sim;

namespace {

// These two kinds are what the rows name as numbers: silent-after=10 would mean the login, hold=50
// and reset-at=50 mean the list.
constexpr quint8 loginCommand = 10;
constexpr quint8 listCommand = 50;
// The long body makes a 307-byte frame, enough for throttling, cutting and a reset part way to
// show; the login's frame has only 11 bytes.
constexpr int listBodyBytes = 300;

// Builds a request with no body. The ten header bytes are the command, the constant 4, a four-byte
// session left at zero, and at offset 6 the body length, big-endian, here 0.
QByteArray tradeRequest(quint8 command)
{
    QByteArray bytes(10, '\0');
    bytes[0] = static_cast<char>(command);
    bytes[1] = 4;
    qToBigEndian<qint32>(0, bytes.data() + 6);
    return bytes;
}

// Size on the wire of one whole reply: 7 header bytes plus the body, so 7 + 300 = 307 for the list
// and 7 + 4 = 11 for another command. It must agree with the bodies that the handlers in init()
// send.
int replyBytes(quint8 command)
{
    return 7 + (command == listCommand ? listBodyBytes : 4);
}

// A client that records each read apart, so a test can tell how the bytes arrived.
struct Client
{
    QTcpSocket socket;
    QList<QByteArray> reads;
    QAbstractSocket::SocketError error = QAbstractSocket::UnknownSocketError;
    bool disconnected = false;

    explicit Client(quint16 port)
    {
        // The lambdas capture this, so a Client must stay where it was built and must not be
        // copied or moved. They are connected before connectToHost() so that no early signal is
        // lost.
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { reads.append(socket.readAll()); });
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] { disconnected = true; });
        QObject::connect(&socket, &QTcpSocket::errorOccurred, [this](QAbstractSocket::SocketError e) { error = e; });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    int received() const
    {
        int n = 0;
        for (const QByteArray &r : reads)
            n += r.size();
        return n;
    }
};

} // namespace

// Qt Test calls init() and cleanup() around each test function and each data row, so the counters
// of the server and the proxy start afresh and no fault carries over.
class TestFaultProxy : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void faultsDoWhatTheySay_data();
    void faultsDoWhatTheySay();
    void silentAfterAcceptKeepsTheSocketOpenAndHealingServesTheNext();
    void silentAfterLoginStaysOpenWhenThePeerEnds();
    void refusalHoldsUntilHealed();
    void switchTextsAreRead();
    void replyKindsCatchNoPush_data();
    void replyKindsCatchNoPush();

private:
    std::unique_ptr<FrameServer> m_server;
    std::unique_ptr<FaultProxy> m_proxy;
};

void TestFaultProxy::init()
{
    // The server has to listen first: port 0 lets the system pick a free port, and the proxy then
    // needs that number to know where to forward.
    m_server = std::make_unique<FrameServer>(FrameKind::Trade);
    QVERIFY(m_server->listen(0));
    for (quint8 command : {loginCommand, listCommand}) {
        // The command is captured by value because the handler outlives the loop variable. The
        // reply carries the request's number as its opcode, which is how the proxy's per-kind
        // faults and counters find it.
        m_server->setHandler(command, [command](FrameConnection *c, const RequestFrame &) {
            ReplyFrame reply;
            reply.opcode = command;
            reply.body = QByteArray(command == listCommand ? listBodyBytes : 4, 'x');
            c->send(reply);
        });
    }
    m_proxy = std::make_unique<FaultProxy>(FaultProxy::Wire::Trade);
    QVERIFY(m_proxy->listen(m_server->port()));
}

void TestFaultProxy::cleanup()
{
    // The proxy goes first, while the server it forwards to still exists.
    m_proxy.reset();
    m_server.reset();
}

// The time and read columns are lower bounds, so a slow machine cannot fail a row. Rows with zeros
// there are judged by what arrives instead.
void TestFaultProxy::faultsDoWhatTheySay_data()
{
    QTest::addColumn<QString>("faults");
    QTest::addColumn<bool>("listArrives");   // the list's reply reaches the client whole
    QTest::addColumn<int>("minElapsedMs");   // no sooner than this after the request
    QTest::addColumn<int>("minReads");       // in at least this many reads
    QTest::addColumn<bool>("reset");         // the connection is reset part way through
    QTest::newRow("none") << QString() << true << 0 << 1 << false;
    QTest::newRow("delay down") << "delay-down=300" << true << 300 << 1 << false;
    QTest::newRow("delay up") << "delay-up=300" << true << 300 << 1 << false;
    // Both replies together are 307 + 11 = 318 bytes, about 318 ms at 1000 bytes a second; asking
    // for 200 leaves room for bursts and timer grain.
    QTest::newRow("throttled") << "rate=1000" << true << 200 << 2 << false;
    // 307 bytes in pieces of 50 make seven pieces with six gaps between them, and the row asks for
    // five. Only two reads are required, since TCP may join neighbouring pieces.
    QTest::newRow("cut into pieces") << "pieces=50" << true << 5 * FaultProxy::pieceGapMs << 2 << false;
    QTest::newRow("list replies held") << "hold=50" << false << 0 << 0 << false;
    QTest::newRow("reset mid-frame") << "reset-at=50" << false << 0 << 0 << true;
    QTest::newRow("reset at any reply") << "reset-at=any" << false << 0 << 0 << true;
}

void TestFaultProxy::faultsDoWhatTheySay()
{
    QFETCH(QString, faults);
    QFETCH(bool, listArrives);
    QFETCH(int, minElapsedMs);
    QFETCH(int, minReads);
    QFETCH(bool, reset);
    FaultProxy::Faults f;
    QVERIFY(FaultProxy::parse(faults, &f, nullptr));
    m_proxy->setFaults(f);

    Client client(m_proxy->port());
    QTRY_COMPARE(client.socket.state(), QAbstractSocket::ConnectedState);
    QElapsedTimer clock;
    // Started before the request is written, so a delay in either direction counts towards the
    // elapsed time.
    clock.start();
    client.socket.write(tradeRequest(listCommand));
    if (reset) {
        QTRY_VERIFY(client.disconnected);
        // Qt reports this error both for a reset and for an orderly close by the peer, so the byte
        // counts below are what show that the frame was cut.
        QCOMPARE(client.error, QAbstractSocket::RemoteHostClosedError);
        // Half of the frame came, never the rest.
        QVERIFY(client.received() > 0);
        QVERIFY(client.received() < replyBytes(listCommand));
        // The request did reach the server; only the way back was broken.
        QCOMPARE(m_proxy->forwarded(listCommand), 1);
        return;
    }
    // A login's reply, asked after the list, comes after the list's (held or not).
    client.socket.write(tradeRequest(loginCommand));
    // The whole is 307 + 11 = 318 bytes; with the list held only the login's 11 may come. As
    // replies keep their order, the login's arrival shows that the list's reply was held and is
    // not merely late.
    const int whole = replyBytes(listCommand) + replyBytes(loginCommand);
    const int expected = listArrives ? whole : replyBytes(loginCommand);
    QTRY_COMPARE_WITH_TIMEOUT(client.received(), expected, 10000);
    QVERIFY2(clock.elapsed() >= minElapsedMs, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(client.reads.size() >= minReads, qPrintable(QString::number(client.reads.size())));
    QCOMPARE(m_proxy->forwarded(listCommand), 1);
    // A held reply is counted too: the row with hold=50 also expects 1 here.
    QCOMPARE(m_proxy->replied(listCommand), 1);
    QVERIFY(!client.disconnected);
}

void TestFaultProxy::silentAfterAcceptKeepsTheSocketOpenAndHealingServesTheNext()
{
    FaultProxy::Faults f;
    f.silentAfterAccept = true;
    m_proxy->setFaults(f);
    Client hung(m_proxy->port());
    QTRY_COMPARE(hung.socket.state(), QAbstractSocket::ConnectedState);
    hung.socket.write(tradeRequest(loginCommand));
    // The kernel completes the handshake before the proxy takes the connection, so ConnectedState
    // alone is not enough. Without this wait heal() could come first and the link would be served
    // normally.
    QTRY_COMPARE(m_proxy->accepted(), 1);

    m_proxy->heal();
    Client next(m_proxy->port());
    next.socket.write(tradeRequest(loginCommand));
    QTRY_COMPARE(next.received(), replyBytes(loginCommand));
    // The silent one never reached the peer and is still open, answered with nothing.
    QCOMPARE(m_server->acceptedCount(), 1);
    // The one forwarded login is the second client's; the first client's request stayed in the
    // proxy.
    QCOMPARE(m_proxy->forwarded(loginCommand), 1);
    QCOMPARE(hung.received(), 0);
    QCOMPARE(hung.socket.state(), QAbstractSocket::ConnectedState);
}

void TestFaultProxy::silentAfterLoginStaysOpenWhenThePeerEnds()
{
    FaultProxy::Faults f;
    // The login's own reply still passes, and the link falls silent after it. The test waits for
    // that reply before sending the list request, which must then not be forwarded.
    f.silentAfterKind = loginCommand;
    m_proxy->setFaults(f);
    Client client(m_proxy->port());
    client.socket.write(tradeRequest(loginCommand));
    QTRY_COMPARE(client.received(), replyBytes(loginCommand));
    client.socket.write(tradeRequest(listCommand));
    // The peer ends every connection: the silent link stays open all the same (half-open).
    QTRY_COMPARE(m_server->connections().size(), 1);
    for (FrameConnection *c : m_server->connections())
        c->close();
    // The server's side must be gone before the next client connects, or its new connection would
    // be counted here as well.
    QTRY_COMPARE(m_server->connections().size(), 0);
    // The fault is still set, yet this client gets its login reply because silence starts
    // separately on each connection. The round trip also gives a wrongly passed-on close time to
    // reach the first client.
    Client other(m_proxy->port());
    other.socket.write(tradeRequest(loginCommand));
    QTRY_COMPARE(other.received(), replyBytes(loginCommand));
    QCOMPARE(client.received(), replyBytes(loginCommand));
    QCOMPARE(m_proxy->forwarded(listCommand), 0);
    QVERIFY(!client.disconnected);
}

void TestFaultProxy::refusalHoldsUntilHealed()
{
    FaultProxy::Faults f;
    f.refuse = true;
    m_proxy->setFaults(f);
    Client refused(m_proxy->port());
    // Waiting for the error before healing makes sure the attempt met the closed port.
    QTRY_COMPARE(refused.error, QAbstractSocket::ConnectionRefusedError);
    m_proxy->heal();
    Client served(m_proxy->port());
    served.socket.write(tradeRequest(loginCommand));
    QTRY_COMPARE(served.received(), replyBytes(loginCommand));
    // The refused attempt is not counted as accepted.
    QCOMPARE(m_proxy->accepted(), 1);
}

void TestFaultProxy::switchTextsAreRead()
{
    FaultProxy::Faults f;
    // A repeated hold adds a kind instead of replacing the last one, so hold=8,hold=9 gives {8,
    // 9}. Reply kinds and push kinds are kept in separate sets.
    QVERIFY(FaultProxy::parse(QStringLiteral("delay-up=5,delay-down=6,rate=7,hold=8,hold=9,silent-after=10,"
                                             "pieces=11,reset-at=any,refuse,silent-after-accept,hold-push=70"),
                              &f, nullptr));
    FaultProxy::Faults expected;
    expected.delayUpMs = 5;
    expected.delayDownMs = 6;
    expected.bytesPerSecond = 7;
    expected.heldKinds = {8, 9};
    expected.heldPushKinds = {70};
    expected.silentAfterKind = 10;
    expected.pieceBytes = 11;
    expected.resetAtKind = FaultProxy::anyKind;
    expected.refuse = true;
    expected.silentAfterAccept = true;
    QVERIFY(f == expected);
    // The words a control answer shows read back as the same faults.
    FaultProxy::Faults back;
    QVERIFY(FaultProxy::parse(FaultProxy::text(expected), &back, nullptr));
    QVERIFY(back == expected);
    QCOMPARE(FaultProxy::text(FaultProxy::Faults()), QStringLiteral("heal"));
    // The words are applied in order, and heal wipes what stood before it, so refuse,heal ends as
    // no fault at all.
    QVERIFY(FaultProxy::parse(QStringLiteral("refuse,heal"), &f, nullptr));
    QVERIFY(f == FaultProxy::Faults());
    QString error;
    QVERIFY(!FaultProxy::parse(QStringLiteral("delay-up=5,slow"), &f, &error));
    // The error is the one word that could not be read, without the valid delay-up=5 before it.
    QCOMPARE(error, QStringLiteral("slow"));
    QVERIFY(!FaultProxy::parse(QStringLiteral("rate=-1"), &f, &error));
}

// Each row gives the pushes that reach the long connection and the fate of the order's reply on
// the command connection. A fault on kind 70 must touch only the reply, and hold-push=70 only the
// push.
void TestFaultProxy::replyKindsCatchNoPush_data()
{
    // The trade server's order push 'F' and cancel push 'G' carry the opcodes of the order (70) and
    // cancel (71) commands; so does the quote server's heartbeat answer on its long connection.
    QTest::addColumn<QString>("faults");
    QTest::addColumn<QList<int>>("pushesArriving");
    QTest::addColumn<bool>("replyArrives");
    QTest::addColumn<bool>("commandLinkReset");
    QTest::newRow("none") << QString() << QList<int>{70, 71} << true << false;
    QTest::newRow("order replies held") << "hold=70" << QList<int>{70, 71} << false << false;
    QTest::newRow("cancel replies held") << "hold=71" << QList<int>{70, 71} << true << false;
    QTest::newRow("order pushes held") << "hold-push=70" << QList<int>{71} << true << false;
    QTest::newRow("cancel pushes held") << "hold-push=71" << QList<int>{70} << true << false;
    QTest::newRow("reset at an order reply") << "reset-at=70" << QList<int>{70, 71} << false << true;
    // The order's reply arrives because the silence begins after it.
    QTest::newRow("silent after an order reply") << "silent-after=70" << QList<int>{70, 71} << true << false;
}

void TestFaultProxy::replyKindsCatchNoPush()
{
    QFETCH(QString, faults);
    QFETCH(QList<int>, pushesArriving);
    QFETCH(bool, replyArrives);
    QFETCH(bool, commandLinkReset);
    // The login's answer is followed by the account's pushes on its long connection; an order
    // travels on a command connection of its own and is answered there.
    m_server->setHandler(loginCommand, [](FrameConnection *c, const RequestFrame &) {
        // Replaces the login handler from init(); the list handler stays and is used at the end.
        // The reply goes first and the two pushes follow on the same connection.
        for (const quint8 opcode : {loginCommand, quint8(70), quint8(71)}) {
            ReplyFrame frame;
            frame.opcode = opcode;
            frame.body = QByteArray(4, 'x');
            c->send(frame);
        }
    });
    m_server->setHandler(70, [](FrameConnection *c, const RequestFrame &) {
        ReplyFrame reply;
        reply.opcode = 70;
        reply.body = QByteArray(4, 'x');
        c->send(reply);
    });
    FaultProxy::Faults f;
    QVERIFY(FaultProxy::parse(faults, &f, nullptr));
    m_proxy->setFaults(f);

    // Splits the joined reads into frames and lists their opcodes. The body length is a big-endian
    // number at offset 3, so a frame with 4 body bytes moves the position on by 7 + 4 = 11. A
    // header that is still incomplete ends the walk.
    const auto opcodes = [](const Client &c) {
        QList<int> seen;
        QByteArray all;
        for (const QByteArray &r : c.reads)
            all += r;
        for (int at = 0; at + 7 <= all.size(); at += 7 + qFromBigEndian<qint32>(all.constData() + at + 3))
            seen << int(quint8(all.at(at)));
        return seen;
    };
    Client longLink(m_proxy->port());
    longLink.socket.write(tradeRequest(loginCommand));
    // Opcode 71 is the last of the three frames, so by now the push with opcode 70 has been
    // counted as well. That is why the order's reply below brings replied(70) to 2, not 1.
    QTRY_COMPARE(m_proxy->replied(71), 1);
    Client command(m_proxy->port());
    command.socket.write(tradeRequest(70));
    QTRY_COMPARE(m_proxy->replied(70), 2);
    if (commandLinkReset)
        QTRY_VERIFY(command.disconnected);
    else
        QTRY_COMPARE(opcodes(command), replyArrives ? QList<int>{70} : QList<int>{});
    QTRY_COMPARE(opcodes(longLink), QList<int>{loginCommand} + pushesArriving);
    // The pushes neither cut nor silenced the long connection: its next answer comes.
    longLink.socket.write(tradeRequest(listCommand));
    // A held push would have to come before this answer, so its absence from the list is final.
    QTRY_COMPARE(opcodes(longLink), QList<int>{loginCommand} + pushesArriving + QList<int>{listCommand});
    QVERIFY(!longLink.disconnected);
}

QTEST_GUILESS_MAIN(TestFaultProxy)
#include "tst_faultproxy.moc"
