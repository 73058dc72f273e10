/*
 * Closes an account's position in one instrument and, if asked, opens the same volume on the other
 * side. closeAndBackhand() builds a record and asks for a quote snapshot; the reply moves the
 * record from m_waiting to m_records and sends the closing orders. Order reports from the data hub
 * and command results then set the flags of the record's legs, and checkBackhandState() turns
 * those flags into the next step. States run 1 closes sent, 2 a close reported, 3 reverse sent, 4
 * reverse reported, 5 done, 6 failed or ended early. The lists have no lock, so the work belongs
 * on the manager's own thread.
 */
#include "manager/loccomplicatedtrademanager.h"

#include "localctp/localmanager/loccommandtexts.h"
#include "localctp/localmanager/loctradecommandbase.h"
#include "localctp/localmanager/loctradeprocessmanager.h"
#include "service/mrvlogmanager.h"
#include "manager/mrvtraderdatamanager.h"
#include "message/quote/mrvfetchbackupquotemessage.h"
#include "message/quote/mrvfetchquotemessage.h"
#include "quote/mrvquotemanager.h"
#include "util/mrvcustomnoutil.h"
#include "connector/mrvquotecommandconnector.h"
#include "util/mrvstartupvalues.h"
#include "util/mrvstringutil.h"

#include <easylogging++.h>

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <algorithm>

namespace {

// Created on first use by getInstance(). endRecordsOf() reads it directly, so ending records does
// not create a manager.
LOCComplicatedTradeManager *s_instance = nullptr;

void releaseInstance()
{
    // The pointer is cleared after the delete, so a later endRecordsOf() finds no manager instead
    // of a dangling one.
    delete s_instance;
    s_instance = nullptr;
}

// The direction is 0 for a bought position and 1 for a sold one. The result points into the
// account's own list, so it holds only until that list changes; null means no such position.
const MRVInvestorPositionModel *findPosition(const MRVTraderDataManager::TraderData *td, const QString &instrumentId,
                                             int direction)
{
    for (const MRVInvestorPositionModel &p : td->positions) {
        if (p.m_instrumentID == instrumentId && p.m_directionType == direction)
            return &p;
    }
    return nullptr;
}

} // namespace

LOCComplicatedTradeManager *LOCComplicatedTradeManager::getInstance()
{
    if (!s_instance) {
        s_instance = new LOCComplicatedTradeManager();
        // Qt runs post routines while the application object is being destroyed, so the manager
        // goes then and not during static destruction. Without an application object no cleanup is
        // registered.
        if (QCoreApplication::instance())
            qAddPostRoutine(releaseInstance);
    }
    return s_instance;
}

LOCComplicatedTradeManager::LOCComplicatedTradeManager(QObject *parent)
    : QObject(parent)
{
    MRVTraderDataManager::getInstance()->addListener(this);
}

LOCComplicatedTradeManager::~LOCComplicatedTradeManager()
{
    // Leaves the hub before the records are freed, so no order report can reach a deleted record.
    MRVTraderDataManager::getInstance()->removeListener(this);
    qDeleteAll(m_records);
    qDeleteAll(m_waiting);
}

// May be called from another thread. An empty account list ends the records of every account,
// because endRecords() reads an empty id list as no filter.
void LOCComplicatedTradeManager::endRecordsOf(const QList<MRVHttpAccount> &accounts, const QString &reason)
{
    // Without the manager there is no record to end.
    LOCComplicatedTradeManager *self = s_instance;
    if (!self)
        return;
    QStringList traderIds;
    for (const MRVHttpAccount &a : accounts)
        traderIds << QString::number(a.id);
    // The record lists are touched only on the manager's thread. From another thread the call is
    // queued there with the ids and reason copied, and Qt drops it if the manager is destroyed
    // first.
    if (self->thread() == QThread::currentThread())
        self->endRecords(traderIds, reason);
    else
        QMetaObject::invokeMethod(self, [self, traderIds, reason] { self->endRecords(traderIds, reason); });
}

// Ends the operations of the given traders, or of all when the list is empty. Running records go
// to state 6 but stay in m_records for display; waiting ones are deleted, since they never sent an
// order. Orders already sent are not cancelled here, they are just no longer followed.
void LOCComplicatedTradeManager::endRecords(const QStringList &traderIds, const QString &reason)
{
    const auto taken = [&traderIds](const LOCBackhandData *data) {
        return traderIds.isEmpty() || traderIds.contains(data->m_traderId);
    };
    for (LOCBackhandData *data : qAsConst(m_records)) {
        if (!data->running() || !taken(data))
            continue;
        setState(data, 6);
        MRVLogManager::getInstance()->addLog(
            LogWarning, tr("%1，用户%2对合约%3的反手操作结束，未成交的委托不再跟踪，不再反手")
                            .arg(reason, data->m_accountName, data->m_instrumentId));
    }
    // A snapshot still awaited: nothing was sent yet, and nothing will be.
    for (int i = 0; i < m_waiting.size();) {
        LOCBackhandData *data = m_waiting.at(i);
        if (!taken(data)) {
            ++i;
            continue;
        }
        MRVLogManager::getInstance()->addLog(
            LogWarning, tr("%1，用户%2对合约%3的反手操作结束，未下单").arg(reason, data->m_accountName, data->m_instrumentId));
        // The index stays put after a removal, because the next entry has moved into this place.
        m_waiting.removeAt(i);
        delete data;
    }
}

// Returns copies, so a caller can keep them while the records change. Operations still waiting for
// their snapshot are not included.
QList<LOCBackhandData> LOCComplicatedTradeManager::backhandRecords() const
{
    QList<LOCBackhandData> copies;
    for (const LOCBackhandData *data : m_records)
        copies << *data;
    return copies;
}

// Checks the account and position, splits the volume into closing legs and starts the snapshot
// request. CloseAndBackhandStarted means only that this request was begun: a later failure reaches
// the user through the log, not through the return value. The time, weekday and seq arguments go
// into the custom numbers by which order reports are matched to the legs.
CloseAndBackhandReturnType LOCComplicatedTradeManager::closeAndBackhand(QString traderId,
                                                                        const MRVInstrumentResolution &instrument,
                                                                        MRVTradeDirectionType direction, int hour,
                                                                        int minute, int second, signed char dayOfWeek,
                                                                        signed char seq, bool backhandFlag)
{
    const MRVTraderDataManager::TraderData *td =
        MRVTraderDataManager::getInstance()->findTraderDataByAccountID(traderId.toLongLong());
    if (!td)
        return CloseAndBackhandNoTraderData;
    // Until the account's status is confirmed, no operation is started for it.
    if (td->status != TraderStatusConfirmed)
        return CloseAndBackhandNotLoggedIn;

    const QString &instrumentId = instrument.id();
    // The direction names the side of the held position, not of the order to send: Buy gives side
    // 0, which is later closed with a sell.
    const int side = direction == TradeDirectionBuy ? 0 : 1;
    const bool combination = instrument.isCombination();
    int total = 0;
    int yesterday = 0;
    int today = 0;
    if (combination) {
        const auto &legs = instrument.legInstruments;
        if (legs.first.m_instrumentID.isEmpty()) {
            LOG(ERROR) << QStringLiteral("未能获取到组合合约为%1的对应合约基本信息").arg(instrumentId);
            return CloseAndBackhandNoPosition;
        }
        const MRVInvestorPositionModel *first = findPosition(td, legs.first.m_instrumentID, side);
        // A spread holds its second leg on the opposite side to its first, so a bought spread
        // needs a bought first leg and a sold second one.
        const MRVInvestorPositionModel *second = findPosition(td, legs.second.m_instrumentID, side == 0 ? 1 : 0);
        if (!first || !second || first->m_position == 0 || second->m_position == 0)
            return CloseAndBackhandNoPosition;
        // The spread closes as one plain order of the combination, all of it as yesterday's.
        total = qMin(first->m_position, second->m_position);
        // With 4 lots of the first leg and 2 of the second, only 2 spreads are complete, so total
        // and yesterday are both 2 and today stays 0.
        yesterday = total;
    } else {
        const MRVInvestorPositionModel *position = findPosition(td, instrumentId, side);
        if (!position || position->m_position == 0)
            return CloseAndBackhandNoPosition;
        total = position->m_position;
        yesterday = position->m_ydPosition;
        today = position->m_tdPosition;
    }

    for (const LOCBackhandData *data : qAsConst(m_records)) {
        if (data->running() && data->m_traderId == traderId && data->m_instrumentId == instrumentId
            && data->m_direction == side)
            return CloseAndBackhandRepeated;
    }

    int closeVolume = yesterday;
    int closeTodayVolume = today;
    // Only these exchanges tell today's position from yesterday's when closing.
    if (instrument.instrumentFound && !instrument.closesTodayApart()) {
        // With 3 lots from yesterday and 2 from today, such an exchange gets one closing order of
        // 5. Where today's lots close apart, or the instrument was not found, the split stays and
        // two orders of 3 and 2 go out.
        closeVolume += closeTodayVolume;
        closeTodayVolume = 0;
    }
    // A position whose volume is split into neither part has no order to send: a record for it
    // would stay running and block the instrument.
    if (closeVolume <= 0 && closeTodayVolume <= 0)
        return CloseAndBackhandNoPosition;

    auto *data = new LOCBackhandData;
    data->m_traderId = traderId;
    data->m_accountName = td->account.accountName;
    data->m_instrument = instrument;
    data->m_instrumentId = instrumentId;
    data->m_direction = side;
    data->m_combination = combination;
    data->m_positionVolume = total;
    data->m_closeVolume = qMax(closeVolume, 0);
    data->m_closeTodayVolume = qMax(closeTodayVolume, 0);
    data->m_backhandFlag = backhandFlag;
    // Only a leg with volume gets a custom number. The two closing legs share the type and time
    // arguments, so the last argument, true for today's part, is what tells their numbers apart.
    if (data->m_closeVolume > 0)
        data->m_closeLeg.m_customNo = MRVCustomNoUtil::getCustomNo(CustomNoOrderTypeCloseLeg, hour, minute, second,
                                                                   dayOfWeek, seq, false);
    if (data->m_closeTodayVolume > 0)
        data->m_closeTodayLeg.m_customNo = MRVCustomNoUtil::getCustomNo(CustomNoOrderTypeCloseLeg, hour, minute,
                                                                        second, dayOfWeek, seq, true);
    if (backhandFlag)
        data->m_reverseLeg.m_customNo = MRVCustomNoUtil::getCustomNo(CustomNoOrderTypeReverseLeg, hour, minute,
                                                                     second, dayOfWeek, seq, false);
    m_waiting << data;
    // The record may already be deleted when this returns: if both the first and the backup
    // connection are refused, the failure is handled inside this call. Nothing may read data after
    // it.
    requestSnapshot(data, 0);
    return CloseAndBackhandStarted;
}

// Attempt 0 asks for the normal snapshot. Attempts 1 and 2 both send the same backup request; the
// number only records why it was needed, an error code or no usable reply, and picks the log text
// if the backup fails too.
void LOCComplicatedTradeManager::requestSnapshot(LOCBackhandData *data, int attempt)
{
    const qint32 session = MRVQuoteManager::getInstance()->getSessionId();
    MRVFetchQuoteMessageBase *message = attempt == 0 ? static_cast<MRVFetchQuoteMessageBase *>(new MRVFetchQuoteMessage(session))
                                                     : new MRVFetchBackupQuoteMessage(session);
    message->addInstrument(data->m_instrumentId);
    // Same-thread mode: the reply comes back on this thread. The manager may be gone by then.
    auto *connector = new MRVQuoteCommandConnector(nullptr, false);
    // The connector has no parent and can outlive the manager, so the callback tests this pointer
    // before it calls back.
    QPointer<LOCComplicatedTradeManager> self(this);
    if (!connector->connectStart(quoteServerHost, quoteServerPort, message,
                                 [self, data, attempt](MRVQuoteMessageBase *reply) {
                                     if (self)
                                         self->onSnapshotReply(data, attempt, reply);
                                 })) {
        // A refused connector goes by itself and never calls back: a snapshot that did not come.
        delete message;
        // A null reply takes the path of an unusable one: attempt 0 moves on to the backup, a
        // backup attempt ends the operation. So refusals nest at most two deep.
        onSnapshotReply(data, attempt, nullptr);
    }
}

// Runs once per attempt and either starts the closing orders, asks for the backup or gives up. The
// record belongs to m_waiting until a usable quote arrives.
void LOCComplicatedTradeManager::onSnapshotReply(LOCBackhandData *data, int attempt, MRVQuoteMessageBase *reply)
{
    // endRecords() may have deleted the record while the request was out. The search compares the
    // pointer without reading through it, so it must come before any use of data.
    if (!m_waiting.contains(data))
        return;
    auto *snapshot = qobject_cast<MRVFetchQuoteMessageBase *>(reply);
    const bool error = snapshot && snapshot->getErrorID() != 0;
    // A reply of another type or a null one makes snapshot null, and the tests stop there. The
    // first item is read only after the list is known to be non-empty.
    bool usable = snapshot && !error && snapshot->getDecodeResult() && !snapshot->quoteItems().isEmpty();
    if (usable) {
        const FetchQuoteItem &item = snapshot->quoteItems().first();
        const MRVInstrumentQuoteModel &q = item.quote;
        // Pricing needs the last price and both limits; a spread's may be 0 or below.
        const auto priced = [data](float price) {
            return data->m_combination ? MRVStringUtil::isDisplayablePrice(price) : MRVStringUtil::isValidPrice(price);
        };
        usable = item.instrumentID == data->m_instrumentId && !q.m_instrumentCode.isEmpty()
            && priced(q.m_lastPrice) && priced(q.m_pushField91) && priced(q.m_pushField92);
    }
    if (usable) {
        // The order matters: pricing reads the stored quote, and findBackhandData() searches only
        // m_records, so both must be in place before an order goes out and its reports come in.
        data->m_quote = snapshot->quoteItems().first().quote;
        m_waiting.removeOne(data);
        m_records << data;
        sendCloseOrders(data);
        return;
    }
    if (attempt == 0) {
        if (error) {
            LOG(ERROR) << QStringLiteral("获取行情快照操作失败。试图获取backup快照信息.instrumentid:%1,errorid:%2")
                              .arg(data->m_instrumentId)
                              .arg(int(snapshot->getErrorID()));
            requestSnapshot(data, 1);
        } else {
            LOG(ERROR) << QStringLiteral("获取行情快照操作失败，试图获取backup行情数据");
            requestSnapshot(data, 2);
        }
        return;
    }
    if (attempt == 1)
        LOG(ERROR) << QStringLiteral("获取行情backup快照操作失败");
    else
        LOG(ERROR) << QStringLiteral("获取备用行情快照操作失败");
    snapshotFailed(data);
}

// Deletes the record, so callers must return without touching it again.
void LOCComplicatedTradeManager::snapshotFailed(LOCBackhandData *data)
{
    // The caller was told the operation started: the user learns here that nothing was sent.
    MRVLogManager::getInstance()->addLog(
        LogError, tr("用户%1对合约%2的反手操作失败，未能获取行情快照，未下单").arg(data->m_accountName, data->m_instrumentId));
    m_waiting.removeOne(data);
    delete data;
}

// Repeating the current state leaves no trace entry and no log line, so the trace lists changes
// only. A full run reads 1, 2, 3, 4, 5; when the first report of the closes already completes them
// it reads 1, 3, 4, 5.
void LOCComplicatedTradeManager::setState(LOCBackhandData *data, int state)
{
    if (data->m_state == state)
        return;
    data->m_state = state;
    data->m_stateTrace << state;
    LOG(INFO) << QStringLiteral("反手管理数据状态变为%1。trader:%2,instrument:%3,direction:%4")
                     .arg(state)
                     .arg(data->m_traderId, data->m_instrumentId)
                     .arg(data->m_direction);
}

LOCBackhandLeg &LOCComplicatedTradeManager::leg(LOCBackhandData *data, LegKind kind)
{
    switch (kind) {
    case LegKind::Close:
        return data->m_closeLeg;
    case LegKind::CloseToday:
        return data->m_closeTodayLeg;
    case LegKind::Reverse:
    default:
        return data->m_reverseLeg;
    }
}

// Builds the callback for an order command's result. Success changes nothing here, because the
// order's own reports drive the leg; a failure marks the leg failed and finished, as no report may
// follow. The raw record pointer holds as long as the manager does, since entries of m_records are
// deleted only in its destructor.
std::function<void(LOCTradeCommandBase *)> LOCComplicatedTradeManager::legCompletion(LOCBackhandData *data,
                                                                                     LegKind kind)
{
    QPointer<LOCComplicatedTradeManager> self(this);
    return [self, data, kind](LOCTradeCommandBase *command) {
        if (!self || !command || command->m_result == 0)
            return;
        QString text;
        switch (kind) {
        case LegKind::Close:
            text = tr("用户%1下反手单-平仓时返回了错误，%2");
            break;
        case LegKind::CloseToday:
            text = tr("用户%1下反手单-平今仓时返回了错误，%2");
            break;
        case LegKind::Reverse:
            text = tr("用户%1下反手单-反手时返回了错误，%2");
            break;
        }
        // The two-argument form of arg() replaces both markers in one pass, so a percent sign in
        // the account name is not taken for a marker.
        MRVLogManager::getInstance()->addLog(LogError, text.arg(data->m_accountName, locCommandResultText(*command)));
        LOCBackhandLeg &l = leg(data, kind);
        l.m_failed = true;
        l.m_finished = true;
        self->checkBackhandState(data);
    };
}

// Prices the closing orders from the stored snapshot and sends up to two of them, yesterday's part
// and today's part, at the same limit price.
void LOCComplicatedTradeManager::sendCloseOrders(LOCBackhandData *data)
{
    const MRVProductModel &product = data->m_instrument.product;
    const MRVInstrumentQuoteModel &q = data->m_quote;
    const bool selling = data->m_direction == 0;
    // Field 92 serves as the lower bound of a sell and field 91 as the upper bound of a buy.
    const float limit = selling ? q.m_pushField92 : q.m_pushField91;
    // Ten ticks through the last price, within the day's limits, on the tick grid (worked out in
    // double: a float sum of a tick that no float holds lies between two steps); without the
    // tick, at the limit.
    double price = MRVStringUtil::orderPrice(limit);
    if (data->m_instrument.instrumentFound && !product.m_productID.isEmpty()) {
        const double tick = double(product.m_priceTick);
        const int decimals = product.m_priceDecimals;
        const double through = MRVStringUtil::roundToTick(
            double(q.m_lastPrice) + (selling ? -10.0 : 10.0) * tick, tick, decimals);
        const double bound = MRVStringUtil::roundToTick(double(limit), tick, decimals);
        // Selling at a last price of 3500 with a tick of 1 gives 3490; with a lower limit of 3495
        // the larger value, 3495, is used. A buy mirrors this: 3510, or 3505 when that is the
        // upper limit.
        price = selling ? std::max(bound, through) : std::min(bound, through);
    }

    // Set before the orders go out, because checkBackhandState() sends the reverse only from state
    // 1 or 2.
    setState(data, 1);
    const MRVTradeDirectionType closeDirection = data->m_direction == 0 ? TradeDirectionSell : TradeDirectionBuy;
    LOCTradeProcessManager *manager = LOCTradeProcessManager::getInstance();
    if (data->m_closeLeg.used()) {
        data->m_closeLeg.m_failed = false;
        data->m_closeLeg.m_finished = false;
        manager->reqOrderInsert(data->m_traderId, data->m_instrument, closeDirection, TradeOffsetClose,
                                price, data->m_closeVolume, data->m_closeLeg.m_customNo,
                                TradeOrderLimitPrice, TradeHedgeSpeculation, legCompletion(data, LegKind::Close));
    }
    if (data->m_closeTodayLeg.used()) {
        data->m_closeTodayLeg.m_failed = false;
        data->m_closeTodayLeg.m_finished = false;
        manager->reqOrderInsert(data->m_traderId, data->m_instrument, closeDirection, TradeOffsetCloseToday,
                                price, data->m_closeTodayVolume, data->m_closeTodayLeg.m_customNo,
                                TradeOrderLimitPrice, TradeHedgeSpeculation, legCompletion(data, LegKind::CloseToday));
    }
}

// Opens the new position once the closes are done. The side is the same as that of the closing
// order: a bought position of 5 is closed by selling 5, then 5 more are sold to open.
void LOCComplicatedTradeManager::sendReverseOrder(LOCBackhandData *data)
{
    const MRVTradeDirectionType reverseDirection = data->m_direction == 0 ? TradeDirectionSell : TradeDirectionBuy;
    // Leaving states 1 and 2 before the request is what keeps a further report from sending a
    // second reverse order.
    setState(data, 3);
    // A market order names the snapshot's limit on its side: where the exchange takes no market
    // orders it goes out as a limit order there.
    const float limit = reverseDirection == TradeDirectionBuy ? data->m_quote.m_pushField91 : data->m_quote.m_pushField92;
    LOCTradeProcessManager::getInstance()->reqOrderInsert(
        data->m_traderId, data->m_instrument, reverseDirection, TradeOffsetOpen, MRVStringUtil::orderPrice(limit),
        data->m_positionVolume, data->m_reverseLeg.m_customNo, TradeOrderMarketPrice, TradeHedgeSpeculation,
        legCompletion(data, LegKind::Reverse));
}

// Decides the next step from the leg flags alone, so it can be called after any change to them,
// whether by a report, a command result or a login.
void LOCComplicatedTradeManager::checkBackhandState(LOCBackhandData *data)
{
    // A late report of a record that has ended changes nothing.
    if (!data->running())
        return;
    // A leg that is not used is skipped and so counts as finished; a position with only
    // yesterday's lots waits for one order.
    bool allFinished = true;
    bool anyFailed = false;
    bool anySeen = false;
    for (const LOCBackhandLeg *l : {&data->m_closeLeg, &data->m_closeTodayLeg}) {
        if (!l->used())
            continue;
        allFinished = allFinished && l->m_finished;
        anyFailed = anyFailed || l->m_failed;
        anySeen = anySeen || l->seen();
    }
    // Even when one close has failed, the record waits for the other, so that its outcome is
    // settled before the record ends.
    if (!allFinished) {
        setState(data, anySeen ? 2 : 1);
        return;
    }
    // A failed close may leave part of the old position open, so no reverse is sent, even if the
    // other close was filled.
    if (anyFailed) {
        setState(data, 6);
        return;
    }
    // Without the backhand flag there is no reverse leg, and the operation is complete once the
    // closes are.
    if (!data->m_reverseLeg.used()) {
        setState(data, 5);
        return;
    }
    // The closing legs are done: the reverse goes once, also when a fill was the first report.
    if (data->m_state == 1 || data->m_state == 2) {
        sendReverseOrder(data);
        return;
    }
    // Reached only after the reverse was sent. Failure is tested first, because a failed leg is
    // also marked finished.
    if (data->m_reverseLeg.m_failed)
        setState(data, 6);
    else if (data->m_reverseLeg.m_finished)
        setState(data, 5);
}

// Another terminal of the user numbers its orders in the same layout, and another session's
// reference reads as its custom number: once a leg holds its order's id, only reports of that id
// are the leg's.
static bool isReportOfLeg(const LOCBackhandLeg &leg, const MRVOrderModel &order)
{
    return leg.m_order.m_orderID.isEmpty() || order.m_orderID == leg.m_order.m_orderID;
}

// Ended records are passed over, so a late report cannot bring one back. Returns null when no
// running record of the trader has the number.
LOCBackhandData *LOCComplicatedTradeManager::findBackhandData(const QString &traderId, int customNo) const
{
    for (LOCBackhandData *data : m_records) {
        if (!data->running() || data->m_traderId != traderId)
            continue;
        if (data->m_reverseLeg.m_customNo == customNo || data->m_closeTodayLeg.m_customNo == customNo
            || data->m_closeLeg.m_customNo == customNo)
            return data;
    }
    return nullptr;
}

// Matches one order report to a leg by its custom number, stores the order and updates the flags.
// With flagsOnEndOnly, an order that has not ended leaves the flags as they were; this is for
// error and action reports.
void LOCComplicatedTradeManager::followOrder(MRVTraderDataManager::TraderData *account, const MRVOrderModel &order,
                                             bool flagsOnEndOnly)
{
    int type = 0;
    MRVCustomNoUtil::parseCustomNoWithType(order.custom, &type, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // The type is read from the custom number itself, so the account's other orders leave here
    // without a search or a log line.
    if (type != CustomNoOrderTypeCloseLeg && type != CustomNoOrderTypeReverseLeg)
        return;
    LOCBackhandData *data = account ? findBackhandData(account->id, order.custom) : nullptr;
    if (!data) {
        LOG(INFO) << QStringLiteral("未能获取到customno为%1的对应反手管理数据").arg(order.custom);
        return;
    }
    LOCBackhandLeg *target = nullptr;
    if (type == CustomNoOrderTypeCloseLeg) {
        if (data->m_closeTodayLeg.m_customNo == order.custom)
            target = &data->m_closeTodayLeg;
        else if (data->m_closeLeg.m_customNo == order.custom)
            target = &data->m_closeLeg;
    } else if (data->m_reverseLeg.m_customNo == order.custom) {
        target = &data->m_reverseLeg;
    }
    if (!target || !isReportOfLeg(*target, order))
        return;
    // Any report of the reverse order moves the record to state 4 first; the check below may then
    // take it on to 5 or 6.
    if (target == &data->m_reverseLeg)
        setState(data, 4);
    // Storing the order also ties the leg to its id: once that is filled in, isReportOfLeg() turns
    // away other orders with the same custom number.
    target->m_order = order;
    const bool ended = order.orderStatus == 3 || order.orderStatus == 4;
    if (ended) {
        // Status 3 or 4 ends the leg as failed, even if part of the order was filled.
        target->m_failed = true;
        target->m_finished = true;
    } else if (!flagsOnEndOnly) {
        target->m_failed = false;
        // Only status 2 finishes a leg without failure; other live statuses keep the record
        // waiting.
        target->m_finished = order.orderStatus == 2;
    }
    checkBackhandState(data);
}

void LOCComplicatedTradeManager::orderChanged(MRVTraderDataManager::TraderData *account,
                                              const QList<MRVOrderModel> &orders,
                                              MRVTraderDataManager::OrderChangeType kind)
{
    // A full list replaces single reports, so it is compared with every leg still awaited rather
    // than followed order by order.
    if (kind == MRVTraderDataManager::OrderChangeAll) {
        followLoginOrders(account, orders);
        return;
    }
    if (orders.isEmpty()
        || (kind != MRVTraderDataManager::OrderChangeAdded && kind != MRVTraderDataManager::OrderChangeUpdated))
        return;
    followOrder(account, orders.first(), false);
}

// Brings running records up to date from the account's complete order list. A leg found there is
// followed like a normal report; a leg missing from it is marked failed, which would otherwise
// wait without end.
void LOCComplicatedTradeManager::followLoginOrders(MRVTraderDataManager::TraderData *account,
                                                   const QList<MRVOrderModel> &orders)
{
    if (!account)
        return;
    // Loops over a copy of the list, so a change to m_records during the calls below cannot
    // disturb the loop.
    const QList<LOCBackhandData *> records = m_records;
    for (LOCBackhandData *data : records) {
        if (!data->running() || data->m_traderId != account->id)
            continue;
        // The legs the record waits for: the closes until the reverse goes, then the reverse.
        QList<LOCBackhandLeg *> awaited;
        // Chosen once, before any leg is handled. If the closes turn out filled, the reverse is
        // sent during this loop; it cannot be in a list received earlier and must not be judged
        // missing from it.
        if (data->m_state == 3 || data->m_state == 4)
            awaited << &data->m_reverseLeg;
        else
            awaited << &data->m_closeLeg << &data->m_closeTodayLeg;
        for (LOCBackhandLeg *l : awaited) {
            // Tested again for each leg, because handling the first one can end the record.
            if (!data->running() || !l->used() || l->m_finished)
                continue;
            const auto found = std::find_if(orders.cbegin(), orders.cend(),
                                            [l](const MRVOrderModel &o) {
                                                return o.custom == l->m_customNo && isReportOfLeg(*l, o);
                                            });
            if (found != orders.cend()) {
                followOrder(account, *found, false);
                continue;
            }
            // The counter does not know the leg: it never reached it and will never fill.
            MRVLogManager::getInstance()->addLog(
                LogError, tr("用户%1对合约%2的反手操作在重新登录后未找到其委托，反手结束").arg(data->m_accountName, data->m_instrumentId));
            l->m_failed = true;
            l->m_finished = true;
            checkBackhandState(data);
        }
    }
}

// Follows errors from four sources and ignores the rest. The error alone does not fail a leg: the
// status in the reported order must show that it has ended.
void LOCComplicatedTradeManager::orderError(MRVTraderDataManager::TraderData *account,
                                            TradeOrderErrorSourceType source, int, QString,
                                            const MRVOrderModel &order)
{
    const int s = int(source);
    if (s != 1 && s != 2 && s != 3 && s != 5)
        return;
    followOrder(account, order, true);
}

// An action report fails a leg only when its order has ended; otherwise the order is stored and
// the flags stay.
void LOCComplicatedTradeManager::orderAction(MRVTraderDataManager::TraderData *account, const MRVOrderModel &order)
{
    followOrder(account, order, true);
}
