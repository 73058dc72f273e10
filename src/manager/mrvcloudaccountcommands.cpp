/*
 * Sends account commands to the trader manager and turns each answer into the port's record. A
 * request takes one path: the caller's handler is tied to its context by guarded, completion adds
 * the command it belongs to, and the manager calls that wrapper, which converts the raw result
 * with toResult before delivering it. The methods that send new orders ask refusedNotLive first,
 * and a refused order does not reach the manager. The remaining methods read an account's state
 * from the manager or interpret a state number. No state is kept here.
 */
#include "manager/mrvcloudaccountcommands.h"

#include "trade/mrvcloseandbackhandresult.h"
#include "trade/mrvqryinstrumentcommissionresult.h"
#include "trade/mrvqryinstrumentmarginresult.h"
#include "trade/mrvreqconditionorderinsertresult.h"
#include "trade/mrvreqorderactionresult.h"
#include "trade/mrvreqorderinsertresult.h"
#include "trade/mrvreqqrysettlementinforesult.h"
#include "trade/mrvrequnfinishedorderresult.h"
#include "trade/mrvstarttradingresult.h"
#include "trade/mrvstoptradingresult.h"
#include "manager/mrvtraderdatamanager.h"
#include "service/mrvusermanager.h"
#include "trade/mrvtradermanager.h"
#include "util/mrvstringutil.h"

#include <QCoreApplication>
#include <QTimer>
#include <easylogging++.h>

namespace {

using Command = MRVAccountCommandResult::Command;

MRVTraderManager *manager()
{
    return MRVTraderManager::getInstance();
}

// The manager's completion for a port request; empty when no answer is asked for, so that the
// manager sees the same empty completion as before.
MRVTraderManager::Completion completion(Command command, std::function<void(const MRVAccountCommandResult &)> deliver)
{
    if (!deliver)
        return {};
    // The wrapper neither keeps nor deletes the manager's result: the caller gets a record built
    // during this call. The command is captured because the raw result is not asked what it
    // answers.
    return [command, deliver = std::move(deliver)](MRVBaseCommandResult *r) {
        deliver(MRVCloudAccountCommands::toResult(command, r));
    };
}

// While this login is taken over elsewhere the trade server reports the cloud accounts to the other
// terminal: an order sent from here would go live unseen, with a row that can never follow or
// cancel it. It is refused, as a request the account is not ready for, with the reason; true
// when it was.
bool refusedNotLive(Command command, const std::function<void(const MRVAccountCommandResult &)> &deliver)
{
    if (!MRVUserManager::instance()->isLoginTakenOver())
        return false;
    MRVAccountCommandResult result;
    result.command = command;
    result.road = MRVAccountRoad::Cloud;
    // Only code and message tell of the refusal; returnCode keeps its default, since no server was
    // asked.
    result.code = -999;
    result.message = MRVTraderDataManager::notLiveRefusal();
    // Logged before the handler is looked at, so a refusal nobody listens for still leaves a
    // trace.
    LOG(WARNING) << result.message;
    // Answered later, as a sent request is: the caller has its row in place first.
    if (deliver)
        QTimer::singleShot(0, QCoreApplication::instance(), [deliver, result] { deliver(result); });
    // True without a handler as well: the order is held back either way, and the calling method
    // must return without sending.
    return true;
}

} // namespace

// The code is copied from the base result whatever the command, while return codes, lists and
// records sit in the derived types and are taken after a dynamic_cast. A result of another type
// than the command suggests therefore leaves those fields at their defaults but still delivers its
// code. For example, an order insert that comes back with code 0 and returnCode 5 gives exactly
// these two numbers and no message.
MRVAccountCommandResult MRVCloudAccountCommands::toResult(Command command, const MRVBaseCommandResult *r)
{
    MRVAccountCommandResult result;
    result.command = command;
    result.road = MRVAccountRoad::Cloud;
    // The record names its command and road even when there is no result, so a handler can still
    // tell which request came to nothing.
    if (!r) {
        result.code = -9999;
        result.message = MRVStringUtil::getCommandResultText(result.code);
        return result;
    }
    result.code = r->code;
    // There is no default label: a command without a case of its own falls through to the end and
    // delivers its code and message alone.
    switch (command) {
    case MRVAccountCommandResult::Start:
    // Both commands share this branch because startSingleAccount sends a list of one through the
    // same startTrading request.
    case MRVAccountCommandResult::SingleAccountStart:
        if (auto *s = dynamic_cast<const MRVStartTradingResult *>(r)) {
            result.failedAccounts = s->failedAccounts;
            result.missingBrokerAccounts = s->missingBrokerAccounts;
        }
        // The outcome (1 some, 2 all failed) is no request code with a text of its own.
        return result;
    // Returns before the text lookup, as a start does: message stays empty even when code is not
    // 0, and failedAccounts names the accounts concerned.
    case MRVAccountCommandResult::Stop:
        if (auto *s = dynamic_cast<const MRVStopTradingResult *>(r))
            result.failedAccounts = s->failedAccounts;
        return result;
    case MRVAccountCommandResult::OrderInsert:
        if (auto *s = dynamic_cast<const MRVReqOrderInsertResult *>(r))
            result.returnCode = s->returnCode;
        break;
    case MRVAccountCommandResult::OrderAction:
        if (auto *s = dynamic_cast<const MRVReqOrderActionResult *>(r))
            result.returnCode = s->returnCode;
        break;
    case MRVAccountCommandResult::ConditionOrderInsert:
        if (auto *s = dynamic_cast<const MRVReqConditionOrderInsertResult *>(r))
            result.returnCode = s->returnCode;
        break;
    case MRVAccountCommandResult::CloseAndReverse:
        if (auto *s = dynamic_cast<const MRVCloseAndBackhandResult *>(r))
            result.returnCode = s->returnCode;
        break;
    case MRVAccountCommandResult::SettlementInfo:
        if (auto *s = dynamic_cast<const MRVReqQrySettlementInfoResult *>(r)) {
            result.settlementInfo = s->settlementInfo;
            // The error number stays in the record and is repeated as returnCode, so a handler can
            // test the same field for queries as for orders. The margin and commission answers do
            // likewise.
            result.returnCode = s->settlementInfo.errorCode;
        }
        break;
    case MRVAccountCommandResult::MarginRate:
        if (auto *s = dynamic_cast<const MRVQryInstrumentMarginResult *>(r)) {
            result.marginRate = s->marginRate;
            result.returnCode = s->marginRate.errorCode;
        }
        break;
    case MRVAccountCommandResult::CommissionRate:
        if (auto *s = dynamic_cast<const MRVQryInstrumentCommissionResult *>(r)) {
            result.commissionRate = s->commissionRate;
            result.returnCode = s->commissionRate.errorCode;
        }
        break;
    // Only the list is taken over; returnCode keeps its default for this command.
    case MRVAccountCommandResult::UnfinishedOrders:
        if (auto *s = dynamic_cast<const MRVReqUnfinishedOrderResult *>(r))
            result.unfinishedOrders = s->unfinishedOrders;
        break;
    }
    // Looks at code alone. When code is 0 and returnCode is not, message stays empty and the
    // handler has to find words for the returnCode itself.
    if (result.code != 0)
        result.message = MRVStringUtil::getCommandResultText(result.code);
    return result;
}

// The whole list goes out as one request and comes back as one answer, so a partial failure shows
// in the answer's account lists and not as separate calls of the handler.
void MRVCloudAccountCommands::startAccounts(const QList<MRVHttpAccount> &accounts, QObject *context, Handler handler)
{
    manager()->startTrading(accounts, completion(MRVAccountCommandResult::Start, guarded(context, std::move(handler))));
}

void MRVCloudAccountCommands::startSingleAccount(const MRVHttpAccount &account, QObject *context, Handler handler)
{
    // The cloud road has no rule of its own for a single account.
    manager()->startTrading({account}, completion(MRVAccountCommandResult::SingleAccountStart,
                                                  guarded(context, std::move(handler))));
}

void MRVCloudAccountCommands::stopAccounts(const QList<MRVHttpAccount> &accounts, QObject *context, Handler handler)
{
    // Comes before the stop request, for the same accounts. Nothing here undoes it when the stop
    // then fails for one of them.
    endHeldOrders(accounts);
    manager()->stopTrading(accounts, completion(MRVAccountCommandResult::Stop, guarded(context, std::move(handler))));
}

void MRVCloudAccountCommands::insertOrder(const QString &traderId, const MRVInstrumentResolution &instrument,
                                          MRVTradeDirectionType direction, MRVTradeOffsetType offset, double price,
                                          int volume, int customNo, MRVTradeOrderType orderType,
                                          MRVTradeHedgeType hedge, QObject *context, Handler handler)
{
    // Both outcomes need the guarded handler: the refusal copies it into its delayed answer, and
    // the real request takes it by move. The check must therefore stay ahead of the send, because
    // deliver cannot be relied on after the move.
    Deliver deliver = guarded(context, std::move(handler));
    if (refusedNotLive(MRVAccountCommandResult::OrderInsert, deliver))
        return;
    // The trade server is sent the id alone; it needs nothing else of the instrument.
    manager()->reqOrderInsert(traderId, instrument.id(), direction, offset, price, volume, customNo, orderType,
                              hedge, completion(MRVAccountCommandResult::OrderInsert, std::move(deliver)));
}

// A cancel is not held back while the login is taken over: it puts no new order on the market,
// which is what refusedNotLive prevents.
void MRVCloudAccountCommands::cancelOrder(const QString &traderId, const QString &orderId, QObject *context,
                                          Handler handler)
{
    manager()->reqOrderAction(traderId, orderId,
                              completion(MRVAccountCommandResult::OrderAction, guarded(context, std::move(handler))));
}

void MRVCloudAccountCommands::insertConditionOrder(
    const QString &traderId, const MRVInstrumentResolution &instrument, CTPConditionOrderDirection direction,
    CTPConditionOrderOffset offset, CTPConditionOrderPriceTriggerMode triggerMode, double triggerPrice,
    CTPConditionOrderPriceInputMode priceInputMode, double limitPrice, int volume,
    CTPConditionOrderValidTimeRange validTimeRange, int customNo, QObject *context, Handler handler)
{
    Deliver deliver = guarded(context, std::move(handler));
    // A condition order is refused as early as a plain one, before its trigger reaches the server.
    if (refusedNotLive(MRVAccountCommandResult::ConditionOrderInsert, deliver))
        return;
    // As with a plain order, only the id of the resolved instrument is passed on.
    manager()->reqCTPConditionOrderInsert(
        traderId, instrument.id(), direction, offset, triggerMode, triggerPrice, priceInputMode, limitPrice, volume,
        validTimeRange, customNo, completion(MRVAccountCommandResult::ConditionOrderInsert, std::move(deliver)));
}

void MRVCloudAccountCommands::closeAndReverse(const QString &traderId, const MRVInstrumentResolution &instrument,
                                              MRVTradeDirectionType direction, bool reverse,
                                              const MRVCustomNoStamp &stamp, QObject *context, Handler handler)
{
    Q_UNUSED(stamp) // the trade server numbers the legs itself
    Deliver deliver = guarded(context, std::move(handler));
    // The refusal covers a plain close too, since reverse is not looked at before it.
    if (refusedNotLive(MRVAccountCommandResult::CloseAndReverse, deliver))
        return;
    // The close and the optional reverse travel as one request, so the handler gets one answer for
    // the pair.
    manager()->closeAndBackhand(traderId, instrument.id(), direction, reverse,
                                completion(MRVAccountCommandResult::CloseAndReverse, std::move(deliver)));
}

void MRVCloudAccountCommands::querySettlementInfo(const QString &traderId, QuerySettlementInfoType type,
                                                  const QString &date, QObject *context, Handler handler)
{
    // The type and the date go on unchanged for each kind of statement; this road makes no
    // distinction between a plain query and a dated one.
    manager()->reqQrySettlementInfo(
        traderId, type, date,
        completion(MRVAccountCommandResult::SettlementInfo, guarded(context, std::move(handler))));
}

void MRVCloudAccountCommands::queryMarginRate(const QString &traderId, const QString &instrumentId,
                                              MRVTradeHedgeType hedge, QObject *context, Handler handler)
{
    manager()->reqQryInstrumentMarginRate(
        traderId, instrumentId, hedge,
        completion(MRVAccountCommandResult::MarginRate, guarded(context, std::move(handler))));
}

void MRVCloudAccountCommands::queryCommissionRate(const QString &traderId, const QString &instrumentId,
                                                  QObject *context, Handler handler)
{
    manager()->reqQryInstrumentCommissionRate(
        traderId, instrumentId,
        completion(MRVAccountCommandResult::CommissionRate, guarded(context, std::move(handler))));
}

// Takes no trader id: the question is not limited to one account.
void MRVCloudAccountCommands::queryUnfinishedOrders(QObject *context, Handler handler)
{
    manager()->reqUnfinishedOrder(
        completion(MRVAccountCommandResult::UnfinishedOrders, guarded(context, std::move(handler))));
}

// The number is on the trader manager's own scale. Read it with this class's isReady and
// stateText, as the local road counts its states differently.
int MRVCloudAccountCommands::liveState(const QString &traderId) const
{
    return manager()->getTraderStatus(traderId);
}

bool MRVCloudAccountCommands::isReady(int state) const
{
    // Exactly one status counts as ready; any other number, an unknown one included, does not.
    return state == TraderStatusConfirmed;
}

QString MRVCloudAccountCommands::stateText(int state) const
{
    return MRVStringUtil::getTraderStatusText(state);
}

bool MRVCloudAccountCommands::isReconnecting(const QString &traderId) const
{
    return manager()->isReconnecting(traderId);
}

// The answer is the same for every account, so a caller must be ready for noVariant on this road.
int MRVCloudAccountCommands::counterVariant(const QString &traderId) const
{
    Q_UNUSED(traderId)
    return noVariant;
}
