#include "service/mrvaccountratiouploader.h"

#include "service/accountratiorefreshimplthread.h"
#include "service/mrvlogmanager.h"
#include "service/mrvusermanager.h"
#include "service/mrvusersettingmanager.h"
#include "model/mrvlogmanagerdata.h"
#include "rest/mrvhttpresulttext.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <utility>

MRVAccountRatioUploader::MRVAccountRatioUploader(QObject *parent)
    : QObject(parent)
{
}

MRVAccountRatioUploader::~MRVAccountRatioUploader()
{
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

namespace {

using PendingQueue = MRVUserSettingManager::PendingQueue;

// One journal entry: the mark "b", then account id, user id, ratio, the base it was set against,
// then the name. An entry without the mark (an older build's) has no base.
const QString baseMark = QStringLiteral("b");

QString journalEntry(const MRVHttpAccount &account, int ratio, int base)
{
    return baseMark
        + MRVUserSettingManager::pendingChangeEntry({account.id, account.userId, ratio, base}, account.accountName);
}

bool parseJournalEntry(const QString &entry, MRVHttpAccount *account, int *ratio, int *base)
{
    const bool withBase = entry.startsWith(baseMark);
    QList<qint64> numbers;
    if (!MRVUserSettingManager::parsePendingChangeEntry(withBase ? entry.mid(baseMark.size()) : entry,
                                                        withBase ? 4 : 3, &numbers, &account->accountName))
        return false;
    account->id = numbers.at(0);
    account->userId = numbers.at(1);
    *ratio = int(numbers.at(2));
    *base = withBase ? int(numbers.at(3)) : -1;
    return true;
}

} // namespace

void MRVAccountRatioUploader::queue(const MRVHttpAccount &account, int ratio, int base)
{
    // The user centre holds what the first unsent change was made against.
    if (m_pending.contains(account.id)) {
        base = m_pending.value(account.id).base;
    } else {
        for (const Entry &e : qAsConst(m_inFlight)) {
            if (e.account.id == account.id)
                base = e.base;
        }
    }
    m_pending.insert(account.id, Entry{account, ratio, base});
    writeJournal();
}

void MRVAccountRatioUploader::writeJournal(const QList<Entry> &left)
{
    const QString user = MRVUserManager::instance()->getUserName();
    if (user.isEmpty())
        return;
    QMap<qint64, Entry> unsent;
    for (const Entry &e : m_inFlight)
        unsent.insert(e.account.id, e);
    for (const Entry &e : left)
        unsent.insert(e.account.id, e);
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it)
        unsent.insert(it.key(), it.value());
    QStringList entries;
    for (const Entry &e : qAsConst(unsent))
        entries << journalEntry(e.account, e.ratio, e.base);
    MRVUserSettingManager::instance()->setPendingChanges(user, PendingQueue::Ratios, entries);
}

QList<MRVAccountRatioUploader::JournalledRatio> MRVAccountRatioUploader::readJournal() const
{
    QList<JournalledRatio> out;
    const QString user = MRVUserManager::instance()->getUserName();
    if (user.isEmpty())
        return out;
    for (const QString &entry : MRVUserSettingManager::instance()->getPendingChanges(user, PendingQueue::Ratios)) {
        JournalledRatio j;
        if (parseJournalEntry(entry, &j.account, &j.ratio, &j.base) && !m_pending.contains(j.account.id))
            out << j;
    }
    return out;
}

QMap<qint64, int> MRVAccountRatioUploader::resumeJournal(const QList<JournalledRatio> &kept)
{
    QMap<qint64, int> resumed;
    for (const JournalledRatio &j : kept) {
        if (m_pending.contains(j.account.id))
            continue;
        m_pending.insert(j.account.id, Entry{j.account, j.ratio, j.base});
        resumed.insert(j.account.id, j.ratio);
    }
    writeJournal();
    return resumed;
}

void MRVAccountRatioUploader::forget(qint64 accountId)
{
    m_pending.remove(accountId);
    for (int i = m_inFlight.size() - 1; i >= 0; --i) {
        if (m_inFlight.at(i).account.id == accountId)
            m_inFlight.removeAt(i);
    }
    for (int i = m_refused.size() - 1; i >= 0; --i) {
        if (m_refused.at(i).id == accountId)
            m_refused.removeAt(i);
    }
    writeJournal();
}

QMap<qint64, int> MRVAccountRatioUploader::pending() const
{
    QMap<qint64, int> out;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it)
        out.insert(it.key(), it->ratio);
    return out;
}

QList<MRVAccountRatioUploader::Entry> MRVAccountRatioUploader::takeBatch()
{
    QList<Entry> batch = m_pending.values();
    m_pending.clear();
    return batch;
}

namespace {

template<typename Entries>
QList<MRVHttpRatio> ratiosOf(const Entries &entries)
{
    QList<MRVHttpRatio> out;
    for (const auto &e : entries) {
        MRVHttpRatio r;
        r.userId = e.account.userId;
        r.accountId = e.account.id;
        r.ratio = e.ratio;
        out << r;
    }
    return out;
}

} // namespace

void MRVAccountRatioUploader::tick()
{
    // A login taken over elsewhere has a token the user centre refuses: what is queued stays
    // journalled for the next login instead of failing every period.
    if (m_thread || m_pending.isEmpty() || MRVUserManager::instance()->isLoginTakenOver())
        return;
    m_inFlight = takeBatch();
    auto *thread = new AccountRatioRefreshImplThread(ratiosOf(m_inFlight), MRVUserManager::instance()->getToken());
    m_thread = thread;
    // A flush may have taken the batch over meanwhile; then its late finished is not this batch's.
    connect(thread, &QThread::finished, this, [this, thread] {
        if (m_thread == thread)
            finishBatch();
    });
    thread->start();
}

QList<MRVAccountRatioUploader::Entry> MRVAccountRatioUploader::judge(const AccountRatioRefreshImplThread &thread,
                                                                      const QList<Entry> &sent)
{
    const MRVHttpRatioAddResult reply = thread.reply();
    const QString user = MRVUserManager::instance()->getUserName();
    if (!reply.isSuccess() && reply.unanswered) {
        // The batch may have been stored: it goes again (a ratio set twice is the same ratio),
        // and the user is not told the server refused it.
        MRVLogManager::getInstance()->addLog(
            LogError, QCoreApplication::translate("QObject", "用户%1账户倍率上传未收到应答，倍率可能已保存，将再次上传")
                          .arg(user));
        return sent;
    }
    if (!reply.isSuccess()) {
        MRVLogManager::getInstance()->addLog(
            LogError, QCoreApplication::translate("QObject", "用户%1账户倍率上传失败，%2")
                          .arg(user, MRVHttpResultText::failureText(reply)));
        return sent;
    }
    const int failed = AccountRatioRefreshImplThread::failedCount(reply);
    if (failed == 0)
        return {};
    const MRVHttpRatioResult stored = thread.readBack();
    if (!thread.hasReadBack() || !stored.isSuccess()) {
        // Which records were refused is not known: the whole batch goes again.
        MRVLogManager::getInstance()->addLog(
            LogError,
            QCoreApplication::translate("QObject", "用户%1账户倍率上传失败，%2条倍率未能保存").arg(user).arg(failed));
        return sent;
    }
    QStringList names;
    for (const Entry &e : sent) {
        const auto held = std::find_if(stored.data.cbegin(), stored.data.cend(),
                                       [&e](const MRVHttpRatio &r) { return r.accountId == e.account.id; });
        if (held != stored.data.cend() && held->ratio == e.ratio)
            continue;
        // Sending it again would be refused again, every period, and overwrite nothing but time.
        m_refused.append(e.account);
        names << e.account.accountName;
    }
    if (!names.isEmpty())
        MRVLogManager::getInstance()->addLog(
            LogError, QCoreApplication::translate("QObject", "用户%1以下账户的倍率被用户中心拒绝，不再上传：%2")
                          .arg(user, names.join(QLatin1Char(','))));
    return {};
}

void MRVAccountRatioUploader::finishBatch()
{
    AccountRatioRefreshImplThread *thread = m_thread;
    m_thread = nullptr;
    const QList<Entry> sent = std::move(m_inFlight);
    m_inFlight.clear();
    const int refusedBefore = m_refused.size();
    const QList<Entry> again = judge(*thread, sent);
    const bool ok = again.isEmpty() && m_refused.size() == refusedBefore;
    thread->deleteLater();
    // A value queued since the batch left is newer than the one that failed; where the batch's
    // value was stored, it is what the newer one was made against.
    for (const Entry &e : sent) {
        const bool failed = std::any_of(again.cbegin(), again.cend(),
                                        [&e](const Entry &a) { return a.account.id == e.account.id; });
        auto queued = m_pending.find(e.account.id);
        if (queued == m_pending.end())
            continue;
        if (!failed && std::none_of(m_refused.cbegin(), m_refused.cend(),
                                    [&e](const MRVHttpAccount &a) { return a.id == e.account.id; }))
            queued->base = e.ratio;
    }
    for (const Entry &e : again) {
        if (!m_pending.contains(e.account.id))
            m_pending.insert(e.account.id, e);
    }
    writeJournal();
    emit batchFinished(ok);
}

void MRVAccountRatioUploader::waitForBatch()
{
    if (!m_thread)
        return;
    // The batch's own finished handler ends the wait; events go on meanwhile, so the window
    // repaints. Each request ends by the HTTP client's time-out at the latest.
    QEventLoop loop;
    connect(this, &MRVAccountRatioUploader::batchFinished, &loop, &QEventLoop::quit);
    while (m_thread)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
}

QList<MRVHttpAccount> MRVAccountRatioUploader::flush()
{
    // The batch in flight first: a failed one is queued again and goes with the last batch.
    waitForBatch();
    tick();
    waitForBatch();
    QList<MRVHttpAccount> lost = std::exchange(m_refused, {});
    const QList<Entry> left = takeBatch();
    for (const Entry &e : left)
        lost << e.account;
    // What never reached the user centre stays journalled: the user's next login sends it.
    writeJournal(left);
    return lost;
}
