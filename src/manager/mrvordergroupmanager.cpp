/*
 * Keeps two values about the logged-in user: login overwrites both without checking an earlier
 * login, and logout sets the id back to 0.
 */
#include "manager/mrvordergroupmanager.h"

MRVOrderGroupManager *MRVOrderGroupManager::instance()
{
    static MRVOrderGroupManager *manager = new MRVOrderGroupManager();
    return manager;
}

MRVOrderGroupManager::MRVOrderGroupManager(QObject *parent)
    : QObject(parent)
{
}

bool MRVOrderGroupManager::login(qint64 userId)
{
    m_loggedIn = true;
    m_userId = userId;
    return true;
}

bool MRVOrderGroupManager::logout()
{
    m_loggedIn = false;
    m_userId = 0;
    return false;
}
