#pragma once

#include "service/mrvbrokerinfomanager.h"
#include "model/mrvhttpcustombroker.h"
#include "service/mrvwriteledger.h"

#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QString>

class MRVHttpRefreshResult;

// 0 a single account logged in directly, 1 a user-centre login with all of the user's accounts;
// 2 only inside the user manager and the favourites: nobody is logged in.
enum SingleOrMultipleAccountLoginType : int {
    SingleAccountLogin = 0,
    MultipleAccountLogin = 1,
    NobodyLoggedIn = 2
};
Q_DECLARE_METATYPE(SingleOrMultipleAccountLoginType)

// Who is logged in: the user-centre user id and name, the tokens, the login kind, and the cache of
// the user's custom brokers. Keeps the token alive with a refresh every 30 s. Lives on the GUI thread
// (login, logout and the refresh run there); worker threads read copies, so every field is read and
// written under one lock.
class MRVUserManager : public QObject
{
    Q_OBJECT
public:
    static MRVUserManager *instance();

    static constexpr int defaultRefreshIntervalMs = 30000;

    // Stores the login, (re)starts the refresh and tells the order groups; returns their answer.
    bool login(qint64 userId, const QString &userName, const QString &token, const QString &refreshToken);
    // Tells the order groups, empties the main window's login labels, stops the refresh and forgets
    // the user. The login type and the custom brokers are the caller's.
    void logout();

    void startRefreshTimer();
    void stopRefreshTimer();
    bool isRefreshTimerActive() const;
    // Tests shorten it; takes effect at the next start.
    void setRefreshIntervalMs(int ms);

    qint64 getUserId() const;
    QString getUserName() const;
    QString getToken() const;
    QString getRefreshToken() const;
    int getLoginType() const;
    void setLoginType(int type);
    bool isLoggedIn() const;
    // The user centre refused this login's refresh: the session was ended elsewhere (a second
    // login of the same user). The periodic calls rest until the next login; any thread.
    bool isLoginTakenOver() const;
    // Taken over after a refresh of the login got no answer: that refresh may itself have renewed
    // the pair, so a login elsewhere is not certain.
    bool isLoginLostAfterUnansweredRefresh() const;
    // How many accounts the user may run at once, as the user centre sent it; 0 after logout. A
    // reply without the field reads as 0: 0 or below sets no limit.
    int getMaxAccount() const;
    void setMaxAccount(int maxAccount);
    // How many accounts the terminal takes for this user: the user centre's limit, or the
    // product's own (MRVPeerListCap::accounts) when it sets none or one above it.
    int accountLimit() const;
    // Whether this many accounts are more than the user may run.
    bool exceedsAccountLimit(int accounts) const;

    void setCustomBrokers(const QList<MRVHttpCustomBroker> &brokers);
    void clearCustomBrokers();
    void addCustomBroker(MRVHttpCustomBroker broker);
    bool updateCustomBroker(MRVHttpCustomBroker broker);
    bool deleteCustomBroker(MRVHttpCustomBroker broker);
    // A copy of the cached broker with that id, or a blank record (id 0, valid 1).
    MRVHttpCustomBroker findCustomBroker(qint64 id) const;
    QList<MRVHttpCustomBroker> getCustomBrokers() const;
    // The add of a custom broker through the session's ledger of unanswered adds: one record per
    // server name and typed broker ID (the user centre may put its own prefix before the ID).
    static MRVWriteLedger::Path<MRVHttpCustomBroker> customBrokerAddPath();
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
    // The user's data is being forgotten: the main window empties its login labels.
    void signalLoggedOut();
    // Once per login, when it is found taken over (see isLoginTakenOver).
    void signalLoginTakenOver(QString userName);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    explicit MRVUserManager(QObject *parent = nullptr);
    void refreshToken();
    // Takes the pair a refresh of token (with refresh) gave, unless the login the refresh ran for is
    // gone or no longer holds held.
    void adoptRefreshed(int timerId, const QString &held, const QString &token, const QString &refresh,
                        const MRVHttpRefreshResult &result);
    // The refresh, now or once the wait of a call on this thread has ended.
    void refreshWhenFree();

    mutable QMutex m_mutex;
    QString m_userName;
    QString m_token;
    QString m_refreshToken;
    // The pair the last refresh replaced (see refreshToken).
    QString m_replacedToken;
    QString m_replacedRefreshToken;
    qint64 m_userId = -1;
    int m_loginType = NobodyLoggedIn;
    int m_maxAccount = 0;
    bool m_takenOver = false;
    // A refresh of this login got no answer since the last one adopted: the user centre may have
    // renewed the pair without the terminal learning the new one.
    bool m_refreshUnanswered = false;
    int m_refreshTimerId = -1; // GUI thread only
    bool m_refreshing = false; // a tick during the refresh's own wait (or while it is put off) is skipped
    int m_refreshIntervalMs = defaultRefreshIntervalMs;
    QList<MRVHttpCustomBroker> m_customBrokers;
};
