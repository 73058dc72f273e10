/*
 * Carries the account port's commands to the local trading engine and turns its finished command
 * objects into the port's records. A handler is tied to its context by guarded and wrapped by
 * completion, and the engine calls the wrapper with the command. Starts and stops are moved to the
 * process manager's thread and close-and-reverse to the data hub's, while the other orders and the
 * queries call the manager on the caller's thread. Close-and-reverse and the unfinished orders
 * fill their record on the spot, without an engine command to convert.
 */
#include "manager/mrvlocalaccountcommands.h"

#include "localctp/localmanager/loccommandtexts.h"
#include "manager/loccomplicatedtrademanager.h"
#include "localctp/localmanager/loctradecommands.h"
#include "localctp/localmanager/loctradecommandstartunit.h"
#include "localctp/localmanager/loctradecommandstopunit.h"
#include "localctp/localmanager/loctradeprocessmanager.h"
#include "localctp/localmanager/loctradeprocessunit.h"
#include "manager/mrvtraderdatamanager.h"

#include <QDateTime>
#include <QThread>

namespace {

using Command = MRVAccountCommandResult::Command;
using Deliver = std::function<void(const MRVAccountCommandResult &)>;

LOCTradeProcessManager *manager()
{
    return LOCTradeProcessManager::getInstance();
}

LOCTradeProcessManager::Completion completion(Command command, Deliver deliver)
{
    // The manager gets an empty function and not a wrapper around one: calling an empty
    // std::function throws.
    if (!deliver)
        return {};
    // The command is only read while this call lasts; what is delivered is a record filled from
    // it.
    return [command, deliver = std::move(deliver)](LOCTradeCommandBase *c) {
        deliver(MRVLocalAccountCommands::toResult(command, c));
    };
}

// Runs work on owner's thread: at once when already there (the engine's start and stop answer
// before they return, as the callers there expect), else queued.
void onThreadOf(QObject *owner, std::function<void()> work)
{
    // Queued work may run after the caller has returned, so it must own copies of what it uses. It
    // also needs an event loop on the owner's thread, and Qt drops it if the owner is destroyed
    // first.
    if (owner->thread() == QThread::currentThread())
        work();
    else
        QMetaObject::invokeMethod(owner, std::move(work), Qt::QueuedConnection);
}

// Gives null both when the command is of another kind and when it carries no answer, so callers
// need a single test. The pointer is borrowed from the command and must not be kept beyond it.
template <class Rsp>
const Rsp *answerOf(const LOCTradeCommandBase *command)
{
    auto *query = dynamic_cast<const LOCTradeCommandQueryT<Rsp> *>(command);
    return query ? query->m_rsp : nullptr;
}

// The error comes from the response and the rates from the model inside it. The rates are copied
// even when the error number is not 0, so a reader has to look at errorCode before using them.
InstrumentMarginRateData marginRecord(const LOCTradeCommandRspQryInstrumentMarginRate &rsp)
{
    const LOCInstrumentMarginRateModel &m = rsp.m_marginRate;
    InstrumentMarginRateData d;
    d.errorCode = rsp.m_errorID;
    d.errorMessage = rsp.m_errorMsg;
    d.instrumentID = m.m_instrumentID;
    // The record holds this in 8 bits, as it does the hedge flag below: a value outside -128 to
    // 127 would not survive the cast.
    d.investorRange = qint8(m.m_investorRange);
    d.brokerID = m.m_brokerID;
    d.investorID = m.m_investorID;
    d.hedgeFlag = qint8(m.m_hedgeType);
    d.longMarginRatioByMoney = m.m_longMarginRatioByMoney;
    d.longMarginRatioByVolume = m.m_longMarginRatioByVolume;
    d.shortMarginRatioByMoney = m.m_shortMarginRatioByMoney;
    d.shortMarginRatioByVolume = m.m_shortMarginRatioByVolume;
    return d;
}

// Opening, closing and closing today's position each have a ratio by money and one by volume. All
// six are copied unchanged, and combining them is left to the reader. As with the margin, an error
// does not stop the copying.
InstrumentCommissionRateData commissionRecord(const LOCTradeCommandRspQryInstrumentCommissionRate &rsp)
{
    const LOCInstrumentCommissionRateModel &m = rsp.m_commissionRate;
    InstrumentCommissionRateData d;
    d.errorCode = rsp.m_errorID;
    d.errorMessage = rsp.m_errorMsg;
    d.investorRange = qint8(m.m_investorRange);
    d.brokerID = m.m_brokerID;
    d.investorID = m.m_investorID;
    d.openRatioByMoney = m.m_openRatioByMoney;
    d.openRatioByVolume = m.m_openRatioByVolume;
    d.closeRatioByMoney = m.m_closeRatioByMoney;
    d.closeRatioByVolume = m.m_closeRatioByVolume;
    d.closeTodayRatioByMoney = m.m_closeTodayRatioByMoney;
    d.closeTodayRatioByVolume = m.m_closeTodayRatioByVolume;
    d.instrumentID = m.m_instrumentID;
    return d;
}

SettlementInfoData statementRecord(const LOCTradeCommandRspQrySettlementInfo &rsp)
{
    SettlementInfoData d;
    d.errorCode = rsp.m_errorID;
    d.errorMessage = rsp.m_errorMsg;
    // The record's field names are general: on this road infoNumber holds the settlement id,
    // infoText1 the trading day and infoText2 the investor id.
    d.infoNumber = rsp.m_settlementInfo.m_settlementID;
    d.infoText1 = rsp.m_settlementInfo.m_tradingDay;
    d.infoText2 = rsp.m_settlementInfo.m_investorID;
    d.content = rsp.m_settlementInfo.m_content;
    return d;
}

} // namespace

// The code has two sources: starts and stops report m_resultType and return at once, everything
// else reports m_result after the switch. The two are different scales, so a handler has to read
// code together with command.
MRVAccountCommandResult MRVLocalAccountCommands::toResult(Command command, const LOCTradeCommandBase *c)
{
    MRVAccountCommandResult result;
    result.command = command;
    result.road = MRVAccountRoad::Local;
    // No command means code -2 here, where the cloud road uses -9999: callers must not compare
    // such codes across the roads.
    if (!c) {
        result.code = -2;
        result.message = locCommandResultText(result.code);
        return result;
    }
    switch (command) {
    case MRVAccountCommandResult::Start:
    case MRVAccountCommandResult::SingleAccountStart:
        if (auto *s = dynamic_cast<const LOCTradeCommandStartUnit *>(c)) {
            // This is the outcome for the whole list; the failed accounts are named beside it. The
            // message stays empty, so the handler has to word the outcome itself.
            result.code = s->m_resultType;
            result.failedAccounts = s->m_failedAccountList;
        }
        return result;
    case MRVAccountCommandResult::Stop:
        if (auto *s = dynamic_cast<const LOCTradeCommandStopUnit *>(c)) {
            result.code = s->m_resultType;
            result.failedAccounts = s->m_failedAccountList;
        }
        return result;
    case MRVAccountCommandResult::SettlementInfo:
        // Without an answer the statement and returnCode keep their defaults, and only the code
        // set after the switch tells what happened. The two rate queries below behave the same
        // way.
        if (auto *rsp = answerOf<LOCTradeCommandRspQrySettlementInfo>(c)) {
            result.settlementInfo = statementRecord(*rsp);
            result.returnCode = rsp->m_errorID;
        }
        break;
    case MRVAccountCommandResult::MarginRate:
        if (auto *rsp = answerOf<LOCTradeCommandRspQryInstrumentMarginRate>(c)) {
            result.marginRate = marginRecord(*rsp);
            result.returnCode = rsp->m_errorID;
        }
        break;
    case MRVAccountCommandResult::CommissionRate:
        if (auto *rsp = answerOf<LOCTradeCommandRspQryInstrumentCommissionRate>(c)) {
            result.commissionRate = commissionRecord(*rsp);
            result.returnCode = rsp->m_errorID;
        }
        break;
    // Orders and cancels end up here: they carry no answer object to unpack, so returnCode keeps
    // its default and m_result is all they report.
    default:
        break;
    }
    result.code = c->m_result;
    // The text is made from the whole command and not from the number alone, unlike in the null
    // case above, where there is no command to ask.
    if (result.code != 0)
        result.message = locCommandResultText(*c);
    return result;
}

void MRVLocalAccountCommands::startAccounts(const QList<MRVHttpAccount> &accounts, QObject *context, Handler handler)
{
    LOCTradeProcessManager *m = manager();
    // The handler is guarded and wrapped here, on the caller's thread, and only the finished
    // wrapper travels with the work. When the caller is already on the manager's thread the start
    // runs inside this call, so anything the handler relies on must be in place beforehand.
    onThreadOf(m, [m, accounts, done = completion(MRVAccountCommandResult::Start, guarded(context, std::move(handler)))] {
        m->startTrading(accounts, done);
    });
}

void MRVLocalAccountCommands::startSingleAccount(const MRVHttpAccount &account, QObject *context, Handler handler)
{
    LOCTradeProcessManager *m = manager();
    onThreadOf(m, [m, account,
                   done = completion(MRVAccountCommandResult::SingleAccountStart, guarded(context, std::move(handler)))] {
        // The engine has a separate request for a single account, unlike the cloud road, but it
        // too takes a list, here of one.
        m->startSingleAccountTrading({account}, done);
    });
}

void MRVLocalAccountCommands::stopAccounts(const QList<MRVHttpAccount> &accounts, QObject *context, Handler handler)
{
    // Runs at once on the caller's thread, even when the stop itself is queued, so the held orders
    // are dealt with before the units are asked to stop.
    endHeldOrders(accounts);
    // The stop waits for each unit: off the owner's thread it is handed over, so that a caller such
    // as the quote thread keeps running meanwhile.
    LOCTradeProcessManager *m = manager();
    onThreadOf(m, [m, accounts, done = completion(MRVAccountCommandResult::Stop, guarded(context, std::move(handler)))] {
        m->stopTrading(accounts, done);
    });
}

void MRVLocalAccountCommands::insertOrder(const QString &traderId, const MRVInstrumentResolution &instrument,
                                          MRVTradeDirectionType direction, MRVTradeOffsetType offset, double price,
                                          int volume, int customNo, MRVTradeOrderType orderType,
                                          MRVTradeHedgeType hedge, QObject *context, Handler handler)
{
    // The whole resolution is handed on, where the cloud road sends the id alone. There is no
    // check for a login taken over elsewhere either: that refusal belongs to the cloud accounts.
    manager()->reqOrderInsert(traderId, instrument, direction, offset, price, volume, customNo, orderType, hedge,
                              completion(MRVAccountCommandResult::OrderInsert, guarded(context, std::move(handler))));
}

void MRVLocalAccountCommands::cancelOrder(const QString &traderId, const QString &orderId, QObject *context,
                                          Handler handler)
{
    manager()->reqOrderAction(traderId, orderId,
                              completion(MRVAccountCommandResult::OrderAction, guarded(context, std::move(handler))));
}

void MRVLocalAccountCommands::insertConditionOrder(
    const QString &traderId, const MRVInstrumentResolution &instrument, CTPConditionOrderDirection direction,
    CTPConditionOrderOffset offset, CTPConditionOrderPriceTriggerMode triggerMode, double triggerPrice,
    CTPConditionOrderPriceInputMode priceInputMode, double limitPrice, int volume,
    CTPConditionOrderValidTimeRange validTimeRange, int customNo, QObject *context, Handler handler)
{
    // Called on the caller's thread, like a plain order, and also with the full instrument
    // resolution.
    manager()->reqCTPConditionOrderInsert(
        traderId, instrument, direction, offset, triggerMode, triggerPrice, priceInputMode, limitPrice, volume,
        validTimeRange, customNo,
        completion(MRVAccountCommandResult::ConditionOrderInsert, guarded(context, std::move(handler))));
}

void MRVLocalAccountCommands::closeAndReverse(const QString &traderId, const MRVInstrumentResolution &instrument,
                                              MRVTradeDirectionType direction, bool reverse,
                                              const MRVCustomNoStamp &stamp, QObject *context, Handler handler)
{
    // The close-and-reverse manager reads the data hub's records: it runs on the hub's thread.
    Deliver deliver = guarded(context, std::move(handler));
    // Captures by copy, since the hub's thread may get to this after the references passed in have
    // gone.
    onThreadOf(MRVTraderDataManager::getInstance(), [=] {
        // This road does use the stamp. The day of the week and the sequence are narrowed to
        // signed char, so both have to lie within -128 to 127.
        const CloseAndBackhandReturnType rc = LOCComplicatedTradeManager::getInstance()->closeAndBackhand(
            traderId, instrument, direction, stamp.hour, stamp.minute, stamp.second,
            static_cast<signed char>(stamp.dayOfWeek), static_cast<signed char>(stamp.sequence), reverse);
        // Tested after the call and not before it: the close goes out whether or not an answer is
        // wanted.
        if (!deliver)
            return;
        MRVAccountCommandResult result;
        result.command = MRVAccountCommandResult::CloseAndReverse;
        result.road = MRVAccountRoad::Local;
        // The code is what closeAndBackhand returned on the spot, on that function's own scale. It
        // says whether the operation was started, not how its orders ended.
        result.code = rc;
        if (rc != CloseAndBackhandStarted)
            result.message = closeAndBackhandReturnTypeText(rc);
        deliver(result);
    });
}

void MRVLocalAccountCommands::querySettlementInfo(const QString &traderId, QuerySettlementInfoType type,
                                                  const QString &date, QObject *context, Handler handler)
{
    // Built once ahead of the branch, as exactly one of the two requests takes it over by move.
    LOCTradeProcessManager::Completion done =
        completion(MRVAccountCommandResult::SettlementInfo, guarded(context, std::move(handler)));
    // The plain query asks the counter for its current statement; a day or a month names its date.
    if (type == QuerySettlementInfoPlain)
        manager()->reqQrySettlementInfo(traderId, std::move(done));
    else
        manager()->reqQryDayOrMonthSettlementInfo(traderId, date, type, std::move(done));
}

void MRVLocalAccountCommands::queryMarginRate(const QString &traderId, const QString &instrumentId,
                                              MRVTradeHedgeType hedge, QObject *context, Handler handler)
{
    // The engine has its own hedge type, so the port's value is mapped before it is passed on.
    manager()->reqQryInstrumentMarginRate(
        traderId, instrumentId, LOCTradeProcessManager::mapHedge(hedge),
        completion(MRVAccountCommandResult::MarginRate, guarded(context, std::move(handler))));
}

void MRVLocalAccountCommands::queryCommissionRate(const QString &traderId, const QString &instrumentId,
                                                  QObject *context, Handler handler)
{
    manager()->reqQryInstrumentCommissionRate(
        traderId, instrumentId,
        completion(MRVAccountCommandResult::CommissionRate, guarded(context, std::move(handler))));
}

void MRVLocalAccountCommands::queryUnfinishedOrders(QObject *context, Handler handler)
{
    // Local accounts keep no unfinished orders to report (the list of unfinished orders is the
    // cloud accounts' alone): an empty answer.
    Deliver deliver = guarded(context, std::move(handler));
    // Nothing is sent on this road, so without a handler there is nothing left to do.
    if (!deliver)
        return;
    MRVAccountCommandResult result;
    result.command = MRVAccountCommandResult::UnfinishedOrders;
    result.road = MRVAccountRoad::Local;
    deliver(result);
}

// The number is a process unit's status, to be read with this class's isReady and stateText and
// not with the cloud road's.
int MRVLocalAccountCommands::liveState(const QString &traderId) const
{
    return manager()->getProcessUnitStatus(traderId);
}

bool MRVLocalAccountCommands::isReady(int state) const
{
    // Status 2 alone counts as ready; a higher number is not taken as further along.
    return state == 2;
}

QString MRVLocalAccountCommands::stateText(int state) const
{
    return locProcessUnitStatusText(state);
}

int MRVLocalAccountCommands::counterVariant(const QString &traderId) const
{
    const LOCTradeProcessUnit *unit = manager()->getProcessUnit(traderId);
    // There may be no unit for the id, and then there is no variant to name. The unit is used only
    // within this call and is not kept.
    return unit ? unit->getCTPObjectType() : noVariant;
}

bool MRVLocalAccountCommands::isReconnecting(const QString &traderId) const
{
    return manager()->isReconnecting(traderId);
}
