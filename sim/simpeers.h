#pragma once

#include "sim/brokerlist.h"
#include "sim/frameserver.h"
#include "sim/quoteserver.h"
#include "sim/tradeserver.h"

#include <QObject>

namespace sim {

// All simulated peers of one run: the quote server and the trade server, each on its own loopback
// port. Tests create one in-process with ports 0; korvel-sim creates one for scripts/run.
class SimPeers : public QObject
{
    Q_OBJECT
public:
    struct Ports
    {
        quint16 quote = 0;
        quint16 trade = 0;
    };

    explicit SimPeers(QObject *parent = nullptr);

    bool start();
    bool start(const Ports &ports);
    Ports ports() const;

    FrameServer &quoteServer() { return m_quote; }
    FrameServer &tradeServer() { return m_trade; }
    // The quote server's message layer on quoteServer().
    QuoteServer &quote() { return m_quoteMessages; }
    // The trade server's message layer on tradeServer().
    TradeServer &trade() { return m_tradeMessages; }
    // The trade server's broker list (command 102).
    BrokerList &brokerList() { return m_brokerList; }

private:
    FrameServer m_quote;
    FrameServer m_trade;
    QuoteServer m_quoteMessages;
    TradeServer m_tradeMessages;
    BrokerList m_brokerList;
};

} // namespace sim
