/*
 * Empties the per-login state of seven services in turn. Favourite changes still waiting for
 * upload survive this: the instrument manager's clear() empties only the list shown, and its queue
 * belongs to the user who made the changes.
 */
#include "service/mrvusercaches.h"

#include "service/accountgroup/mrvuseraccountandgroupmanager.h"
#include "service/accountgroup/mrvuseraccountgroupmanager.h"
#include "service/mrvrelayservermanager.h"
#include "service/mrvuserinstrumentmanager.h"
#include "service/mrvusermanager.h"
#include "service/risk/mrvuserriskmanager.h"
#include "service/timecondorder/mrvusertimecondordermanager.h"

void MRVUserCaches::clear()
{
    MRVUserManager::instance()->clearCustomBrokers();
    MRVUserInstrumentManager::instance()->clear();
    MRVRelayServerManager::instance()->clear();
    MRVUserRiskManager::instance()->replaceRiskData({}, {}, {});
    MRVUserTimeCondOrderManager::instance()->clear();
    MRVUserAccountGroupManager::instance()->clear();
    MRVUserAccountAndGroupManager::instance()->clear();
}
