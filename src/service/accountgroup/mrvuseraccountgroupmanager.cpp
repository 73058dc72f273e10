/*
 * Keeps the cached account groups in m_groups. A successful refresh replaces the list and then
 * lets the write ledger settle adds it was still waiting on, while add and delete here touch the
 * cache alone and leave the REST call to others. addPath gives the ledger its callbacks for
 * sending a group, reading the stored ones and checking the cache, and none of them changes
 * m_groups.
 */
#include "service/accountgroup/mrvuseraccountgroupmanager.h"

#include "rest/mrvhttpaccountgroup.h"
#include "service/mrvpeerlistcap.h"
#include "service/mrvusermanager.h"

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
    // Works on the cache in place, so the ledger call below sees the list as this step leaves it,
    // not the raw reply.
    MRVPeerListCap::keep(&m_groups, MRVPeerListCap::accountGroups, tr("账户组"));
    // What the read holds is filed now: an unanswered add it shows is settled.
    MRVWriteLedger::instance()->takeLate<MRVAccountGroupField>(
        MRVWriteLedger::AccountGroup, m_groups, [](const MRVAccountGroupField &g) { return g.accountGroupName; },
        [](const MRVAccountGroupField &) { return false; });
    return true;
}

MRVWriteLedger::Path<MRVAccountGroupField> MRVUserAccountGroupManager::addPath()
{
    MRVWriteLedger::Path<MRVAccountGroupField> path;
    path.kind = MRVWriteLedger::AccountGroup;
    // The same key as in the takeLate call of the refresh; the two must stay alike, or a group
    // that was read would not match its open add. The name is used exactly as it stands, with no
    // trimming or case folding.
    path.keyOf = [](const MRVAccountGroupField &g) { return g.accountGroupName; };
    path.send = [](const MRVAccountGroupField &group, MRVAccountGroupField *stored) {
        const MRVUserManager *users = MRVUserManager::instance();
        const MRVHttpAccountGroupResult result =
            MRVHttpAccountGroup::addAccountGroup(group, users->getToken(), users->getUserId());
        *stored = result.group;
        return MRVHttpResult(result);
    };
    // Fills the ledger's own list straight from the reply, bypassing both m_groups and
    // MRVPeerListCap.
    path.readStored = [](QList<MRVAccountGroupField> *stored) {
        const MRVUserManager *users = MRVUserManager::instance();
        const MRVHttpAccountGroupListResult read =
            MRVHttpAccountGroup::getAccountGroupField(QString::number(users->getUserId()), users->getToken());
        *stored = read.groups;
        return read.isSuccess();
    };
    // Compares ids, not names as keyOf does, so a cached group of the same name but another id
    // does not count as filed.
    path.isFiled = [](const MRVAccountGroupField &g) {
        for (const MRVAccountGroupField &f : instance()->m_groups) {
            if (f.id == g.id)
                return true;
        }
        return false;
    };
    return path;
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
