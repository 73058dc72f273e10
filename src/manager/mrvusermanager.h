#pragma once

#include "manager/mrvbrokerinfomanager.h"
#include "model/mrvhttpcustombroker.h"

#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QString>

// 0 a single account logged in directly, 1 a user-centre login with all of the user's accounts;
// 2 only inside the user manager and the favourites: nobody is logged in.
enum SingleOrMultipleAccountLoginType : int {
    SingleAccountLogin = 0,
    MultipleAccountLogin = 1,
    NobodyLoggedIn = 2
};
Q_DECLARE_METATYPE(SingleOrMultipleAccountLoginType)

// Who is logged in: the user-centre user id and name, the tokens, the login kind, and the cache of
// the user's custom brokers. Lives on the GUI thread; worker threads read copies, so every field is
// read and written under one lock.
class MRVUserManager : public QObject
{
    Q_OBJECT
public:
    static MRVUserManager *instance();

    // Stores the login. The token refresh and the order groups come with the user-centre client.
    bool login(qint64 userId, const QString &userName, const QString &token, const QString &refreshToken);
    void logout();

    qint64 getUserId() const;
    QString getUserName() const;
    QString getToken() const;
    QString getRefreshToken() const;
    int getLoginType() const;
    void setLoginType(int type);
    bool isLoggedIn() const;

    void setCustomBrokers(const QList<MRVHttpCustomBroker> &brokers);
    void clearCustomBrokers();
    void addCustomBroker(MRVHttpCustomBroker broker);
    bool updateCustomBroker(MRVHttpCustomBroker broker);
    bool deleteCustomBroker(MRVHttpCustomBroker broker);
    // A copy of the cached broker with that id, or a blank record (id 0, valid 1).
    MRVHttpCustomBroker findCustomBroker(qint64 id) const;
    QList<MRVHttpCustomBroker> getCustomBrokers() const;
    // The custom brokers grouped by the upper-case pinyin initial of their names, each served by the
    // first trade server of its server type's group; groups sorted by letter, entries by name.
    QList<MRVBrokerInfoManager::BrokerInfoByPinYin> getBrokerInfoByPinYin() const;

    void emitCustomLogin(SingleOrMultipleAccountLoginType type) { emit signalCustomLogin(type); }
    void emitCustomLogout(SingleOrMultipleAccountLoginType type) { emit signalCustomLogout(type); }

signals:
    void signalCustomBrokerDeleted(MRVHttpCustomBroker b);
    void signalCustomBrokerUpdated(MRVHttpCustomBroker b);
    void signalCustomBrokerAdded(MRVHttpCustomBroker b);
    void signalCustomLogin(SingleOrMultipleAccountLoginType t);
    void signalCustomLogout(SingleOrMultipleAccountLoginType t);

private:
    explicit MRVUserManager(QObject *parent = nullptr);

    mutable QMutex m_mutex;
    QString m_userName;
    QString m_token;
    QString m_refreshToken;
    qint64 m_userId = -1;
    int m_loginType = NobodyLoggedIn;
    QList<MRVHttpCustomBroker> m_customBrokers;
};
