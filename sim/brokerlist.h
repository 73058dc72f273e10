#pragma once

#include "sim/frameserver.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace sim {

// One broker of the trade server's broker list, as the server writes it.
struct SimBroker
{
    QString brokerId;
    QString brokerName;
    QString defGroup;
    QString counterType;
    QString auxText;
    QString host;
    qint32 port = 0;
    qint32 commandPort = 0;
    QString serverText;
    QStringList frontAddresses;
};

// The trade server's broker list (command 102, session 0): answers the terminal's fetch with the
// brokers it holds. The default fixture has Chinese broker names, the counter groups of the master
// data, several front addresses, a repeated broker id and a group written in lower case; the
// brokers of the four local counter variants point their fronts at the simulated counter.
class BrokerList
{
public:
    static constexpr quint8 command = 102;
    static constexpr const char *requestMagic = "TolvaneFuturesRurezar";

    // Installs the handler on a trade frame server. Brokers whose host is empty are served by that
    // server itself (loopback, its port for both connections).
    explicit BrokerList(FrameServer &frames);

    static QList<SimBroker> defaultFixture();

    void setBrokers(const QList<SimBroker> &brokers) { m_brokers = brokers; }
    // Points every broker's front addresses at one counter front (keeping how many each lists).
    void setCounterFront(const QString &front);
    QList<SimBroker> brokers() const { return m_brokers; }
    // The port the brokers served by this server name for it (0: its own), so that traders reach
    // it through a proxy in front of it.
    void setServedPort(quint16 port) { m_servedPort = port; }
    // Number of fetches answered.
    int fetchCount() const { return m_fetchCount; }

    static QByteArray encodeBody(const QList<SimBroker> &brokers);

private:
    void answer(FrameConnection *connection, const RequestFrame &request);

    FrameServer &m_frames;
    QList<SimBroker> m_brokers;
    int m_fetchCount = 0;
    quint16 m_servedPort = 0;
};

} // namespace sim
