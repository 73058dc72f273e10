#include "manager/mrvengineservices.h"

#include "connector/mrvcommandconnectorbase.h"
#include "localctp/localmanager/loctradeprocessmanager.h"
#include "manager/mrvtraderdatamanager.h"
#include "quote/mrvquotemanager.h"
#include "service/mrvbrokerinfomanager.h"
#include "trade/mrvtradermanager.h"

#include <QCoreApplication>

namespace MRVEngineServices {

void initTrading()
{
    MRVTraderManager::getInstance()->init();
    MRVTraderDataManager::getInstance()->initConnections();
    // Qt runs exit routines last registered first: the services' own (the quote manager's release
    // among them) are registered by now, on this thread, so the ordered end runs before them.
    MRVQuoteManager::getInstance();
    static bool registered = false;
    if (!registered && QCoreApplication::instance()) {
        registered = true;
        qAddPostRoutine(shutDown);
    }
}

void shutDown()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    LOCTradeProcessManager::endUnitsAtExit();
    MRVTraderManager::getInstance()->shutdown();
    MRVQuoteManager::releaseInstance();
    // The broker list's fetch runs on its manager's thread, not a worker's: only the thread's end
    // drops it, before the exit's statics go.
    MRVBrokerInfoManager::endThreadAtExit();
    // Exchanges on worker threads run on past main, into the freed statics: none starts any more,
    // and the open ones end first, each within its own time-out.
    MRVCommandConnectorBase::closeAndWaitForWorkerExchanges();
}

void setCloudSignalsEnabled(bool enabled)
{
    MRVTraderManager::getInstance()->setSignalSwitch(enabled);
}

void setLocalSignalsEnabled(bool enabled)
{
    LOCTradeProcessManager::getInstance()->setSignalsEnabled(enabled);
}

int stopAllCloudAccountsSync()
{
    return MRVTraderManager::getInstance()->stopAllTradingSync();
}

bool stopAllLocalAccounts()
{
    return LOCTradeProcessManager::getInstance()->stopAllProcessUnits();
}

QMetaObject::Connection onLocalLoginOutcome(QObject *context, std::function<void(QString, int, QString)> handler)
{
    // The outcome comes from a unit's thread: the connection queues it, copied, to the context.
    return QObject::connect(LOCTradeProcessManager::getInstance(), &LOCTradeProcessManager::signalLOCLoginErrorId,
                            context, [handler = std::move(handler)](QString traderId, int errorId, QString reason) {
                                handler(traderId, errorId, reason);
                            });
}

} // namespace MRVEngineServices
