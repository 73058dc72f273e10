/*
 * Keeps one record per account id with its status, funds, positions, orders and trades, and passes
 * incoming reports on to registered listeners. Reports come from cloud traders and from the local
 * engine; local ones are converted to the shared models, and both roads then find the record,
 * change it and tell the listeners. A mutex-guarded snapshot repeats status, account and funds, so
 * that readers need not walk the live records. Code that adds or drops records republishes the
 * snapshot before it emits the change signal. Reports arrive here only once initConnections() has
 * run.
 */
#include "manager/mrvtraderdatamanager.h"
#include "manager/loccomplicatedtrademanager.h"
#include "manager/mrvorderinserttimer.h"

#include "localctp/localmanager/loctradeprocessmanager.h"
#include "localctp/localmanager/loctradeprocessunit.h"
#include "manager/itraderdatasingleaccountlistener.h"
#include "manager/mrvaccountcommands.h"
#include "manager/mrvautologinlogoutmanager.h"
#include "manager/mrvkeptconditionorders.h"
#include "manager/mrvlocalrecordconverter.h"
#include "service/mrvlogmanager.h"
#include "service/mrvusermanager.h"
#include "model/mrvhttpratio.h"
#include "quote/mrvinstrumentresolver.h"
#include "quote/mrvquotemanager.h"
#include "rest/mrvhttpusercenter.h"
#include "trade/mrvtrader.h"
#include "trade/mrvtradermanager.h"
#include "util/mrvstringutil.h"

#include <easylogging++.h>

#include <QHash>
#include <QMutexLocker>
#include <QStringList>

namespace {

// The presenter lives inside the function, so it is built on first use and does not depend on the
// start-up order of other static objects. It stays empty until setWarningPresenter() fills it, and
// callers must test it before calling.
MRVTraderDataManager::WarningPresenter &warningPresenter()
{
    static MRVTraderDataManager::WarningPresenter presenter;
    return presenter;
}

// A fall to one of these states ends the account's session: its lists are emptied so that the next
// login's initial lists start from empty.
bool endsSession(MRVTraderStatus ts)
{
    return ts == TraderStatusNotConnected || ts == TraderStatusLoginFailed || ts == TraderStatusDisconnected
        || ts == TraderStatusConnectionError;
}

// Confirming already counts as running, one step before the account is confirmed. This is narrower
// than isAtWork(), which also takes in connecting, logging in and disconnecting.
bool isRunning(MRVTraderStatus ts)
{
    return ts == TraderStatusConfirming || ts == TraderStatusConfirmed;
}

// Returns the first match from the front, or -1. Pushed orders are prepended, so recent ones are
// found after few steps.
int indexOfOrder(const QList<MRVOrderModel> &orders, const QString &orderId)
{
    for (int i = 0; i < orders.size(); ++i) {
        if (orders.at(i).m_orderID == orderId)
            return i;
    }
    return -1;
}

// A position is identified by instrument and direction together, since an account can hold long
// and short of one instrument at the same time. Direction 0 is long, as the sums in
// getAccountPositionInfo() show. Returns -1 when the pair is not held.
int indexOfPosition(const QList<MRVInvestorPositionModel> &positions, const QString &instrumentId, int direction)
{
    for (int i = 0; i < positions.size(); ++i) {
        const MRVInvestorPositionModel &p = positions.at(i);
        if (p.m_instrumentID == instrumentId && p.m_directionType == direction)
            return i;
    }
    return -1;
}

} // namespace

// On false, *value is left as it was, so the caller must initialise it or test the result. A null
// value pointer is allowed and turns the call into a plain test for the kind.
bool MRVTraderDataManager::TraderData::statusOfKind(int kind, int *value) const
{
    for (const auto &entry : accountStatusList) {
        if (entry.statusKind == kind) {
            if (value)
                *value = entry.statusValue;
            return true;
        }
    }
    return false;
}

// The instance is created on the first call and is not deleted here, so the destructor does not
// run for it when the program's static objects are torn down.
MRVTraderDataManager *MRVTraderDataManager::getInstance()
{
    static MRVTraderDataManager *instance = new MRVTraderDataManager();
    return instance;
}

MRVTraderDataManager::MRVTraderDataManager(QObject *parent)
    : QObject(parent)
{
}

// Frees the records without a signal and without republishing the snapshot, unlike
// stopAndClearAllAccounts().
MRVTraderDataManager::~MRVTraderDataManager()
{
    deleteAllTraderData();
}

// Only a cloud account can stop being live: its reports go to the terminal that logged in last. A
// local account gets its reports from the engine in this program, so a taken-over login does not
// touch it.
bool MRVTraderDataManager::isLive(const TraderData &td)
{
    return td.account.road() != MRVAccountRoad::Cloud || !MRVUserManager::instance()->isLoginTakenOver();
}

QString MRVTraderDataManager::statusText(const TraderData &td)
{
    const QString text = MRVStringUtil::getTraderStatusText(td.status);
    return isLive(td) ? text : tr("%1（非实时）").arg(text);
}

// An account id with no record gets its name back unmarked, so the caller need not check that the
// account is known.
QString MRVTraderDataManager::shownAccountName(qint64 accountId, const QString &accountName) const
{
    const TraderData *td = findTraderDataByAccountID(accountId);
    return td && !isLive(*td) ? tr("%1（非实时）").arg(accountName) : accountName;
}

QString MRVTraderDataManager::notLiveRefusal()
{
    return tr("同一用户已在另一终端登录，云账户的回报已发往该终端，本终端不再下单，请重新登录");
}

// One presenter serves the whole program, and a later call replaces the earlier one. Passing an
// empty one makes startInitAccounts() write its warning to the log instead.
void MRVTraderDataManager::setWarningPresenter(WarningPresenter presenter)
{
    warningPresenter() = std::move(presenter);
}

void MRVTraderDataManager::initConnections()
{
    // A second set of connections would store every push twice.
    if (m_connected)
        return;
    m_connected = true;
    // A take-over changes the answer of isLive() without changing a record. Forwarding the signal
    // lets views ask again for statusText() and shownAccountName(), which work out the mark on
    // every call.
    connect(MRVUserManager::instance(), &MRVUserManager::signalLoginTakenOver, this,
            &MRVTraderDataManager::liveChanged);
    // Connections without a stated type run the slot at once when the signal is emitted on this
    // object's thread, and through its event loop otherwise. Position changes and account status
    // are queued in either case, so they are applied after the emitting code has returned to the
    // event loop. A position change can therefore be stored later than an order or trade report
    // emitted after it on this same thread.
    MRVTraderManager *tm = MRVTraderManager::getInstance();
    connect(tm, &MRVTraderManager::signalTraderStatusChanged, this, &MRVTraderDataManager::slotTraderStatusChanged);
    connect(tm, &MRVTraderManager::signalTraderAccountChanged, this, &MRVTraderDataManager::slotTraderAccountChanged);
    connect(tm, &MRVTraderManager::signalTraderPositionInit, this, &MRVTraderDataManager::slotTraderPositionInit);
    connect(tm, &MRVTraderManager::signalTraderOrderInit, this, &MRVTraderDataManager::slotTraderOrderInit);
    connect(tm, &MRVTraderManager::signalTraderTradeInit, this, &MRVTraderDataManager::slotTraderTradeInit);
    connect(tm, &MRVTraderManager::signalTraderOrderUpdate, this, &MRVTraderDataManager::slotTraderOrderUpdate);
    connect(tm, &MRVTraderManager::signalTraderOrderError, this, &MRVTraderDataManager::slotTraderOrderError);
    connect(tm, &MRVTraderManager::signalTraderOrderAction, this, &MRVTraderDataManager::slotTraderOrderAction);
    connect(tm, &MRVTraderManager::signalTraderTrade, this, &MRVTraderDataManager::slotTraderTrade);
    connect(tm, &MRVTraderManager::signalTraderPositionChanged, this,
            &MRVTraderDataManager::slotTraderPositionChanged, Qt::QueuedConnection);
    connect(tm, &MRVTraderManager::signalTraderAccountStatus, this, &MRVTraderDataManager::slotTraderAccountStatus,
            Qt::QueuedConnection);

    // The local engine gets the same set of slots, with settlement information in addition and
    // without an account status push. Its position changes are queued as on the cloud road.
    LOCTradeProcessManager *lm = LOCTradeProcessManager::getInstance();
    // A dropped local account is not logged in again inside the daily logout windows.
    lm->setStartAllowed([] { return MRVAutoLoginLogoutManager::getInstance()->getState() != 1; });
    connect(lm, &LOCTradeProcessManager::signalLOCTraderStatusChanged, this,
            &MRVTraderDataManager::slotLOCTraderStatusChanged);
    connect(lm, &LOCTradeProcessManager::signalLOCTraderAccountChanged, this,
            &MRVTraderDataManager::slotLOCTraderAccountChanged);
    connect(lm, &LOCTradeProcessManager::signalLOCTraderPositionInit, this,
            &MRVTraderDataManager::slotLOCTraderPositionInit);
    connect(lm, &LOCTradeProcessManager::signalLOCTraderOrderInit, this, &MRVTraderDataManager::slotLOCTraderOrderInit);
    connect(lm, &LOCTradeProcessManager::signalLOCTraderTradeInit, this, &MRVTraderDataManager::slotLOCTraderTradeInit);
    connect(lm, &LOCTradeProcessManager::signalLOCTraderOrderUpdate, this,
            &MRVTraderDataManager::slotLOCTraderOrderUpdate);
    connect(lm, &LOCTradeProcessManager::signalLOCTraderOrderError, this,
            &MRVTraderDataManager::slotLOCTraderOrderError);
    connect(lm, &LOCTradeProcessManager::signalLOCTraderOrderAction, this,
            &MRVTraderDataManager::slotLOCTraderOrderAction);
    connect(lm, &LOCTradeProcessManager::signalLOCTraderTrade, this, &MRVTraderDataManager::slotLOCTraderTrade);
    connect(lm, &LOCTradeProcessManager::signalLOCTraderPositionChanged, this,
            &MRVTraderDataManager::slotLOCTraderPositionChanged, Qt::QueuedConnection);
    connect(lm, &LOCTradeProcessManager::signalLOCSettlementInfoQuery, this,
            &MRVTraderDataManager::slotSettlementInfoQuery);

    // The program's quote manager hands every heartbeat's server clock to the automatic logout,
    // which the account starts here consult.
    MRVAutoLoginLogoutManager::attachTo(MRVQuoteManager::getInstance());
}

// ---- account list -------------------------------------------------------------------------------

QList<MRVHttpAccount> MRVTraderDataManager::getAllAccounts() const
{
    // Walks the live records without a lock, so it belongs on the thread that changes them.
    // getRunningAccounts() reads the guarded snapshot instead.
    QList<MRVHttpAccount> accounts;
    accounts.reserve(m_traderDatas.size());
    for (const TraderData *td : m_traderDatas)
        accounts << td->account;
    return accounts;
}

QList<MRVHttpAccount> MRVTraderDataManager::getRunningAccounts() const
{
    // The lock is held while the list is copied, so the accounts and their states come from one
    // consistent snapshot. A status change shows here once publishAccount() or publishSnapshot()
    // has run.
    QMutexLocker lock(&m_snapshotMutex);
    QList<MRVHttpAccount> accounts;
    for (const AccountSnapshot &s : m_snapshot) {
        if (isRunning(s.status))
            accounts << s.account;
    }
    return accounts;
}

// Files the record in both the list, which keeps the order, and the hash used for lookup; the two
// must hold the same records. The id leaves m_gone because the account exists again. Publishing
// the snapshot and emitting the signal are left to the caller, so that a batch does both once.
MRVTraderDataManager::TraderData *MRVTraderDataManager::createTraderData(const MRVHttpAccount &account)
{
    auto *td = new TraderData;
    td->id = QString::number(account.id);
    td->account = account;
    m_traderDatas.append(td);
    m_byAccountId.insert(account.id, td);
    m_gone.remove(td->id);
    return td;
}

// Takes the record out of the list and the hash before freeing it, and notes its id in m_gone
// while td can still be read. The caller must publish the snapshot afterwards, and must not use td
// again.
void MRVTraderDataManager::deleteTraderData(TraderData *td)
{
    m_traderDatas.removeOne(td);
    m_byAccountId.remove(td->account.id);
    m_gone.insert(td->id);
    delete td;
}

void MRVTraderDataManager::deleteAllTraderData()
{
    // The ids are collected first because qDeleteAll() frees the records but leaves their dangling
    // pointers in the list until clear().
    for (const TraderData *td : qAsConst(m_traderDatas))
        m_gone.insert(td->id);
    qDeleteAll(m_traderDatas);
    m_traderDatas.clear();
    m_byAccountId.clear();
}

MRVTraderDataManager::TraderData *MRVTraderDataManager::addAccount(const MRVHttpAccount &account)
{
    // An account already filed is returned unchanged: the passed data is not merged into it, which
    // is the work of updateAccount(). No signal is emitted in that case.
    if (TraderData *existing = findTraderDataByAccountID(account.id))
        return existing;
    TraderData *td = createTraderData(account);
    // The snapshot goes out before the signal, so a slot that reads the snapshot in answer to
    // accountChanged already finds the new account.
    publishSnapshot();
    emit accountChanged(getAllAccounts(), false);
    return td;
}

// Files the accounts read at login together with their stored ratios. The result follows the order
// of the input and also contains records that existed before, whose tick and ratio are left alone.
// Snapshot and signal come once at the end, and not at all when nothing was created.
QList<MRVTraderDataManager::TraderData *> MRVTraderDataManager::addAccountInit(const QList<MRVHttpAccount> &accounts,
                                                                                 const QList<MRVHttpRatio> &ratios)
{
    QList<TraderData *> result;
    bool created = false;
    for (const MRVHttpAccount &account : accounts) {
        const QString id = QString::number(account.id);
        if (TraderData *existing = findTraderDataByAccountID(account.id)) {
            LOG(ERROR) << QStringLiteral("在初始化账户一览时出现了已有的账户，ID为%1").arg(id);
            result << existing;
            continue;
        }
        TraderData *td = createTraderData(account);
        td->checked = true;
        // The first ratio entry for the account decides and ends the search. Without an entry the
        // record keeps its default multiplier and stays ticked. Ratios are whole hundredths: 150
        // stands for 1.50 times, and the accepted range 1 to 10000 is 0.01 to 100.00.
        for (const MRVHttpRatio &r : ratios) {
            if (r.accountId != account.id)
                continue;
            // The user centre's reader gives 0 for a stored value that is no whole number in 1-10000.
            if (r.ratio >= 1 && r.ratio <= 10000) {
                td->multiplier = r.ratio;
            } else {
                // As a failed read: no ratio the user did not set. The account gets no lots (ratio 0,
                // shown as none) and is not ticked until the user sets one.
                td->multiplier = 0;
                td->checked = false;
                MRVLogManager::getInstance()->addLog(
                    LogError, tr("账户%1保存的倍率无效（须为0.01到100.00），未能读取该账户的倍率，请重新设定")
                                  .arg(account.accountName));
            }
            break;
        }
        result << td;
        created = true;
    }
    if (created) {
        publishSnapshot();
        // The signal carries the list that was passed in, and true marks the initial load;
        // addAccount(), removeAccount() and the logout send false.
        emit accountChanged(accounts, true);
    }
    return result;
}

// Account name and broker together name the real account, while the id names the record in the
// user centre. The record with the same id is skipped, so an account is not reported as its own
// twin. Returns null when there is no second record.
MRVTraderDataManager::TraderData *MRVTraderDataManager::findOtherRecordOf(const MRVHttpAccount &account) const
{
    for (TraderData *td : m_traderDatas) {
        if (td->account.id != account.id && td->account.accountName == account.accountName
            && td->account.brokerid == account.brokerid)
            return td;
    }
    return nullptr;
}

QString MRVTraderDataManager::joinedNames(const QList<MRVHttpAccount> &accounts)
{
    QStringList names;
    for (const MRVHttpAccount &a : accounts)
        names << a.accountName;
    return names.join(QLatin1Char(','));
}

// Covers the whole span from connecting to disconnecting. A record that is still logging in or
// still leaving must block its twin just as a confirmed one does.
bool MRVTraderDataManager::isAtWork(MRVTraderStatus status)
{
    return status == TraderStatusConnecting || status == TraderStatusLoggingIn || status == TraderStatusConfirming
           || status == TraderStatusConfirmed || status == TraderStatusDisconnecting;
}

// Keeps the first record of each real account in the request, unless another record of it is
// already at work. With records 11 and 12 of one account, a request for both keeps 11 and refuses
// 12; a request for 12 alone is refused while 11 is connecting or confirmed. A record does not
// block itself, so asking for 11 while 11 runs keeps it. Refused accounts are appended to refused,
// which may be null, and logged.
QList<MRVHttpAccount> MRVTraderDataManager::withoutSecondRecords(const QList<MRVHttpAccount> &accounts,
                                                                 QList<MRVHttpAccount> *refused) const
{
    // Two records of one real account would each log in and take every fanned-out order: the
    // account would trade twice.
    QList<MRVHttpAccount> kept;
    for (const MRVHttpAccount &account : accounts) {
        const MRVHttpAccount *twin = nullptr;
        for (const MRVHttpAccount &k : qAsConst(kept)) {
            if (k.accountName == account.accountName && k.brokerid == account.brokerid) {
                // Pointing into kept is allowed because kept grows only when no twin was found, so
                // the list is not reallocated while this pointer is in use.
                twin = &k;
                break;
            }
        }
        // Declared outside the search loop because twin may point to it until the log line below
        // is written.
        MRVHttpAccount working;
        if (!twin) {
            for (const TraderData *td : m_traderDatas) {
                if (td->account.id != account.id && td->account.accountName == account.accountName
                    && td->account.brokerid == account.brokerid && isAtWork(td->status)) {
                    working = td->account;
                    twin = &working;
                    break;
                }
            }
        }
        if (!twin) {
            kept << account;
            continue;
        }
        if (refused)
            *refused << account;
        MRVLogManager::getInstance()->addLog(
            LogError, tr("账户%1（期货公司%2）在用户中心有两条记录（ID %3 与 %4），同一资金账户只启动一条，ID %4 未启动")
                          .arg(account.accountName, account.brokerid)
                          .arg(twin->id)
                          .arg(account.id));
    }
    return kept;
}

QList<MRVTraderDataManager::TraderData *>
MRVTraderDataManager::oneRecordPerAccount(const QList<TraderData *> &records, QList<TraderData *> *leftOut) const
{
    // The first record at work, else the first of the list, stands for its real account.
    const auto realAccount = [](const TraderData *td) {
        return td->account.accountName + QLatin1Char('\x1f') + td->account.brokerid;
    };
    // Two passes are needed, because a record at work may stand behind an idle one in the list.
    // With 11 idle, 12 confirmed and 13 confirmed, the first pass moves from 11 to 12 and stays
    // there, since 13 replaces only a choice that is not at work. The second pass keeps 12 and
    // leaves out 11 and 13, preserving the order of the input.
    QHash<QString, const TraderData *> standing;
    for (const TraderData *td : records) {
        // operator[] inserts a null pointer for a new key, and the reference lets the next lines
        // fill that entry in place.
        const TraderData *&chosen = standing[realAccount(td)];
        if (!chosen || (isAtWork(td->status) && !isAtWork(chosen->status)))
            chosen = td;
    }
    QList<TraderData *> kept;
    for (TraderData *td : records) {
        const TraderData *chosen = standing.value(realAccount(td));
        if (chosen == td) {
            kept << td;
            continue;
        }
        if (leftOut)
            *leftOut << td;
        MRVLogManager::getInstance()->addLog(
            LogError, tr("%1与%2是同一资金账户在用户中心的两条记录，只向%2下单，%1未下单")
                          .arg(recordName(td->account), recordName(chosen->account)));
    }
    return kept;
}

// Supplies the steps the write ledger needs to add an account: the key, the sending, the reading
// back and the test whether it is filed here. The key uses name and broker rather than the id, so
// an account to be added can be matched with a stored one by its content.
MRVWriteLedger::Path<MRVHttpAccount> MRVTraderDataManager::accountAddPath()
{
    MRVWriteLedger::Path<MRVHttpAccount> path;
    path.kind = MRVWriteLedger::Account;
    path.keyOf = [](const MRVHttpAccount &a) { return a.accountName + QLatin1Char('/') + a.brokerid; };
    path.send = [](const MRVHttpAccount &account, MRVHttpAccount *stored) {
        const MRVHttpAccountResult result = MRVHttpUserCenter::addAccount(account, MRVUserManager::instance()->getToken());
        *stored = result.data;
        return MRVHttpResult(result);
    };
    // The list is handed over even when the read failed; the returned flag tells whether it may be
    // relied on. An empty list with true means that the user has no accounts, with false that
    // nothing is known.
    path.readStored = [](QList<MRVHttpAccount> *stored) {
        MRVUserManager *user = MRVUserManager::instance();
        const MRVHttpAccountListResult read =
            MRVHttpUserCenter::getAccount(QString::number(user->getUserId()), user->getToken());
        *stored = read.data;
        return read.isSuccess();
    };
    // Filed means that this manager holds a record for the id, so the account needs no further
    // addAccount() call.
    path.isFiled = [](const MRVHttpAccount &a) {
        return getInstance()->findTraderDataByAccountID(a.id) != nullptr;
    };
    return path;
}

// The plain account name is enough until a second record of the same real account is filed. Then
// the trimmed memo is added, or the record id when the memo is blank, so that a message tells the
// two records apart.
QString MRVTraderDataManager::recordName(const MRVHttpAccount &account) const
{
    bool twin = false;
    for (const TraderData *td : m_traderDatas) {
        if (td->account.id != account.id && td->account.accountName == account.accountName
            && td->account.brokerid == account.brokerid) {
            twin = true;
            break;
        }
    }
    if (!twin)
        return account.accountName;
    const QString memo = account.memo.trimmed();
    return memo.isEmpty() ? tr("%1（记录ID %2）").arg(account.accountName).arg(account.id)
                          : tr("%1（%2）").arg(account.accountName, memo);
}

void MRVTraderDataManager::startInitAccounts(const QList<MRVHttpAccount> &requested)
{
    // State 1 is the daily logout window. The whole request is refused there, and it is not kept
    // for later: the caller has to ask again once the window has passed.
    if (MRVAutoLoginLogoutManager::getInstance()->getState() == 1) {
        const QString title = tr("无法启动");
        const QString text = tr("当前时间段禁止启动账户");
        if (warningPresenter())
            warningPresenter()(title, text);
        else
            LOG(WARNING) << title << ": " << text;
        MRVLogManager::getInstance()->addLog(LogInfo, text);
        return;
    }
    // Second records are dropped before the accounts are split by road, so twins are caught even
    // when one is a cloud account and the other a local one.
    const QList<MRVHttpAccount> accounts = withoutSecondRecords(requested);
    if (accounts.isEmpty())
        return;

    const QString userName = MRVUserManager::instance()->getUserName();
    for (const MRVHttpAccount &account : accounts) {
        MRVLogManager::getInstance()->addLog(
            LogInfo, tr("用户%1初始账户启动，启动的账户名为%2").arg(userName, account.accountName));
    }
    // The cloud road is asked first: the local start runs here, pausing between accounts, and a
    // logout handled in such a pause must find the cloud start already asked for, so that it ends
    // it instead of letting it begin afterwards.
    for (MRVAccountRoad road : {MRVAccountRoad::Cloud, MRVAccountRoad::Local}) {
        const QList<MRVHttpAccount> some = MRVAccountCommands::onRoad(accounts, road);
        if (some.isEmpty())
            continue;
        // The user name is captured by value, so the callback does not depend on this function
        // still running. Code 1 on the local road means that some accounts failed and code 2 that
        // all did; the cloud road gets one text for both cases.
        MRVAccountCommands::forRoad(road)->startAccounts(some, this, [userName](const MRVAccountCommandResult &result) {
            if (result.failedAccounts.isEmpty())
                return;
            const QString names = joinedNames(result.failedAccounts);
            // Each road keeps its own lines: the cloud road tells no "all failed" apart.
            if (result.road == MRVAccountRoad::Cloud)
                MRVLogManager::getInstance()->addLog(
                    LogError, tr("用户%1初始账户启动部分失败，失败的账户名为%2").arg(userName, names));
            else if (result.code == 1)
                MRVLogManager::getInstance()->addLog(
                    LogError, tr("用户%1账户启动部分失败，失败的账户名为%2").arg(userName, names));
            else if (result.code == 2)
                MRVLogManager::getInstance()->addLog(LogError, tr("用户%1账户启动失败，失败的账户名为%2").arg(userName, names));
        });
    }
}

void MRVTraderDataManager::endHeldOrders()
{
    const QString reason = tr("用户登出");
    MRVOrderInsertTimer::getInstance()->withdrawAll(reason);
    LOCComplicatedTradeManager::endRecordsOf({}, reason);
}

// Stops both roads and then drops the records. Returns -1 when a cloud account is still running or
// the stop reported an error; the records, the snapshot and the traders then stay in place,
// although held orders are already ended and the local units have been told to stop. Otherwise it
// returns the cloud stop's own non-negative result.
int MRVTraderDataManager::stopAndClearAllAccounts()
{
    // Before the stop's wait, and whether the stop succeeds or not: the local accounts stop in any
    // case, and an order falling due meanwhile would go out after the user chose to leave.
    endHeldOrders();
    QList<MRVHttpAccount> notStopped;
    const int rc = MRVTraderManager::getInstance()->stopAllTradingSync(&notStopped);
    LOCTradeProcessManager::getInstance()->stopAllProcessUnits();
    // Only an account that is still running keeps the user logged in, and the log view names it.
    if (!notStopped.isEmpty()) {
        QStringList names;
        for (const MRVHttpAccount &a : qAsConst(notStopped))
            names << a.accountName;
        MRVLogManager::getInstance()->addLog(LogError, tr("账户停止失败，未停止的账户为%1").arg(names.join(QLatin1Char(','))));
        return -1;
    }
    // The stop can report a failure without naming an account. That also counts as not stopped, so
    // nothing is cleared.
    if (rc < 0)
        return -1;
    // The traders go before the records they report to. Listeners learn of the end through the
    // empty account list, since no statusChanged is sent for the dropped records.
    MRVTraderManager::getInstance()->clearAllTraders();
    deleteAllTraderData();
    publishSnapshot();
    emit accountChanged(QList<MRVHttpAccount>(), false);
    return rc;
}

// Removes a stopped account from its engine first and drops its record last. If the engine still
// runs it or refuses the removal, false is returned with the record and its held orders untouched,
// so the call can be repeated after the account has stopped. An account unknown to its engine,
// because it was not started, passes straight on to the record.
bool MRVTraderDataManager::removeAccount(const MRVHttpAccount &account)
{
    const QString id = QString::number(account.id);
    TraderData *td = nullptr;
    for (TraderData *candidate : qAsConst(m_traderDatas)) {
        if (candidate->id == id && account.road() != MRVAccountRoad::None) {
            td = candidate;
            break;
        }
    }
    if (!td)
        return false;

    // The road of the passed account picks the engine to ask. The search above has already turned
    // away an account without a road, so the else branch means the local engine.
    if (account.road() == MRVAccountRoad::Cloud) {
        MRVTraderManager *tm = MRVTraderManager::getInstance();
        if (MRVTrader *trader = tm->findTrader(id)) {
            if (!trader->isStopped() || !tm->removeTrader(id))
                return false;
        }
    } else {
        LOCTradeProcessManager *lm = LOCTradeProcessManager::getInstance();
        if (LOCTradeProcessUnit *unit = lm->getProcessUnit(id)) {
            if (!unit->isStopped() || !lm->removeProcessUnit(id))
                return false;
        }
    }
    // Orders still waiting in the insert timer are withdrawn while the account has its record;
    // left there, they could fall due for an account that is gone.
    MRVOrderInsertTimer::getInstance()->withdrawAccounts({account}, tr("账户删除"));
    deleteTraderData(td);
    publishSnapshot();
    emit accountChanged(getAllAccounts(), false);
    return true;
}

bool MRVTraderDataManager::updateAccount(const MRVHttpAccount &account)
{
    TraderData *td = findTraderDataByAccountID(account.id);
    if (!td)
        return false;
    // The trader lives on the trader manager's thread: hand it the record there.
    if (MRVTrader *trader = MRVTraderManager::getInstance()->findTrader(td->id)) {
        // The lambda holds the account by value because it may run after this function has
        // returned: on another thread it waits for that thread's event loop.
        QMetaObject::invokeMethod(trader, [trader, account] { trader->updateAccountInfo(account); });
    }
    // The record keeps its status, lists, tick and ratio; only the account data is replaced. It
    // was found by this same id, so the hash and the snapshot row still fit.
    td->account = account;
    publishAccount(td);
    emit accountUpdated(account);
    return true;
}

bool MRVTraderDataManager::setAccountMultiplier(const qint64 &accountId, int multiplier)
{
    TraderData *td = findTraderDataByAccountID(accountId);
    if (!td)
        return false;
    // An equal value counts as success but emits nothing, so a view that writes back what it was
    // just told does not start a loop of signals.
    if (td->multiplier == multiplier)
        return true;
    td->multiplier = multiplier;
    emit multiplierChanged(accountId, multiplier);
    return true;
}

// Stores the tick without emitting a signal. getCheckedTraderDatas() reads it at the moment of
// use.
bool MRVTraderDataManager::setAccountChecked(const MRVHttpAccount &account, bool checked)
{
    TraderData *td = findTraderDataByAccountID(account.id);
    if (!td)
        return false;
    td->checked = checked;
    return true;
}

// None means either that the account has no road or that there is no record of it here.
MRVAccountRoad MRVTraderDataManager::roadOf(qint64 accountId) const
{
    const TraderData *td = findTraderDataByAccountID(accountId);
    return td ? td->account.road() : MRVAccountRoad::None;
}

MRVTraderDataManager::TraderData *MRVTraderDataManager::findTraderDataByAccountID(qint64 accountId) const
{
    return m_byAccountId.value(accountId, nullptr);
}

// Looks a record up by the text id that reports carry and logs a miss. The text comparison matters
// because different texts can give one number: 007 parses to 7 and finds that record, whose id is
// 7, and is then turned down.
MRVTraderDataManager::TraderData *MRVTraderDataManager::findTraderDataByID(const QString &id) const
{
    // A record's id is its account id written out: only that exact text names it.
    bool ok = false;
    const qint64 accountId = id.toLongLong(&ok);
    if (ok) {
        if (TraderData *td = m_byAccountId.value(accountId, nullptr); td && td->id == id)
            return td;
    }
    // A report for an account that was dropped meanwhile is expected, so it goes to the verbose
    // log and does not look like an error.
    if (isLateReport(id)) {
        VLOG(1) << QStringLiteral("无法找到ID为%1的TraderData").arg(id);
    } else {
        LOG(ERROR) << QStringLiteral("无法找到ID为%1的TraderData").arg(id);
    }
    return nullptr;
}

// The common first step of the report slots. The caller's message comes as a function, so its
// text, which often writes out a whole order, is built only for an unexpected miss and not for
// every report. Returns null when there is no record, and the slot must then return without
// touching anything.
MRVTraderDataManager::TraderData *
MRVTraderDataManager::reportTarget(const QString &traderid,
                                   const std::function<QString()> &missing) const
{
    TraderData *td = findTraderDataByID(traderid);
    if (!td && !isLateReport(traderid))
        LOG(ERROR) << missing();
    return td;
}

QList<MRVTraderDataManager::TraderData *> MRVTraderDataManager::getCheckedTraderDatas() const
{
    QList<TraderData *> checked;
    for (TraderData *td : m_traderDatas) {
        if (td->checked)
            checked << td;
    }
    return checked;
}

// ---- listeners ----------------------------------------------------------------------------------

template<typename F>
void MRVTraderDataManager::notifyListeners(F f)
{
    // The round runs over a copy, so a listener may add or remove listeners from inside its
    // callback. One removed during the round is skipped by the check below, which matters because
    // it may already be deleted; one added during the round is not called, since addListener()
    // replays the present state to it.
    const QList<ITraderDataSingleAccountListener *> listeners = m_listeners;
    for (ITraderDataSingleAccountListener *listener : listeners) {
        if (!m_listeners.contains(listener))
            continue;
        f(listener);
    }
}

// Registers the listener and brings it up to date at once, so it need not read the records itself.
// The replay goes kind by kind through the accounts: first the states, then funds, positions,
// orders and trades. A listener can rely on knowing every account's state before the first list
// arrives.
bool MRVTraderDataManager::addListener(ITraderDataSingleAccountListener *listener)
{
    if (!listener || m_listeners.contains(listener))
        return false;
    // Registered before the replay, because the replay goes on only while the listener is found in
    // this list.
    m_listeners.append(listener);

    // A listener may remove itself while it is replayed to; stop replaying then.
    const auto stillRegistered = [this, listener] { return m_listeners.contains(listener); };
    const QList<TraderData *> tds = m_traderDatas;
    for (TraderData *td : tds) {
        // Returns true even though the listener has left: the registration itself had worked.
        if (!stillRegistered())
            return true;
        listener->statusChanged(td, td->status);
    }
    for (TraderData *td : tds) {
        if (!stillRegistered())
            return true;
        listener->accountChanged(td, td->funds, AccountChangeReplay);
    }
    for (TraderData *td : tds) {
        if (!stillRegistered())
            return true;
        listener->positionChanged(td, td->positions, PositionChangeAll);
    }
    for (TraderData *td : tds) {
        if (!stillRegistered())
            return true;
        listener->orderChanged(td, td->orders, OrderChangeAll);
    }
    for (TraderData *td : tds) {
        if (!stillRegistered())
            return true;
        listener->tradeChanged(td, td->trades, TradeChangeAll);
    }
    return true;
}

// False means that it was not registered. The listener is not deleted; a listener must be removed
// before it is destroyed, since the list holds bare pointers.
bool MRVTraderDataManager::removeListener(ITraderDataSingleAccountListener *listener)
{
    return m_listeners.removeOne(listener);
}

// ---- snapshot -----------------------------------------------------------------------------------

void MRVTraderDataManager::publishSnapshot()
{
    // Both containers are built without the lock, which then covers two swaps only, so readers are
    // held up briefly. The locals are declared before the lock and are therefore destroyed after
    // it is released, which keeps the freeing of the old snapshot out of the locked part too.
    QList<AccountSnapshot> snapshot;
    QHash<qint64, int> rows;
    snapshot.reserve(m_traderDatas.size());
    rows.reserve(m_traderDatas.size());
    for (const TraderData *td : qAsConst(m_traderDatas)) {
        // The size before the append is the index of the row about to be added: the first account
        // gets row 0. Swapping the order of these two lines would shift every row by one.
        rows.insert(td->account.id, snapshot.size());
        snapshot.append(AccountSnapshot{td->id, td->status, td->account, td->funds});
    }
    QMutexLocker lock(&m_snapshotMutex);
    m_snapshot.swap(snapshot);
    m_snapshotRow.swap(rows);
}

// Refreshes a single row, for changes that leave the set of accounts alone. An account without a
// row is passed over, so a new record needs publishSnapshot() first. Positions, orders, trades and
// the ratio are not part of the snapshot.
void MRVTraderDataManager::publishAccount(const TraderData *td)
{
    QMutexLocker lock(&m_snapshotMutex);
    const int row = m_snapshotRow.value(td->account.id, -1);
    if (row < 0)
        return;
    AccountSnapshot &s = m_snapshot[row];
    s.status = td->status;
    s.account = td->account;
    s.funds = td->funds;
}

// A null snapshot pointer asks only whether the account is known. On false the target is left
// unchanged.
bool MRVTraderDataManager::getAccountSnapshot(qint64 accountId, AccountSnapshot *snapshot) const
{
    QMutexLocker lock(&m_snapshotMutex);
    const int row = m_snapshotRow.value(accountId, -1);
    if (row < 0)
        return false;
    if (snapshot)
        *snapshot = m_snapshot.at(row);
    return true;
}

QList<MRVTraderDataManager::AccountSnapshot> MRVTraderDataManager::getAccountSnapshots() const
{
    QMutexLocker lock(&m_snapshotMutex);
    return m_snapshot;
}

// ---- updates common to both roads ---------------------------------------------------------------

bool MRVTraderDataManager::applyStatus(TraderData *td, MRVTraderStatus ts)
{
    // A repeated status returns false, and the slots then tell the listeners nothing. This also
    // keeps a second report of the same ended state from clearing the lists again.
    if (td->status == ts)
        return false;
    td->status = ts;
    // The lists are emptied before the listeners hear of the status, so a listener that reads the
    // record in statusChanged() sees them empty. No separate position, order or trade change is
    // sent for this. Funds and the account status list stay as last reported.
    if (endsSession(ts)) {
        td->positions.clear();
        td->orders.clear();
        // Tells an empty order list that has not been delivered yet from one that was delivered
        // empty: the flag becomes true only when an initial order list arrives.
        td->ordersListed = false;
        td->trades.clear();
    }
    publishAccount(td);
    return true;
}

// ---- cloud road ---------------------------------------------------------------------------------

void MRVTraderDataManager::slotTraderStatusChanged(QString traderid, MRVTraderStatus ts)
{
    TraderData *td = reportTarget(traderid, [&] {
        return QStringLiteral("在更新trader状态时出现了错误，ID为%1").arg(traderid);
    });
    if (!td)
        return;
    if (!applyStatus(td, ts))
        return;
    notifyListeners([&](ITraderDataSingleAccountListener *l) { l->statusChanged(td, ts); });
}

void MRVTraderDataManager::slotTraderAccountChanged(QString traderid, MRVAccountModel account, bool init)
{
    TraderData *td = reportTarget(traderid, [&] {
        return QStringLiteral("在更新account时出现了错误，ID为%1").arg(traderid);
    });
    if (!td)
        return;
    // Stored and published before the listeners are called, so the record and the snapshot both
    // hold the new funds by then.
    td->funds = account;
    publishAccount(td);
    const AccountChangeType kind = init ? AccountChangeInit : AccountChangeUpdate;
    notifyListeners([&](ITraderDataSingleAccountListener *l) { l->accountChanged(td, td->funds, kind); });
}

void MRVTraderDataManager::slotTraderPositionInit(QString traderid, QList<MRVInvestorPositionModel> positionList)
{
    TraderData *td = reportTarget(traderid, [&] {
        return QStringLiteral("在更新position int时出现了错误，ID为%1").arg(traderid);
    });
    if (!td)
        return;
    // The initial list replaces what is stored, so a list sent twice does no harm. The local road
    // appends instead.
    td->positions = positionList;
    notifyListeners([&](ITraderDataSingleAccountListener *l) { l->positionChanged(td, td->positions, PositionChangeAll); });
}

void MRVTraderDataManager::slotTraderOrderInit(QString traderid, QList<MRVOrderModel> orderList)
{
    TraderData *td = reportTarget(traderid, [&] {
        return QStringLiteral("在更新order init时出现了错误，ID为%1").arg(traderid);
    });
    if (!td)
        return;
    td->orders = orderList;
    td->ordersListed = true;
    notifyListeners([&](ITraderDataSingleAccountListener *l) { l->orderChanged(td, td->orders, OrderChangeAll); });
}

void MRVTraderDataManager::slotTraderTradeInit(QString traderid, QList<MRVTradeModel> tradeList)
{
    TraderData *td = reportTarget(traderid, [&] {
        return QStringLiteral("在更新trade init时出现了错误，ID为%1").arg(traderid);
    });
    if (!td)
        return;
    td->trades = tradeList;
    notifyListeners([&](ITraderDataSingleAccountListener *l) { l->tradeChanged(td, td->trades, TradeChangeAll); });
}

void MRVTraderDataManager::slotTraderOrderUpdate(QString traderid, MRVOrderModel om, int updateType)
{
    TraderData *td = reportTarget(traderid, [&] {
        return QStringLiteral("在更新order时出现了错误，ID:%1, updateType:%2, om:%3")
            .arg(traderid, QString::number(updateType), om.toString());
    });
    if (!td)
        return;
    const QList<MRVOrderModel> changed{om};
    // Type 1 is a change to a listed order and type 2 is a new order. A change to an order that is
    // not listed is logged and dropped; it is not added as new, and the listeners are not told.
    if (updateType == 1) {
        const int i = indexOfOrder(td->orders, om.m_orderID);
        if (i < 0) {
            LOG(ERROR) << QStringLiteral("未能找到对应的ordermodel，ID:%1, om:%2").arg(traderid, om.toString());
            return;
        }
        td->orders[i] = om;
        if (om.orderStatus == 5)
            MRVKeptConditionOrders::forget(MRVUserManager::instance()->getUserId(), td->id, om);
        notifyListeners([&](ITraderDataSingleAccountListener *l) { l->orderChanged(td, changed, OrderChangeUpdated); });
    } else if (updateType == 2) {
        // New orders go to the front, so the list runs from newest to oldest among the pushed
        // ones. The listeners get just this order, not the whole list.
        td->orders.prepend(om);
        notifyListeners([&](ITraderDataSingleAccountListener *l) { l->orderChanged(td, changed, OrderChangeAdded); });
    } else {
        LOG(ERROR) << QStringLiteral("无法识别的ordermodel更新，ID:%1, updateType:%2")
                          .arg(traderid, QString::number(updateType));
    }
}

void MRVTraderDataManager::slotTraderOrderError(QString traderid, TradeOrderErrorSourceType errorType, int errorID,
                                                QString errMsg, MRVOrderModel om)
{
    TraderData *td = reportTarget(traderid, [&] {
        return QStringLiteral("在order error回调时出现了错误，ID:%1, errorType:%2, om:%3")
            .arg(traderid, QString::number(errorType), om.toString());
    });
    if (!td)
        return;
    // The source of the error decides what happens to the list. An error from the exchange
    // replaces the listed order, a refusal by the counter leaves the list alone, and a failed
    // exchange check puts the order in as a new row. These three end in orderError() below, while
    // a refused cancel takes its own callback and returns.
    switch (errorType) {
    case OrderErrorSourceExchangeOrder: {
        const int i = indexOfOrder(td->orders, om.m_orderID);
        // A missing order is logged, but the listeners still get the error, so the user sees the
        // reason even without a row to update.
        if (i >= 0)
            td->orders[i] = om;
        else
            LOG(ERROR) << QStringLiteral("在order error回调时无法找到对应的order,orderid=%1").arg(om.m_orderID);
        break;
    }
    case OrderErrorSourceCounterOrder:
        break;
    case OrderErrorSourceExchangeCheck:
        td->orders.prepend(om);
        break;
    case OrderErrorSourceCounterAction:
        // Also for an order the list no longer holds: a row kept from an earlier session shows it.
        notifyListeners(
            [&](ITraderDataSingleAccountListener *l) { l->orderActionError(td, errorType, errorID, errMsg, om); });
        return;
    default:
        return;
    }
    notifyListeners([&](ITraderDataSingleAccountListener *l) { l->orderError(td, errorType, errorID, errMsg, om); });
}

void MRVTraderDataManager::slotTraderOrderAction(QString traderid, MRVOrderModel om)
{
    TraderData *td = reportTarget(traderid, [&] {
        return QStringLiteral("在order cancel回调时出现了错误，ID:%1,om:%2")
            .arg(traderid, om.toString());
    });
    if (!td)
        return;
    const int i = indexOfOrder(td->orders, om.m_orderID);
    // Nothing is sent on when the order is not listed. This differs from an order error, which is
    // reported in any case.
    if (i < 0) {
        LOG(ERROR) << QStringLiteral("在order action回调时无法找到对应的order,orderid=%1").arg(om.m_orderID);
        return;
    }
    td->orders[i] = om;
    notifyListeners([&](ITraderDataSingleAccountListener *l) { l->orderAction(td, om); });
}

void MRVTraderDataManager::slotTraderTrade(QString traderid, MRVTradeModel tm)
{
    TraderData *td = reportTarget(traderid, [&] {
        return QStringLiteral("在trade回调时出现了错误，ID:%1,om:%2").arg(traderid, tm.toString());
    });
    if (!td)
        return;
    td->trades.prepend(tm);
    const QList<MRVTradeModel> added{tm};
    notifyListeners([&](ITraderDataSingleAccountListener *l) { l->tradeChanged(td, added, TradeChangeAdded); });
}

// Applies one of four kinds of change: type 1 replaces the whole list, 2 adds a position, 3
// updates one and 4 removes one. Types 2 to 4 use the first entry of the list only. The listeners
// are called after the stored list has changed.
void MRVTraderDataManager::slotTraderPositionChanged(QString traderid, QList<MRVInvestorPositionModel> positionList,
                                                     int updateType)
{
    TraderData *td = reportTarget(traderid, [&] {
        return QStringLiteral("在更新position int时出现了错误，ID为%1").arg(traderid);
    });
    if (!td)
        return;
    if (updateType == 1) {
        // A different count is logged as a sign that an earlier change was missed. The new list is
        // taken all the same, which brings the record back in step.
        if (positionList.size() != td->positions.size())
            LOG(ERROR) << QStringLiteral("slotTraderPositionChanged,updateType:%1。前后持仓数量不符").arg(updateType);
        td->positions = positionList;
        notifyListeners(
            [&](ITraderDataSingleAccountListener *l) { l->positionChanged(td, td->positions, PositionChangeReplaced); });
        return;
    }
    if (updateType < 2 || updateType > 4) {
        LOG(ERROR) << QStringLiteral("无法识别slotTraderPositionChanged中的updateType，值%1").arg(updateType);
        return;
    }
    // The sender puts exactly one position into these; an empty list has nothing to apply.
    if (positionList.isEmpty()) {
        LOG(ERROR) << QStringLiteral("slotTraderPositionChanged,updateType:%1。持仓列表为空").arg(updateType);
        return;
    }
    const MRVInvestorPositionModel &p = positionList.first();
    if (updateType == 2) {
        td->positions.append(p);
        notifyListeners(
            [&](ITraderDataSingleAccountListener *l) { l->positionChanged(td, positionList, PositionChangeAdded); });
        return;
    }
    // The row is found by instrument and direction, not by sequence. A sequence that differs is
    // therefore only logged below, and the update or removal still goes ahead.
    const int i = indexOfPosition(td->positions, p.m_instrumentID, p.m_directionType);
    if (updateType == 3) {
        if (i < 0) {
            LOG(ERROR) << QStringLiteral("slotTraderPositionChanged, update.未能找到对应的现有持仓:%1").arg(p.toString());
            return;
        }
        if (td->positions.at(i).m_sequence != p.m_sequence)
            LOG(ERROR) << QStringLiteral("slotTraderPositionChanged,修改前后的m_sequence不一致：%1, %2")
                              .arg(p.toString(), td->positions.at(i).toString());
        td->positions[i] = p;
        notifyListeners(
            [&](ITraderDataSingleAccountListener *l) { l->positionChanged(td, positionList, PositionChangeUpdated); });
        return;
    }
    if (i < 0) {
        LOG(ERROR) << QStringLiteral("slotTraderPositionChanged, delete.未能找到对应的现有持仓:%1").arg(p.toString());
        return;
    }
    if (td->positions.at(i).m_sequence != p.m_sequence)
        LOG(ERROR) << QStringLiteral("slotTraderPositionChanged,删除前后的m_sequence不一致：%1, %2")
                          .arg(p.toString(), td->positions.at(i).toString());
    td->positions.removeAt(i);
    notifyListeners(
        [&](ITraderDataSingleAccountListener *l) { l->positionChanged(td, positionList, PositionChangeRemoved); });
}

void MRVTraderDataManager::slotTraderAccountStatus(QString traderid, PushAccountStatusType pushType,
                                                   qlonglong timestamp,
                                                   QList<MRVTradePushAccountStatusMessage::AccountStatusData> statusList)
{
    TraderData *td = reportTarget(traderid, [&] {
        return QStringLiteral("在trade account status回调时出现了错误，ID:%1").arg(traderid);
    });
    if (!td)
        return;
    // Merges by kind: a known kind is overwritten in place, a new one is appended, and kinds that
    // were not pushed keep their last value. With kinds 1 and 2 stored, a push of 2 and 3 leaves 1
    // as it was, renews 2 and adds 3. If one push repeats a kind, the later entry wins.
    for (const auto &pushed : qAsConst(statusList)) {
        bool merged = false;
        for (auto &stored : td->accountStatusList) {
            if (stored.statusKind == pushed.statusKind) {
                stored.statusFlag = pushed.statusFlag;
                stored.statusCode = pushed.statusCode;
                stored.statusValue = pushed.statusValue;
                stored.statusText = pushed.statusText;
                merged = true;
                break;
            }
        }
        if (!merged)
            td->accountStatusList.append(pushed);
    }
    td->accountStatusTime = timestamp;
    // The listeners get the merged list rather than the pushed part, so they need not keep earlier
    // values themselves.
    notifyListeners([&](ITraderDataSingleAccountListener *l) {
        l->accountStatusChanged(td, pushType, timestamp, td->accountStatusList);
    });
}

// ---- local road ---------------------------------------------------------------------------------

void MRVTraderDataManager::slotSettlementInfoQuery(QString traderid, LOCSettlementInfo settlementInfo)
{
    TraderData *td = reportTarget(traderid, [&] {
        return QStringLiteral("在local tradeunit settlement info回调时出现了错误，ID为%1")
            .arg(traderid);
    });
    if (!td)
        return;
    // Passed on without being stored, so a listener added later does not get it in its replay.
    notifyListeners([&](ITraderDataSingleAccountListener *l) { l->settlementInfoReceived(td, settlementInfo); });
}

void MRVTraderDataManager::slotLOCTraderStatusChanged(QString traderid, MRVTraderStatus ts)
{
    TraderData *td = reportTarget(traderid, [&] {
        return QStringLiteral("在更新local tradeunit状态时出现了错误，ID为%1").arg(traderid);
    });
    if (!td)
        return;
    // The same steps as on the cloud road, including the emptying of the lists at the end of a
    // session, which the local initial lists below depend on.
    if (!applyStatus(td, ts))
        return;
    notifyListeners([&](ITraderDataSingleAccountListener *l) { l->statusChanged(td, ts); });
}

void MRVTraderDataManager::slotLOCTraderAccountChanged(QString traderid, LOCTradingAccountModel account, bool init)
{
    TraderData *td = reportTarget(traderid, [&] {
        return QStringLiteral("在更新local tradeunit account时出现了错误，ID为%1").arg(traderid);
    });
    if (!td)
        return;
    // Converted on arrival, so the record, the snapshot and the listeners deal with one funds
    // model whichever road the account uses.
    td->funds = MRVLocalRecordConverter::funds(account);
    publishAccount(td);
    const AccountChangeType kind = init ? AccountChangeInit : AccountChangeUpdate;
    notifyListeners([&](ITraderDataSingleAccountListener *l) { l->accountChanged(td, td->funds, kind); });
}

void MRVTraderDataManager::slotLOCTraderPositionInit(QString traderid, QList<LOCInvestorPositionModel> positionList)
{
    TraderData *td = reportTarget(traderid, [&] {
        return QStringLiteral("在更新local tradeunit position时出现了错误，ID为%1").arg(traderid);
    });
    if (!td)
        return;
    // Appends to the stored list instead of replacing it, which relies on applyStatus() having
    // emptied it when the last session ended. Sequence numbers are given here, starting from 1 in
    // the order of arrival.
    int sequence = 1;
    for (const LOCInvestorPositionModel &p : qAsConst(positionList))
        td->positions.append(MRVLocalRecordConverter::position(p, sequence++, true));
    notifyListeners([&](ITraderDataSingleAccountListener *l) { l->positionChanged(td, td->positions, PositionChangeAll); });
}

void MRVTraderDataManager::slotLOCTraderOrderInit(QString traderid, QList<LOCOrderModel> orderList)
{
    TraderData *td = reportTarget(traderid, [&] {
        return QStringLiteral("在更新local tradeunit order init时出现了错误，ID为%1").arg(traderid);
    });
    if (!td)
        return;
    // Appended as well, so the list must be empty when the initial orders arrive; the end of a
    // session sees to that.
    for (const LOCOrderModel &o : qAsConst(orderList))
        td->orders.append(MRVLocalRecordConverter::order(o));
    td->ordersListed = true;
    notifyListeners([&](ITraderDataSingleAccountListener *l) { l->orderChanged(td, td->orders, OrderChangeAll); });
}

void MRVTraderDataManager::slotLOCTraderTradeInit(QString traderid, QList<LOCTradeModel> tradeList)
{
    TraderData *td = reportTarget(traderid, [&] {
        return QStringLiteral("在更新local tradeunit trade init时出现了错误，ID为%1").arg(traderid);
    });
    if (!td)
        return;
    for (const LOCTradeModel &t : qAsConst(tradeList))
        td->trades.append(MRVLocalRecordConverter::trade(t));
    notifyListeners([&](ITraderDataSingleAccountListener *l) { l->tradeChanged(td, td->trades, TradeChangeAll); });
}

void MRVTraderDataManager::slotLOCTraderOrderUpdate(QString traderid, LOCOrderModel om, int updateType)
{
    TraderData *td = reportTarget(traderid, [&] {
        return QStringLiteral("在更新local tradeunit order时出现了错误，ID:%1, updateType:%2")
            .arg(traderid, QString::number(updateType));
    });
    if (!td)
        return;
    // Stored rows carry the converter's order id, so the lookup must use the id from the converter
    // too, not a field of the local model.
    const QString orderId = MRVLocalRecordConverter::orderId(om);
    if (updateType == 1) {
        const int i = indexOfOrder(td->orders, orderId);
        if (i < 0) {
            LOG(ERROR) << QStringLiteral("未能找到对应的local tradeunit ordermodel，orderID:%1").arg(orderId);
            return;
        }
        // Refreshes the stored row in place, whereas the cloud road puts the pushed order in its
        // place. The listeners then get a copy of the refreshed row.
        MRVLocalRecordConverter::refreshOrder(td->orders[i], om);
        const QList<MRVOrderModel> changed{td->orders.at(i)};
        notifyListeners([&](ITraderDataSingleAccountListener *l) { l->orderChanged(td, changed, OrderChangeUpdated); });
    } else if (updateType == 2) {
        td->orders.prepend(MRVLocalRecordConverter::order(om));
        const QList<MRVOrderModel> added{td->orders.first()};
        notifyListeners([&](ITraderDataSingleAccountListener *l) { l->orderChanged(td, added, OrderChangeAdded); });
    } else {
        LOG(ERROR) << QStringLiteral("无法识别的local tradeunit ordermodel更新，ID:%1, updateType:%2")
                          .arg(traderid, QString::number(updateType));
    }
}

void MRVTraderDataManager::slotLOCTraderOrderError(QString traderid, LOCRtnErrOrderType errorType, int errorID,
                                                   QString errMsg, LOCOrderModel om)
{
    TraderData *td = reportTarget(traderid, [&] {
        return QStringLiteral("在local tradeunit order error回调时出现了错误，ID:%1, errorType:%2")
            .arg(traderid, QString::number(int(errorType)));
    });
    if (!td)
        return;
    const QString orderId = MRVLocalRecordConverter::orderId(om);
    // Maps the local codes to the shared error sources. Code 0 refreshes a listed order, 1 reports
    // a refused order without storing it, 2 stores the order as a new row and reports it, and 3
    // and 4 are refused cancels. Other codes are ignored without a log line.
    switch (int(errorType)) {
    case 0: {
        const int i = indexOfOrder(td->orders, orderId);
        // Unlike the cloud road, an error for an order that is not listed ends here and does not
        // reach the listeners.
        if (i < 0) {
            LOG(ERROR) << QStringLiteral("在local tradeunit order error回调时无法找到对应的order,orderid=%1").arg(orderId);
            return;
        }
        MRVLocalRecordConverter::refreshOrder(td->orders[i], om);
        // Copied out of the list, so the order handed to one listener after another stays the same
        // even if a callback leads to a change of the stored list.
        const MRVOrderModel copy = td->orders.at(i);
        notifyListeners([&](ITraderDataSingleAccountListener *l) {
            l->orderError(td, OrderErrorSourceExchangeOrder, errorID, errMsg, copy);
        });
        return;
    }
    case 1: {
        const MRVOrderModel rejected = MRVLocalRecordConverter::order(om);
        notifyListeners([&](ITraderDataSingleAccountListener *l) {
            l->orderError(td, OrderErrorSourceCounterOrder, errorID, errMsg, rejected);
        });
        return;
    }
    case 2: {
        td->orders.prepend(MRVLocalRecordConverter::order(om));
        const MRVOrderModel added = td->orders.first();
        notifyListeners([&](ITraderDataSingleAccountListener *l) {
            l->orderError(td, OrderErrorSourceExchangeCheck, errorID, errMsg, added);
        });
        return;
    }
    case 3:
    case 4: {
        // A refused cancel, also of an order the counter no longer lists: the rows that hold the
        // order say it.
        const int i = indexOfOrder(td->orders, orderId);
        // The listed row is preferred because it holds what has been gathered about the order.
        // Otherwise the report itself is converted, and it is not added to the list.
        const MRVOrderModel refused = i >= 0 ? td->orders.at(i) : MRVLocalRecordConverter::order(om);
        notifyListeners([&](ITraderDataSingleAccountListener *l) {
            l->orderActionError(td, OrderErrorSourceCounterAction, errorID, errMsg, refused);
        });
        return;
    }
    default:
        return;
    }
}

void MRVTraderDataManager::slotLOCTraderOrderAction(QString traderid, LOCOrderModel om)
{
    TraderData *td = reportTarget(traderid, [&] {
        return QStringLiteral("在local tradeunit order cancel回调时出现了错误，ID:%1")
            .arg(traderid);
    });
    if (!td)
        return;
    const QString orderId = MRVLocalRecordConverter::orderId(om);
    const int i = indexOfOrder(td->orders, orderId);
    if (i < 0) {
        LOG(ERROR) << QStringLiteral("在local tradeunit order action回调时无法找到对应的order,orderid=%1").arg(orderId);
        return;
    }
    MRVLocalRecordConverter::refreshOrder(td->orders[i], om);
    const MRVOrderModel copy = td->orders.at(i);
    notifyListeners([&](ITraderDataSingleAccountListener *l) { l->orderAction(td, copy); });
}

void MRVTraderDataManager::slotLOCTraderTrade(QString traderid, LOCTradeModel tm)
{
    TraderData *td = reportTarget(traderid, [&] {
        return QStringLiteral("在local tradeunit trade回调时出现了错误，ID:%1,tradeID:%2")
            .arg(traderid, MRVLocalRecordConverter::tradeId(tm));
    });
    if (!td)
        return;
    // Converted and put in front of the earlier trades; the listeners get a copy of the stored row
    // alone.
    td->trades.prepend(MRVLocalRecordConverter::trade(tm));
    const QList<MRVTradeModel> added{td->trades.first()};
    notifyListeners([&](ITraderDataSingleAccountListener *l) { l->tradeChanged(td, added, TradeChangeAdded); });
}

void MRVTraderDataManager::slotLOCTraderPositionChanged(QString traderid, QList<LOCInvestorPositionModel> positionList,
                                                        int updateType)
{
    TraderData *td = reportTarget(traderid, [&] {
        return QStringLiteral("在更新local tradeunit position时出现了错误，ID为%1").arg(traderid);
    });
    if (!td)
        return;
    switch (updateType) {
    case 1: {
        if (positionList.size() != td->positions.size())
            LOG(ERROR) << QStringLiteral("slotLOCTraderPositionChanged,updateType:%1。前后持仓数量不符").arg(updateType);
        // Rebuilds the list and numbers it from 1 again, so a position's sequence can change here.
        // Listeners must take this change as a whole new list and not match rows by their old
        // numbers.
        td->positions.clear();
        int sequence = 1;
        for (const LOCInvestorPositionModel &p : qAsConst(positionList))
            td->positions.append(MRVLocalRecordConverter::position(p, sequence++, false));
        notifyListeners(
            [&](ITraderDataSingleAccountListener *l) { l->positionChanged(td, td->positions, PositionChangeReplaced); });
        return;
    }
    case 2: {
        if (positionList.isEmpty()) {
            LOG(ERROR) << QStringLiteral("slotLOCTraderPositionChanged,updateType:%1。持仓列表为空").arg(updateType);
            return;
        }
        // One above the highest number in use, not the count plus one: after the second of three
        // positions was removed, 1 and 3 are left and the new one gets 4, while the count would
        // give 3 a second time. An empty list starts at 1.
        int highest = 0;
        for (const MRVInvestorPositionModel &p : qAsConst(td->positions))
            highest = qMax(highest, p.m_sequence);
        td->positions.append(MRVLocalRecordConverter::position(positionList.first(), highest + 1, false));
        const QList<MRVInvestorPositionModel> added{td->positions.last()};
        notifyListeners([&](ITraderDataSingleAccountListener *l) { l->positionChanged(td, added, PositionChangeAdded); });
        return;
    }
    case 3:
        // A position query's answer also comes as type 3 and may hold several positions or none:
        // each one is applied; an empty answer changes nothing.
        if (positionList.isEmpty()) {
            LOG(ERROR) << QStringLiteral("slotLOCTraderPositionChanged,updateType:%1。持仓列表为空").arg(updateType);
            return;
        }
        // The listeners are called once for each position found. One that is not held is logged
        // and skipped, so the rest of the answer is still applied. The row is looked up afresh in
        // each pass, after the callbacks of the pass before.
        for (const LOCInvestorPositionModel &p : qAsConst(positionList)) {
            const QString instrumentId = MRVLocalRecordConverter::positionInstrumentId(p);
            const char directionCode = MRVLocalRecordConverter::positionDirectionCode(p);
            // The local model codes the direction as a character. '0' becomes 0, the long side,
            // and any other code counts as short, matching the m_directionType of the stored rows.
            const int i = indexOfPosition(td->positions, instrumentId, directionCode == '0' ? 0 : 1);
            if (i < 0) {
                LOG(ERROR) << QStringLiteral("slotLOCTraderPositionChanged, update.未能找到对应的现有持仓:%1-%2")
                                  .arg(instrumentId, QString::number(int(directionCode)));
                continue;
            }
            MRVLocalRecordConverter::refreshPosition(td->positions[i], p);
            const QList<MRVInvestorPositionModel> changed{td->positions.at(i)};
            notifyListeners(
                [&](ITraderDataSingleAccountListener *l) { l->positionChanged(td, changed, PositionChangeUpdated); });
        }
        return;
    case 4: {
        if (positionList.isEmpty()) {
            LOG(ERROR) << QStringLiteral("slotLOCTraderPositionChanged,updateType:%1。持仓列表为空").arg(updateType);
            return;
        }
        const LOCInvestorPositionModel &p = positionList.first();
        const QString instrumentId = MRVLocalRecordConverter::positionInstrumentId(p);
        const char directionCode = MRVLocalRecordConverter::positionDirectionCode(p);
        const int i = indexOfPosition(td->positions, instrumentId, directionCode == '0' ? 0 : 1);
        if (i < 0) {
            LOG(ERROR) << QStringLiteral("slotLOCTraderPositionChanged, delete.未能找到对应的现有持仓:%1-%2")
                              .arg(instrumentId, QString::number(int(directionCode)));
            return;
        }
        // Takes the row out and keeps it, so the listeners get the position as it was stored, with
        // the sequence number they know it by.
        const QList<MRVInvestorPositionModel> removed{td->positions.takeAt(i)};
        notifyListeners(
            [&](ITraderDataSingleAccountListener *l) { l->positionChanged(td, removed, PositionChangeRemoved); });
        return;
    }
    default:
        LOG(ERROR) << QStringLiteral("无法识别slotLOCTraderPositionChanged中的updateType，值%1").arg(updateType);
        return;
    }
}

// ---- closable position detail -------------------------------------------------------------------

QPair<MRVTraderDataManager::AccountPositionDataDetail, bool>
MRVTraderDataManager::getAccountPositionInfo(qint64 accountId, const QString &instrumentId)
{
    return getAccountPositionInfo(accountId, MRVInstrumentResolver::resolve(instrumentId));
}

// Works out how much of a position can still be closed: the held volume less what working close
// orders already claim. The flag in the result says whether the account has a record; a known
// account that holds nothing gives zeros and true.
QPair<MRVTraderDataManager::AccountPositionDataDetail, bool>
MRVTraderDataManager::getAccountPositionInfo(qint64 accountId, const MRVInstrumentResolution &instrument)
{
    const QString &instrumentId = instrument.id();
    const QString id = QString::number(accountId);
    const TraderData *td = findTraderDataByID(id);
    AccountPositionDataDetail d;
    if (!td)
        return qMakePair(d, false);

    if (instrument.isCombination()) {
        // A long combination is a long first leg held against a short second leg.
        const auto &legs = instrument.legInstruments;
        // Each leg is worked out by this same function, so its own working close orders are
        // already taken off. The smaller leg limits the combination: a first leg long 3 today and
        // 2 from before, against a second leg short 1 and 3, gives min(5, 4) = 4 long. The result
        // goes into the Yd fields, and the Td fields stay 0. Without a first leg id all four stay
        // 0.
        if (!legs.first.m_instrumentID.isEmpty()) {
            const auto first = getAccountPositionInfo(accountId, instrument.leg(0));
            const auto second = getAccountPositionInfo(accountId, instrument.leg(1));
            if (first.second && second.second) {
                d.longYdPosition = qMax(0, qMin(first.first.longTdPosition + first.first.longYdPosition,
                                                second.first.shortTdPosition + second.first.shortYdPosition));
                d.shortYdPosition = qMax(0, qMin(first.first.shortTdPosition + first.first.shortYdPosition,
                                                 second.first.longTdPosition + second.first.longYdPosition));
            }
        }
    } else {
        // Volumes are added up, so several rows for the same instrument and side count together.
        for (const MRVInvestorPositionModel &p : td->positions) {
            if (p.m_instrumentID != instrumentId)
                continue;
            if (p.m_directionType == 0) {
                d.longTdPosition += p.m_tdPosition;
                d.longYdPosition += p.m_ydPosition;
            } else {
                d.shortTdPosition += p.m_tdPosition;
                d.shortYdPosition += p.m_ydPosition;
            }
        }
    }

    // SHFE and INE count close-today and close orders apart; the others claim today's volume first.
    const bool apart = instrument.ok && instrument.closesTodayApart();
    // Orders that can still be cancelled are the ones whose remaining volume may yet trade.
    // Opening orders claim nothing from the holding and are passed over, as are orders with any
    // other direction than buy or sell.
    for (const MRVOrderModel &o : td->orders) {
        if (o.m_instrumentCode != instrumentId || !MRVAccountCommands::isCancellable(o, td->account.road()))
            continue;
        if (o.m_offsetType != TradeOffsetClose && o.m_offsetType != TradeOffsetCloseToday)
            continue;
        if (o.m_directionType != TradeDirectionBuy && o.m_directionType != TradeDirectionSell)
            continue;
        const bool sell = o.m_directionType == TradeDirectionSell; // a sell closes long
        // References into the result, so each order lowers the figures that the next order finds.
        // The order of the list therefore decides which claim is the one that falls short.
        qint32 &today = sell ? d.longTdPosition : d.shortTdPosition;
        qint32 &yd = sell ? d.longYdPosition : d.shortYdPosition;
        const QString side = sell ? QStringLiteral("多头") : QStringLiteral("空头");
        const int left = o.volumnLeft;
        if (apart) {
            // Claims beyond what is held are clamped at 0, so the window never offers a phantom volume.
            qint32 &pool = o.m_offsetType == TradeOffsetCloseToday ? today : yd;
            // With 3 today and 5 from before, a close-today order for 2 leaves 1 and 5. A plain
            // close for 6 takes from the 5 alone: that pool drops to 0 with an error logged, and
            // today's 3 are not drawn on.
            if (pool < left) {
                LOG(ERROR) << QStringLiteral("在获取合约%1的%2持仓时出现了错误，%3的%2仓位数量不够。账户ID为%4。")
                                  .arg(instrumentId, side,
                                       o.m_offsetType == TradeOffsetCloseToday ? QStringLiteral("平今")
                                                                               : QStringLiteral("平昨"),
                                       id);
                pool = 0;
            } else {
                pool -= left;
            }
            continue;
        }
        // Takes from today's volume first and the remainder from the earlier one, whichever of the
        // two close types the order has. With 3 today and 5 from before, 4 left on an order
        // empties today and takes 1 more, which leaves 0 and 4. If both together are too small,
        // both end at 0 and the shortfall is logged.
        if (today >= left) {
            today -= left;
            continue;
        }
        const int rest = left - today;
        today = 0;
        if (yd >= rest) {
            yd -= rest;
        } else {
            yd = 0;
            LOG(ERROR) << QStringLiteral("在获取合约%1的%2持仓时出现了错误，%3的%2仓位数量不够。账户ID为%4。")
                              .arg(instrumentId, side,
                                   o.m_offsetType == TradeOffsetCloseToday ? QStringLiteral("平仓(今)")
                                                                           : QStringLiteral("平仓"),
                                   id);
        }
    }
    return qMakePair(d, true);
}
