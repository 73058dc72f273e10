#pragma once

#include "instrumentstore.h"
#include "quote/mrvquotemanager.h"
#include "spinuntil.h"
#include "util/mrvstartupvalues.h"


// Logs the program's quote manager in to this quote server and waits for its lists. The benchmarks
// with markets of their own share the one manager, which stays where the previous one left it: each
// points it at its own server whenever it starts, and logs in again when the instrument store was
// emptied since its lists came. False when it is not there within timeoutMs.
inline bool quoteManagerOn(const QString &host, int port, int timeoutMs)
{
    static int listedAtClears = -1;
    MRVQuoteManager *manager = MRVQuoteManager::getInstance();
    // Once from here; a set-up of its own may have run it before (a line in the log, nothing else).
    static const bool initialised = [manager] {
        manager->init();
        return true;
    }();
    (void)initialised;
    quoteServerHost = host;
    quoteServerPort = port;
    const auto ready = [manager] {
        return manager->isInitFinished() && manager->getStatus() == MRVQuoteManager::QuoteManagerStatus_LongConnected;
    };
    if (manager->getQuoteHost() == host && manager->getQuotePort() == port && ready()
        && listedAtClears == instrumentStoreClears())
        return true;
    manager->stopQuote();
    if (!spinUntil([manager] { return manager->getStatus() == MRVQuoteManager::QuoteManagerStatus_Stopped; },
                   timeoutMs))
        return false;
    // Neither the finished flag nor the lists' count starts again from nothing: the six lists of
    // this server's load are waited for.
    const int loadedBefore = manager->initCounter();
    manager->startQuote(host, port);
    const int clears = instrumentStoreClears();
    if (!spinUntil([&] { return manager->initCounter() >= loadedBefore + 6 && ready(); }, timeoutMs))
        return false;
    listedAtClears = clears;
    return true;
}
