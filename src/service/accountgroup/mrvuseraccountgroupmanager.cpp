#include "service/accountgroup/mrvuseraccountgroupmanager.h"

#include "rest/mrvhttpaccountgroup.h"

#include <easylogging++.h>

#include <memory>

MRVUserAccountGroupManager *MRVUserAccountGroupManager::instance()
{
    static std::unique_ptr<MRVUserAccountGroupManager> manager(new MRVUserAccountGroupManager());
    return manager.get();
}

bool MRVUserAccountGroupManager::refreshAccountGroupField(const QString &userId, const QString &token)
{
    // A refused reply carries no list: keep what is cached rather than show no groups.
    const MRVHttpAccountGroupListResult result = MRVHttpAccountGroup::getAccountGroupField(userId, token);
    if (!result.isSuccess())
        return false;
    m_groups = result.groups;
    return true;
}

bool MRVUserAccountGroupManager::addAccountGroupField(const MRVAccountGroupField &group)
{
    m_groups.append(group);
    return true;
}

bool MRVUserAccountGroupManager::deleteAccountGroupField(const MRVAccountGroupField &group)
{
    for (int i = 0; i < m_groups.size(); ++i) {
        if (m_groups.at(i).id == group.id) {
            m_groups.removeAt(i);
            return true;
        }
    }
    LOG(ERROR) << QStringLiteral("未能找到对应的AccountGroupField");
    return false;
}
