/*
 * Keeps the cached links in m_links and the requests that go with them. A refresh replaces the
 * list and a delete by group prunes it, both only after the user centre reported success; adding a
 * link or deleting one by its id changes the cache alone and sends nothing. addPath hands the
 * write ledger callbacks to send an add, read back what is stored and ask whether a link is
 * cached. None of those callbacks writes m_links, so filing a stored link is a separate step
 * through addAccountAndGroupField.
 */
#include "service/accountgroup/mrvuseraccountandgroupmanager.h"

#include "service/mrvusermanager.h"
#include "rest/mrvhttpaccountgroup.h"
#include "service/mrvpeerlistcap.h"

#include <memory>

MRVUserAccountAndGroupManager *MRVUserAccountAndGroupManager::instance()
{
    static std::unique_ptr<MRVUserAccountAndGroupManager> manager(new MRVUserAccountAndGroupManager());
    return manager.get();
}

bool MRVUserAccountAndGroupManager::refreshAccountAndGroupField(const QString &userId, const QString &token)
{
    const MRVHttpAccountAndGroupListResult result = MRVHttpAccountGroup::getAccountAndGroupField(userId, token);
    if (!result.isSuccess())
        return false;
    m_links = result.links;
    MRVPeerListCap::keep(&m_links, MRVPeerListCap::groupMembers, tr("账户组成员"));
    return true;
}

MRVWriteLedger::Path<MRVAccountAndGroupField> MRVUserAccountAndGroupManager::addPath()
{
    MRVWriteLedger::Path<MRVAccountAndGroupField> path;
    path.kind = MRVWriteLedger::GroupMember;
    // Account 12 in group 3 gives "12/3" and account 1 in group 23 gives "1/23"; without the slash
    // both would be "123".
    path.keyOf = [](const MRVAccountAndGroupField &l) {
        return QString::number(l.accountId) + QLatin1Char('/') + QString::number(l.accountGroupId);
    };
    path.send = [](const MRVAccountAndGroupField &link, MRVAccountAndGroupField *stored) {
        // The token is fetched when the callback runs, not when the path is built. The stored link
        // is written on failure too, so the returned result decides whether it counts.
        const MRVHttpAccountAndGroupResult result =
            MRVHttpAccountGroup::addAccountAndGroup(link, MRVUserManager::instance()->getToken());
        *stored = result.link;
        return MRVHttpResult(result);
    };
    path.readStored = [](QList<MRVAccountAndGroupField> *stored) {
        const MRVUserManager *users = MRVUserManager::instance();
        const MRVHttpAccountAndGroupListResult read =
            MRVHttpAccountGroup::getAccountAndGroupField(QString::number(users->getUserId()), users->getToken());
        *stored = read.links;
        return read.isSuccess();
    };
    path.isFiled = [](const MRVAccountAndGroupField &l) {
        for (const MRVAccountAndGroupField &f : instance()->m_links) {
            if (f.id == l.id)
                return true;
        }
        return false;
    };
    return path;
}

bool MRVUserAccountAndGroupManager::addAccountAndGroupField(const MRVAccountAndGroupField &link)
{
    m_links.append(link);
    return true;
}

bool MRVUserAccountAndGroupManager::deleteAccountAndGroupField(qint64 linkId)
{
    for (int i = 0; i < m_links.size(); ++i) {
        if (m_links.at(i).id == linkId) {
            m_links.removeAt(i);
            return true;
        }
    }
    return false;
}

bool MRVUserAccountAndGroupManager::deleteAccountAndGroupFieldByGroupId(qint64 groupId, const QString &token,
                                                                       MRVHttpResult *reply)
{
    MRVAccountAndGroupField link;
    link.userId = MRVUserManager::instance()->getUserId();
    link.accountGroupId = groupId;
    const MRVHttpResult result
        = MRVHttpAccountGroup::deleteAccountAndGroup(link, token, MRVHttpAccountGroup::DeleteByAccountGroup);
    // Filled before the success test, so the caller also gets the answer of a refused delete.
    if (reply)
        *reply = result;
    if (!result.isSuccess())
        return false;
    // The index stays put after a removal, because the next link moves into the freed place: for
    // groups 5, 5, 7 and groupId 5, both removals happen at index 0.
    for (int i = 0; i < m_links.size();) {
        if (m_links.at(i).accountGroupId == groupId)
            m_links.removeAt(i);
        else
            ++i;
    }
    return true;
}
