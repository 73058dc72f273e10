#include "manager/mrvengineservices.h"

#include "localctp/localmanager/loctradeprocessmanager.h"
#include "manager/mrvtraderdatamanager.h"
#include "trade/mrvtradermanager.h"

namespace MRVEngineServices {

void initTrading()
{
    MRVTraderManager::getInstance()->init();
    MRVTraderDataManager::getInstance()->initConnections();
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

QMetaObject::Connection onLocalLoginOutcome(QObject *context, std::function<void(QString, int)> handler)
{
    // The outcome comes from a unit's thread: the connection queues it to the context.
    return QObject::connect(LOCTradeProcessManager::getInstance(), &LOCTradeProcessManager::signalLOCLoginErrorId,
                            context, [handler = std::move(handler)](QString traderId, int errorId) {
                                handler(traderId, errorId);
                            });
}

} // namespace MRVEngineServices
