#pragma once

#include "service/iuserinstrumentlistener.h"
#include "service/mrvusermanager.h"
#include "model/mrvhttpuserinstrument.h"
#include "model/mrvuserinstrument.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>

class QSettings;
class QThread;
class QTimer;

// The user's favourite instruments. After a user-centre login every change is queued and uploaded by
// a worker thread every 5000 ms; after a single-account login changes go to "userInstrument.ini" in
// the working folder at once; logged out they live in memory only. GUI thread, but for the worker's
// refreshTimeoutSlot. No change is lost: the logout and the exit send what is queued, a change whose
// upload fails stays queued for its user (also over a logout), and the next login merges. What the
// user centre has not stored yet is journalled per user in the settings at every change, so that
// after a kill the same user's next login queues it again.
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
        QString userName = QString(); // that user's name, which keys the journal
        // The favourite as this terminal had it when the change was made: its group, notAFavourite,
        // or unknownBase (journalled by an older build).
        int base = unknownBase;
    };
    static constexpr int notAFavourite = -1;
    static constexpr int unknownBase = -2;
    // A change of the user held at the login: the user centre's favourite is no longer what the
    // change was made against (another terminal of the user, a later run). Groups, or notAFavourite.
    struct HeldChange {
        QString instrumentId;
        int stored = notAFavourite;
        int mine = notAFavourite;
    };
    // A change whose upload has failed this many times is said in the log view; it stays queued.
    static constexpr int maxUploadAttempts = 3;

    static MRVUserInstrumentManager *instance();
    // The program uses instance(); another one stands for another run of the program (tests).
    MRVUserInstrumentManager();
    ~MRVUserInstrumentManager() override;

    void startRefreshThread(int intervalMs = 5000);

    // The login's list, merged with what the user changed meanwhile: each instrument once, the
    // user's queued changes applied, and favourites added while logged out kept and stored with the
    // login (queued for the user centre, or written to the local file of a single-account login).
    // A queued change of an instrument whose stored state changed since the change was made is
    // held for the trader (heldChanges); not when the list could not be read (listRead false).
    void setUserInstruments(const QList<MRVHttpUserInstrument> &instruments,
                            SingleOrMultipleAccountLoginType login = MultipleAccountLogin, bool listRead = true);
    QList<UserInstrument> getUserInstruments() const { return userInstruments; }
    QList<UserInstrument> getUserInstrumentsByGroup(int groupId) const;
    bool containsUserInstrument(const QString &instrumentId) const;
    bool addUserInstrument(const QString &instrumentId, int groupId);
    bool removeUserInstrument(const QString &instrumentId);
    // The changes the last login held back, one per instrument; they stay journalled, unsent.
    QList<HeldChange> heldChanges() const;
    // The trader's answer on the held changes: true queues them and shows them as made, false drops
    // them (journal included) and keeps the user centre's favourites.
    void resolveHeldChanges(bool keepMine);
    // Empties the list at a logout; the queue keeps what could not be sent yet for its user.
    void clear();
    // Drops the queued changes of every user, journal included (a fresh start).
    void discardPendingOperations();
    // Sends what is queued now, on the calling thread, as the worker would (after the run the
    // worker may be in); the logout and the exit call it while the login is still valid.
    void flushPendingOperations();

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
    void uploadQueued();
    void enqueue(const UserInstrumentOperation &operation);
    // Puts back what a run did not store (older than anything queued meanwhile); sending is what
    // the run still has under way.
    void requeue(const QList<UserInstrumentOperation> &failed, const QList<UserInstrumentOperation> &sending = {});
    // Queues what an earlier run journalled for this user name, once per run and name: afterwards the
    // queue is what the journal mirrors. Ahead of every change of that user, so none overwrites it.
    void resumeJournal(const QString &userName);
    // At the user's login: takes out of the queue the user's changes of every instrument whose
    // stored state (in the loaded list) differs from what the oldest change was made against and
    // from what the changes make of it.
    void holdChangedSince(const QList<MRVHttpUserInstrument> &loaded, qint64 userId);
    // Stores, per user, what is queued or under way. GUI thread: the worker's runs ask for it by
    // a queued call once they have put their results back.
    void writeJournal();

    QList<UserInstrument> userInstruments;
    QList<IUserInstrumentListener *> listeners;
    QList<UserInstrumentOperation> pendingOperations;
    QList<UserInstrumentOperation> sendingOperations; // taken by the run under way, not yet stored
    QList<UserInstrumentOperation> heldOperations; // waiting for the trader's answer
    QHash<QString, QStringList> journal; // user name -> what the store holds; GUI thread
    mutable QMutex mutex;
    QMutex uploadMutex; // one upload run at a time: the worker's or a flush
    QThread *refreshThread = nullptr;
    QTimer *refreshTimer = nullptr;
    QSettings *localSettings = nullptr;
    std::atomic<int> loginType{2};
};
