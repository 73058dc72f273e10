/*
 * Runs a quote server and a trade server over loopback sockets and compares the replies with bytes
 * written out by hand. Requests are built here byte by byte, so the wire layout is tested
 * independently of the servers' own code. A test installs handlers, and a fault if it needs one,
 * before its client writes; the QTRY macros then run the event loop until the expected state is
 * reached. Both servers are started anew for each test and data row, so handlers, faults and
 * recorded requests do not carry over.
 */
#include "sim/simpeers.h"

#include <QTcpSocket>
#include <QtEndian>
#include <QtTest>

using namespace sim;

namespace {
// The quote header has 9 bytes: the command, the session at offset 1 and the body length at offset
// 5, both big-endian. Command 120, session 7 and "abc" give 78 00000007 00000003 and then the
// three letters, 12 bytes in all.
QByteArray quoteRequest(quint8 command, qint32 session, const QByteArray &body)
{
    QByteArray bytes(9, '\0');
    bytes[0] = static_cast<char>(command);
    qToBigEndian<qint32>(session, bytes.data() + 1);
    qToBigEndian<qint32>(body.size(), bytes.data() + 5);
    return bytes + body;
}

// The trade header is one byte longer: a 4 follows the command, which the server reports as the
// version, so the session moves to offset 2 and the length to offset 6.
QByteArray tradeRequest(quint8 command, qint32 session, const QByteArray &body)
{
    QByteArray bytes(10, '\0');
    bytes[0] = static_cast<char>(command);
    bytes[1] = 4;
    qToBigEndian<qint32>(session, bytes.data() + 2);
    qToBigEndian<qint32>(body.size(), bytes.data() + 6);
    return bytes + body;
}

// A raw client that records every read separately, so tests can tell how the bytes arrived.
struct Client
{
    QTcpSocket socket;
    QList<QByteArray> reads;
    bool disconnected = false;

    explicit Client(quint16 port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { reads.append(socket.readAll()); });
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] { disconnected = true; });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    // Joins the reads for checks on content, which must not depend on how TCP divided the bytes;
    // checks on arrival use reads itself.
    QByteArray all() const
    {
        QByteArray bytes;
        for (const QByteArray &r : reads)
            bytes += r;
        return bytes;
    }
};
} // namespace

class TestFrameServer : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void quoteAndTradeRequestsReachTheirHandlers();
    void requestsArrivingInPiecesAreJoined();
    void invalidRequestLengthClosesTheConnection();
    void faults_data();
    void faults();
    void framesSentDuringASplitFrameFollowIt();
    void aClientThatStopsReadingIsDropped();
    void refusalClosesAndReopensTheListener();

private:
    void echoOn(FrameServer &server, quint8 command);
    SimPeers *m_peers = nullptr;
};

void TestFrameServer::init()
{
    m_peers = new SimPeers;
    // The ports are known only after start(), so it has to succeed before they are read.
    QVERIFY(m_peers->start());
    QVERIFY(m_peers->ports().quote != 0);
    QVERIFY(m_peers->ports().trade != 0);
    QVERIFY(m_peers->ports().quote != m_peers->ports().trade);
}

void TestFrameServer::cleanup()
{
    delete m_peers;
    m_peers = nullptr;
}

// Answers a command with its own number and body. The flag of 1 becomes the second byte of the
// reply, so an echo of "ok" to command 6 reads 06 01 00 00000002 and then the text.
void TestFrameServer::echoOn(FrameServer &server, quint8 command)
{
    server.setHandler(command, [](FrameConnection *connection, const RequestFrame &request) {
        ReplyFrame reply;
        reply.opcode = request.commandId;
        reply.headerFlag = 1;
        reply.body = request.body;
        connection->send(reply);
    });
}

void TestFrameServer::quoteAndTradeRequestsReachTheirHandlers()
{
    // The same command number means different things on the two servers: each has its own table.
    RequestFrame seenQuote, seenTrade;
    m_peers->quoteServer().setHandler(120, [&](FrameConnection *c, const RequestFrame &r) {
        seenQuote = r;
        c->send({120, 0, 0, QByteArray("pong")});
    });
    m_peers->tradeServer().setHandler(129, [&](FrameConnection *c, const RequestFrame &r) {
        seenTrade = r;
        c->send({129, 0, 3, QByteArray()});
    });

    Client quote(m_peers->ports().quote);
    quote.socket.write(quoteRequest(120, 7, "abc"));
    QTRY_COMPARE(quote.all().size(), 11);
    // A reply header has 7 bytes: opcode 0x78 (120), two single bytes that are zero here, and the
    // body length 4. With "pong" that makes the 11 bytes awaited above.
    QCOMPARE(quote.all(), QByteArray::fromHex("78000000000004") + "pong");
    QCOMPARE(seenQuote.commandId, quint8(120));
    QCOMPARE(seenQuote.sessionId, 7);
    QCOMPARE(seenQuote.body, QByteArray("abc"));

    Client trade(m_peers->ports().trade);
    trade.socket.write(tradeRequest(129, 9, "xy"));
    QTRY_COMPARE(trade.all().size(), 7);
    // Opcode 0x81 is 129, the 3 given by the handler lands in the third byte, and an empty body
    // leaves the length at 0.
    QCOMPARE(trade.all(), QByteArray::fromHex("81000300000000"));
    QCOMPARE(seenTrade.commandId, quint8(129));
    QCOMPARE(seenTrade.version, qint8(4));
    QCOMPARE(seenTrade.sessionId, 9);
    QCOMPARE(seenTrade.body, QByteArray("xy"));

    // Command 120 has a handler on the quote server only, so the trade server must report it as
    // unhandled. The spy is set up before the write so that it cannot miss the signal.
    QSignalSpy unhandled(&m_peers->tradeServer(), &FrameServer::unhandledRequest);
    trade.socket.write(tradeRequest(120, 9, QByteArray()));
    QVERIFY(unhandled.wait());
    QCOMPARE(unhandled.first().first().value<quint8>(), quint8(120));
}

void TestFrameServer::requestsArrivingInPiecesAreJoined()
{
    echoOn(m_peers->tradeServer(), 11);
    Client client(m_peers->ports().trade);
    QVERIFY(client.socket.waitForConnected(5000));
    // The frames are 15 and 16 bytes long. Cut every 4 bytes, the fourth slice holds the last
    // three bytes of the first frame and the first byte of the second, so the server must both
    // join and separate.
    const QByteArray frames = tradeRequest(11, 1, "first") + tradeRequest(11, 2, "second");
    for (int i = 0; i < frames.size(); i += 4) {
        client.socket.write(frames.mid(i, 4));
        client.socket.flush();
        // The pause runs the event loop between slices, so that they tend to reach the server as
        // separate reads.
        QTest::qWait(2);
    }
    QTRY_COMPARE(m_peers->tradeServer().receivedRequests().size(), 2);
    QCOMPARE(m_peers->tradeServer().receivedRequests().at(0).body, QByteArray("first"));
    QCOMPARE(m_peers->tradeServer().receivedRequests().at(1).sessionId, 2);
    QTRY_COMPARE(client.all().size(), 7 + 5 + 7 + 6);
}

void TestFrameServer::invalidRequestLengthClosesTheConnection()
{
    echoOn(m_peers->quoteServer(), 1);
    Client client(m_peers->ports().quote);
    QByteArray bad = quoteRequest(1, 0, QByteArray());
    // Overwrites the body length at offset 5 with a negative number. The server must close without
    // replying and without recording the request.
    qToBigEndian<qint32>(-5, bad.data() + 5);
    client.socket.write(bad);
    QTRY_VERIFY(client.disconnected);
    QVERIFY(client.reads.isEmpty());
    QVERIFY(m_peers->quoteServer().receivedRequests().isEmpty());
}

void TestFrameServer::faults_data()
{
    QTest::addColumn<int>("fault");
    QTest::newRow("never answer") << int(Fault::NeverAnswer);
    QTest::newRow("close without answer") << int(Fault::CloseWithoutAnswer);
    QTest::newRow("answer late") << int(Fault::AnswerLate);
    QTest::newRow("split frame") << int(Fault::SplitFrame);
    QTest::newRow("two frames in one write") << int(Fault::TwoFramesInOneWrite);
    QTest::newRow("bad length") << int(Fault::BadLength);
}

void TestFrameServer::faults()
{
    QFETCH(int, fault);
    FrameServer &server = m_peers->quoteServer();
    echoOn(server, 5);
    echoOn(server, 6);
    // The fault covers command 5 only. The late row relies on the 150: it expects silence after 60
    // ms and the whole frame afterwards.
    server.setFault(Fault(fault), 5, 150);

    // Command 6 is not under the fault and answers plainly.
    Client plain(m_peers->ports().quote);
    plain.socket.write(quoteRequest(6, 0, "ok"));
    QTRY_COMPARE(plain.all(), QByteArray::fromHex("06010000000002") + "ok");

    Client client(m_peers->ports().quote);
    client.socket.write(quoteRequest(5, 0, "body"));
    const QByteArray frame = QByteArray::fromHex("05010000000004") + "body";
    switch (Fault(fault)) {
    case Fault::NeverAnswer:
        // Silence can only be shown by waiting a while; the link must also stay open, which tells
        // this fault from the one that closes.
        QTest::qWait(100);
        QVERIFY(client.reads.isEmpty());
        QVERIFY(!client.disconnected);
        break;
    case Fault::CloseWithoutAnswer:
        QTRY_VERIFY(client.disconnected);
        QVERIFY(client.reads.isEmpty());
        break;
    case Fault::AnswerLate:
        QTest::qWait(60);
        QVERIFY(client.reads.isEmpty());
        QTRY_COMPARE(client.all(), frame);
        break;
    case Fault::SplitFrame:
        QTRY_COMPARE(client.all(), frame);
        break;
    case Fault::TwoFramesInOneWrite:
        QTRY_COMPARE(client.all(), frame + frame);
        // The content alone would also match two separate writes; the single read shows that the
        // frames travelled together.
        QCOMPARE(client.reads.size(), 1);
        break;
    case Fault::BadLength:
        // The frame keeps its normal size of 11 bytes, and only the length field at offsets 3 to 6
        // is spoiled: ffffffff reads as -1 in a signed 32-bit number.
        QTRY_COMPARE(client.all().size(), frame.size());
        QCOMPARE(client.all().mid(3, 4), QByteArray::fromHex("ffffffff"));
        break;
    // A row added without a case of its own fails here instead of passing unchecked.
    default:
        QFAIL("unexpected row");
    }
}

void TestFrameServer::framesSentDuringASplitFrameFollowIt()
{
    FrameServer &server = m_peers->quoteServer();
    echoOn(server, 5);
    echoOn(server, 6);
    server.setFault(Fault::SplitFrame, 5);
    // Has to be on before the request arrives. Each piece then waits for releaseSplitPiece(), so
    // the reads can be counted without relying on timing.
    server.setSplitStepping(true);
    Client client(m_peers->ports().quote);
    // The second answer is ready while the first is still in pieces: it follows the whole frame.
    client.socket.write(quoteRequest(5, 0, "split") + quoteRequest(6, 0, "next"));
    const QByteArray split = QByteArray::fromHex("05010000000005") + "split";
    // Each read holds one piece: the header cut in its middle, then the body's two halves.
    QTRY_COMPARE(client.reads.size(), 1);
    QCOMPARE(client.reads.first(), split.left(3));
    server.releaseSplitPiece();
    QTRY_COMPARE(client.reads.size(), 2);
    QCOMPARE(client.all(), split.left(7));
    // Reads are not counted after this release, since the rest of the body and the waiting second
    // frame may arrive together; only the order of the bytes matters.
    server.releaseSplitPiece();
    QTRY_COMPARE(client.all(), split + QByteArray::fromHex("06010000000004") + "next");
}

void TestFrameServer::aClientThatStopsReadingIsDropped()
{
    FrameServer &server = m_peers->quoteServer();
    server.setMaxUnsentBytes(256 * 1024);
    bool dropped = false;
    server.setHandler(7, [&dropped](FrameConnection *connection, const RequestFrame &) {
        QObject::connect(connection, &FrameConnection::closed, [&dropped] { dropped = true; });
        // Far more than the kernel's buffers hold: the rest waits in the server, up to the cap.
        const QByteArray chunk(1024 * 1024, 'x');
        // Offers up to 128 MiB against a cap of 256 KiB, and stops as soon as the server has
        // closed the connection.
        for (int i = 0; i < 128 && connection->isOpen(); ++i)
            connection->sendRaw(chunk);
    });
    QTcpSocket reader;
    reader.setReadBufferSize(1024); // takes nothing more off the kernel once this is full
    reader.connectToHost(QHostAddress::LocalHost, m_peers->ports().quote);
    QVERIFY(reader.waitForConnected(5000));
    reader.write(quoteRequest(7, 0, QByteArray()));
    QTRY_VERIFY(dropped);
    // Accepts either state after the drop: the connection already removed from the list, or still
    // listed but no longer open.
    QVERIFY(server.connections().isEmpty() || !server.connections().first()->isOpen());
}

void TestFrameServer::refusalClosesAndReopensTheListener()
{
    FrameServer &server = m_peers->tradeServer();
    echoOn(server, 7);
    // Given without a command, because refusing concerns the listener and not a single request.
    server.setFault(Fault::Refuse);
    QTcpSocket refused;
    QSignalSpy errors(&refused, &QTcpSocket::errorOccurred);
    refused.connectToHost(QHostAddress::LocalHost, m_peers->ports().trade);
    QVERIFY(errors.wait());
    QCOMPARE(refused.error(), QAbstractSocket::ConnectionRefusedError);

    server.clearFault();
    Client client(m_peers->ports().trade);
    client.socket.write(tradeRequest(7, 0, "z"));
    // The handler was installed before the refusal, so this echo shows that it survived the
    // listener being closed and reopened.
    QTRY_COMPARE(client.all(), QByteArray::fromHex("07010000000001") + "z");
}

QTEST_GUILESS_MAIN(TestFrameServer)
#include "tst_frameserver.moc"
