#include "manager/mrvusercaches.h"

#include "manager/accountgroup/mrvuseraccountandgroupmanager.h"
#include "manager/accountgroup/mrvuseraccountgroupmanager.h"
#include "manager/mrvrelayservermanager.h"
#include "manager/mrvuserinstrumentmanager.h"
#include "manager/mrvusermanager.h"
#include "manager/risk/mrvuserriskmanager.h"
#include "manager/timecondorder/mrvusertimecondordermanager.h"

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
