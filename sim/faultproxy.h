#pragma once

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThread>
#include <memory>

namespace sim {

class FaultProxyLinks;

// Stands between the terminal and one simulated peer (quote server, trade server, user centre or
// counter front) and, on command, makes the link misbehave as a bad network or a hung server does.
// It runs on a thread of its own, so a client that blocks the thread that made it (a synchronous
// login, a start that waits for its answer) is still served; every member is safe from any thread.
// A fault applies from the next byte on; heal() (empty faults) lets everything through again.
class FaultProxy
{
public:
    // How the bytes are cut into messages, so that a fault can pick a kind of reply: the 7-byte
    // replies of the quote and trade servers (kind: the opcode) after their 9- and 10-byte
    // requests (kind: the command), the counter front's length-prefixed messages both ways (kind:
    // the message type), or no framing at all (HTTP: every piece read is one message of kind 0).
    // A quote or trade push carries an opcode a reply may carry too (the order push 'F' is the
    // order command's 70): a frame is a reply only while a request of its command waits on that
    // connection, else a push. The counter front's types name answers and returns apart, and
    // every piece of HTTP is a reply.
    enum class Wire { Raw, Quote, Trade, Counter };

    struct Faults
    {
        int delayUpMs = 0;      // every message from the client reaches the peer this much later
        int delayDownMs = 0;    // every message from the peer reaches the client this much later
        int bytesPerSecond = 0; // the peer's messages reach the client at this rate (0: at once)
        QSet<int> heldKinds;     // replies of these kinds never reach the client
        QSet<int> heldPushKinds; // nor quote or trade pushes of these opcodes
        // A new connection is accepted and never reaches the peer; nothing is answered and the
        // socket stays open (a server that hangs after accept).
        bool silentAfterAccept = false;
        // Once a reply of this kind reached the client (a login's), the connection goes silent
        // both ways and stays open; -1: never.
        int silentAfterKind = -1;
        // The peer's messages are cut into pieces of this many bytes, written apart in time.
        int pieceBytes = 0;
        // A reply of this kind (-2: any message, push or reply) is cut: its first half is
        // written, then the connection is reset; -1: never.
        int resetAtKind = -1;
        // The proxy stops listening: new connections are refused (those open stay).
        bool refuse = false;

        bool operator==(const Faults &o) const;
    };

    static constexpr int anyKind = -2;
    // The gap between two pieces of a cut message.
    static constexpr int pieceGapMs = 5;

    explicit FaultProxy(Wire wire);
    ~FaultProxy();
    FaultProxy(const FaultProxy &) = delete;
    FaultProxy &operator=(const FaultProxy &) = delete;

    // Listens on 127.0.0.1 (port 0: a free one) and forwards every connection to the peer's port
    // on 127.0.0.1. False when the port cannot be had.
    bool listen(quint16 peerPort, quint16 port = 0);
    quint16 port() const { return m_port; }
    Wire wire() const { return m_wire; }

    void setFaults(const Faults &faults);
    Faults faults() const;
    void heal() { setFaults(Faults()); }
    // Resets every connection it carries, as a link that breaks.
    void resetAll();

    // Connections accepted so far, and those still open (on either side).
    int accepted() const;
    int openLinks() const;
    // Messages of a kind the client sent that reached the peer (an order reaches the trade server
    // at most once however the link fails).
    int forwarded(int kind) const;
    // Replies of a kind that reached the proxy from the peer (held or not).
    int replied(int kind) const;

    // Reads faults from a switch's text: comma-separated items of "delay-up=MS", "delay-down=MS",
    // "rate=BYTES", "hold=KIND", "hold-push=KIND", "silent-after-accept", "silent-after=KIND",
    // "pieces=BYTES", "reset-at=KIND" (or "reset-at=any"), "refuse"; "heal" or an empty text is no
    // fault. False with *error set when an item is unknown.
    static bool parse(const QString &text, Faults *faults, QString *error);
    // The faults in the switch's words ("heal" for none); parse reads it back.
    static QString text(const Faults &faults);
    // Whether a message from the peer is a reply, given the client's requests still waiting on the
    // connection by kind (a quote or trade reply takes its request off).
    static bool isReply(Wire wire, int kind, QHash<int, int> &waiting);
    // The kind a message of this wire carries at its start, or -1 while too few bytes are there.
    static int kindOf(Wire wire, bool fromClient, const QByteArray &bytes);
    // The length of the whole message at the start of bytes, 0 while unknown, -1 when impossible.
    static qint64 messageLength(Wire wire, bool fromClient, const QByteArray &bytes);

private:
    friend class FaultProxyLinks;

    const Wire m_wire;
    quint16 m_port = 0;
    QThread m_thread;
    FaultProxyLinks *m_links = nullptr; // lives on m_thread
    mutable QMutex m_mutex;
    Faults m_faults;
    int m_accepted = 0;
    int m_open = 0;
    QHash<int, int> m_forwarded;
    QHash<int, int> m_replied;
};

} // namespace sim
