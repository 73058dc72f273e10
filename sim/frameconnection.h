#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QVariantMap>

namespace sim {

// Writes straight to a connected socket while Qt holds nothing unsent, and returns what the socket
// took (0 when it took nothing): Qt's buffered write allocates a buffer and adds and drops a write
// notifier for every frame, most of a busy server's work. The caller hands the rest to Qt after it,
// in order.
qint64 sendUnbuffered(QTcpSocket *socket, const char *data, qint64 size);

enum class FrameKind { Quote, Trade };

// One request frame as the terminal sends it. Quote requests have a 9-byte header
// (command, session, length), trade requests a 10-byte one (command, version, session, length).
struct RequestFrame
{
    quint8 commandId = 0; // unsigned: commands 129 and 130 must not read back negative
    qint8 version = 0;    // trade frames only
    qint32 sessionId = 0;
    QByteArray body;
};

// One frame in the 7-byte received layout both servers answer and push with.
struct ReplyFrame
{
    quint8 opcode = 0;
    qint8 headerFlag = 0;
    qint8 errorID = 0;
    QByteArray body;
};

// What a peer does to its answers instead of sending them plainly, so that every client can be
// tested against a misbehaving server.
enum class Fault {
    None,
    Refuse,             // the listener is closed: connections are refused
    NeverAnswer,        // requests are read, no answer is ever written
    CloseWithoutAnswer, // the connection is closed instead of answered
    AnswerLate,         // the answer is written after the fault's delay
    SplitFrame,         // the answer is written in three pieces, apart in time
    TwoFramesInOneWrite,// the answer is written twice in one write
    BadLength,          // the answer's length field is -1
};

QByteArray encodeReply(const ReplyFrame &frame);

class FrameServer;

// One accepted connection. Handlers answer through it, now or later (long connections push).
class FrameConnection : public QObject
{
    Q_OBJECT
public:
    FrameConnection(FrameServer *server, QTcpSocket *socket);

    // Sends a frame, applying the server's current fault.
    void send(const ReplyFrame &frame);
    // Sends several frames in one write (faults other than NeverAnswer are not applied).
    void sendBatch(const QList<ReplyFrame> &frames);
    // Writes bytes as they are, for tests that shape frames by hand.
    void sendRaw(const QByteArray &bytes);
    // Writes the next piece of a split frame now (the server's split stepping).
    void writeNextPiece();
    void close();
    // Drops the connection without a FIN reaching the peer's reads as an answer.
    void abort();
    bool isOpen() const;

    // Handlers keep per-connection state here (session id, account, subscriptions).
    QVariantMap &state() { return m_state; }

signals:
    void closed();

private:
    void readFrames();
    void writeSplit(const QByteArray &bytes);
    void writeNow(const QByteArray &bytes);
    // Drops the connection (true) when this much more output would pass the server's cap.
    bool exceedsUnsentCap(qint64 more);
    void finish();

    FrameServer *m_server;
    QPointer<QTcpSocket> m_socket;
    QByteArray m_buffer;
    bool m_splitting = false; // a split frame is being written: later output waits in m_held
    QByteArray m_held;
    QList<QByteArray> m_pieces; // the split frame's pieces not yet written
    QVariantMap m_state;
    bool m_finished = false;
};

} // namespace sim
