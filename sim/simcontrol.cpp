/*
 * Turns one line of text into one change of the running simulator and one line of answer. Sockets
 * accepted on the loopback port feed their lines to execute(), whose first word selects the clock,
 * the counter front or an entry of the proxy map. Arguments are checked before anything is
 * changed, so a line answered with an error leaves the state as it was. send() is the client end
 * and uses blocking waits in place of an event loop.
 */
#include "sim/simcontrol.h"

#include "sim/frameserver.h"

#include <QTcpSocket>
#include <QTextStream>

namespace sim {

namespace {
// Limits the connect and each single wait for data, not the whole exchange: an answer that comes
// in pieces gets a new 5 seconds after each piece.
constexpr int clientWaitMs = 5000;
constexpr int maxLineBytes = 4096;
} // namespace

SimControl::SimControl(Proxies proxies, CounterFront &counter, std::shared_ptr<MarketClock> clock, QObject *parent)
    : QObject(parent)
    , m_proxies(std::move(proxies))
    , m_counter(counter)
    , m_clock(std::move(clock))
    , m_server(this)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                // readyRead says nothing about line ends: one signal may bring two commands, or
                // half of one, which then stays in the socket's buffer for the next signal.
                while (socket->canReadLine()) {
                    const QString line = QString::fromUtf8(socket->readLine(maxLineBytes));
                    socket->write(execute(line).toUtf8() + '\n');
                }
                // A line too long to be a command is not waited for.
                if (socket->bytesAvailable() > maxLineBytes) {
                    socket->write("error: line too long\n");
                    // Closes only after the pending error line has been written out, so the client
                    // still gets its answer.
                    socket->disconnectFromHost();
                }
            });
        }
    });
    resumeAcceptingAfterErrors(m_server);
}

bool SimControl::listen(quint16 port)
{
    return listenLoopback(m_server, port);
}

QStringList SimControl::returnOrderNames()
{
    return {QStringLiteral("order-first"), QStringLiteral("trades-first"), QStringLiteral("answer-between")};
}

bool SimControl::returnOrderNamed(const QString &name, CounterFront::ReturnOrder *order)
{
    // The position in the name list becomes the enum value: "trades-first" is found at 1 and
    // yields ReturnOrder(1). The list and the enum must therefore keep the same order. An unknown
    // name leaves *order untouched.
    const int index = returnOrderNames().indexOf(name);
    if (index < 0)
        return false;
    *order = CounterFront::ReturnOrder(index);
    return true;
}

QString SimControl::execute(const QString &line)
{
    const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString verb = words.value(0);
    if (verb.isEmpty())
        return QStringLiteral("error: empty command");
    if (verb == QLatin1String("clock"))
        return clockCommand(words);
    if (verb == QLatin1String("counter-returns")) {
        CounterFront::ReturnOrder order;
        if (words.size() != 2 || !returnOrderNamed(words.at(1), &order))
            return QStringLiteral("error: counter-returns takes %1").arg(returnOrderNames().join(QStringLiteral(", ")));
        m_counter.setReturnOrder(order);
        return QStringLiteral("ok counter-returns %1").arg(words.at(1));
    }
    const auto proxy = m_proxies.find(verb);
    if (proxy == m_proxies.end()) {
        if (verb == QLatin1String("quote") || verb == QLatin1String("trade") || verb == QLatin1String("usercentre")
            || verb == QLatin1String("counter"))
            return QStringLiteral("error: no fault proxy stands in front of \"%1\" (korvel-sim --fault-proxy %1)").arg(verb);
        return QStringLiteral("error: unknown command \"%1\" (commands: quote, trade, usercentre or counter with "
                              "faults; counter-returns; clock)")
            .arg(verb);
    }
    FaultProxy::Faults faults;
    QString error;
    // Spaces and commas both separate faults here, since the words after the peer are rejoined
    // with commas. The proxy is touched only once the whole list has parsed.
    if (!FaultProxy::parse(words.mid(1).join(QLatin1Char(',')), &faults, &error))
        return QStringLiteral("error: unknown fault \"%1\"").arg(error);
    proxy->second->setFaults(faults);
    return QStringLiteral("ok %1 %2").arg(verb, FaultProxy::text(faults));
}

QString SimControl::clockText() const
{
    return QStringLiteral("ok clock %1 rate %2 trading day %3")
        .arg(m_clock->now().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")))
        .arg(m_clock->isRunning() ? m_clock->rate() : 0.0)
        .arg(MarketClock::dayText(m_clock->tradingDay()));
}

QString SimControl::clockCommand(const QStringList &words)
{
    if (words.size() == 1)
        return clockText();
    if (words.size() == 3 && words.at(1) == QLatin1String("rate")) {
        bool ok = false;
        const double rate = words.at(2).toDouble(&ok);
        if (!ok || rate < 0 || rate > 1e6)
            return QStringLiteral("error: clock rate takes a number from 0 to 1000000");
        m_clock->setRate(rate);
        m_clock->setRunning(true);
        return clockText();
    }
    // The one-word form has returned above, so word 1 exists here. "clock rate" without a number
    // also ends up here and fails as a date.
    const QDateTime time = QDateTime::fromString(words.at(1), Qt::ISODate);
    if (words.size() != 2 || !time.isValid())
        return QStringLiteral("error: clock takes a China time yyyy-MM-ddThh:mm:ss or \"rate X\"");
    m_clock->set(time);
    return clockText();
}

// Exit codes: 0 for an "ok" answer, 1 for any other answer, 2 when there is no connection or no
// answer in time.
int SimControl::send(quint16 port, const QString &command)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(clientWaitMs)) {
        err << "korvel-sim: no korvel-sim listens for control on port " << port << ": " << socket.errorString() << '\n';
        return 2;
    }
    socket.write(command.toUtf8() + '\n');
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(clientWaitMs)) {
            err << "korvel-sim: no answer on the control port " << port << '\n';
            return 2;
        }
    }
    const QString answer = QString::fromUtf8(socket.readLine()).trimmed();
    const bool ok = answer.startsWith(QLatin1String("ok"));
    (ok ? out : err) << answer << '\n';
    return ok ? 0 : 1;
}

} // namespace sim
