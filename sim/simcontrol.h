#pragma once

#include "sim/counterfront.h"
#include "sim/faultproxy.h"
#include "sim/marketclock.h"

#include <QObject>
#include <QString>
#include <QTcpServer>
#include <map>
#include <memory>

namespace sim {

// Changes a running korvel-sim: a fault proxy's faults, the counter front's order of returns and
// the market clock. Lines come from korvel-sim's standard input or from its control port on
// loopback, which `korvel-sim --control PORT COMMAND` (and scripts/sim-control) reaches from
// another terminal window, since scripts/run leaves korvel-sim no standard input of its own.
// Lives on the thread of the peers it changes.
//
// Commands, one a line, each answered by one line, "ok ..." or "error: ...":
//   PEER FAULTS                 quote, trade, usercentre or counter: that proxy's faults (FaultProxy::parse)
//   counter-returns ORDER       order-first, trades-first or answer-between
//   clock                       the market clock's time and rate
//   clock yyyy-MM-ddThh:mm:ss   the clock jumps to this China time and runs on from it
//   clock rate X                market seconds per real second from now on (0: it stands still)
class SimControl : public QObject
{
    Q_OBJECT
public:
    using Proxies = std::map<QString, FaultProxy *>;

    SimControl(Proxies proxies, CounterFront &counter, std::shared_ptr<MarketClock> clock,
               QObject *parent = nullptr);

    // Listens on 127.0.0.1 (0: a free port).
    bool listen(quint16 port = 0);
    quint16 port() const { return m_server.serverPort(); }

    // Carries out one command line; the answer without its line end.
    QString execute(const QString &line);

    // The client: sends one command to the control port and prints the answer; the process's
    // exit code (0 when the answer is "ok").
    static int send(quint16 port, const QString &command);

    // The counter front's orders of returns by their switch names, in ReturnOrder's order.
    static QStringList returnOrderNames();
    static bool returnOrderNamed(const QString &name, CounterFront::ReturnOrder *order);

private:
    QString clockText() const;
    QString clockCommand(const QStringList &words);

    Proxies m_proxies;
    CounterFront &m_counter;
    std::shared_ptr<MarketClock> m_clock;
    QTcpServer m_server;
};

} // namespace sim
