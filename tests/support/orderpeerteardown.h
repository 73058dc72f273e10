#pragma once

#include "custom/mrvmenurunner.h"
#include "custom/mrvmessagebox.h"
#include "form/order/orderconfirmdialog.h"
#include "localctp/localmanager/loctradeprocessmanager.h"
#include "localctp/localmanager/loctradeprocessunit.h"
#include "quote/mrvquotemanager.h"
#include "support/quotepeerqueries.h"
#include "trade/mrvtradermanager.h"

#include <QString>

// The end of an order-window suite against the simulated peers: the test hooks go, the quote
// connection and every trader stop, the traders are freed, and the local account's process unit
// is let finish. False when that unit or a quote exchange is still running after its wait.
inline bool tearDownOrderPeerSuite(qint64 localAccountId)
{
    MRVMessageBox::setPresenter({});
    MRVMenuRunner::setChooser({});
    OrderConfirmDialog::setRunner({});
    const bool quotesEnded = stopProgramQuotes();
    MRVTraderManager::getInstance()->stopAllTradingSync();
    MRVTraderManager::getInstance()->clearAllTraders();
    // The cleared traders are deleted later on the manager's thread: ending it, as the program's
    // exit does, runs those deletions now rather than leaving them to race the process's end.
    MRVTraderManager::getInstance()->shutdown();
    LOCTradeProcessManager *m = LOCTradeProcessManager::getInstance();
    m->stopAllProcessUnits();
    LOCTradeProcessUnit *unit = m->getProcessUnit(QString::number(localAccountId));
    const bool unitEnded = !unit || unit->wait(10000);
    return quotesEnded && unitEnded;
}
