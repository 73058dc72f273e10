#include "sim/frameconnection.h"

#include "sim/frameserver.h"

// The protocol's frame-length limit, shared with the terminal (header only).
#include "src/message/mrvframeheader.h"

#include <QTimer>
#include <QtEndian>

#include <sys/socket.h>

namespace sim {

qint64 sendUnbuffered(QTcpSocket *socket, const char *data, qint64 size)
{
    if (socket->bytesToWrite() != 0 || socket->state() != QAbstractSocket::ConnectedState)
        return 0;
    const ssize_t n = ::send(int(socket->socketDescriptor()), data, size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
    return n > 0 ? qint64(n) : 0;
}

namespace {
int headerSize(FrameKind kind)
{
    return kind == FrameKind::Quote ? 9 : 10;
}

QByteArray replyHeader(const ReplyFrame &frame)
{
    QByteArray bytes(7, '\0');
    bytes[0] = static_cast<char>(frame.opcode);
    bytes[1] = static_cast<char>(frame.headerFlag);
    bytes[2] = static_cast<char>(frame.errorID);
    qToBigEndian<qint32>(frame.body.size(), bytes.data() + 3);
    return bytes;
}
} // namespace

QByteArray encodeReply(const ReplyFrame &frame)
{
    return replyHeader(frame) + frame.body;
}

FrameConnection::FrameConnection(FrameServer *server, QTcpSocket *socket)
    : QObject(server)
    , m_server(server)
    , m_socket(socket)
{
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, &FrameConnection::readFrames);
    connect(socket, &QTcpSocket::disconnected, this, &FrameConnection::finish);
}

bool FrameConnection::isOpen() const
{
    return !m_finished && m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void FrameConnection::readFrames()
{
    m_buffer += m_socket->readAll();
    const int header = headerSize(m_server->kind());
    while (m_buffer.size() >= header) {
        const uchar *p = reinterpret_cast<const uchar *>(m_buffer.constData());
        RequestFrame request;
        request.commandId = p[0];
        int offset = 1;
        if (m_server->kind() == FrameKind::Trade)
            request.version = static_cast<qint8>(p[offset++]);
        request.sessionId = qFromBigEndian<qint32>(p + offset);
        const qint32 length = qFromBigEndian<qint32>(p + offset + 4);
        // A length the terminal can never have meant ends the connection: reading on would
        // desynchronise every later frame.
        if (length < 0 || length > MRVFrameHeader::maxBodyLength) {
            qWarning("sim: request frame with invalid length %d, closing", length);
            abort();
            return;
        }
        if (m_buffer.size() < header + length)
            return;
        request.body = m_buffer.mid(header, length);
        m_buffer.remove(0, header + length);
        m_server->dispatch(this, request);
        if (m_finished)
            return;
    }
}

void FrameConnection::send(const ReplyFrame &frame)
{
    if (!isOpen())
        return;
    switch (m_server->faultFor(frame.opcode)) {
    case Fault::None:
    case Fault::Refuse:
        if (frame.body.size() < 64 * 1024) {
            sendRaw(encodeReply(frame));
        } else {
            // A large body (a reference list of megabytes) is not first copied behind its header.
            sendRaw(replyHeader(frame));
            sendRaw(frame.body);
        }
        break;
    case Fault::NeverAnswer:
        break;
    case Fault::CloseWithoutAnswer:
        close();
        break;
    case Fault::AnswerLate: {
        const QByteArray bytes = encodeReply(frame);
        QTimer::singleShot(m_server->faultDelayMs(), this, [this, bytes] { sendRaw(bytes); });
        break;
    }
    case Fault::SplitFrame:
        writeSplit(encodeReply(frame));
        break;
    case Fault::TwoFramesInOneWrite: {
        const QByteArray bytes = encodeReply(frame);
        sendRaw(bytes + bytes);
        break;
    }
    case Fault::BadLength: {
        QByteArray bad = encodeReply(frame);
        qToBigEndian<qint32>(-1, bad.data() + 3);
        sendRaw(bad);
        break;
    }
    }
}

void FrameConnection::sendBatch(const QList<ReplyFrame> &frames)
{
    QByteArray bytes;
    for (const ReplyFrame &frame : frames) {
        if (m_server->faultFor(frame.opcode) != Fault::NeverAnswer)
            bytes += encodeReply(frame);
    }
    sendRaw(bytes);
}

void FrameConnection::writeSplit(const QByteArray &bytes)
{
    // Three pieces, each flushed and apart in time, so the reader sees three reads: the header cut
    // in its middle, then the body cut in two. What is sent meanwhile waits until the frame is
    // whole, as on any stream: nothing lands between the pieces of a frame.
    if (m_splitting) {
        m_held += bytes; // a second split frame while one is under way goes whole, after it
        return;
    }
    const int first = qMin(3, bytes.size());
    const int second = first + (bytes.size() - first) / 2;
    writeNow(bytes.left(first));
    m_splitting = true;
    m_pieces = {bytes.mid(first, second - first), bytes.mid(second)};
    if (!m_server->splitStepping()) {
        QTimer::singleShot(20, this, [this] { writeNextPiece(); });
        QTimer::singleShot(40, this, [this] { writeNextPiece(); });
    }
}

void FrameConnection::writeNextPiece()
{
    if (m_pieces.isEmpty())
        return;
    writeNow(m_pieces.takeFirst());
    if (!m_pieces.isEmpty())
        return;
    m_splitting = false;
    const QByteArray held = m_held;
    m_held.clear();
    writeNow(held);
}

void FrameConnection::sendRaw(const QByteArray &bytes)
{
    if (m_splitting) {
        if (isOpen() && !bytes.isEmpty() && !exceedsUnsentCap(bytes.size()))
            m_held += bytes;
        return;
    }
    writeNow(bytes);
}

bool FrameConnection::exceedsUnsentCap(qint64 more)
{
    // A client that stops reading must not make the server hold its output without end.
    const qint64 unsent = m_socket->bytesToWrite() + m_held.size() + more;
    if (unsent <= m_server->maxUnsentBytes())
        return false;
    qWarning("sim: %lld bytes unsent to a client that does not read, dropping the connection",
             static_cast<long long>(unsent));
    abort();
    return true;
}

void FrameConnection::writeNow(const QByteArray &bytes)
{
    if (!isOpen() || bytes.isEmpty())
        return;
    const qint64 sent = sendUnbuffered(m_socket, bytes.constData(), bytes.size());
    if (sent == bytes.size())
        return;
    if (exceedsUnsentCap(bytes.size() - sent))
        return;
    m_socket->write(bytes.constData() + sent, bytes.size() - sent);
    m_socket->flush();
}

void FrameConnection::close()
{
    if (m_socket)
        m_socket->disconnectFromHost();
}

void FrameConnection::abort()
{
    if (m_finished)
        return;
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    finish();
}

void FrameConnection::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    emit closed();
    deleteLater();
}

} // namespace sim
