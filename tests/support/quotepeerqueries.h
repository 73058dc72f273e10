#pragma once

#include "connector/mrvcommandconnectorbase.h"
#include "quote/mrvquotemanager.h"
#include "sim/quotemarket.h"
#include "sim/quotemessages.h"
#include "sim/simpeers.h"
#include "util/mrvstartupvalues.h"

#include <QDateTime>
#include <QStringList>
#include <QTest>

// What the simulated quote server saw, for the peer tests of the quote views and order windows.

// The ids a session holds subscribed (any level but cancelled), sorted.
inline QStringList quoteServerSubscriptions(sim::SimPeers &peers, qint32 sessionId)
{
    QStringList out;
    const sim::QuoteSession session = peers.quote().session(sessionId);
    for (auto it = session.subscriptions.cbegin(); it != session.subscriptions.cend(); ++it) {
        if (it.value() != sim::QuoteRegistRequest::Level::Cancel)
            out << it.key();
    }
    out.sort();
    return out;
}

// How many requests of a command the quote server received.
inline int quoteServerRequests(sim::SimPeers &peers, quint8 command)
{
    int n = 0;
    for (const sim::RequestFrame &r : peers.quoteServer().receivedRequests())
        n += r.commandId == command;
    return n;
}

// Waits until the quote server has received two more heartbeats of the manager: it sends on one
// connection in order, so whatever it was asked to send before has reached the server by then.
inline bool quoteServerCaughtUp(sim::SimPeers &peers)
{
    const int beats = quoteServerRequests(peers, sim::QuoteCommand::Heartbeat);
    return QTest::qWaitFor([&] { return quoteServerRequests(peers, sim::QuoteCommand::Heartbeat) >= beats + 2; },
                           10000);
}

// Points the program's quote manager at the simulated quote server on loopback and starts it with
// short heartbeat and check intervals; a commandTimeoutMs above 0 replaces the manager's own.
// The callers wait for the state they need.
inline MRVQuoteManager *startProgramQuotes(int port, int commandTimeoutMs = 0)
{
    quoteServerHost = QStringLiteral("127.0.0.1");
    quoteServerPort = port;
    MRVQuoteManager *quotes = MRVQuoteManager::getInstance();
    quotes->setHeartbeatIntervalMs(150);
    quotes->setPeriodCheckIntervalMs(250);
    // Nine seconds of silence drop the link: a loaded machine whose peers share the test's thread
    // may answer a heartbeat late.
    quotes->setHeartbeatSilenceLimit(60);
    // For the same reason its prices stop counting as live only after eight seconds without a
    // frame; the cases about a silent link set their own limit.
    quotes->setLinkDoubtMs(8000);
    if (commandTimeoutMs > 0)
        quotes->setCommandTimeoutMs(commandTimeoutMs);
    quotes->init();
    quotes->startQuote(quoteServerHost, quoteServerPort);
    return quotes;
}

// Gives the quote server's heartbeat the market's clock again once its handlers were reset (which
// puts the wall clock back): the pushes carry the market's time, and the terminal judges each push
// by the clock of the heartbeat.
inline void heartbeatTellsMarketClock(sim::QuoteServer &server, const sim::QuoteMarket &market)
{
    server.setClockProvider([&market] {
        const QDateTime now = market.clock();
        sim::QuoteServerClock c;
        c.year = qint16(now.date().year());
        c.month = qint8(now.date().month());
        c.day = qint8(now.date().day());
        c.hour = qint8(now.time().hour());
        c.minute = qint8(now.time().minute());
        c.second = qint8(now.time().second());
        return c;
    });
}

// The manager's last heartbeat carried this clock (to the second).
inline bool quoteManagerReads(const MRVQuoteManager *manager, const QDateTime &at)
{
    const MRVQuoteServerStatusModel s = manager->lastServerStatus();
    return s.year == at.date().year() && s.month == at.date().month() && s.day == at.date().day()
        && s.hour == at.time().hour() && s.minute == at.time().minute() && s.second == at.time().second();
}

// The clock of every suite whose quotes are pushed: the simulated market's, standing still at `at`,
// carried by the quote server's heartbeat. The terminal refuses a push timed minutes ahead of that
// clock, so the market's pushes and the quotes a test times itself agree with it whatever the
// machine's time of day. With a manager, waits until one of its heartbeats brought the clock: a
// case run after one that moved the clock starts from the same place. False when none did.
inline bool holdMarketClock(sim::QuoteServer &server, sim::QuoteMarket &market, const QDateTime &at,
                            const MRVQuoteManager *manager = nullptr)
{
    market.setClockRunning(false);
    market.setClock(at);
    heartbeatTellsMarketClock(server, market);
    return !manager || QTest::qWaitFor([&] { return quoteManagerReads(manager, at); }, 10000);
}

// The end of a suite that started the program's quotes: the manager stops, and the exchanges still
// finishing on worker threads (a closed window's last cancel) end before the process does, so that
// none is freed after main returned. False when one is still running after the wait.
inline bool stopProgramQuotes()
{
    MRVQuoteManager::getInstance()->shutdown();
    return QTest::qWaitFor([] { return MRVCommandConnectorBase::liveWorkerThreads() == 0; }, 15000);
}
