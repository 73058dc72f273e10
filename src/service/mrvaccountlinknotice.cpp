#include "service/mrvaccountlinknotice.h"

#include "model/mrvlogmanagerdata.h"
#include "service/mrvlogmanager.h"

#include <QCoreApplication>
#include <QStringList>

#include <utility>

namespace {
// A line is written once no report came for this long, at the latest five times this after the
// first: the accounts an outage drops a heartbeat or so apart share it.
constexpr int quietIntervalMs = 2000;

QString joined(const QMap<QString, QString> &names)
{
    QStringList list = names.values();
    list.removeDuplicates();
    return list.join(QStringLiteral("、"));
}
} // namespace

MRVAccountLinkNotice::MRVAccountLinkNotice()
{
    // Children, so that they move to the application's thread with the notice.
    m_quiet.setParent(this);
    m_latest.setParent(this);
    m_quiet.setSingleShot(true);
    m_latest.setSingleShot(true);
    connect(&m_quiet, &QTimer::timeout, this, &MRVAccountLinkNotice::flush);
    connect(&m_latest, &QTimer::timeout, this, &MRVAccountLinkNotice::flush);
}

MRVAccountLinkNotice *MRVAccountLinkNotice::instance()
{
    // Created by the first report from any thread, then moved with its timers to the application's
    // thread, whose event loop runs for the whole program.
    static MRVAccountLinkNotice *notice = [] {
        auto *n = new MRVAccountLinkNotice;
        if (QCoreApplication *app = QCoreApplication::instance())
            n->moveToThread(app->thread());
        return n;
    }();
    return notice;
}

namespace {
// The reports of the calling thread's open batches, and how many are open.
thread_local int t_batchDepth = 0;
thread_local std::vector<std::function<void(MRVAccountLinkNotice *)>> t_batched;
} // namespace

MRVAccountLinkNotice::Batch::Batch()
{
    ++t_batchDepth;
}

MRVAccountLinkNotice::Batch::~Batch()
{
    if (--t_batchDepth == 0 && !t_batched.empty())
        postAll(std::exchange(t_batched, {}));
}

void MRVAccountLinkNotice::post(Report report)
{
    if (t_batchDepth > 0) {
        t_batched.push_back(std::move(report));
        return;
    }
    postAll({std::move(report)});
}

void MRVAccountLinkNotice::postAll(std::vector<Report> reports)
{
    MRVAccountLinkNotice *n = instance();
    QMetaObject::invokeMethod(
        n,
        [n, reports = std::move(reports)] {
            for (const Report &report : reports)
                report(n);
        },
        Qt::QueuedConnection);
}

void MRVAccountLinkNotice::linkDropped(const QString &traderID, const QString &name)
{
    post([traderID, name](MRVAccountLinkNotice *n) { n->dropped(traderID, name); });
}

void MRVAccountLinkNotice::linkUp(const QString &traderID, const QString &name)
{
    post([traderID, name](MRVAccountLinkNotice *n) { n->up(traderID, name); });
}

void MRVAccountLinkNotice::linkStopped(const QString &traderID)
{
    post([traderID](MRVAccountLinkNotice *n) {
        n->m_down.remove(traderID);
        n->m_backNow.remove(traderID);
    });
}

void MRVAccountLinkNotice::setSaidElsewhere(const QString &traderID, bool elsewhere)
{
    post([traderID, elsewhere](MRVAccountLinkNotice *n) {
        if (elsewhere)
            n->m_saidElsewhere.insert(traderID);
        else
            n->m_saidElsewhere.remove(traderID);
    });
}

void MRVAccountLinkNotice::dropped(const QString &traderID, const QString &name)
{
    if (m_saidElsewhere.contains(traderID))
        return;
    // Back and gone again before the line: only the drop is news.
    m_backNow.remove(traderID);
    m_down.insert(traderID);
    m_droppedNow.insert(traderID, name);
    pending();
}

void MRVAccountLinkNotice::up(const QString &traderID, const QString &name)
{
    if (!m_down.remove(traderID))
        return;
    m_backNow.insert(traderID, name);
    pending();
}

void MRVAccountLinkNotice::pending()
{
    m_quiet.start(quietIntervalMs);
    if (!m_latest.isActive())
        m_latest.start(quietIntervalMs * 5);
}

void MRVAccountLinkNotice::flush()
{
    m_quiet.stop();
    m_latest.stop();
    MRVLogManager *log = MRVLogManager::getInstance();
    if (!m_droppedNow.isEmpty())
        log->addLog(LogError, QStringLiteral("账号%1的连接已断开").arg(joined(std::exchange(m_droppedNow, {}))));
    if (!m_backNow.isEmpty())
        log->addLog(LogError, QStringLiteral("账号%1已重新连接").arg(joined(std::exchange(m_backNow, {}))));
}
