#pragma once

#include "service/iuserinstrumentlistener.h"
#include "model/mrvhttpuserinstrument.h"
#include "model/mrvuserinstrument.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>

class QSettings;
class QThread;
class QTimer;

// The user's favourite instruments. After a user-centre login every change is queued and uploaded by
// a worker thread every 5000 ms; after a single-account login changes go to "userInstrument.ini" in
// the working folder at once; logged out they live in memory only. GUI thread, but for the worker's
// refreshTimeoutSlot.
class MRVUserInstrumentManager : public QObject
{
    Q_OBJECT
public:
    using UserInstrument = MRVUserInstrument; // a plain record, for the user-centre call too
    struct UserInstrumentOperation {
        enum Type { Add = 0, Remove = 1 };
        int type = Add;
        QString instrumentId;
        int groupId = 0;  // an add's group; for a remove, the group the favourite had
        int attempts = 0; // failed uploads so far
        qint64 userId = 0; // the user whose list it changes; set when queued
    };
    // Failed uploads are queued again until this many attempts have failed.
    static constexpr int maxUploadAttempts = 3;

    static MRVUserInstrumentManager *instance();
    ~MRVUserInstrumentManager() override;

    void startRefreshThread(int intervalMs = 5000);

    void setUserInstruments(const QList<MRVHttpUserInstrument> &instruments);
    QList<UserInstrument> getUserInstruments() const { return userInstruments; }
    QList<UserInstrument> getUserInstrumentsByGroup(int groupId) const;
    bool containsUserInstrument(const QString &instrumentId) const;
    bool addUserInstrument(const QString &instrumentId, int groupId);
    bool removeUserInstrument(const QString &instrumentId);
    void clear();

    bool addListener(IUserInstrumentListener *listener);
    bool removeListener(IUserInstrumentListener *listener);

    QStringList loadLocalUserInstruments() const;
    void saveLocalUserInstrument(const QString &instrumentId);
    void removeLocalUserInstrument(const QString &instrumentId);
    void saveLocalUserInstruments(const QStringList &instrumentIds);
    void removeLocalUserInstruments(const QStringList &instrumentIds);

    int getLoginType() const { return loginType.load(); }
    // A copy of the changes waiting for the worker, oldest first.
    QList<UserInstrumentOperation> getPendingOperations() const;

public slots:
    // The worker's step: merges the queued changes and uploads them.
    void refreshTimeoutSlot();

private:
    MRVUserInstrumentManager();
    void enqueue(const UserInstrumentOperation &operation);
    void requeue(const QList<UserInstrumentOperation> &failed);

    QList<UserInstrument> userInstruments;
    QList<IUserInstrumentListener *> listeners;
    QList<UserInstrumentOperation> pendingOperations;
    mutable QMutex mutex;
    QThread *refreshThread = nullptr;
    QTimer *refreshTimer = nullptr;
    QSettings *localSettings = nullptr;
    std::atomic<int> loginType{2};
};
