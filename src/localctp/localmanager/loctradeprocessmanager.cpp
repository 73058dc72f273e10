/*
 * Runs the local accounts' trading threads: it starts, replaces and stops one unit per account and
 * passes requests on to them. A start looks the account up in the unit list under the mutex, then
 * starts, replaces or leaves its unit, and pauses in an event loop between accounts, so a stop can
 * be handled in the middle of it. Every stop is therefore entered in a ledger that the start reads
 * before each account. Dropped accounts wait in an outage table that a timer works through by the
 * same start path. Queries and orders pass one gate that admits only units in state 2.
 */
#include "localctp/localmanager/loctradeprocessmanager.h"

#include "localctp/localmanager/loctradecommandreqctpcondorderinsert.h"
#include "localctp/localmanager/loctradecommandreqorderinsert.h"
#include "localctp/localmanager/loctradecommands.h"
#include "localctp/localmanager/loctradecommandstartunit.h"
#include "localctp/localmanager/loctradecommandstopunit.h"
#include "localctp/localmanager/loctradeprocessunit.h"
#include "localctp/loccustomnumberbook.h"
#include "model/mrvrecordmetatypes.h"
#include "service/mrvaccountlinknotice.h"
#include "service/mrvlogmanager.h"
#include "util/mrvstringutil.h"

#include <easylogging++.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QMutexLocker>
#include <QTimer>

namespace {

// Grades a start or stop for its completion: none of 3 failed gives 0, 1 of 3 gives 1, 3 of 3
// gives 2. The zero test comes first, so an empty request counts as a success and not as "all
// failed".
int outcomeOf(int failed, int requested)
{
    if (failed == 0)
        return 0;
    return failed < requested ? 1 : 2;
}

} // namespace

LOCTradeProcessManager *LOCTradeProcessManager::getInstance()
{
    // The static is initialized once even when threads race for the first call. That first call
    // also decides which thread the manager and its relogin timer live on, so it belongs on a
    // thread that runs an event loop. The exit routine is registered here, so a program that never
    // asks for the manager has nothing to end.
    static LOCTradeProcessManager *instance = [] {
        qAddPostRoutine(&LOCTradeProcessManager::endUnitsAtExit);
        return new LOCTradeProcessManager();
    }();
    return instance;
}

// Stops the listed units first, so their threads wind down side by side, and only then waits for
// each thread in turn. The waiting goes over m_created, because a unit already taken off m_units
// may still have a running thread; its QPointer reads null once the unit is deleted.
void LOCTradeProcessManager::endUnitsAtExit()
{
    LOCTradeProcessManager *manager = getInstance();
    QList<LOCTradeProcessUnit *> registered;
    QList<QPointer<LOCTradeProcessUnit>> created;
    {
        // Both lists are copied so that the lock is free during the stops and waits, which can
        // last 5 seconds per thread. The mutex is not recursive, and a call such as findUnit would
        // block on it.
        QMutexLocker lock(&manager->m_unitsMutex);
        registered = manager->m_units;
        created = manager->m_created;
    }
    for (LOCTradeProcessUnit *unit : qAsConst(registered))
        unit->stopProcessUnit();
    for (const QPointer<LOCTradeProcessUnit> &unit : qAsConst(created)) {
        // A thread that will not end within the bound is left to the process's end.
        if (unit && !unit->wait(5000))
            LOG(ERROR) << QStringLiteral("本地账户%1的线程未能结束").arg(unit->getTraderID());
    }
}

namespace {
// A unit whose link dropped has ended, and its own stop says nothing: a start stops it too, to
// replace it, and that start is the return from the outage. The user's stop (a logout during the
// outage) ends the outage instead: the account's next start is no return.
void endedByTheUser(const LOCTradeProcessUnit &unit)
{
    MRVAccountLinkNotice::linkStopped(unit.getTraderID());
}
} // namespace

LOCTradeProcessManager::LOCTradeProcessManager(QObject *parent)
    : QObject(parent)
{
    // The units' reports cross threads.
    registerRecordMetaTypes();
    // The cloud road's own pace of trying a dropped account again is its period check; the local
    // road tries at the pace of its funds tick.
    m_relogin.setInterval(3000);
    connect(&m_relogin, &QTimer::timeout, this, &LOCTradeProcessManager::reloginDropped);
}

bool LOCTradeProcessManager::isReconnecting(const QString &traderId) const
{
    QMutexLocker lock(&m_unitsMutex);
    return m_outages.contains(traderId);
}

void LOCTradeProcessManager::setStartAllowed(std::function<bool()> allowed)
{
    // Only reloginDropped asks this function; starts requested through startTrading or
    // startSingleAccountTrading do not. An empty function counts as permission.
    m_startAllowed = std::move(allowed);
}

void LOCTradeProcessManager::setReloginIntervalMs(int ms)
{
    // On a running timer the new interval begins a fresh countdown.
    m_relogin.setInterval(ms);
}

// Opens an outage for an account whose link was lost. The report arrives queued, so the world may
// have moved on: the account must still have a unit whose run ended as dropped, and no stop of it
// or of all may have been entered after stopMark. An active timer is not restarted, so with the
// 3000 ms interval an account dropping at 0 s and another at 2 s are both tried at 3 s.
void LOCTradeProcessManager::unitDropped(const QString &traderId, quint64 stopMark)
{
    LOCTradeProcessUnit *unit = findUnit(traderId);
    // A stop or a start of the account since the drop has taken it over.
    if (!unit || unit->runEnd() != LOCTradeProcessUnit::RunEnd::Dropped || m_stops.allStoppedSince(stopMark)
        || m_stops.stoppedSince(stopMark, traderId))
        return;
    // The account is copied before the lock is taken. The outage keeps this copy because the
    // relogin replaces the unit it came from.
    const MRVHttpAccount account = unit->account();
    {
        QMutexLocker lock(&m_unitsMutex);
        m_outages.insert(traderId, account);
    }
    // The drop and the return are said by the link notice (or the account's keeper).
    if (!m_relogin.isActive())
        m_relogin.start();
}

// Ends one outage and logs the line, if any, only when the outage was still there, so an outage
// already ended by a stop gets no second message. The lock is released before logging.
void LOCTradeProcessManager::endOutage(const QString &traderId, const QString &line)
{
    {
        QMutexLocker lock(&m_unitsMutex);
        if (!m_outages.remove(traderId))
            return;
    }
    // A keeper says the end of its account's retries in its own words.
    if (!line.isEmpty() && !MRVAccountLinkNotice::isSaidElsewhere(traderId))
        MRVLogManager::getInstance()->addLog(LogWarning, line);
}

void LOCTradeProcessManager::endOutages(const QStringList &traderIds)
{
    QMutexLocker lock(&m_unitsMutex);
    // An empty list means all outages here, so a caller with a list of its own has to rule out the
    // empty case first.
    if (traderIds.isEmpty())
        m_outages.clear();
    for (const QString &id : traderIds)
        m_outages.remove(id);
}

// One pass over the dropped accounts: each outage ends, waits for the next tick, or leads to a new
// start. The checks go from the reasons to give up to the reasons to wait, and only an account
// that passes them all is started.
void LOCTradeProcessManager::reloginDropped()
{
    // A start pauses in an event loop, where this timer can fire again.
    if (m_reloggingIn)
        return;
    m_reloggingIn = true;
    // The loop walks a copy, since a start's pause lets stops and new drops change m_outages
    // meanwhile. Entries that vanished are caught by the isReconnecting check, and new ones wait
    // for the next tick.
    QHash<QString, MRVHttpAccount> outages;
    {
        QMutexLocker lock(&m_unitsMutex);
        outages = m_outages;
    }
    for (auto it = outages.cbegin(); it != outages.cend(); ++it) {
        const QString &id = it.key();
        const QString name = it.value().accountName;
        // A stop handled in an earlier start's pause has ended this outage.
        if (!isReconnecting(id))
            continue;
        LOCTradeProcessUnit *unit = findUnit(id);
        if (m_startAllowed && !m_startAllowed()) {
            // The daily logout stops every account: the user starts it again after the window. A
            // try of this outage still under way is a start the window forbids.
            endOutage(id, tr("处于自动注销时段，账户%1不再自动重新登录").arg(name));
            // State 1 is a login still in progress. The outage is already closed at this point, so
            // no later tick would come back to stop it.
            if (unit && unit->getStatus() == 1)
                unit->stopProcessUnit();
            continue;
        }
        if (!unit) {
            endOutage(id, QString());
            continue;
        }
        const int state = unit->getStatus();
        if (state == 2) {
            endOutage(id, QString()); // back: the link notice says so
            continue;
        }
        if (state == 1 || state == 3 || unit->isRunning())
            continue; // a try under way, or a run still ending
        // This has to come after the state checks: the way a run ended says something about the
        // last try only once no try is under way.
        if (unit->runEnd() == LOCTradeProcessUnit::RunEnd::Refused) {
            endOutage(id, tr("账户%1的重新登录被柜台拒绝，不再自动重新登录，请检查账户后手动启动").arg(name));
            continue;
        }
        // The start is the ordinary one, with failed units replaced and no completion. The stops
        // it makes inside are not entered in the ledger, so they do not count as the user's and
        // the outage stays open until a later tick finds state 2.
        startAccounts("startTrading开始（断线重新登录）", true, {it.value()}, {});
    }
    {
        // The table is read again rather than the copy, because an account may have dropped during
        // the pauses. Outages ended by a stop leave the timer running until this point.
        QMutexLocker lock(&m_unitsMutex);
        if (m_outages.isEmpty())
            m_relogin.stop();
    }
    m_reloggingIn = false;
}

LOCTradeProcessManager::~LOCTradeProcessManager()
{
    // Destroying a QThread that still runs aborts the process, so a unit is deleted only after its
    // wait has succeeded.
    for (LOCTradeProcessUnit *unit : qAsConst(m_units)) {
        unit->stopProcessUnit();
        // A stopped run ends within a second or so; a thread that will not end is left alone.
        if (unit->wait(5000))
            delete unit;
    }
}

void LOCTradeProcessManager::setUnitEnvironment(const LOCUnitEnvironment &environment)
{
    // Read each time a unit is made, so a change reaches only units created after it.
    m_environment = environment;
}

// A start pause of 0 or less switches the pause off, and with it the chance for a stop to be
// handled between two starts. The stop step is used up to five times per account.
void LOCTradeProcessManager::setPacing(int startPauseMs, int stopWaitStepMs)
{
    m_startPauseMs = startPauseMs;
    m_stopWaitStepMs = stopWaitStepMs;
}

// Takes the mutex itself, so it must not be called with m_unitsMutex held. The lock covers only
// the search; the returned unit is used after it is released.
LOCTradeProcessUnit *LOCTradeProcessManager::findUnit(const QString &traderId) const
{
    QMutexLocker lock(&m_unitsMutex);
    for (LOCTradeProcessUnit *unit : m_units) {
        if (unit->getTraderID() == traderId)
            return unit;
    }
    return nullptr;
}

LOCTradeProcessUnit *LOCTradeProcessManager::getProcessUnit(const QString &traderid) const
{
    return findUnit(traderid);
}

int LOCTradeProcessManager::getProcessUnitStatus(const QString &traderId) const
{
    const LOCTradeProcessUnit *unit = findUnit(traderId);
    return unit ? unit->getStatus() : 6;
}

// The connection is made before the thread is checked. In the other order a thread ending between
// the two steps would never have its unit deleted. If both paths ask for the deletion, the second
// deleteLater has no effect.
void LOCTradeProcessManager::disposeUnit(LOCTradeProcessUnit *unit)
{
    connect(unit, &QThread::finished, unit, &QObject::deleteLater);
    if (!unit->isRunning())
        unit->deleteLater();
}

// The result says whether the account has a unit, not whether it was removed: a unit that has not
// stopped stays in the list and still gives true. Removing a stopped one also ends its outage,
// without a log line, so the timer does not bring the account back.
bool LOCTradeProcessManager::removeProcessUnit(const QString &traderid)
{
    LOCTradeProcessUnit *unit = findUnit(traderid);
    if (!unit)
        return false;
    if (unit->isStopped()) {
        {
            QMutexLocker lock(&m_unitsMutex);
            m_units.removeOne(unit);
            m_outages.remove(traderid);
        }
        disposeUnit(unit);
    }
    return true;
}

std::shared_ptr<LOCCustomNumberBook> LOCTradeProcessManager::customNumbersOf(const QString &traderId)
{
    QMutexLocker lock(&m_unitsMutex);
    // The reference points into the hash, so it is filled and copied out under the lock, before
    // another insertion could move the entry. A replacement unit gets the same book as its
    // predecessor.
    std::shared_ptr<LOCCustomNumberBook> &book = m_customNumbers[traderId];
    if (!book)
        book = std::make_shared<LOCCustomNumberBook>();
    return book;
}

// Makes and starts a unit but does not list it: the caller adds it to m_units, and until then
// findUnit does not see it. It is entered in m_created before the start, so the wait at exit
// covers its thread from the beginning.
LOCTradeProcessUnit *LOCTradeProcessManager::startNewUnit(const MRVHttpAccount &account)
{
    auto *unit = new LOCTradeProcessUnit(this, nullptr, m_environment);
    {
        QMutexLocker lock(&m_unitsMutex);
        // Drops the pointers of units deleted since, so the list does not grow with each restart.
        m_created.removeAll(nullptr);
        m_created << unit;
    }
    // The number book and the login data are handed over while the unit's thread is not yet
    // running.
    unit->setCustomNumbers(customNumbersOf(QString::number(account.id)));
    unit->setCTPLoginInfo(account);
    if (unit->startProcessUnit())
        return unit;
    unit->stopProcessUnit();
    disposeUnit(unit);
    return nullptr;
}

// The common path of all starts. Accounts are handled one after another, and only a unit that
// really started costs a pause: ten new accounts at 300 ms take about 3 seconds, accounts already
// running take none. The accounts list must stay unchanged for that whole time, as the loop refers
// into it. The completion runs once, on this thread, before the method returns.
void LOCTradeProcessManager::startAccounts(const char *logLine, bool replaceFailed,
                                           const QList<MRVHttpAccount> &accounts, Completion completion)
{
    LOG(INFO) << logLine;
    // Taken before the first account, so that only stops made during this start count against it
    // and earlier ones do not.
    const quint64 since = m_stops.mark();
    QList<MRVHttpAccount> failed;
    QStringList notStarted;
    int existing = 0;
    for (int i = 0; i < accounts.size(); ++i) {
        const MRVHttpAccount &account = accounts.at(i);
        // A stop handled in a pause ends the starts of what it stops; a stop of all ends the rest.
        if (m_stops.allStoppedSince(since)) {
            for (int j = i; j < accounts.size(); ++j)
                notStarted << accounts.at(j).accountName;
            break;
        }
        if (m_stops.stoppedSince(since, QString::number(account.id))) {
            notStarted << account.accountName;
            continue;
        }
        LOCTradeProcessUnit *unit = findUnit(QString::number(account.id));
        bool started = false;
        if (unit) {
            // One line per account is the verbose log's; the start's one line below counts them.
            VLOG(1) << QStringLiteral("在Manager中已经存在Trader:%1").arg(account.toString());
            ++existing;
            // State 0 is started in place. States 3 and 4, and 5 when replaceFailed is set, get a
            // new unit. In any other case, such as 1 or 2, the unit is left as it is, and the
            // account counts neither as started nor as failed.
            const int state = unit->getStatus();
            if (state == 0) {
                started = unit->startProcessUnit();
                if (!started) {
                    unit->stopProcessUnit();
                    failed << account;
                }
            } else if (state == 3 || state == 4 || (state == 5 && replaceFailed)) {
                // The old unit leaves the list before the new one is made, so an account is not
                // listed twice. If the new one does not start, the account is left without a unit
                // and its status reads 6.
                unit->stopProcessUnit();
                {
                    QMutexLocker lock(&m_unitsMutex);
                    m_units.removeOne(unit);
                }
                disposeUnit(unit);
                LOCTradeProcessUnit *fresh = startNewUnit(account);
                started = fresh != nullptr;
                if (fresh) {
                    QMutexLocker lock(&m_unitsMutex);
                    m_units << fresh;
                } else {
                    failed << account;
                }
            }
        } else {
            LOG(INFO) << QStringLiteral("正式启动ProcessUnit，登录信息为:%1").arg(account.toString());
            LOCTradeProcessUnit *fresh = startNewUnit(account);
            started = fresh != nullptr;
            if (fresh) {
                QMutexLocker lock(&m_unitsMutex);
                m_units << fresh;
            } else {
                failed << account;
            }
        }
        // Spreads the counter connections of many accounts over time.
        if (started && m_startPauseMs > 0)
            MRVStringUtil::waitMs(m_startPauseMs);
    }
    if (existing > 0)
        LOG(INFO) << QStringLiteral("在Manager中已经存在Trader的账户:%1个").arg(existing);
    if (!notStarted.isEmpty())
        MRVLogManager::getInstance()->addLog(LogInfo, tr("账户启动已被停止，未启动的账户名为%1").arg(notStarted.join(',')));
    if (!completion)
        return;
    // The command lives on the stack, so the completion may use the pointer only during the call.
    // Accounts left out because of a stop are not in the failed list: with 3 asked for, 1 left out
    // and none failed, the result is 0.
    LOCTradeCommandStartUnit command;
    command.m_accountList = accounts;
    command.m_failedAccountList = failed;
    command.m_resultType = outcomeOf(failed.size(), accounts.size());
    completion(&command);
}

// Also replaces units in state 5, so a failed account gets a new try.
void LOCTradeProcessManager::startTrading(const QList<MRVHttpAccount> &accounts, Completion completion)
{
    startAccounts("startTrading开始", true, accounts, std::move(completion));
}

// Differs from startTrading in one point: a unit in state 5 is left alone.
void LOCTradeProcessManager::startSingleAccountTrading(const QList<MRVHttpAccount> &accounts, Completion completion)
{
    startAccounts("startSingleAccountTrading开始", false, accounts, std::move(completion));
}

// Stops the accounts one by one and waits for each. An account without a unit, or whose unit is
// not working, is already where the caller wants it and is not reported as failed.
void LOCTradeProcessManager::stopTrading(const QList<MRVHttpAccount> &accounts, Completion completion)
{
    LOG(INFO) << "slotStopTrading开始";
    QStringList ids;
    for (const MRVHttpAccount &account : accounts)
        ids << QString::number(account.id);
    // The ledger entry comes before any unit is touched. This call may be running inside the pause
    // of a start, which finds the entry when it resumes and leaves these accounts out.
    m_stops.stopped(ids);
    // endOutages reads an empty list as all outages, so a stop of no accounts must not reach it.
    if (!ids.isEmpty())
        endOutages(ids);
    QList<MRVHttpAccount> failed;
    for (const MRVHttpAccount &account : accounts) {
        LOCTradeProcessUnit *unit = findUnit(QString::number(account.id));
        if (!unit)
            continue;
        if (!unit->isWorking()) {
            endedByTheUser(*unit);
            continue;
        }
        if (!unit->stopProcessUnit()) {
            failed << account;
            continue;
        }
        bool stopped = unit->isStopped();
        // Waits in up to five steps, about 1.5 seconds at 300 ms, and looks at the unit after
        // each. The nested event loop keeps this thread handling its events meanwhile. A unit not
        // stopped by then is reported as failed, though its stop has been asked for and may still
        // complete.
        for (int step = 0; step < 5 && !stopped; ++step) {
            QTimer timer;
            timer.setSingleShot(true);
            QEventLoop loop;
            connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
            timer.start(m_stopWaitStepMs);
            loop.exec();
            stopped = unit->isStopped();
        }
        if (!stopped)
            failed << account;
    }
    if (!completion)
        return;
    LOCTradeCommandStopUnit command;
    command.m_accountList = accounts;
    command.m_failedAccountList = failed;
    command.m_resultType = outcomeOf(failed.size(), accounts.size());
    completion(&command);
}

// Stops everything without waiting for the threads. Ledger and outages come first, so neither a
// start in its pause nor the relogin timer brings an account back. True means that every unit
// accepted its stop; one that did not stays in the list and can be stopped again.
bool LOCTradeProcessManager::stopAllProcessUnits()
{
    m_stops.stoppedAll();
    endOutages({});
    QList<LOCTradeProcessUnit *> units;
    {
        QMutexLocker lock(&m_unitsMutex);
        // Copied so that the stops below run without the lock.
        units = m_units;
    }
    bool all = true;
    // The stops' link reports reach the application's thread in one call, not one each.
    const MRVAccountLinkNotice::Batch linkReports;
    QList<LOCTradeProcessUnit *> stopped;
    for (LOCTradeProcessUnit *unit : qAsConst(units)) {
        // Asked before the stop, which can itself change the answer.
        if (!unit->isWorking())
            endedByTheUser(*unit);
        const bool ok = unit->stopProcessUnit();
        all = ok && all;
        if (ok)
            stopped << unit;
    }
    // A stopped unit leaves the manager: the account's next start (the next login's) makes a new
    // one rather than replacing the old one within the start's pause.
    {
        QMutexLocker lock(&m_unitsMutex);
        for (LOCTradeProcessUnit *unit : qAsConst(stopped))
            m_units.removeOne(unit);
    }
    for (LOCTradeProcessUnit *unit : qAsConst(stopped))
        disposeUnit(unit);
    return all;
}

// The gate in front of each request. Either it returns the unit and leaves the completion
// untouched for the request, or it returns null after calling the completion itself with a
// refusal, so the caller has nothing more to report. The refusal is delivered before the request
// method returns, and its command is valid only during that call.
template <class NoUnit, class Unconfirmed>
LOCTradeProcessUnit *LOCTradeProcessManager::confirmedUnit(const QString &traderId, const Completion &completion) const
{
    LOCTradeProcessUnit *unit = findUnit(traderId);
    if (!unit) {
        LOG(ERROR) << QStringLiteral("未能找到对应的tradeID：") << traderId;
        if (completion) {
            NoUnit command;
            command.m_result = -2;
            completion(&command);
        }
        return nullptr;
    }
    // Only state 2 passes. The state is read once, so the unit may still leave it before the
    // request is carried out.
    if (unit->getStatus() != 2) {
        LOG(ERROR) << QStringLiteral("process unit的当前状态错误:%1   tradeID：%2")
                          .arg(QString::number(unit->getStatus()), traderId);
        if (completion) {
            Unconfirmed command;
            command.m_result = -1;
            completion(&command);
        }
        return nullptr;
    }
    return unit;
}

void LOCTradeProcessManager::settlementInfoConfirm(const QString &traderId, Completion completion)
{
    if (auto *unit = confirmedUnit<LOCTradeCommandReqSettlementInfoConfirm>(traderId, completion))
        unit->reqSettlementInfoConfirm(std::move(completion));
}

void LOCTradeProcessManager::reqQrySettlementInfo(const QString &traderId, Completion completion)
{
    if (auto *unit = confirmedUnit<LOCTradeCommandReqQrySettlementInfo>(traderId, completion))
        unit->reqQrySettlementInfo(std::move(completion));
}

void LOCTradeProcessManager::reqQryDayOrMonthSettlementInfo(const QString &traderId, const QString &date,
                                                            QuerySettlementInfoType type, Completion completion)
{
    if (auto *unit = confirmedUnit<LOCTradeCommandReqQryDayOrMonthSettlementInfo>(traderId, completion))
        unit->reqQryDayOrMonthSettlementInfo(date, type, std::move(completion));
}

void LOCTradeProcessManager::reqQryTradingAccount(const QString &traderId, Completion completion)
{
    // The one request whose two refusals differ in class: without a unit the completion gets the
    // request command, type 7 with -2, and with an unconfirmed unit the answer command, type 8
    // with -1. A completion should look at the type before casting.
    if (auto *unit = confirmedUnit<LOCTradeCommandReqQryTradingAccount, LOCTradeCommandRspQryTradingAccount>(
            traderId, completion))
        unit->reqQryTradingAccount(std::move(completion));
}

void LOCTradeProcessManager::reqQryInstrumentMarginRate(const QString &traderId, const QString &instrumentId,
                                                        LOCTradeHedgeType hedge, Completion completion)
{
    if (auto *unit = confirmedUnit<LOCTradeCommandReqQryInstrumentMarginRate>(traderId, completion))
        unit->reqQryInstrumentMarginRate(instrumentId, hedge, std::move(completion));
}

void LOCTradeProcessManager::reqQryInstrumentCommissionRate(const QString &traderId, const QString &instrumentId,
                                                            Completion completion)
{
    if (auto *unit = confirmedUnit<LOCTradeCommandReqQryInstrumentCommissionRate>(traderId, completion))
        unit->reqQryInstrumentCommissionRate(instrumentId, std::move(completion));
}

void LOCTradeProcessManager::reqOrderAction(const QString &traderId, const QString &orderId, Completion completion)
{
    if (auto *unit = confirmedUnit<LOCTradeCommandReqOrderAction>(traderId, completion))
        unit->reqOrderAction(orderId, std::move(completion));
}

LOCTradeDirectionType LOCTradeProcessManager::mapDirection(MRVTradeDirectionType direction)
{
    // Anything other than a buy is sent as a sell.
    return direction == TradeDirectionBuy ? LOC_D_Buy : LOC_D_Sell;
}

// Open and close-today are matched by name; every other value becomes a plain close.
LOCTradeOffsetType LOCTradeProcessManager::mapOffset(MRVTradeOffsetType offset)
{
    if (offset == TradeOffsetOpen)
        return LOC_OF_Open;
    if (offset == TradeOffsetCloseToday)
        return LOC_OF_CloseToday;
    return LOC_OF_Close;
}

LOCTradeOrderPriceType LOCTradeProcessManager::mapPriceType(MRVTradeOrderType orderType)
{
    // Every type except the market price goes out as a limit order, so its price counts as the
    // limit.
    return orderType == TradeOrderMarketPrice ? LOC_OPT_AnyPrice : LOC_OPT_LimitPrice;
}

LOCTradeHedgeType LOCTradeProcessManager::mapHedge(MRVTradeHedgeType hedge)
{
    // The switch works on the number, so a value outside 0 to 2 also lands somewhere: both 3 and
    // an unexpected 7 become market maker.
    switch (int(hedge)) {
    case 0:
        return LOC_HF_Speculation;
    case 1:
        return LOC_HF_Arbitrage;
    case 2:
        return LOC_HF_Hedge;
    default:
        return LOC_HF_MarketMaker;
    }
}

void LOCTradeProcessManager::reqOrderInsert(const QString &traderId, const MRVInstrumentResolution &instrument,
                                            MRVTradeDirectionType direction, MRVTradeOffsetType offset, double price,
                                            int volume, int custom, MRVTradeOrderType orderType,
                                            MRVTradeHedgeType hedge, Completion completion)
{
    // The enumerations are mapped only once the unit has passed the gate; volume, price and custom
    // number go on unchanged.
    if (auto *unit = confirmedUnit<LOCTradeCommandReqOrderInsert>(traderId, completion))
        unit->reqOrderInsert(instrument, mapDirection(direction), mapOffset(offset), price, volume, custom,
                             mapPriceType(orderType), mapHedge(hedge), std::move(completion));
}

void LOCTradeProcessManager::reqCTPConditionOrderInsert(const QString &traderId,
                                                        const MRVInstrumentResolution &instrument,
                                                        CTPConditionOrderDirection direction,
                                                        CTPConditionOrderOffset offset,
                                                        CTPConditionOrderPriceTriggerMode triggerMode,
                                                        double triggerPrice,
                                                        CTPConditionOrderPriceInputMode priceInputMode,
                                                        double limitPrice, int volume,
                                                        CTPConditionOrderValidTimeRange validTimeRange, int customNo,
                                                        Completion completion)
{
    // Unlike a plain order, the condition order's enumerations are passed on unmapped. The caller
    // cannot choose the hedge type: it is fixed to speculation here.
    if (auto *unit = confirmedUnit<LOCTradeCommandReqCTPCondOrderInsert>(traderId, completion))
        unit->reqCTPConditionOrderInsert(instrument, direction, offset, triggerMode, triggerPrice, priceInputMode,
                                         limitPrice, volume, validTimeRange, customNo, ConditionHedgeSpeculation,
                                         std::move(completion));
}
