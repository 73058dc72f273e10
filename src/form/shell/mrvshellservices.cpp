/*
 * Forwards each call to the process-wide service that does the work, looked up anew every time.
 * The object keeps no state of its own, and the order of the shutdown steps is left to the caller.
 */
#include "form/shell/mrvshellservices.h"

#include "manager/mrvengineservices.h"
#include "manager/mrvorderinserttimer.h"
#include "service/mrvlogmanager.h"
#include "manager/mrvtraderdatamanager.h"
#include "service/mrvusermanager.h"
#include "service/mrvusersettingmanager.h"
#include "quote/mrvquotemanager.h"

// Defined out of line, which gives the class's virtual table one home on compilers that place it
// with the first non-inline virtual.
MRVShellServices::~MRVShellServices() = default;

bool MRVShellServices::isLoggedIn() const
{
    return MRVUserManager::instance()->isLoggedIn();
}

QString MRVShellServices::userName() const
{
    return MRVUserManager::instance()->getUserName();
}

bool MRVShellServices::storeActiveAccounts()
{
    return MRVUserSettingManager::instance()->storeActiveAccounts();
}

bool MRVShellServices::unsavedChoicesNoted() const
{
    return MRVUserSettingManager::instance()->unsavedChoicesNoted();
}

void MRVShellServices::withdrawDelayedOrders()
{
    MRVOrderInsertTimer::getInstance()->withdrawAll(QObject::tr("程序退出"));
}

void MRVShellServices::endSessionHeldOrders()
{
    MRVTraderDataManager::getInstance()->endHeldOrders();
}

void MRVShellServices::requestLogQuit()
{
    MRVLogManager::getInstance()->requestQuit();
}

void MRVShellServices::setTraderSignalsEnabled(bool enabled)
{
    // Trader signals here are those of the cloud accounts; the local accounts have their own
    // switch below.
    MRVEngineServices::setCloudSignalsEnabled(enabled);
}

int MRVShellServices::stopAllTradingSync()
{
    return MRVEngineServices::stopAllCloudAccountsSync();
}

void MRVShellServices::setLocalSignalsEnabled(bool enabled)
{
    MRVEngineServices::setLocalSignalsEnabled(enabled);
}

bool MRVShellServices::stopAllProcessUnits()
{
    // The process units are the local accounts, stopped separately from the cloud ones.
    return MRVEngineServices::stopAllLocalAccounts();
}

void MRVShellServices::stopQuote()
{
    MRVQuoteManager::getInstance()->stopQuote();
}

int MRVShellServices::stopAndClearAllAccounts()
{
    return MRVTraderDataManager::getInstance()->stopAndClearAllAccounts();
}
