/*
 * Opens a quote and a trade port and puts the message layers on top of them; the trade port is
 * tried only after the quote port listens.
 */
#include "sim/simpeers.h"

namespace sim {

SimPeers::SimPeers(QObject *parent)
    : QObject(parent)
    , m_quote(FrameKind::Quote)
    , m_trade(FrameKind::Trade)
    , m_quoteMessages(m_quote)
    , m_tradeMessages(m_trade)
    , m_brokerList(m_trade)
{
}

bool SimPeers::start()
{
    return start(Ports());
}

bool SimPeers::start(const Ports &ports)
{
    return m_quote.listen(ports.quote) && m_trade.listen(ports.trade);
}

SimPeers::Ports SimPeers::ports() const
{
    return {m_quote.port(), m_trade.port()};
}

} // namespace sim
