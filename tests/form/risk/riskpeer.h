#pragma once

#include "service/mrvmasterdatamanager.h"
#include "service/risk/mrvuserriskmanager.h"
#include "manager/usercentresession.h"
#include "rest/mrvhttprisk.h"
#include "rest/mrvhttpusercenter.h"

#include <QApplication>
#include <QTimer>

#include <functional>

// The simulated user centre with the demo user logged in; reload() puts its risk categories in the
// master data and loads the rule cache from it, as login does.
class RiskPeer : public UserCentreSession
{
public:
    bool reload()
    {
        const MRVHttpMasterResult master = MRVHttpUserCenter::getMaster(600, -1);
        if (!master.isSuccess())
            return false;
        MRVMasterDataManager::instance()->clear();
        MRVMasterDataManager::instance()->addRiskCategories(master.data);
        return MRVUserRiskManager::instance()->loadRiskData(QString::number(userId), token);
    }

    // Stores a rule for the demo user; its id, 0 when refused.
    qint64 addRule(const QString &type, const QString &subtype, const QString &p1, const QString &comment,
                   const QString &timeValue = QString())
    {
        MRVRiskRule r;
        r.userId = userId;
        r.actionType = type;
        r.actionSubtype = subtype;
        r.param1Value = p1;
        r.comment = comment;
        r.conditionTimeValue = timeValue;
        const MRVRiskRuleResult result = MRVHttpRisk::addRiskRule(r, token);
        return result.isSuccess() ? result.data.id : 0;
    }

    int count(const QString &methodAndPath) const
    {
        int n = 0;
        for (const QString &request : requests(QString()))
            n += request.startsWith(methodAndPath) ? 1 : 0;
        return n;
    }
};

// Runs work on the next modal dialog of type T once it is up (a nested exec has started).
template <typename T>
void onModal(std::function<void(T *)> work, int attempts = 1000)
{
    QTimer::singleShot(10, qApp, [work, attempts] {
        if (T *dialog = qobject_cast<T *>(QApplication::activeModalWidget()))
            work(dialog);
        else if (attempts > 0)
            onModal<T>(work, attempts - 1);
    });
}
