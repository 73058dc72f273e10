/*
 * Turns the login dialog's steps into calls on MRVHttpUserCenter and holds no state between them.
 * A login runs through admit first, and readUserData follows with the user id and token. The menu
 * and banner reads take a callback, while the other calls hand their result straight back.
 */
#include "service/mrvuserloginservice.h"

#include "service/accountgroup/mrvuseraccountandgroupmanager.h"
#include "service/accountgroup/mrvuseraccountgroupmanager.h"
#include "service/risk/mrvuserriskmanager.h"
#include "service/timecondorder/mrvusertimecondordermanager.h"

void MRVUserLoginService::readMenuLater(QObject *context, std::function<void(const MRVHttpLoginMenuResult &)> done)
{
    MRVHttpUserCenter::getLoginMenuInfoLater(context, std::move(done));
}

void MRVUserLoginService::readBannerLater(QObject *context,
                                          std::function<void(const MRVHttpAdvertisementResult &)> done)
{
    MRVHttpUserCenter::getAdvertisementLater(context, std::move(done));
}

MRVUserLoginService::Admission MRVUserLoginService::admit(const QString &name, const QString &password)
{
    Admission out;
    const MRVHttpUserResult user = MRVHttpUserCenter::adminGet(name);
    // On this path code keeps its default 0, the same value a known user gives, so step has to be
    // read before code.
    if (user.statusCode != 200) {
        out.step = Unreachable;
        return out;
    }
    out.code = user.code;
    // A name answered with 2 is registered with the typed password and then logged in like a known
    // one: step ends as Admitted while code still says 2.
    if (user.code == 2) {
        const MRVHttpRegistResult regist = MRVHttpUserCenter::adminRegist(name, password, maxAccountOfNewUser);
        if (regist.statusCode != 200 || regist.code != 0) {
            out.step = NotRegistered;
            return out;
        }
    } else if (user.code == 3) {
        out.step = Barred;
        return out;
    } else if (user.code != 0) {
        out.step = Refused;
        return out;
    }
    // Set before the login is sent, so a rejected password also returns Admitted, with the
    // rejection only in login.
    out.step = Admitted;
    out.login = MRVHttpUserCenter::adminLogin(name, password);
    return out;
}

MRVUserLoginService::UserData MRVUserLoginService::readUserData(const QString &userId, const QString &token)
{
    UserData data;
    // No result is checked between the reads: a list that fails does not stop the later ones.
    data.accounts = MRVHttpUserCenter::getAccount(userId, token);
    data.ratios = MRVHttpUserCenter::getRatio(userId, token);
    data.brokers = MRVHttpUserCenter::getCustomBroker(userId, token);
    data.favourites = MRVHttpUserCenter::getUserInstrument(userId, token);
    data.relays = MRVHttpUserCenter::getRelayServer(userId, token);
    MRVUserRiskManager::instance()->loadRiskData(userId, token);
    MRVUserTimeCondOrderManager::instance()->loadTimeCondOrderRules(userId, token);
    MRVUserAccountGroupManager::instance()->refreshAccountGroupField(userId, token);
    MRVUserAccountAndGroupManager::instance()->refreshAccountAndGroupField(userId, token);
    return data;
}

MRVHttpRatioResult MRVUserLoginService::readRatios(const QString &userId, const QString &token)
{
    return MRVHttpUserCenter::getRatio(userId, token);
}

MRVHttpRegistResult MRVUserLoginService::registerUser(const QString &name, const QString &password, int maxAccount)
{
    return MRVHttpUserCenter::adminRegist(name, password, maxAccount);
}
