/*
 * Keeps the login session and the custom-broker cache behind one mutex that is not recursive, so a
 * method holding it must not call another locking method of this class. Adding, updating and
 * deleting a broker change the list in an inner block and emit after it closes, so a directly
 * connected slot can call back in without deadlock. Replacing or clearing the whole list emits
 * nothing.
 */
#include "manager/mrvusermanager.h"

#include <QMutexLocker>

MRVUserManager *MRVUserManager::instance()
{
    // Created on the first call and never deleted; the object belongs to the thread making that
    // call, which decides where queued slots would run.
    static MRVUserManager *manager = new MRVUserManager();
    return manager;
}

MRVUserManager::MRVUserManager(QObject *parent)
    : QObject(parent)
{
}

bool MRVUserManager::login(qint64 userId, const QString &userName, const QString &token, const QString &refreshToken)
{
    QMutexLocker lock(&m_mutex);
    m_userId = userId;
    m_userName = userName;
    m_token = token;
    m_refreshToken = refreshToken;
    return true;
}

void MRVUserManager::logout()
{
    QMutexLocker lock(&m_mutex);
    // Only the session fields are reset: the login type and broker list stay until setLoginType()
    // and clearCustomBrokers().
    m_userId = -1;
    m_userName.clear();
    m_token.clear();
    m_refreshToken.clear();
}

qint64 MRVUserManager::getUserId() const
{
    QMutexLocker lock(&m_mutex);
    return m_userId;
}

QString MRVUserManager::getUserName() const
{
    QMutexLocker lock(&m_mutex);
    return m_userName;
}

QString MRVUserManager::getToken() const
{
    QMutexLocker lock(&m_mutex);
    return m_token;
}

QString MRVUserManager::getRefreshToken() const
{
    QMutexLocker lock(&m_mutex);
    return m_refreshToken;
}

int MRVUserManager::getLoginType() const
{
    QMutexLocker lock(&m_mutex);
    return m_loginType;
}

void MRVUserManager::setLoginType(int type)
{
    QMutexLocker lock(&m_mutex);
    m_loginType = type;
}

bool MRVUserManager::isLoggedIn() const
{
    QMutexLocker lock(&m_mutex);
    // login() stores an id unchecked, so this test decides: 5 counts as logged in, 0 and -1 do
    // not.
    return m_userId > 0;
}

void MRVUserManager::setCustomBrokers(const QList<MRVHttpCustomBroker> &brokers)
{
    QMutexLocker lock(&m_mutex);
    m_customBrokers = brokers;
}

void MRVUserManager::clearCustomBrokers()
{
    QMutexLocker lock(&m_mutex);
    m_customBrokers.clear();
}

void MRVUserManager::addCustomBroker(MRVHttpCustomBroker broker)
{
    {
        QMutexLocker lock(&m_mutex);
        // Ids are not compared here; with duplicates, update, delete and find reach the first
        // match.
        m_customBrokers.append(broker);
    }
    emit signalCustomBrokerAdded(broker);
}

bool MRVUserManager::updateCustomBroker(MRVHttpCustomBroker broker)
{
    {
        QMutexLocker lock(&m_mutex);
        auto it = std::find_if(m_customBrokers.begin(), m_customBrokers.end(),
                               [&](const MRVHttpCustomBroker &b) { return b.id == broker.id; });
        // An unknown id leaves before the emit, so listeners hear only of real changes.
        if (it == m_customBrokers.end())
            return false;
        *it = broker;
    }
    emit signalCustomBrokerUpdated(broker);
    return true;
}

bool MRVUserManager::deleteCustomBroker(MRVHttpCustomBroker broker)
{
    {
        QMutexLocker lock(&m_mutex);
        auto it = std::find_if(m_customBrokers.begin(), m_customBrokers.end(),
                               [&](const MRVHttpCustomBroker &b) { return b.id == broker.id; });
        if (it == m_customBrokers.end())
            return false;
        m_customBrokers.erase(it);
    }
    // Carries the caller's record, which matched by id alone and may differ from the erased one.
    emit signalCustomBrokerDeleted(broker);
    return true;
}

MRVHttpCustomBroker MRVUserManager::findCustomBroker(qint64 id) const
{
    QMutexLocker lock(&m_mutex);
    for (const MRVHttpCustomBroker &b : m_customBrokers) {
        if (b.id == id)
            return b;
    }
    return MRVHttpCustomBroker();
}

QList<MRVHttpCustomBroker> MRVUserManager::getCustomBrokers() const
{
    QMutexLocker lock(&m_mutex);
    return m_customBrokers;
}
