/*
 * Steers a proxy whose sockets live on a thread of its own, and holds the rules for cutting a byte
 * stream into messages. Commands cross over as blocking queued calls to the links object, so they
 * have run by the time they return; issued from the proxy's own thread they would wait for
 * themselves. One mutex guards the faults, which the links object reads, and the counters, which
 * it writes. The static functions work on their arguments alone.
 */
#include "sim/faultproxy.h"

#include "sim/faultproxylinks.h"

#include <QMutexLocker>
#include <QStringList>
#include <QtEndian>

#include <algorithm>

namespace sim {

bool FaultProxy::Faults::operator==(const Faults &o) const
{
    return delayUpMs == o.delayUpMs && delayDownMs == o.delayDownMs && bytesPerSecond == o.bytesPerSecond
        && heldKinds == o.heldKinds && heldPushKinds == o.heldPushKinds && silentAfterAccept == o.silentAfterAccept
        && silentAfterKind == o.silentAfterKind && pieceBytes == o.pieceBytes && resetAtKind == o.resetAtKind
        && refuse == o.refuse;
}

FaultProxy::FaultProxy(Wire wire)
    : m_wire(wire)
{
    m_thread.setObjectName(QStringLiteral("FaultProxy"));
    m_thread.start();
    // The links object is made without a parent, as moveToThread requires, and its server and
    // timer are its children, so they move along with it.
    m_links = new FaultProxyLinks(this);
    m_links->moveToThread(&m_thread);
}

FaultProxy::~FaultProxy()
{
    // Sockets and timer belong to the proxy's thread, so they are deleted there, and before
    // quit(), because the blocking call needs a running event loop.
    FaultProxyLinks *links = m_links;
    QMetaObject::invokeMethod(links, [links] { delete links; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

bool FaultProxy::listen(quint16 peerPort, quint16 port)
{
    bool ok = false;
    FaultProxyLinks *links = m_links;
    QMetaObject::invokeMethod(
        links, [links, peerPort, port, &ok] { ok = links->listen(peerPort, port); }, Qt::BlockingQueuedConnection);
    if (ok)
        m_port = m_links->port();
    return ok;
}

void FaultProxy::setFaults(const Faults &faults)
{
    {
        // The lock must end before the call below: faultsChanged() takes this same non-recursive
        // mutex on the other thread while this one waits for it.
        QMutexLocker lock(&m_mutex);
        m_faults = faults;
    }
    FaultProxyLinks *links = m_links;
    // Blocking: once this returns, a refusal holds and no new connection gets through.
    QMetaObject::invokeMethod(links, [links] { links->faultsChanged(); }, Qt::BlockingQueuedConnection);
}

FaultProxy::Faults FaultProxy::faults() const
{
    QMutexLocker lock(&m_mutex);
    return m_faults;
}

void FaultProxy::resetAll()
{
    FaultProxyLinks *links = m_links;
    QMetaObject::invokeMethod(links, [links] { links->resetAll(); }, Qt::BlockingQueuedConnection);
}

int FaultProxy::accepted() const
{
    QMutexLocker lock(&m_mutex);
    return m_accepted;
}

int FaultProxy::openLinks() const
{
    QMutexLocker lock(&m_mutex);
    return m_open;
}

int FaultProxy::forwarded(int kind) const
{
    QMutexLocker lock(&m_mutex);
    return m_forwarded.value(kind);
}

int FaultProxy::replied(int kind) const
{
    QMutexLocker lock(&m_mutex);
    return m_replied.value(kind);
}

bool FaultProxy::parse(const QString &text, Faults *faults, QString *error)
{
    // Items gather in a local copy, so a failure midway leaves the caller's faults untouched. A
    // heal drops the items before it: "rate=100,heal,refuse" leaves the refusal alone.
    Faults f;
    const QStringList items = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &raw : items) {
        const QString item = raw.trimmed();
        const int eq = item.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? item : item.left(eq);
        const QString value = eq < 0 ? QString() : item.mid(eq + 1);
        bool ok = true;
        // A missing or non-numeric value fails in toInt and a negative one fails here, so the
        // special kinds -1 and -2 cannot be entered as numbers.
        const auto number = [&value, &ok] {
            const int n = value.toInt(&ok);
            ok = ok && n >= 0;
            return n;
        };
        if (name == QLatin1String("heal") && eq < 0)
            f = Faults();
        else if (name == QLatin1String("delay-up"))
            f.delayUpMs = number();
        else if (name == QLatin1String("delay-down"))
            f.delayDownMs = number();
        else if (name == QLatin1String("rate"))
            f.bytesPerSecond = number();
        else if (name == QLatin1String("hold"))
            f.heldKinds.insert(number());
        else if (name == QLatin1String("hold-push"))
            f.heldPushKinds.insert(number());
        else if (name == QLatin1String("silent-after-accept") && eq < 0)
            f.silentAfterAccept = true;
        else if (name == QLatin1String("silent-after"))
            f.silentAfterKind = number();
        else if (name == QLatin1String("pieces"))
            f.pieceBytes = number();
        else if (name == QLatin1String("reset-at"))
            f.resetAtKind = value == QLatin1String("any") ? anyKind : number();
        else if (name == QLatin1String("refuse") && eq < 0)
            f.refuse = true;
        else
            ok = false;
        if (!ok) {
            if (error)
                *error = item;
            return false;
        }
    }
    *faults = f;
    return true;
}

QString FaultProxy::text(const Faults &f)
{
    QStringList items;
    const auto add = [&items](const char *name, int value) {
        if (value > 0)
            items << QStringLiteral("%1=%2").arg(QLatin1String(name)).arg(value);
    };
    add("delay-up", f.delayUpMs);
    add("delay-down", f.delayDownMs);
    add("rate", f.bytesPerSecond);
    // A QSet has no fixed order; sorting gives equal faults the same text.
    const auto sorted = [](const QSet<int> &kinds) {
        QList<int> list = kinds.values();
        std::sort(list.begin(), list.end());
        return list;
    };
    for (const int kind : sorted(f.heldKinds))
        items << QStringLiteral("hold=%1").arg(kind);
    for (const int kind : sorted(f.heldPushKinds))
        items << QStringLiteral("hold-push=%1").arg(kind);
    if (f.silentAfterAccept)
        items << QStringLiteral("silent-after-accept");
    if (f.silentAfterKind >= 0)
        items << QStringLiteral("silent-after=%1").arg(f.silentAfterKind);
    add("pieces", f.pieceBytes);
    if (f.resetAtKind == anyKind)
        items << QStringLiteral("reset-at=any");
    else if (f.resetAtKind >= 0)
        items << QStringLiteral("reset-at=%1").arg(f.resetAtKind);
    if (f.refuse)
        items << QStringLiteral("refuse");
    return items.isEmpty() ? QStringLiteral("heal") : items.join(QLatin1Char(','));
}

bool FaultProxy::isReply(Wire wire, int kind, QHash<int, int> &waiting)
{
    if (wire != Wire::Quote && wire != Wire::Trade)
        return true;
    const auto it = waiting.find(kind);
    if (it == waiting.end())
        return false;
    // One waiting request covers one reply: after two requests of kind 70, two frames of kind 70
    // count as replies and a third as a push. The entry goes at zero because its presence alone
    // means a request waits.
    if (--it.value() == 0)
        waiting.erase(it);
    return true;
}

int FaultProxy::kindOf(Wire wire, bool fromClient, const QByteArray &bytes)
{
    switch (wire) {
    case Wire::Raw:
        return 0;
    case Wire::Quote:
    case Wire::Trade:
        // Going through quint8 keeps high opcodes positive: byte 0xC8 gives 200, not -56.
        Q_UNUSED(fromClient)
        return bytes.isEmpty() ? -1 : int(quint8(bytes.at(0)));
    case Wire::Counter:
        // length (4), version (1), type (2)
        return bytes.size() < 7 ? -1 : int(qFromBigEndian<quint16>(bytes.constData() + 5));
    }
    return -1;
}

qint64 FaultProxy::messageLength(Wire wire, bool fromClient, const QByteArray &bytes)
{
    int header = 0;
    int lengthAt = 0;
    switch (wire) {
    case Wire::Raw:
        return bytes.size();
    case Wire::Quote:
        // A quote request is command (1), session id (4) and length (4); a reply is opcode, flag
        // and error id (1 each), then the length. A trade request has a version byte after its
        // command, which shifts the rest by one.
        header = fromClient ? 9 : 7;
        lengthAt = fromClient ? 5 : 3;
        break;
    case Wire::Trade:
        header = fromClient ? 10 : 7;
        lengthAt = fromClient ? 6 : 3;
        break;
    case Wire::Counter:
        // The length leaves out its own four bytes: a value of 20 means a 24-byte message.
        header = 4;
        lengthAt = 0;
        break;
    }
    if (bytes.size() < header)
        return 0;
    // Read as signed, so a value with its top bit set turns negative and is rejected like one
    // above 64 MiB.
    const qint32 length = qFromBigEndian<qint32>(bytes.constData() + lengthAt);
    if (length < 0 || length > 64 * 1024 * 1024)
        return -1;
    return header + qint64(length);
}

} // namespace sim
