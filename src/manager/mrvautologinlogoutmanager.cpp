#include "manager/mrvautologinlogoutmanager.h"

#include "manager/mrvaccountcommands.h"
#include "manager/mrvtraderdatamanager.h"
#include "quote/mrvquotemanager.h"
#include "service/mrvlogmanager.h"
#include "service/timecondorder/mrvusertimecondordermanager.h"
#include "util/mrvexchangetime.h"

#include <easylogging++.h>

#include <QMutexLocker>

MRVAutoLoginLogoutManager *MRVAutoLoginLogoutManager::getInstance()
{
    // A function-local static is created once even when two threads ask at the same moment.
    static MRVAutoLoginLogoutManager *instance = new MRVAutoLoginLogoutManager();
    return instance;
}

MRVAutoLoginLogoutManager::MRVAutoLoginLogoutManager(QObject *parent)
    : QObject(parent)
{
}

MRVQuoteServerStatusModel MRVAutoLoginLogoutManager::getQuoteServerStatus() const
{
    QMutexLocker lock(&m_recordMutex);
    return m_record;
}

void MRVAutoLoginLogoutManager::attachTo(MRVQuoteManager *quoteManager)
{
    MRVAutoLoginLogoutManager *logout = getInstance();
    quoteManager->setServerStatusReceiver(
        [logout](const MRVQuoteServerStatusModel &model) { logout->setQuoteServerStatus(model); });
}

bool MRVAutoLoginLogoutManager::isInsideLogoutWindow(int hhmm)
{
    return (hhmm >= 755 && hhmm <= 830) || (hhmm >= 1955 && hhmm <= 2030);
}

bool MRVAutoLoginLogoutManager::isInsideLogoutWindowNow() const
{
    QMutexLocker lock(&m_recordMutex);
    if (!m_record.hasClock() || !m_recordAge.isValid())
        return false;
    const QTime earliest = QTime(int(quint8(m_record.hour)), int(quint8(m_record.minute)),
                                 int(quint8(m_record.second)))
                               .addMSecs(int(m_recordAge.elapsed() % (24 * 3600 * 1000)));
    // The reply carries whole seconds: the server's clock may already stand up to a second further
    // on. A moment that may lie inside the window counts as inside.
    const QTime latest = earliest.addMSecs(999);
    return isInsideLogoutWindow(earliest.hour() * 100 + earliest.minute())
        || isInsideLogoutWindow(latest.hour() * 100 + latest.minute());
}

QDateTime MRVAutoLoginLogoutManager::serverClockNow() const
{
    QMutexLocker lock(&m_recordMutex);
    if (!m_record.hasClock() || !m_recordAge.isValid())
        return QDateTime();
    const QDateTime at = clockOf(m_record);
    return at.isValid() ? at.addMSecs(m_recordAge.elapsed()) : QDateTime();
}

QDateTime MRVAutoLoginLogoutManager::clockOf(const MRVQuoteServerStatusModel &model)
{
    if (!model.hasClock())
        return QDateTime();
    const QDateTime at(QDate(int(model.year), int(quint8(model.month)), int(quint8(model.day))),
                       QTime(int(quint8(model.hour)), int(quint8(model.minute)), int(quint8(model.second))),
                       MRVExchangeTime::zone());
    return at.isValid() ? at : QDateTime();
}

void MRVAutoLoginLogoutManager::setQuoteServerStatus(MRVQuoteServerStatusModel model)
{
    const int t = int(quint8(model.hour)) * 100 + int(quint8(model.minute));
    LOG(INFO) << QStringLiteral("当前接收到的行情时间戳为:%1").arg(t);

    // The state is stored before the record: whoever reads the new record also sees its state.
    const bool inside = isInsideLogoutWindow(t);
    m_state.store(inside ? 1 : 0);
    {
        QMutexLocker lock(&m_recordMutex);
        m_record = model;
        m_recordAge.start();
    }
    // The time rules' "today" is the quote server's trading day: a list left running over the day
    // change reads yesterday's rules as of an earlier day.
    const QDateTime clock = clockOf(model);
    if (clock.isValid())
        MRVUserTimeCondOrderManager::instance()->followTradingDay(MRVExchangeTime::tradingDayOf(clock));
    if (!inside)
        return;
    if (++m_counter % 3 != 0)
        return;

    // Read from the hub's snapshot: the hub itself belongs to the GUI thread.
    const QList<MRVHttpAccount> running = MRVTraderDataManager::getInstance()->getRunningAccounts();
    if (running.isEmpty())
        return;

    // The user learns why the accounts went down: nothing else shows it.
    QStringList names;
    for (const MRVHttpAccount &account : running)
        names << account.accountName;
    MRVLogManager::getInstance()->addLog(
        LogWarning, tr("进入自动注销时段(07:55-08:30、19:55-20:30)，停止账户：%1").arg(names.join(QLatin1Char(','))));

    // Nobody waits for the answers. The port hands the local stop, which waits for each unit, to
    // the units' own thread: the quote thread's heartbeats and pushes keep running meanwhile.
    MRVAccountCommands::forEachRoad(running, [](MRVAccountCommands *road, const QList<MRVHttpAccount> &some) {
        road->stopAccounts(some, nullptr, {});
    });
}
