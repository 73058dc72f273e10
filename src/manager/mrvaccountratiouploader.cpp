/*
 * Gathers account ratios and uploads them in batches, one worker thread at a time. tick moves the
 * pending values into the in-flight batch and starts the thread; finishBatch judges the reply and
 * puts a failed batch back for a later tick. flush does the remaining work while blocking its
 * caller. The members have no lock, so calls belong on the object's own thread.
 */
#include "manager/mrvaccountratiouploader.h"

#include "manager/accountratiorefreshimplthread.h"
#include "manager/mrvlogmanager.h"
#include "manager/mrvusermanager.h"
#include "model/mrvlogmanagerdata.h"
#include "util/mrvhttpresulttext.h"

#include <QCoreApplication>

MRVAccountRatioUploader::MRVAccountRatioUploader(QObject *parent)
    : QObject(parent)
{
}

MRVAccountRatioUploader::~MRVAccountRatioUploader()
{
    // A QThread must not be destroyed while running, hence the wait. Values still pending are
    // dropped here unless flush ran before.
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

void MRVAccountRatioUploader::queue(const MRVHttpAccount &account, int ratio)
{
    // The latest value wins: ratio 2 and then 5 for one account uploads only 5.
    m_pending.insert(account.id, Entry{account, ratio});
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
    // A set m_thread means a batch is in flight; values queued meanwhile wait for a later tick.
    if (m_thread || m_pending.isEmpty())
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

bool MRVAccountRatioUploader::judge(const MRVHttpRatioAddResult &reply)
{
    if (reply.isSuccess())
        return true;
    MRVLogManager::getInstance()->addLog(LogError,
                                         QCoreApplication::translate("QObject", "用户%1账户倍率上传失败，%2")
                                             .arg(MRVUserManager::instance()->getUserName(),
                                                  MRVHttpResultText::failureText(reply)));
    return false;
}

void MRVAccountRatioUploader::finishBatch()
{
    AccountRatioRefreshImplThread *thread = m_thread;
    m_thread = nullptr;
    const QList<Entry> sent = std::move(m_inFlight);
    m_inFlight.clear();
    const bool ok = judge(thread->reply());
    thread->deleteLater();
    if (!ok) {
        // A value queued since the batch left is newer than the one that failed.
        for (const Entry &e : sent) {
            if (!m_pending.contains(e.account.id))
                m_pending.insert(e.account.id, e);
        }
    }
    // Emitted last, with m_thread already null, so a slot may call tick to start the next batch.
    emit batchFinished(ok);
}

void MRVAccountRatioUploader::flush()
{
    if (m_thread) {
        // The finished signal would need the event loop, so the batch is completed directly. If it
        // failed, its values return to pending and are sent again below.
        m_thread->wait();
        finishBatch();
    }
    if (m_pending.isEmpty())
        return;
    const QList<Entry> batch = takeBatch();
    // This upload runs on the calling thread; a failure is logged, and the batch is not queued
    // again.
    judge(AccountRatioRefreshImplThread::upload(MRVUserManager::instance()->getToken(), ratiosOf(batch)));
}
