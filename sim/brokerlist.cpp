/*
 * Answers the terminal's fetch of the broker list on a frame server. The constructor loads the
 * default brokers and registers the handler; a request then goes through answer, which checks it,
 * fills in the missing hosts on a copy of the list and has encodeBody write the reply. The setters
 * change the stored brokers or the served port, and the next fetch shows the change.
 */
#include "sim/brokerlist.h"

#include "sim/tradewire.h"

namespace sim {

namespace {

// Where the simulated CTP counter of the local variants listens (built with the local engine).
const QString counterFront = QStringLiteral("tcp://127.0.0.1:41205");
const QString counterFrontBackup = QStringLiteral("tcp://127.0.0.1:41206");

// Host and both ports stay at their defaults here; the empty host is what tells answer to put in
// this server's own address.
SimBroker broker(const QString &id, const QString &name, const QString &group, const QString &counter,
                 const QStringList &fronts, const QString &serverText = QStringLiteral("主站"))
{
    SimBroker b;
    b.brokerId = id;
    b.brokerName = name;
    b.defGroup = group;
    b.counterType = counter;
    b.auxText = QStringLiteral("1");
    b.serverText = serverText;
    b.frontAddresses = fronts;
    return b;
}

} // namespace

BrokerList::BrokerList(FrameServer &frames)
    : m_frames(frames)
    , m_brokers(defaultFixture())
{
    // The handler captures this, so the BrokerList has to outlive the requests the frame server
    // hands it.
    m_frames.setHandler(command, [this](FrameConnection *c, const RequestFrame &r) { answer(c, r); });
}

QList<SimBroker> BrokerList::defaultFixture()
{
    const QStringList two{counterFront, counterFrontBackup};
    const QStringList one{counterFront};
    return {
        broker(QStringLiteral("9999"), QStringLiteral("华岚期货"), QStringLiteral("DEZ"), QStringLiteral("DEZ"), two),
        broker(QStringLiteral("0059"), QStringLiteral("永澄期货"), QStringLiteral("DEZ"), QStringLiteral("DEZ"), one),
        broker(QStringLiteral("4040"), QStringLiteral("银汐期货"), QStringLiteral("VAVUDU"), QStringLiteral("VAVUDU"),
               two),
        broker(QStringLiteral("8888"), QStringLiteral("国衡期货"), QStringLiteral("QS"), QStringLiteral("QS"), one),
        broker(QStringLiteral("6666"), QStringLiteral("中屿期货"), QStringLiteral("qs"), QStringLiteral("QS"), two),
        broker(QStringLiteral("7070"), QStringLiteral("南渡期货"), QStringLiteral("RH"), QStringLiteral("RH"), one),
        broker(QStringLiteral("3030"), QStringLiteral("东枢期货"), QStringLiteral("JYS"), QStringLiteral("JYS"), two),
        broker(QStringLiteral("1010"), QStringLiteral("宝岑期货"), QStringLiteral("JYS"), QStringLiteral("JYS"), one),
        // The same id again: the later record wins.
        broker(QStringLiteral("0059"), QStringLiteral("永澄期货(备)"), QStringLiteral("DEZ"), QStringLiteral("DEZ"),
               two, QStringLiteral("备站")),
    };
}

void BrokerList::setCounterFront(const QString &front)
{
    for (SimBroker &b : m_brokers) {
        for (QString &address : b.frontAddresses)
            address = front;
    }
}

// The reader relies on this exact field order and on both 16-bit counts, so a list must stay
// within 32767 items. A broker with two fronts ends in the count 2 followed by two strings.
QByteArray BrokerList::encodeBody(const QList<SimBroker> &brokers)
{
    TradeWireWriter w;
    w.int16(qint16(brokers.size()));
    for (const SimBroker &b : brokers) {
        w.string(b.brokerId).string(b.brokerName).string(b.defGroup).string(b.counterType).string(b.auxText);
        w.string(b.host).int32(b.port).int32(b.commandPort).string(b.serverText);
        w.int16(qint16(b.frontAddresses.size()));
        for (const QString &front : b.frontAddresses)
            w.string(front);
    }
    return w.bytes();
}

void BrokerList::answer(FrameConnection *connection, const RequestFrame &request)
{
    // The fields are read without a test in between, and r.ok() judges them together afterwards.
    // The two numbers and the last two strings are read to check that the body is complete; their
    // values are not used.
    TradeWireReader r(request.body);
    const QString magic = r.string();
    r.int32();
    r.int32();
    r.string();
    r.string();
    ReplyFrame reply;
    reply.opcode = command;
    if (!r.ok() || magic != QLatin1String(requestMagic) || request.sessionId != 0) {
        reply.errorID = 1;
        connection->send(reply);
        return;
    }
    // Works on a copy, so that the address filled in is not kept: a port set later with
    // setServedPort still reaches the next fetch.
    QList<SimBroker> brokers = m_brokers;
    for (SimBroker &b : brokers) {
        if (b.host.isEmpty()) {
            b.host = QStringLiteral("127.0.0.1");
            const quint16 port = m_servedPort ? m_servedPort : m_frames.port();
            b.port = port;
            b.commandPort = port;
        }
    }
    reply.body = encodeBody(brokers);
    ++m_fetchCount;
    connection->send(reply);
}

} // namespace sim
