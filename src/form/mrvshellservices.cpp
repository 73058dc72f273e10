/*
 * Passes the shell's calls on to the managers that own the data: user, trader data, settings, log,
 * trading, local processes and quotes. No state is kept here, so each answer is the manager's at
 * the moment of the call. The forwarding methods return the manager's result unchanged;
 * activeAccountTexts is the one that builds something itself.
 */
#include "form/mrvshellservices.h"

#include "localctp/localmanager/loctradeprocessmanager.h"
#include "manager/mrvlogmanager.h"
#include "manager/mrvtraderdatamanager.h"
#include "manager/mrvusermanager.h"
#include "manager/mrvusersettingmanager.h"
#include "quote/mrvquotemanager.h"
#include "trade/mrvtradermanager.h"

MRVShellServices::~MRVShellServices() = default;

bool MRVShellServices::isLoggedIn() const
{
    return MRVUserManager::instance()->isLoggedIn();
}

QString MRVShellServices::userName() const
{
    return MRVUserManager::instance()->getUserName();
}

QList<MRVHttpAccount> MRVShellServices::runningAccounts() const
{
    return MRVTraderDataManager::getInstance()->getRunningAccounts();
}

// Replaces nothing by itself: the entries are handed over as given, in the list type that
// activeAccountTexts returns.
void MRVShellServices::saveActiveAccounts(const QString &userName, const QStringList &accounts)
{
    MRVUserSettingManager::instance()->setActiveAccounts(userName, accounts);
}

void MRVShellServices::requestLogQuit()
{
    MRVLogManager::getInstance()->requestQuit();
}

void MRVShellServices::setTraderSignalsEnabled(bool enabled)
{
    MRVTraderManager::getInstance()->setSignalSwitch(enabled);
}

int MRVShellServices::stopAllTradingSync()
{
    return MRVTraderManager::getInstance()->stopAllTradingSync();
}

void MRVShellServices::setLocalSignalsEnabled(bool enabled)
{
    LOCTradeProcessManager::getInstance()->setSignalsEnabled(enabled);
}

bool MRVShellServices::stopAllProcessUnits()
{
    return LOCTradeProcessManager::getInstance()->stopAllProcessUnits();
}

void MRVShellServices::stopQuote()
{
    MRVQuoteManager::getInstance()->stopQuote();
}

int MRVShellServices::stopAndClearAllAccounts()
{
    return MRVTraderDataManager::getInstance()->stopAndClearAllAccounts();
}

// Turns each account into one settings entry from its name and id, in the order of the input; an
// empty list gives an empty list.
QStringList MRVShellServices::activeAccountTexts(const QList<MRVHttpAccount> &accounts)
{
    QStringList texts;
    texts.reserve(accounts.size());
    for (const MRVHttpAccount &a : accounts)
        texts.append(MRVUserSettingManager::activeAccountEntry(a.accountName, a.id));
    return texts;
}
