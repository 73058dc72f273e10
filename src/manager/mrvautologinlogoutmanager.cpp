#include "manager/mrvautologinlogoutmanager.h"

#include "localctp/localmanager/loctradeprocessmanager.h"
#include "manager/mrvtraderdatamanager.h"
#include "quote/mrvquotemanager.h"
#include "trade/mrvtradermanager.h"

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
    }
    if (!inside)
        return;
    if (++m_counter % 3 != 0)
        return;

    // Read from the hub's snapshot: the hub itself belongs to the GUI thread.
    const QList<MRVHttpAccount> running = MRVTraderDataManager::getInstance()->getRunningAccounts();
    if (running.isEmpty())
        return;

    QList<MRVHttpAccount> localAccounts;
    QList<MRVHttpAccount> cloudAccounts;
    for (const MRVHttpAccount &account : running) {
        if (account.localRemoteType == 1)
            localAccounts << account;
        else if (account.localRemoteType == 2)
            cloudAccounts << account;
    }
    if (!localAccounts.isEmpty()) {
        // Local units are stopped on the thread that owns them (the GUI thread), and the stop waits
        // for each unit: posting keeps the quote thread's heartbeats and pushes running meanwhile.
        LOCTradeProcessManager *lm = LOCTradeProcessManager::getInstance();
        QMetaObject::invokeMethod(lm, [lm, localAccounts] { lm->stopTrading(localAccounts, nullptr); });
    }
    if (!cloudAccounts.isEmpty())
        MRVTraderManager::getInstance()->stopTrading(cloudAccounts, [](MRVBaseCommandResult *) {});
}
