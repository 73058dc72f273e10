/*
 * Follows one account from follow to end and tells the user when its link drops, returns or is
 * refused at login. Status changes and login outcomes set the flags m_dropped and m_refused, which
 * decide whether a message is due. After each of these, and on every timer beat, announce works
 * out anew whether a manual reconnect is possible and emits a signal only if that changed. The
 * keeper itself starts the account only through reconnect.
 */
#include "manager/mrvsingleaccountkeeper.h"

#include "manager/mrvaccountcommands.h"
#include "manager/mrvautologinlogoutmanager.h"
#include "manager/mrvengineservices.h"
#include "service/mrvaccountlinknotice.h"
#include "service/mrvlogmanager.h"

namespace {

constexpr int defaultRetryIntervalMs = 3000;

} // namespace

MRVSingleAccountKeeper::MRVSingleAccountKeeper(QObject *parent)
    : QObject(parent)
{
    m_retry.setInterval(defaultRetryIntervalMs);
    connect(&m_retry, &QTimer::timeout, this, &MRVSingleAccountKeeper::tick);
    MRVEngineServices::onLocalLoginOutcome(this, [this](QString traderId, int errorId, QString reason) {
        loginOutcome(traderId, errorId, reason);
    });
}

MRVSingleAccountKeeper::~MRVSingleAccountKeeper()
{
    // Without this the data manager would keep a listener that no longer exists.
    MRVTraderDataManager::getInstance()->removeListener(this);
}

void MRVSingleAccountKeeper::follow(const MRVHttpAccount &account)
{
    m_account = account;
    m_following = true;
    m_dropped = false;
    m_refused = false;
    // The keeper says the drop and the return in its own words (with its retry).
    MRVAccountLinkNotice::setSaidElsewhere(QString::number(m_account.id), true);
    MRVTraderDataManager::getInstance()->addListener(this);
    // The window's passing is noticed on the same beat as the retries.
    m_retry.start();
    announce();
}

void MRVSingleAccountKeeper::end()
{
    // Undone only if follow had set it; before any follow, m_account names no account.
    if (m_following)
        MRVAccountLinkNotice::setSaidElsewhere(QString::number(m_account.id), false);
    // Cleared before announce, so that canReconnect is false and listeners learn that reconnecting
    // is no longer offered.
    m_following = false;
    m_dropped = false;
    m_refused = false;
    m_retry.stop();
    MRVTraderDataManager::getInstance()->removeListener(this);
    announce();
}

bool MRVSingleAccountKeeper::insideLogoutWindow()
{
    return MRVAutoLoginLogoutManager::getInstance()->getState() == 1;
}

bool MRVSingleAccountKeeper::isRunning() const
{
    const MRVTraderDataManager::TraderData *td =
        MRVTraderDataManager::getInstance()->findTraderDataByID(QString::number(m_account.id));
    return td && MRVTraderDataManager::isAtWork(td->status);
}

bool MRVSingleAccountKeeper::canReconnect() const
{
    return m_following && !isRunning() && !insideLogoutWindow();
}

bool MRVSingleAccountKeeper::reconnect()
{
    if (!canReconnect())
        return false;
    // Cleared before the new attempt, so a disconnection after it is reported as a drop again.
    m_refused = false;
    startAgain();
    return true;
}

void MRVSingleAccountKeeper::startAgain()
{
    MRVAccountCommands::forAccount(m_account)->startAccounts({m_account}, nullptr, {});
}

void MRVSingleAccountKeeper::announce()
{
    const bool now = canReconnect();
    if (now == m_lastReconnectable)
        return;
    m_lastReconnectable = now;
    emit reconnectableChanged(now);
}

void MRVSingleAccountKeeper::statusChanged(MRVTraderDataManager::TraderData *td, MRVTraderStatus status)
{
    if (!m_following || !td || td->account.id != m_account.id)
        return;
    MRVLogManager *log = MRVLogManager::getInstance();
    if (status == TraderStatusConfirmed)
        m_refused = false;
    // A first connection is not announced as a return, because m_dropped is set only by an earlier
    // reported drop.
    if (status == TraderStatusConfirmed && m_dropped) {
        m_dropped = false;
        log->addLog(LogInfo, tr("账户%1已重新连接交易前置").arg(m_account.accountName));
    } else if (status == TraderStatusDisconnected && !m_dropped && !m_refused && !insideLogoutWindow()) {
        // Inside the logout windows the stop is the daily one: the user starts the account again.
        m_dropped = true;
        log->addLog(LogWarning, tr("账户%1与交易前置的连接断开，前置恢复后自动重新连接").arg(m_account.accountName));
    }
    announce();
}

void MRVSingleAccountKeeper::loginOutcome(const QString &traderId, int errorId, const QString &reason)
{
    // Below zero the front did not answer (no connection, no reply to the login): tried again.
    if (!m_following || errorId <= 0 || traderId != QString::number(m_account.id))
        return;
    m_dropped = false;
    m_refused = true;
    const QString text = MRVAccountCommands::loginRefusalText(errorId, reason);
    MRVLogManager::getInstance()->addLog(
        LogError, tr("账户%1的登录被柜台拒绝，不再自动重新连接：%2").arg(m_account.accountName, text));
    emit loginRefused(text);
    announce();
}

// Time alone can change the result, as when the logout window ends without a status change, so it
// is checked on each beat.
void MRVSingleAccountKeeper::tick()
{
    // The local engine logs a dropped account in again, this one among them.
    announce();
}
