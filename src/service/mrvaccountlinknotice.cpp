#include "service/mrvaccountlinknotice.h"

#include "model/mrvlogmanagerdata.h"
#include "service/mrvlogmanager.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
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
// How many batches the calling thread has open.
thread_local int t_batchDepth = 0;
} // namespace

thread_local std::vector<MRVAccountLinkNotice::Report> MRVAccountLinkNotice::t_batched;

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
                n->apply(report);
        },
        Qt::QueuedConnection);
}

void MRVAccountLinkNotice::linkDropped(const QString &traderID, const QString &name)
{
    post({Report::Dropped, traderID, name});
}

void MRVAccountLinkNotice::linkUp(const QString &traderID, const QString &name)
{
    post({Report::Up, traderID, name});
}

void MRVAccountLinkNotice::linkStopped(const QString &traderID)
{
    post({Report::Stopped, traderID, QString()});
}

namespace {
// The accounts said elsewhere, as the callers set them: read at once from any thread.
QMutex s_elsewhereMutex;
QSet<QString> s_elsewhere;
} // namespace

void MRVAccountLinkNotice::setSaidElsewhere(const QString &traderID, bool elsewhere)
{
    {
        QMutexLocker lock(&s_elsewhereMutex);
        if (elsewhere)
            s_elsewhere.insert(traderID);
        else
            s_elsewhere.remove(traderID);
    }
    post({elsewhere ? Report::SaidElsewhere : Report::NotSaidElsewhere, traderID, QString()});
}

bool MRVAccountLinkNotice::isSaidElsewhere(const QString &traderID)
{
    QMutexLocker lock(&s_elsewhereMutex);
    return s_elsewhere.contains(traderID);
}

void MRVAccountLinkNotice::apply(const Report &report)
{
    switch (report.kind) {
    case Report::Dropped:
        dropped(report.traderID, report.name);
        break;
    case Report::Up:
        up(report.traderID, report.name);
        break;
    case Report::Stopped:
        m_down.remove(report.traderID);
        m_backNow.remove(report.traderID);
        break;
    case Report::SaidElsewhere:
        m_saidElsewhere.insert(report.traderID);
        break;
    case Report::NotSaidElsewhere:
        m_saidElsewhere.remove(report.traderID);
        break;
    }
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
    // A drop is an error the user must see; the return is news, not a fault.
    if (!m_droppedNow.isEmpty())
        log->addLog(LogError, QStringLiteral("账号%1的连接已断开").arg(joined(std::exchange(m_droppedNow, {}))));
    if (!m_backNow.isEmpty())
        log->addLog(LogInfo, QStringLiteral("账号%1已重新连接").arg(joined(std::exchange(m_backNow, {}))));
}
