/*
 * Keeps the favourites shown in the terminal and carries changes to them to local settings
 * (single-account login) or to the user centre (multiple-account login). A change for the user
 * centre is queued with its user's id, written to that user's journal, and later merged per
 * instrument and sent by uploadQueued, on the timer's thread or on a caller's. A change lives in
 * one of three lists, pending, sending or held, which share one mutex; the journal is their sum,
 * so a restart can resume what was not sent. At login the loaded list is compared with the waiting
 * changes, and those it contradicts are held until resolveHeldChanges decides.
 */
#include "service/mrvuserinstrumentmanager.h"
#include "platform/threadsignalstack.h"

#include "service/mrvlogmanager.h"
#include "service/mrvusermanager.h"
#include "service/mrvusersettingmanager.h"
#include "rest/mrvhttpresulttext.h"
#include "rest/mrvhttpusercenterinstrument.h"

#include <easylogging++.h>

#include <QHash>
#include <QMetaObject>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QSet>
#include <QSettings>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>

namespace {
// How long the destructor waits for an upload in flight: one call's time-out and a margin.
constexpr unsigned long kWorkerStopWaitMs = 7000;

// A change that keeps failing: said once, and kept queued.
void logKept(const QString &format, const QString &userName, const MRVHttpResult &result)
{
    // The two-argument arg() fills both places in one pass, so a percent sign and digit inside the
    // user name is not taken for a place.
    const QString text = format.arg(userName, MRVHttpResultText::failureText(result))
                         + QStringLiteral("，该修改已保留，稍后重试");
    LOG(ERROR) << text;
    MRVLogManager::getInstance()->addLog(LogError, text);
}

constexpr auto kJournal = MRVUserSettingManager::PendingQueue::Favourites;

// One journal entry: the mark "b", then type, group, user id, the base, then the instrument. An
// entry without the mark (an older build's) has no base.
const QString baseMark = QStringLiteral("b");

QString journalEntry(const MRVUserInstrumentManager::UserInstrumentOperation &op)
{
    return baseMark + MRVUserSettingManager::pendingChangeEntry({op.type, op.groupId, op.userId, op.base}, op.instrumentId);
}

// Reads four numbers after the mark and three without it; an unmarked entry gets unknownBase,
// which holdChangedSince does not hold. On false, op may already be partly filled, so it is to be
// used only on true.
bool parseJournalEntry(const QString &entry, MRVUserInstrumentManager::UserInstrumentOperation *op)
{
    const bool withBase = entry.startsWith(baseMark);
    QList<qint64> numbers;
    if (!MRVUserSettingManager::parsePendingChangeEntry(withBase ? entry.mid(baseMark.size()) : entry, withBase ? 4 : 3,
                                                        &numbers, &op->instrumentId)
        || op->instrumentId.isEmpty())
        return false;
    op->type = int(numbers.at(0));
    op->groupId = int(numbers.at(1));
    op->userId = numbers.at(2);
    op->base = withBase ? int(numbers.at(3)) : MRVUserInstrumentManager::unknownBase;
    return op->type == MRVUserInstrumentManager::UserInstrumentOperation::Add
           || op->type == MRVUserInstrumentManager::UserInstrumentOperation::Remove;
}

// What a change makes of the favourite: its group, or none.
int stateAfter(const MRVUserInstrumentManager::UserInstrumentOperation &op)
{
    // Add to group 2 gives 2; Remove gives notAFavourite whatever group it names, so the two kinds
    // compare as plain numbers.
    return op.type == MRVUserInstrumentManager::UserInstrumentOperation::Add ? op.groupId
                                                                           : MRVUserInstrumentManager::notAFavourite;
}

// Applies a change to a list of favourites.
void apply(QList<MRVUserInstrument> *list, const MRVUserInstrumentManager::UserInstrumentOperation &op)
{
    // Applying the same change twice gives the same list: a second Add only sets the group again,
    // and a Remove that finds nothing is ignored.
    const auto at = std::find_if(list->begin(), list->end(),
                                 [&op](const MRVUserInstrument &i) { return i.instrumentId == op.instrumentId; });
    if (op.type == MRVUserInstrumentManager::UserInstrumentOperation::Remove) {
        if (at != list->end())
            list->erase(at);
    } else if (at == list->end()) {
        list->append(MRVUserInstrument{op.instrumentId, op.groupId});
    } else {
        at->groupId = op.groupId;
    }
}
} // namespace

MRVUserInstrumentManager *MRVUserInstrumentManager::instance()
{
    static std::unique_ptr<MRVUserInstrumentManager> manager(new MRVUserInstrumentManager());
    return manager.get();
}

MRVUserInstrumentManager::MRVUserInstrumentManager()
    : localSettings(new QSettings(QStringLiteral("userInstrument.ini"), QSettings::IniFormat))
{
    MRVUserManager *users = MRVUserManager::instance();
    // Kept as a value of its own with load and store, because sameLogin reads it on the upload
    // thread while these signals change it.
    connect(users, &MRVUserManager::signalCustomLogin, this,
            [this](SingleOrMultipleAccountLoginType t) { loginType.store(int(t)); });
    connect(users, &MRVUserManager::signalCustomLogout, this,
            [this](SingleOrMultipleAccountLoginType) { loginType.store(NobodyLoggedIn); });
}

MRVUserInstrumentManager::~MRVUserInstrumentManager()
{
    if (refreshThread) {
        // Makes sameLogin() false on the worker, so a run stops before its next call and puts back
        // what it has not sent; quit() alone would end only the event loop, after the run.
        refreshThread->requestInterruption();
        refreshThread->quit();
        if (refreshThread->wait(kWorkerStopWaitMs)) {
            delete refreshTimer;
        } else {
            // The process is ending: leave the stuck worker its objects rather than pull them away.
            LOG(ERROR) << QStringLiteral("自选合约上传线程未能在%1毫秒内结束").arg(kWorkerStopWaitMs);
            // Without this the QObject destructor would delete its child thread while it still
            // runs, which Qt ends with a fatal error.
            refreshThread->setParent(nullptr);
        }
    }
    delete localSettings;
}

void MRVUserInstrumentManager::startRefreshThread(int intervalMs)
{
    // A second call changes nothing, not even the interval.
    if (refreshThread)
        return;
    refreshThread = new QThread(this);
    // Made without a parent, because Qt does not move an object that has one to another thread;
    // the destructor deletes it instead.
    refreshTimer = new QTimer();
    refreshTimer->moveToThread(refreshThread);
    refreshTimer->setInterval(intervalMs);
    connect(refreshThread, &QThread::started, refreshTimer, qOverload<>(&QTimer::start));
    connect(refreshThread, &QThread::finished, refreshTimer, &QTimer::stop);
    // The direct connection runs the slot on the timer's thread. An automatic one would queue it
    // to this object's thread, which would then block on the uploads' calls.
    connect(refreshTimer, &QTimer::timeout, this, &MRVUserInstrumentManager::refreshTimeoutSlot, Qt::DirectConnection);
    ThreadSignalStack::armOnStart(refreshThread);
    refreshThread->start(QThread::InheritPriority);
}

void MRVUserInstrumentManager::setUserInstruments(const QList<MRVHttpUserInstrument> &instruments,
                                                  SingleOrMultipleAccountLoginType login, bool listRead)
{
    // Whatever the list holds at this moment counts as added while logged out and is queued or
    // saved for the new login, so an earlier user's list has to be emptied with clear() first.
    const QList<UserInstrument> meanwhile = userInstruments; // added while logged out
    QList<UserInstrument> merged;
    const auto indexOf = [&merged](const QString &id) {
        for (int i = 0; i < merged.size(); ++i) {
            if (merged.at(i).instrumentId == id)
                return i;
        }
        return -1;
    };
    for (const MRVHttpUserInstrument &i : instruments) {
        // For an id sent twice the first entry wins, the same choice holdChangedSince makes.
        if (indexOf(i.instrumentId) < 0)
            merged.append(UserInstrument{i.instrumentId, i.groupId});
    }
    // Changes of this user still waiting for the user centre show as made, those an earlier run
    // journalled among them.
    if (login == MultipleAccountLogin) {
        resumeJournal(MRVUserManager::instance()->getUserName());
        const qint64 user = MRVUserManager::instance()->getUserId();
        // Must come before the pending changes are applied, so that held ones do not show. A list
        // that could not be read is not compared: its missing entries would look like favourites
        // removed elsewhere.
        if (listRead)
            holdChangedSince(instruments, user);
        for (const UserInstrumentOperation &op : getPendingOperations()) {
            if (op.userId == user)
                apply(&merged, op);
        }
    }
    for (const UserInstrument &i : meanwhile) {
        if (indexOf(i.instrumentId) >= 0)
            continue;
        // Appended last, so where the user centre or a waiting change already names the
        // instrument, that group stays.
        merged.append(i);
        if (login == SingleAccountLogin)
            saveLocalUserInstrument(i.instrumentId);
        else if (login == MultipleAccountLogin)
            enqueue(UserInstrumentOperation{UserInstrumentOperation::Add, i.instrumentId, i.groupId, 0, 0, QString(),
                                            notAFavourite});
    }
    userInstruments = merged;
    for (IUserInstrumentListener *l : qAsConst(listeners))
        l->userInstrumentReloaded(this);
}

QList<MRVUserInstrumentManager::UserInstrument> MRVUserInstrumentManager::getUserInstrumentsByGroup(int groupId) const
{
    QList<UserInstrument> found;
    for (const UserInstrument &i : userInstruments) {
        if (i.groupId == groupId)
            found.append(i);
    }
    return found;
}

bool MRVUserInstrumentManager::containsUserInstrument(const QString &instrumentId) const
{
    return std::any_of(userInstruments.begin(), userInstruments.end(),
                       [&](const UserInstrument &i) { return i.instrumentId == instrumentId; });
}

bool MRVUserInstrumentManager::addUserInstrument(const QString &instrumentId, int groupId)
{
    // An instrument is in one group at a time, and this refuses it even for a different group;
    // moving it takes a removal followed by an addition.
    if (containsUserInstrument(instrumentId))
        return false;
    userInstruments.append(UserInstrument{instrumentId, groupId});
    const int type = loginType.load();
    if (type == SingleAccountLogin)
        saveLocalUserInstrument(instrumentId);
    else if (type == MultipleAccountLogin)
        enqueue(UserInstrumentOperation{UserInstrumentOperation::Add, instrumentId, groupId, 0, 0, QString(),
                                        notAFavourite});
    for (IUserInstrumentListener *l : qAsConst(listeners))
        l->userInstrumentAdded(instrumentId, groupId);
    return true;
}

bool MRVUserInstrumentManager::removeUserInstrument(const QString &instrumentId)
{
    auto it = std::find_if(userInstruments.begin(), userInstruments.end(),
                           [&](const UserInstrument &i) { return i.instrumentId == instrumentId; });
    if (it == userInstruments.end())
        return false;
    // Read before the erase, which invalidates the iterator; the group is needed below both as the
    // group to remove from and as the base.
    const int groupId = it->groupId;
    userInstruments.erase(it);
    const int type = loginType.load();
    if (type == SingleAccountLogin)
        removeLocalUserInstrument(instrumentId);
    for (IUserInstrumentListener *l : qAsConst(listeners))
        l->userInstrumentRemoved(instrumentId);
    if (type == MultipleAccountLogin)
        enqueue(UserInstrumentOperation{UserInstrumentOperation::Remove, instrumentId, groupId, 0, 0, QString(), groupId});
    return true;
}

// Holds back changes made against a state the user centre no longer has. The oldest change's base
// tells what the favourite was before this terminal touched it, the newest change what it should
// become. With X moved from group 1 to 2 here, base is 1 and after is 2: a loaded group 1 lets the
// changes go on, a loaded 2 already agrees, and a loaded 3 differs from both, so they are held.
void MRVUserInstrumentManager::holdChangedSince(const QList<MRVHttpUserInstrument> &loaded, qint64 userId)
{
    QHash<QString, int> stored;
    for (const MRVHttpUserInstrument &i : loaded) {
        if (!stored.contains(i.instrumentId))
            stored.insert(i.instrumentId, i.groupId);
    }
    QMutexLocker lock(&mutex);
    // What an earlier login held and nobody answered is judged again against this list.
    pendingOperations = heldOperations + pendingOperations;
    heldOperations.clear();
    QHash<QString, UserInstrumentOperation> oldest;
    QHash<QString, int> after;
    for (const UserInstrumentOperation &op : qAsConst(pendingOperations)) {
        if (op.userId != userId)
            continue;
        // The queue runs from old to new, so the first change met is the oldest, while the insert
        // below overwrites and leaves the newest.
        if (!oldest.contains(op.instrumentId))
            oldest.insert(op.instrumentId, op);
        after.insert(op.instrumentId, stateAfter(op));
    }
    QSet<QString> changedSince;
    for (auto it = oldest.cbegin(); it != oldest.cend(); ++it) {
        // An instrument missing from the loaded list counts as notAFavourite, so a removal made
        // elsewhere is seen as a change too.
        const int now = stored.value(it.key(), notAFavourite);
        if (it->base != unknownBase && it->base != now && after.value(it.key()) != now)
            changedSince.insert(it.key());
    }
    for (int i = 0; i < pendingOperations.size();) {
        const UserInstrumentOperation &op = pendingOperations.at(i);
        // The whole chain for an instrument moves, in order, since a part left behind would be
        // merged without its beginning. The index stands still after a take because the next
        // change has slid into its place.
        if (op.userId == userId && changedSince.contains(op.instrumentId))
            heldOperations << pendingOperations.takeAt(i);
        else
            ++i;
    }
}

// Folds the held changes into one entry per instrument. Its stored side is read from the list
// shown, which holds the user centre's state because held changes are not applied to it, so
// setUserInstruments has to have finished first.
QList<MRVUserInstrumentManager::HeldChange> MRVUserInstrumentManager::heldChanges() const
{
    QList<HeldChange> out;
    QMutexLocker lock(&mutex);
    for (const UserInstrumentOperation &op : qAsConst(heldOperations)) {
        auto known = std::find_if(out.begin(), out.end(),
                                  [&op](const HeldChange &c) { return c.instrumentId == op.instrumentId; });
        if (known == out.end()) {
            const auto shown = std::find_if(userInstruments.cbegin(), userInstruments.cend(),
                                            [&op](const UserInstrument &i) { return i.instrumentId == op.instrumentId; });
            out << HeldChange{op.instrumentId, shown == userInstruments.cend() ? notAFavourite : shown->groupId,
                              stateAfter(op)};
        } else {
            // Later changes overwrite earlier ones: Remove from group 1, then Add to group 2, ends
            // with mine as 2.
            known->mine = stateAfter(op);
        }
    }
    return out;
}

void MRVUserInstrumentManager::resolveHeldChanges(bool keepMine)
{
    // Taken before the held list is emptied below, since it is computed from that list.
    const QList<HeldChange> changes = heldChanges();
    QList<UserInstrumentOperation> held;
    {
        QMutexLocker lock(&mutex);
        held = std::exchange(heldOperations, {});
    }
    if (held.isEmpty())
        return;
    // When the user centre's side is kept, the held changes are simply dropped, and the journal
    // write at the end forgets them.
    if (keepMine) {
        // What turns the user centre's favourite into this terminal's, made against the former.
        QList<UserInstrumentOperation> again;
        for (const HeldChange &c : changes) {
            // Copying a held change carries its user id and name over; the rest that matters is
            // set anew below.
            UserInstrumentOperation op = *std::find_if(held.cbegin(), held.cend(), [&c](const UserInstrumentOperation &h) {
                return h.instrumentId == c.instrumentId;
            });
            op.attempts = 0;
            op.base = c.stored;
            // With stored 3 and mine 2 this queues Remove from 3 and Add to 2, which uploadQueued
            // recognises as a regroup. With nothing stored only the Add is queued, and with mine
            // as notAFavourite only the Remove.
            if (c.stored != notAFavourite) {
                op.type = UserInstrumentOperation::Remove;
                op.groupId = c.stored;
                again << op;
            }
            if (c.mine != notAFavourite) {
                op.type = UserInstrumentOperation::Add;
                op.groupId = c.mine;
                again << op;
            }
        }
        {
            // Older than anything queued since the login.
            QMutexLocker lock(&mutex);
            pendingOperations = again + pendingOperations;
        }
        for (const UserInstrumentOperation &op : qAsConst(again))
            apply(&userInstruments, op);
        for (IUserInstrumentListener *l : qAsConst(listeners))
            l->userInstrumentReloaded(this);
    }
    writeJournal();
}

void MRVUserInstrumentManager::clear()
{
    // The queue is left alone, so changes not yet sent wait for their user's next login. Listeners
    // are not called.
    userInstruments.clear();
}

void MRVUserInstrumentManager::discardPendingOperations()
{
    {
        QMutexLocker lock(&mutex);
        pendingOperations.clear();
        heldOperations.clear();
    }
    writeJournal();
}

void MRVUserInstrumentManager::flushPendingOperations()
{
    // Runs on the caller's thread and blocks it for the calls, after first waiting for a run the
    // timer may have under way.
    uploadQueued();
}

bool MRVUserInstrumentManager::addListener(IUserInstrumentListener *listener)
{
    if (listeners.contains(listener))
        return false;
    listeners.append(listener);
    return true;
}

bool MRVUserInstrumentManager::removeListener(IUserInstrumentListener *listener)
{
    return listeners.removeOne(listener);
}

// The id is stored as both key and value, and the values are what is read back. Groups are not
// kept locally.
QStringList MRVUserInstrumentManager::loadLocalUserInstruments() const
{
    QStringList ids;
    const QStringList keys = localSettings->allKeys();
    for (const QString &key : keys)
        ids.append(localSettings->value(key).toString());
    return ids;
}

void MRVUserInstrumentManager::saveLocalUserInstrument(const QString &instrumentId)
{
    // QSettings does not accept an empty key.
    if (!instrumentId.isEmpty())
        localSettings->setValue(instrumentId, instrumentId);
}

void MRVUserInstrumentManager::removeLocalUserInstrument(const QString &instrumentId)
{
    if (localSettings->contains(instrumentId))
        localSettings->remove(instrumentId);
}

void MRVUserInstrumentManager::saveLocalUserInstruments(const QStringList &instrumentIds)
{
    for (const QString &id : instrumentIds)
        saveLocalUserInstrument(id);
}

void MRVUserInstrumentManager::removeLocalUserInstruments(const QStringList &instrumentIds)
{
    for (const QString &id : instrumentIds)
        removeLocalUserInstrument(id);
}

QList<MRVUserInstrumentManager::UserInstrumentOperation> MRVUserInstrumentManager::getPendingOperations() const
{
    QMutexLocker lock(&mutex);
    return pendingOperations;
}

void MRVUserInstrumentManager::enqueue(const UserInstrumentOperation &operation)
{
    UserInstrumentOperation owned = operation;
    owned.userId = MRVUserManager::instance()->getUserId();
    owned.userName = MRVUserManager::instance()->getUserName();
    // Has to precede the journal write: with an earlier run's entries not yet read in,
    // writeJournal would replace them with this one change.
    resumeJournal(owned.userName);
    {
        QMutexLocker lock(&mutex);
        pendingOperations.append(owned);
    }
    writeJournal();
}

void MRVUserInstrumentManager::requeue(const QList<UserInstrumentOperation> &failed,
                                       const QList<UserInstrumentOperation> &sending)
{
    // Older than anything queued meanwhile, so the next merge sees them first.
    QMutexLocker lock(&mutex);
    // Both lists change under one lock, so a journal snapshot taken on another thread does not
    // catch a change between them and lose it.
    pendingOperations = failed + pendingOperations;
    sendingOperations = sending;
}

void MRVUserInstrumentManager::resumeJournal(const QString &userName)
{
    // The journal is read once per user name in a run; after that the queue in memory is the
    // truth, and reading again would queue the same changes twice.
    if (userName.isEmpty() || journal.contains(userName))
        return;
    const QStringList entries = MRVUserSettingManager::instance()->getPendingChanges(userName, kJournal);
    // Remembers the entries exactly as stored, so writeJournal can tell whether they still match
    // the queue.
    journal.insert(userName, entries);
    // An entry names the user id too: the same name under another id (another user centre, a user
    // made anew) waits for that id's login, as the queue keeps any user's changes.
    const qint64 userId = MRVUserManager::instance()->getUserId();
    QList<UserInstrumentOperation> resumed;
    QStringList named;
    for (const QString &entry : entries) {
        UserInstrumentOperation op;
        if (!parseJournalEntry(entry, &op))
            continue;
        op.userName = userName;
        resumed << op;
        if (op.userId == userId && !named.contains(op.instrumentId))
            named << op.instrumentId;
    }
    if (resumed.isEmpty())
        return;
    {
        QMutexLocker lock(&mutex);
        // Put in front because they are older than anything this run has queued, and the merge
        // goes by order.
        pendingOperations = resumed + pendingOperations;
    }
    if (!named.isEmpty())
        MRVLogManager::getInstance()->addLog(LogInfo, QStringLiteral("用户%1上次未能保存到用户中心的自选合约修改现在上传：%2")
                                                          .arg(userName, named.join(QLatin1Char(','))));
}

void MRVUserInstrumentManager::writeJournal()
{
    QList<UserInstrumentOperation> unsent;
    {
        QMutexLocker lock(&mutex);
        // Held, sending, then pending is oldest to newest, so entries read back at the next start
        // merge in the same order.
        unsent = heldOperations + sendingOperations + pendingOperations;
    }
    QHash<QString, QStringList> now;
    for (const UserInstrumentOperation &op : qAsConst(unsent)) {
        if (!op.userName.isEmpty())
            now[op.userName] << journalEntry(op);
    }
    // Only what changed is written; a refused write is tried again at the next change.
    QStringList users = journal.keys();
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (!journal.contains(it.key()))
            users << it.key();
    }
    for (const QString &user : qAsConst(users)) {
        const QStringList entries = now.value(user);
        if (journal.value(user) != entries
            && MRVUserSettingManager::instance()->setPendingChanges(user, kJournal, entries))
            journal.insert(user, entries);
    }
}

void MRVUserInstrumentManager::refreshTimeoutSlot()
{
    uploadQueued();
}

void MRVUserInstrumentManager::uploadQueued()
{
    // One run at a time: a flush and the timer could otherwise send changes of the same instrument
    // in the wrong order.
    QMutexLocker running(&uploadMutex);
    QList<UserInstrumentOperation> queue;
    {
        QMutexLocker lock(&mutex);
        // Moves the queue out so that the mutex is not held during the calls and the GUI can go on
        // queueing. The copy in sendingOperations keeps these changes in the journal should the
        // program end midway.
        queue.swap(pendingOperations);
        sendingOperations = queue;
    }
    if (queue.isEmpty())
        return;
    // Once the results are back in the queue (before the upload lock is let go), the journal
    // follows them on this object's own thread.
    const auto journalAfter = qScopeGuard([this] {
        // The journal map has no lock of its own, so it is touched only on this object's thread;
        // the upload thread posts the write there.
        if (QThread::currentThread() == thread())
            writeJournal();
        else
            QMetaObject::invokeMethod(this, [this] { writeJournal(); }, Qt::QueuedConnection);
    });
    // A change belongs to the user who made it: one queued before a logout never reaches the list
    // of whoever logged in since, and waits in the queue for its own user's next login.
    MRVUserManager *users = MRVUserManager::instance();
    const qint64 owner = users->getUserId();
    QList<UserInstrumentOperation> others;
    for (int i = 0; i < queue.size();) {
        if (queue.at(i).userId != owner)
            others << queue.takeAt(i);
        else
            ++i;
    }
    // Others' changes return to the queue at once, and sendingOperations shrinks to what this run
    // may send; otherwise they would be journalled twice.
    requeue(others, queue);
    if (queue.isEmpty())
        return;

    // Per instrument, in order of first appearance: its oldest and newest change decide.
    struct Span {
        UserInstrumentOperation oldest;
        UserInstrumentOperation newest;
    };
    QList<Span> spans;
    QHash<QString, int> spanOf;
    spanOf.reserve(queue.size());
    for (const UserInstrumentOperation &op : qAsConst(queue)) {
        auto found = spanOf.constFind(op.instrumentId);
        if (found == spanOf.constEnd()) {
            spanOf.insert(op.instrumentId, spans.size());
            spans.append(Span{op, op});
        } else {
            spans[found.value()].newest = op;
        }
    }

    QList<UserInstrumentOperation> additions;
    QList<UserInstrumentOperation> removals;
    QList<Span> regroups; // removed, then added back in another group: both must reach the server
    // Add to 1, Remove, Add to 2 becomes one addition to 2. Remove from 1, Add to 2 is a regroup.
    // Two cases match no branch and are dropped as done: an Add that ends in a Remove, which the
    // server need not hear of, and a Remove that ends in an Add to the same group, which leaves
    // the server's row as it was.
    for (const Span &s : qAsConst(spans)) {
        const bool oldestAdds = s.oldest.type == UserInstrumentOperation::Add;
        const bool newestAdds = s.newest.type == UserInstrumentOperation::Add;
        if (oldestAdds && newestAdds)
            additions.append(s.newest);
        else if (!oldestAdds && !newestAdds)
            removals.append(s.newest);
        else if (!oldestAdds && s.newest.groupId != s.oldest.groupId)
            regroups.append(s);
    }

    // Checked before every call: once the login changes (or is taken over elsewhere) the run stops,
    // and what it has not sent stays queued for its user.
    const auto sameLogin = [this, users, owner] {
        return loginType.load() == MultipleAccountLogin && users->isLoggedIn() && users->getUserId() == owner
               && !users->isLoginTakenOver() && !QThread::currentThread()->isInterruptionRequested();
    };
    if (!sameLogin()) {
        // Nothing has been sent yet, so the unmerged queue goes back as it was.
        requeue(queue);
        return;
    }

    // A failed change stays queued; the log view hears of it once, when it has failed that often.
    QList<UserInstrumentOperation> retry;
    auto failed = [&](UserInstrumentOperation op, const QString &format, const MRVHttpResult &result) {
        // Compared for equality after counting up, so later failures of the same change stay
        // silent. The count travels with the change through the queue.
        if (++op.attempts == maxUploadAttempts)
            logKept(format, users->getUserName(), result);
        retry.append(op);
    };
    const QString addFailed = QStringLiteral("用户%1无法插入自选合约, %2");
    const QString removeFailed = QStringLiteral("用户%1无法删除自选合约, %2");

    // What a run stopped by a changed login has not sent: the failures so far and the rest.
    QList<UserInstrumentOperation> unsent;
    // An instrument is in just one of the lists the merge produced, so putting the failures before
    // the rest cannot swap two of its changes.
    const auto stopRun = [&] { requeue(retry + unsent); };

    // The old row goes first, or the server would delete the new one.
    for (int i = 0; i < regroups.size(); ++i) {
        const Span &s = regroups.at(i);
        if (!sameLogin()) {
            // Both ends of a regroup go back, oldest first, so the next run finds the same pair.
            // Regroups whose old row is already deleted are in additions by now and return as
            // plain additions.
            for (int j = i; j < regroups.size(); ++j)
                unsent << regroups.at(j).oldest << regroups.at(j).newest;
            unsent << additions << removals;
            stopRun();
            return;
        }
        const MRVHttpResult r = MRVHttpUserCenter::deleteUserInstrumentByInstrumentId(
            s.oldest.instrumentId, users->getUserId(), users->getToken());
        if (r.isSuccess()) {
            // Only the addition is left to do; it joins the batch below, and if that fails it is
            // retried without a second delete.
            additions.append(s.newest);
            continue;
        }
        UserInstrumentOperation remove = s.oldest;
        UserInstrumentOperation add = s.newest;
        // Both halves carry the oldest one's count, since the next run reads it from the oldest
        // again.
        remove.attempts = add.attempts = s.oldest.attempts + 1;
        if (remove.attempts == maxUploadAttempts)
            logKept(removeFailed, users->getUserName(), r);
        retry << remove << add;
    }

    if (!sameLogin()) {
        unsent << additions << removals;
        stopRun();
        return;
    }
    // The batch is one call with one result, so a failure puts back every addition in it.
    if (!additions.isEmpty()) {
        QList<UserInstrument> batch;
        for (const UserInstrumentOperation &op : qAsConst(additions))
            batch.append(UserInstrument{op.instrumentId, op.groupId});
        const MRVHttpUserInstrumentAddResult r
            = MRVHttpUserCenter::addUserInstrumentList(batch, users->getToken(), users->getUserId());
        if (!r.isSuccess()) {
            // One batch, one log line.
            bool told = false;
            for (const UserInstrumentOperation &op : qAsConst(additions)) {
                UserInstrumentOperation again = op;
                if (++again.attempts == maxUploadAttempts && !told) {
                    logKept(addFailed, users->getUserName(), r);
                    told = true;
                }
                retry.append(again);
            }
        }
    }

    for (int i = 0; i < removals.size(); ++i) {
        if (!sameLogin()) {
            // Removals before i are either done or already in retry.
            unsent << removals.mid(i);
            stopRun();
            return;
        }
        const UserInstrumentOperation &op = removals.at(i);
        const MRVHttpResult r
            = MRVHttpUserCenter::deleteUserInstrumentByInstrumentId(op.instrumentId, users->getUserId(), users->getToken());
        if (!r.isSuccess())
            failed(op, removeFailed, r);
    }
    // Changes made during the run now follow the failed ones: a failed Remove from group 1 and a
    // new Add to group 2 form a regroup next time.
    requeue(retry);
}
