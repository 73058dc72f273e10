/*
 * Turns one order of a window into requests for its trading accounts, with the checks,
 * confirmation, log lines and answer texts around them. send, reverse and sendCondition gather the
 * accounts, refuse bad input, ask for confirmation where needed and then work from account ids,
 * looked up again before a request leaves. A plain order is cut into legs by legsOf; a leg goes to
 * the account's road or, when delayed, to the order insert timer. Long lists wait in m_waiting and
 * leave a slice per event-loop turn. Texts and policies come from m_params, whose gaps the
 * constructor fills in part.
 */
#include "manager/mrvorderfanout.h"

#include "manager/mrvaccountcommands.h"
#include "manager/mrvaccountvolumelimits.h"
#include "manager/mrvkeptconditionorders.h"
#include "manager/mrvorderfate.h"
#include "service/mrvusermanager.h"
#include "service/mrvlogmanager.h"
#include "manager/mrvorderinserttimer.h"
#include "util/ctpconditionordertexts.h"
#include "util/mrvstringutil.h"
#include "util/mrvtypednumber.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// A text a caller left empty writes no line.
void userLog(int level, const QString &text)
{
    if (!text.isEmpty())
        MRVLogManager::getInstance()->addLog(level, text);
}

QString number6(double value)
{
    // Six significant digits, enough for a log line: 3512.5 stays as it is, 1234567 becomes
    // 1.23457e+06.
    return QString::number(value, 'g', 6);
}

// The answer to an order insert on either road: the road's refusal, else the server's.
void insertAnswerLine(const QString &serverError, const QString &replyError,
                      const QString &accountName, const MRVAccountCommandResult &r)
{
    // The order of the tests matters. Without an answer the codes tell nothing about the order, so
    // that case comes first. A code other than 0 brings its own message; returnCode is read only
    // when code is 0 and needs its text looked up. With both 0 no line is written. In the texts %1
    // is the account and %2 the reason.
    if (r.unanswered())
        userLog(LogError, MRVOrderFanOut::unansweredLine(r.command, accountName));
    else if (r.code != 0)
        userLog(LogError, serverError.arg(accountName, r.message));
    else if (r.returnCode != 0)
        userLog(LogError,
                replyError.arg(accountName, MRVStringUtil::getOrderInsertResultText(r.returnCode)));
}

// The posted event that sends the next slice of the waiting requests.
QEvent::Type sliceEventType()
{
    // Registered on the first call and kept: registerEventType hands out a new number each time,
    // so asking again would make customEvent miss events that are already posted.
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

} // namespace

MRVOrderFanOut::Params MRVOrderFanOut::orderWindowParams()
{
    // The start texts take account, instrument, buy or sell, offset word, price and volume as %1
    // to %6, in the order sendLeg passes them; the error texts take account and reason. The
    // functions in the parameters are not set here.
    Params p;
    p.open = {tr("账号%1开始下单。%2 %3 %4 %5 %6"), QString(),
              tr("用户%1下单时返回了服务器端错误，%2"), tr("用户%1下单时返回了错误，%2")};
    p.closeToday
        = {tr("账号%1开始平今仓下单。%2 %3 %4 %5 %6"), QStringLiteral("平今"),
           tr("用户%1平今仓下单时返回了服务器端错误，%2"), tr("用户%1平今仓下单时返回了错误，%2")};
    p.close = {tr("账号%1开始平仓下单。%2 %3 %4 %5 %6"), QStringLiteral("平仓"),
               tr("用户%1平仓下单时返回了服务器端错误，%2"), tr("用户%1平仓下单时返回了错误，%2")};
    // The last value is the log level of the line for an account that is not ready: a warning when
    // a long position is reversed, an error for a short one.
    p.reverseLong = {tr("账号%1开始平多仓反手下单。%2 %3"),
                     tr("用户%1平多仓反手下单时返回了服务器端错误，%2"),
                     tr("用户%1平多仓反手下单时返回了错误，%2"), LogWarning};
    p.reverseShort = {tr("账号%1开始平空仓反手下单。%2 %3"),
                      tr("用户%1平空仓反手下单时返回了服务器端错误，%2"),
                      tr("用户%1平空仓反手下单时返回了错误，%2"), LogError};
    p.unknownAccount = tr("账户%1无法确定登录类型，无法下单");
    p.notReady = tr("账户%1当前状态为%2，无法下单");
    p.reverseNoData = tr("账户%1的状态数据无法取得");
    // Takes the place of the two reverse server-error texts above when the account is on the local
    // road; reverseAccount makes the choice.
    p.reverseLocalError = tr("用户%1反手下单时返回了错误，%2");
    p.cancelServerError = tr("用户%1撤单时返回了服务器端错误，%2");
    p.cancelReplyError = tr("用户%1撤单时返回了错误，%2");
    p.cancelNoRoad = tr("用户%1撤单时无法判断用户类型，停止撤单");
    p.delayedNotCancelled = tr("用户%1的延迟下单无法撤单");
    p.priceErrorTitle = QStringLiteral("价格错误");
    p.priceErrorText = QStringLiteral("下单价格无效");
    return p;
}

MRVOrderFanOut::Params MRVOrderFanOut::conditionFormParams()
{
    Params p;
    ConditionTexts &c = p.condition;
    c.noInstrumentTitle = tr("合约错误");
    c.noInstrumentText = tr("尚未选定合约");
    c.triggerPriceTitle = tr("价格条件错误");
    c.triggerPriceText = tr("请输入正确的触发条件价格");
    c.noVolumeTitle = tr("手数错误");
    c.noVolumeText = tr("尚未选定下单手数");
    c.offsetTitle = tr("开平错误");
    c.offsetText = tr("开平设定错误");
    c.ineligibleTitle = tr("无法下条件单");
    c.ineligibleText = tr("下列账户无法下CTP条件单：%1");
    c.noneEligibleText = tr("没有账户可以下CTP条件单");
    // The ten places are account, instrument, trigger mode, trigger price, direction, offset,
    // price mode, order price, volume and validity, filled in that order by sendConditionRow.
    c.start = tr("账号%1开始条件单下单。%2 %3 %4 %5 %6 %7/%8 %9 %10");
    c.noData = tr("账户%1的状态数据无法取得");
    c.serverError = tr("用户%1在CTP条件单下单时返回了服务器端错误，%2");
    c.replyError = tr("用户%1在CTP条件单下单时返回了错误，%2");
    p.notReady = tr("账户%1当前状态为%2，无法下单");
    // The largest volume one account may get from its share. The confirmation dialog of a plain
    // order is given it too, and refusedShareAboveMaximum refuses whatever exceeds it.
    p.maxShare = conditionOrderMaxVolume;
    p.priceErrorTitle = tr("下单价格错误");
    p.priceErrorText = tr("请输入正确的下单价格");
    p.cancelServerError = tr("用户%1撤单时返回了服务器端错误，%2");
    p.cancelReplyError = tr("用户%1撤单时返回了错误，%2");
    p.cancelNoRoad = tr("账户%1的状态数据无法取得");
    // An account of neither road sends its conditional orders on the cloud: they are cancelled there.
    p.cancelNoRoadOnCloud = true;
    return p;
}

MRVOrderFanOut::MRVOrderFanOut(const Params &params, QObject *parent)
    : QObject(parent)
    , m_params(params)
{
    // The five functions given a default here are called below without a test. refuse, confirm,
    // confirmCondition, beforeRequest and answered get none, so each use of them has to check that
    // it is set.
    if (!m_params.isReady) {
        m_params.isReady = [](const MRVTraderDataManager::TraderData &a) {
            return a.status == TraderStatusConfirmed;
        };
    }
    if (!m_params.stateText) {
        m_params.stateText = [](const MRVTraderDataManager::TraderData &a) {
            return MRVStringUtil::getTraderStatusText(a.status);
        };
    }
    if (!m_params.share) {
        m_params.share = [](const MRVTraderDataManager::TraderData &a, int volume) {
            return MRVAccountVolumeLimits::accountShare(a.multiplier, volume);
        };
    }
    // The default ignores the account's multiplier, unlike the default share above: an unconfirmed
    // order for 3 lots goes out as 3 lots in each account.
    if (!m_params.fastVolume)
        m_params.fastVolume
            = [](const MRVTraderDataManager::TraderData &, int volume) { return volume; };
    if (!m_params.customNo)
        m_params.customNo
            = [](const MRVCustomNoStamp &stamp, bool flag) { return stamp.customNo(flag); };
}

QPair<int, int> MRVOrderFanOut::splitClose(const QString &exchangeId, int todayVolume, int volume)
{
    // On these two exchanges a close of today's holdings is a separate offset, so the volume is
    // divided: as much as possible from today, the rest as a plain close. With 5 held from today,
    // closing 8 gives {5, 3} and closing 3 gives {3, 0}. A negative today volume counts as 0. The
    // two parts add up to the volume asked for.
    if (exchangeId == QLatin1String("SHFE") || exchangeId == QLatin1String("INE")) {
        const int today = qMax(0, qMin(volume, todayVolume));
        return {today, volume - today};
    }
    return {0, volume};
}

QString MRVOrderFanOut::refusalText(const MRVAccountCommandResult &r)
{
    // An empty result means that no refusal is known. That covers an accepted order as well as one
    // without an answer, so a caller that must tell them apart has to ask unanswered() itself.
    if (r.unanswered())
        return QString();
    if (r.code != 0)
        return r.message;
    return r.returnCode != 0 ? MRVStringUtil::getOrderInsertResultText(r.returnCode) : QString();
}


QString MRVOrderFanOut::unansweredLine(MRVAccountCommandResult::Command command, const QString &accountName)
{
    // The wordings leave open whether the request arrived, because silence does not prove that it
    // was lost. A command without a case of its own gets the plain order's line.
    switch (command) {
    case MRVAccountCommandResult::OrderAction:
        return tr("用户%1撤单未收到应答，撤单可能已送达，请以委托回报为准").arg(accountName);
    case MRVAccountCommandResult::ConditionOrderInsert:
        return tr("用户%1条件单下单未收到应答，条件单可能已送达，请以条件单回报为准").arg(accountName);
    case MRVAccountCommandResult::CloseAndReverse:
        return tr("用户%1平仓反手下单未收到应答，委托可能已送达，请以委托回报为准").arg(accountName);
    default:
        return tr("用户%1下单未收到应答，委托可能已送达，请以委托回报为准").arg(accountName);
    }
}

QList<MRVOrderModel> MRVOrderFanOut::listChanges(const QList<MRVOrderModel> &orders,
                                                const std::function<int(const MRVOrderModel &)> &rowOf,
                                                const std::function<const MRVOrderModel *(int row)> &shown)
{
    // Picks the orders whose row shows something else. rowOf returns a negative number for an
    // order without a row. The first order that maps to a row decides: a later one for the same
    // row is skipped even if it differs.
    QList<MRVOrderModel> changes;
    QSet<int> seen;
    for (const MRVOrderModel &o : orders) {
        const int row = rowOf(o);
        if (row < 0 || seen.contains(row))
            continue;
        seen.insert(row);
        // A row that already shows this state keeps its colour and text (a counter's refusal).
        const MRVOrderModel *current = shown(row);
        // Only status and volume left are compared: a row with 4 lots left and the same status
        // stays out although, say, its average price moved. A row that shows nothing yet counts as
        // changed.
        if (!current || current->orderStatus != o.orderStatus || current->volumnLeft != o.volumnLeft)
            changes.append(o);
    }
    return changes;
}

QList<int> MRVOrderFanOut::unlistedRows(const QList<MRVOrderModel> &orders, int rowCount,
                                        const std::function<const MRVOrderModel *(int row)> &working)
{
    // The counterpart of listChanges: rows whose order is missing from the list. working returns
    // null for a row to be left alone, and a row whose order has no id yet is left alone too,
    // since its absence from the list proves nothing. An empty list therefore returns each working
    // row that has an id. Rows come out in ascending order.
    QSet<QString> listed;
    for (const MRVOrderModel &o : orders)
        listed.insert(o.m_orderID);
    QList<int> rows;
    for (int row = 0; row < rowCount; ++row) {
        const MRVOrderModel *o = working(row);
        if (o && !o->m_orderID.isEmpty() && !listed.contains(o->m_orderID))
            rows.append(row);
    }
    return rows;
}

bool MRVOrderFanOut::isReportOfRow(const MRVOrderModel &report, const QString &instrumentId,
                                   MRVTradeDirectionType direction, int volume, const MRVOrderModel *shown)
{
    // Once the row's order has an id, the id alone decides. Until then the row is matched by what
    // it asked for, and each field the report does fill has to agree. A report without instrument
    // and volume is accepted on its direction, which is compared in any case.
    if (shown && !shown->m_orderID.isEmpty())
        return report.m_orderID == shown->m_orderID;
    // A field the report leaves empty tells nothing.
    if (!report.m_instrumentCode.isEmpty() && report.m_instrumentCode != instrumentId)
        return false;
    if (report.volumn > 0 && report.volumn != volume)
        return false;
    return report.m_directionType == int(direction);
}

bool MRVOrderFanOut::isTypedPriceValid(const MRVInstrumentResolution &instrument, double price)
{
    // A combination trades at a spread, which may be zero or negative, so its price need only be
    // displayable; a single instrument has to pass isValidPrice. Both must also lie on the
    // instrument's price grid.
    return (instrument.isCombination() ? MRVStringUtil::isDisplayablePrice(price) : MRVStringUtil::isValidPrice(price))
        && instrument.isOnGrid(price, true);
}

bool MRVOrderFanOut::checkPrice(const MRVInstrumentResolution &instrument, double price, bool hasValue,
                                bool typed) const
{
    // hasValue comes first because price means nothing when no number could be read. A combination
    // skips the range test and is held to the grid alone. On failure the user is told through
    // refuse, if one is set, and false lets the caller leave at once.
    if (hasValue && (instrument.isCombination() || MRVStringUtil::isValidPrice(price))
        && instrument.isOnGrid(price, typed))
        return true;
    if (m_params.refuse)
        m_params.refuse(m_params.priceErrorTitle, m_params.priceErrorText);
    return false;
}

bool MRVOrderFanOut::ready(const MRVTraderDataManager::TraderData &account) const
{
    return m_params.isReady(account);
}

QString MRVOrderFanOut::notReadyState(const MRVTraderDataManager::TraderData &account) const
{
    // Empty stands for ready, and confirmAccount derives its goesOut flag from that. A stateText
    // function therefore has to return some text for every state that is not ready, or the account
    // would pass as one that goes out.
    return ready(account) ? QString() : m_params.stateText(account);
}

OrderConfirmAccountInfo MRVOrderFanOut::confirmAccount(const MRVTraderDataManager::TraderData &account,
                                                       int share) const
{
    const QString state = notReadyState(account);
    return {account.id, account.account.accountName, share, state.isEmpty(), state};
}

void MRVOrderFanOut::sayLeftOut(const QList<OrderConfirmAccountInfo> &accounts, int level,
                                const std::function<bool(const QString &)> &confirmed) const
{
    // Runs after the dialog has closed. An account that was ready when the dialog opened is passed
    // over, whatever the user chose for it. So is one that was not ready then but was confirmed
    // anyway, since the sending step tests it again. The others get a line with the state they had
    // when the dialog opened.
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    for (const OrderConfirmAccountInfo &a : accounts) {
        if (a.goesOut || confirmed(a.accountId))
            continue;
        // The hub may have dropped the account while the dialog was open; the name saved in the
        // list serves then.
        const MRVTraderDataManager::TraderData *td = hub->findTraderDataByAccountID(a.accountId.toLongLong());
        userLog(level, m_params.notReady.arg(td ? hub->recordName(td->account) : a.accountName, a.state));
    }
}

int MRVOrderFanOut::closableOf(const MRVTraderDataManager::AccountPositionDataDetail &d,
                               int positionDirection)
{
    // 0 is the long side, any other value the short one. Today's and yesterday's holdings both
    // count: 2 long from today and 3 from yesterday give 5.
    return positionDirection == 0 ? d.longTdPosition + d.longYdPosition
                                  : d.shortTdPosition + d.shortYdPosition;
}

const MRVOrderFanOut::LegTexts &MRVOrderFanOut::textsOf(MRVTradeOffsetType offset) const
{
    // The result refers into m_params. Code that runs later, such as an answer callback, has to
    // take a copy. Every offset other than open and close-today uses the close texts.
    if (offset == TradeOffsetOpen)
        return m_params.open;
    return offset == TradeOffsetCloseToday ? m_params.closeToday : m_params.close;
}

// Sends one order to the requested accounts, at once or after the confirmation dialog. With the
// dialog, true means that at least one row was sent or handed to the timer. Without it, true means
// that at least one account was ready and had a volume when the requests were built, because some
// of them may still be waiting on return.
bool MRVOrderFanOut::send(const Order &order,
                          const QList<MRVTraderDataManager::TraderData *> &requested, bool confirm)
{
    // One share per real account, also in the confirmation: a second record of it is left out.
    const QList<MRVTraderDataManager::TraderData *> accounts
        = MRVTraderDataManager::getInstance()->oneRecordPerAccount(requested);
    // What the order trades, as the window resolved it: every step below reads this record.
    const MRVInstrumentResolution &instrument = order.instrument;
    if (order.priceChecked && !checkPrice(instrument, order.price, order.priceHasValue, order.priceTyped))
        return false;
    // An order may bring its own order type and hedge; otherwise those of the parameters hold. The
    // hedge here reaches open legs only, as legsOf gives closing legs m_params.hedge.
    const LegKind kind {order.orderType.value_or(m_params.orderType),
                        order.openHedge.value_or(m_params.hedge)};
    const bool closing = order.offset != TradeOffsetOpen;
    // A sell closes the long side.
    const int positionDirection = order.direction == TradeDirectionSell ? 0 : 1;
    // One batch id ties the orders of this call together, while each account draws a number stamp
    // of its own.
    const QString batchId = MRVCustomNoSequencer::instance()->nextBatchId();
    MRVCustomNoSequencer *sequencer = MRVCustomNoSequencer::instance();

    if (!confirm) {
        // The accounts, their volumes and numbers are read now, before any request can answer and
        // change the hub; a long list then leaves a slice per turn of the event loop.
        QList<std::function<void()>> requests;
        requests.reserve(accounts.size());
        bool any = false;
        for (MRVTraderDataManager::TraderData *a : accounts) {
            // Without a dialog the volume comes from fastVolume, not from share. An account that
            // is not ready is queued all the same, because sendAccountOf writes the line that says
            // why nothing went out.
            const int volume = m_params.fastVolume(*a, order.volume);
            any |= volume > 0 && ready(*a);
            const AccountOrder o {a->id,           a->account.accountName, instrument,
                                  order.direction, order.offset,           order.price,
                                  volume,          sequencer->next(),      batchId};
            // All values are captured by copy: the request may run in a later turn, when order and
            // the account pointers may no longer exist.
            requests.append([this, kind, o] {
                sendAccountOf(kind, o.accountId, o.accountName, o.instrument, o.direction,
                              o.offset, o.price, o.volume, o.stamp, o.batchId);
            });
        }
        queue(std::move(requests));
        return any;
    }

    OrderConfirmInfo info;
    info.instrument = instrument;
    info.price = instrument.priceOnGrid(order.price);
    info.direction = order.direction;
    // The dialog is told only open or close. The rows below are sent with order.offset itself, so
    // a close-today request is not lost.
    info.offset = closing ? TradeOffsetClose : TradeOffsetOpen;
    QList<OrderConfirmAccountResult> rows;
    // -1 tells confirmRows that nothing is closed: it then asks for no closable volumes and
    // applies the share limit.
    if (!confirmRows(&info, accounts, order.volume, closing ? positionDirection : -1, &rows))
        return false;
    bool any = false;
    for (const OrderConfirmAccountResult &row : rows) {
        // A row set to 0 takes no part and draws no number.
        if (row.volume <= 0)
            continue;
        const MRVCustomNoStamp stamp = sequencer->next();
        // A delay needs both a timing mode and a number of seconds; if either is 0 the order
        // leaves at once.
        if (row.timingMode != 0 && row.delaySeconds != 0) {
            // The |= calls the function for every row. Written with ||, the loop would stop
            // sending after the first success.
            any |= delayAccountOf(kind, row.accountId, row.accountName, instrument,
                                  order.direction, order.offset, order.price, row.volume,
                                  row.timingMode, row.delaySeconds, stamp, batchId);
        } else {
            any |= sendAccountOf(kind, row.accountId, row.accountName, instrument,
                                 order.direction, order.offset, order.price, row.volume, stamp,
                                 batchId);
        }
    }
    return any;
}

// Describes the accounts to the dialog, runs it and returns its rows. positionDirection is 0 for
// closing a long position, 1 for a short one and negative for an open. False means that nothing
// may go out: a share was refused, the dialog was declined or is not set, or no row came back.
bool MRVOrderFanOut::confirmRows(OrderConfirmInfo *info,
                                 const QList<MRVTraderDataManager::TraderData *> &accounts,
                                 int volume, int positionDirection,
                                 QList<OrderConfirmAccountResult> *rows) const
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    for (MRVTraderDataManager::TraderData *a : accounts) {
        info->accounts.append(confirmAccount(*a, m_params.share(*a, volume)));
        if (positionDirection >= 0) {
            const auto position
                = hub->getAccountPositionInfo(a->account.id, info->instrument).first;
            info->closables.append({a->id, closableOf(position, positionDirection)});
        }
    }
    info->maxVolume = m_params.maxShare;
    // Only an open is refused here for a share above the maximum; for a close the dialog still
    // receives the maximum in info.
    if (positionDirection < 0 && refusedShareAboveMaximum(info->accounts))
        return false;
    // The dialog runs its own event loop: from here on accounts are only looked up by id.
    if (!m_params.confirm || !m_params.confirm(*info, rows))
        return false;
    // The accounts the dialog left out are named as a refused send names them.
    const QList<OrderConfirmAccountResult> confirmed = *rows;
    // The choice matters for a reversal only, whose line has the level of its side; an ordinary
    // order's line is an error.
    const ReverseTexts &reverseTexts = positionDirection == 0 ? m_params.reverseLong : m_params.reverseShort;
    sayLeftOut(info->accounts, info->backhand ? reverseTexts.notReadyLevel : LogError, [&](const QString &id) {
        return std::any_of(confirmed.cbegin(), confirmed.cend(),
                           [&](const OrderConfirmAccountResult &r) { return r.accountId == id; });
    });
    return !rows->isEmpty();
}

// Cuts one account's order into the legs that carry it: one for an open or an unsplit close, one
// or two for a split close of a positive volume. The common fields are set once on leg, which is
// then copied into the list with the offset, volume and number of each request.
QList<MRVFanOutLeg> MRVOrderFanOut::legsOf(const LegKind &kind, const QString &accountId,
                                           const QString &accountName,
                                           const MRVInstrumentResolution &instrument,
                                           MRVTradeDirectionType direction,
                                           MRVTradeOffsetType offset, double price, int volume,
                                           const MRVCustomNoStamp &stamp, const QString &batchId,
                                           bool delayed) const
{
    MRVFanOutLeg leg;
    leg.accountId = accountId;
    leg.accountName = accountName;
    leg.instrument = instrument;
    leg.direction = direction;
    leg.price = instrument.priceOnGrid(price);
    leg.orderType = kind.orderType;
    leg.hedge = m_params.hedge;
    leg.batchId = batchId;
    leg.delayed = delayed;
    QList<MRVFanOutLeg> legs;
    if (offset == TradeOffsetOpen) {
        // Only an open leg takes the order's hedge; a closing leg keeps the one set above.
        leg.hedge = kind.openHedge;
        leg.offset = TradeOffsetOpen;
        leg.volume = volume;
        leg.customNo = m_params.customNo(stamp, false);
        legs << leg;
        return legs;
    }
    // Without splitting, the close keeps the offset it was asked for and does not look at the
    // position. The number's flag marks a close-today.
    if (!m_params.splitCloses) {
        leg.offset = offset;
        leg.volume = volume;
        leg.customNo = m_params.customNo(stamp, offset == TradeOffsetCloseToday);
        legs << leg;
        return legs;
    }
    // Read at the moment of sending: the today part may have changed since the dialog.
    const auto position = MRVTraderDataManager::getInstance()
                              ->getAccountPositionInfo(accountId.toLongLong(), instrument)
                              .first;
    const int today
        = direction == TradeDirectionSell ? position.longTdPosition : position.shortTdPosition;
    // Selling 8 on SHFE with 5 long from today gives a close-today leg of 5 and a close leg of 3;
    // on an exchange that is not split it gives a single close leg of 8. The offset passed in is
    // not consulted on this path, so a requested close-today is divided the same way.
    const QPair<int, int> split = splitClose(instrument.instrument.m_exchangeID, today, volume);
    // Close-today first; the two legs share the stamp and differ in the flag.
    if (split.first > 0) {
        leg.offset = TradeOffsetCloseToday;
        leg.volume = split.first;
        leg.customNo = m_params.customNo(stamp, true);
        legs << leg;
    }
    if (split.second > 0) {
        leg.offset = TradeOffsetClose;
        leg.volume = split.second;
        leg.customNo = m_params.customNo(stamp, false);
        legs << leg;
    }
    return legs;
}

bool MRVOrderFanOut::sendAccount(const QString &accountId, const QString &accountName,
                                 const MRVInstrumentResolution &instrument, MRVTradeDirectionType direction,
                                 MRVTradeOffsetType offset, double price, int volume,
                                 const MRVCustomNoStamp &stamp, const QString &batchId)
{
    return sendAccountOf(paramsKind(), accountId, accountName, instrument, direction, offset,
                         price, volume, stamp, batchId);
}

// The last gate before a request leaves. The account is looked up afresh, since a waiting request
// or the dialog may have outlived an earlier pointer, and it has to be ready now. A missing or
// unready account writes a line; a volume of 0 or less returns false silently. True means that the
// legs were processed, not that they were accepted: a refusal arrives with the answer.
bool MRVOrderFanOut::sendAccountOf(const LegKind &kind, const QString &accountId,
                                   const QString &accountName, const MRVInstrumentResolution &instrument,
                                   MRVTradeDirectionType direction, MRVTradeOffsetType offset,
                                   double price, int volume, const MRVCustomNoStamp &stamp,
                                   const QString &batchId)
{
    MRVTraderDataManager::TraderData *account
        = MRVTraderDataManager::getInstance()->findTraderDataByAccountID(accountId.toLongLong());
    if (!account) {
        userLog(LogError, m_params.unknownAccount.arg(accountName));
        return false;
    }
    if (!ready(*account)) {
        userLog(LogError, m_params.notReady.arg(MRVTraderDataManager::getInstance()->recordName(account->account),
                                                m_params.stateText(*account)));
        return false;
    }
    if (volume <= 0)
        return false;
    // Both legs are computed before the first one leaves, so whatever that one does to the
    // position cannot change the volume of the second.
    const QList<MRVFanOutLeg> legs = legsOf(kind, accountId, accountName, instrument, direction,
                                            offset, price, volume, stamp, batchId, false);
    for (int i = 0; i < legs.size(); ++i) {
        // The hub may drop the account while a leg's hook runs: the second leg looks it up again.
        if (i > 0)
            account = MRVTraderDataManager::getInstance()->findTraderDataByAccountID(
                accountId.toLongLong());
        if (account)
            sendLeg(account, legs.at(i));
    }
    return true;
}

void MRVOrderFanOut::queue(QList<std::function<void()>> requests)
{
    // New requests join at the end and so leave in the order they were queued, across calls too.
    // If a slice event is already posted they wait for it. Otherwise the first slice is sent
    // inside this call, so answers and hooks may run before the caller continues.
    m_waiting.append(std::move(requests));
    if (!m_sliceScheduled)
        sendWaitingSlice();
}

void MRVOrderFanOut::sendAccounts(const QList<AccountOrder> &orders)
{
    QList<std::function<void()>> requests;
    requests.reserve(orders.size());
    for (const AccountOrder &o : orders) {
        // The order is copied into its request because the caller's list may be gone by the time a
        // later slice runs. Stamp and batch id were fixed by the caller and do not change while
        // the order waits.
        requests.append([this, o] {
            sendAccount(o.accountId, o.accountName, o.instrument, o.direction, o.offset, o.price,
                        o.volume, o.stamp, o.batchId);
        });
    }
    queue(std::move(requests));
}

void MRVOrderFanOut::cancelOrders(const QList<AccountCancel> &cancels)
{
    QList<std::function<void()>> requests;
    requests.reserve(cancels.size());
    // Cancels share the waiting list with the orders, so a cancel does not overtake an order
    // queued before it.
    for (const AccountCancel &c : cancels)
        requests.append([this, c] { cancelOrder(c.accountId, c.accountName, c.orderId); });
    queue(std::move(requests));
}

void MRVOrderFanOut::sendWaitingSlice()
{
    // The flag stands for a posted slice event. The one that led here is used up, and the flag is
    // set again only together with a new event.
    m_sliceScheduled = false;
    // A request is taken off the list before it runs, so one that queues more work does not meet
    // itself again. The loop tests the list anew each time and ends early when it is empty.
    for (int i = 0; i < accountsPerTurn && !m_waiting.isEmpty(); ++i)
        m_waiting.takeFirst()();
    if (!m_waiting.isEmpty()) {
        m_sliceScheduled = true;
        // The next slice goes ahead of what was posted after it (the answers and pushes of the
        // requests just sent), yet still on the next turn: a pass of the event loop only takes
        // the events posted before it began, so each turn sends one slice at most.
        QCoreApplication::postEvent(this, new QEvent(sliceEventType()), Qt::HighEventPriority);
    }
}

void MRVOrderFanOut::customEvent(QEvent *event)
{
    // Only the registered type sends a slice; any other custom event is ignored.
    if (event->type() == sliceEventType())
        sendWaitingSlice();
}

// The last step before a leg goes to its road or to the timer. It has to come before the request,
// so that the beforeRequest hook knows the leg and its custom number by the time an answer or
// report can arrive.
void MRVOrderFanOut::leaving(const MRVFanOutLeg &leg)
{
    // The trade server does not report a conditional order's validity: a long-term one is kept
    // for its user before it leaves, to be known again after a restart.
    if (leg.conditional && leg.validTimeRange == ConditionValidLongTerm) {
        const MRVTraderDataManager::TraderData *td =
            MRVTraderDataManager::getInstance()->findTraderDataByAccountID(leg.accountId.toLongLong());
        // A leg whose account has left the hub, or is not on the cloud road, is not remembered.
        if (td && td->account.road() == MRVAccountRoad::Cloud)
            MRVKeptConditionOrders::remember(MRVUserManager::instance()->getUserId(), leg);
    }
    if (m_params.beforeRequest)
        m_params.beforeRequest(leg);
}

void MRVOrderFanOut::sendLeg(MRVTraderDataManager::TraderData *account, const MRVFanOutLeg &leg)
{
    const LegTexts &texts = textsOf(leg.offset);
    // A copy, because leaving runs a hook during which the hub may drop the account. The pointer
    // is not used after this line.
    const MRVHttpAccount record = account->account;
    leaving(leg);
    // An open leg reads "开仓" unless its texts name it otherwise.
    const QString word = leg.offset == TradeOffsetOpen && texts.offsetWord.isEmpty()
        ? tr("开仓")
        : texts.offsetWord;
    // (An empty text is not formatted: QString::arg on it warns for every leg.)
    if (!texts.start.isEmpty()) {
        userLog(LogInfo,
                texts.start.arg(leg.accountName, leg.instrument.id(),
                                leg.direction == TradeDirectionBuy ? tr("买") : tr("卖"), word,
                                number6(leg.price), QString::number(leg.volume)));
    }
    // Local on road 1, the cloud for every other value.
    MRVAccountCommands *road = MRVAccountCommands::forAccount(record);
    if (!road)
        road = MRVAccountCommands::forRoad(MRVAccountRoad::Cloud);
    // The answer may come long after this call, so the callback holds its own texts and hook and
    // does not reach into m_params.
    const LegTexts copy = texts;
    const auto answered = m_params.answered;
    // Announced before the request, so that sent precedes answered for this account and number
    // even if the road answers within the call.
    MRVOrderFate::instance()->sent(leg.accountId, leg.customNo);
    road->insertOrder(leg.accountId, leg.instrument, leg.direction, leg.offset, leg.price,
                      leg.volume, leg.customNo, leg.orderType, leg.hedge, this,
                      [leg, copy, answered](const MRVAccountCommandResult &r) {
                          // The log line and the order's fate come before the caller's hook, so
                          // the hook finds the fate already updated.
                          insertAnswerLine(copy.serverError, copy.replyError, leg.accountName, r);
                          MRVOrderFate::instance()->answered(leg.accountId, leg.customNo, r);
                          if (answered)
                              answered(leg, r);
                      });
}

bool MRVOrderFanOut::delayAccount(const QString &accountId, const QString &accountName,
                                  const MRVInstrumentResolution &instrument, MRVTradeDirectionType direction,
                                  MRVTradeOffsetType offset, double price, int volume,
                                  int timingMode, int delaySeconds, const MRVCustomNoStamp &stamp,
                                  const QString &batchId)
{
    return delayAccountOf(paramsKind(), accountId, accountName, instrument, direction, offset,
                          price, volume, timingMode, delaySeconds, stamp, batchId);
}

// Hands the legs to the timer where sendAccountOf would hand them to a road. Readiness is not
// asked for, as the order is not due yet. A split close is divided by the position held now, so
// the volumes of its legs are fixed before the delay begins. A missing account writes a line, a
// volume of 0 or less does not.
bool MRVOrderFanOut::delayAccountOf(const LegKind &kind, const QString &accountId,
                                    const QString &accountName, const MRVInstrumentResolution &instrument,
                                    MRVTradeDirectionType direction, MRVTradeOffsetType offset,
                                    double price, int volume, int timingMode, int delaySeconds,
                                    const MRVCustomNoStamp &stamp, const QString &batchId)
{
    MRVTraderDataManager::TraderData *account
        = MRVTraderDataManager::getInstance()->findTraderDataByAccountID(accountId.toLongLong());
    if (!account) {
        userLog(LogError, m_params.unknownAccount.arg(accountName));
        return false;
    }
    if (volume <= 0)
        return false;
    // Taken before the loop, since a hook run by leaving could make the account pointer invalid.
    const MRVHttpAccount record = account->account;
    for (const MRVFanOutLeg &leg : legsOf(kind, accountId, accountName, instrument, direction,
                                          offset, price, volume, stamp, batchId, true)) {
        leaving(leg);
        // No start line is written and MRVOrderFate is not told, because nothing has been sent so
        // far.
        MRVOrderInsertTimer::getInstance()->addDelayedOrder(
            accountId, accountName, instrument, direction, leg.offset, leg.price, leg.volume,
            leg.customNo, leg.orderType, leg.hedge, timingMode, delaySeconds, record);
    }
    return true;
}

// Closes a position and opens the opposite one in the accounts the user confirms. Each account
// then goes its own way, to its road or to the timer; true means that at least one did.
bool MRVOrderFanOut::reverse(const MRVInstrumentResolution &instrument, int positionDirection, double price,
                             int volume, const QList<MRVTraderDataManager::TraderData *> &accounts)
{
    OrderConfirmInfo info;
    info.instrument = instrument;
    info.backhand = true;
    // The dialog is shown the closing half: a long position (0) is closed by a sell. The backhand
    // flag tells it that the opposite position follows.
    info.direction = positionDirection == 0 ? TradeDirectionSell : TradeDirectionBuy;
    info.offset = TradeOffsetClose;
    info.price = instrument.priceOnGrid(price);
    QList<OrderConfirmAccountResult> rows;
    if (!confirmRows(&info, accounts, volume, positionDirection, &rows))
        return false;
    bool any = false;
    for (const OrderConfirmAccountResult &row : rows) {
        if (row.volume <= 0)
            continue;
        if (row.timingMode != 0 && row.delaySeconds != 0) {
            // The timer takes over the whole reversal, the row's volume included. The account is
            // not looked up or tested for readiness first.
            MRVOrderInsertTimer::getInstance()->addDelayedCloseAndBackhand(
                row.accountId, row.accountName, instrument, positionDirection, row.volume,
                row.timingMode, row.delaySeconds);
            any = true;
        } else {
            // The volume is not passed on: for an immediate reversal it only decides, in the test
            // above, whether the account takes part.
            any |= reverseAccount(row.accountId, row.accountName, instrument, positionDirection);
        }
    }
    return any;
}

bool MRVOrderFanOut::reverseAccount(const QString &accountId, const QString &accountName,
                                    const MRVInstrumentResolution &instrument, int positionDirection)
{
    const ReverseTexts &texts
        = positionDirection == 0 ? m_params.reverseLong : m_params.reverseShort;
    // Looked up by id again, because the dialog's event loop has run since the accounts were
    // gathered.
    MRVTraderDataManager::TraderData *account
        = MRVTraderDataManager::getInstance()->findTraderDataByAccountID(accountId.toLongLong());
    if (!account) {
        userLog(LogError, m_params.reverseNoData.arg(accountName));
        return false;
    }
    if (!ready(*account)) {
        userLog(texts.notReadyLevel,
                m_params.notReady.arg(MRVTraderDataManager::getInstance()->recordName(account->account),
                                      m_params.stateText(*account)));
        return false;
    }
    userLog(LogInfo, texts.start.arg(accountName, instrument.id(), tr("反手")));
    MRVAccountCommands *road = MRVAccountCommands::forAccount(account->account);
    if (!road)
        road = MRVAccountCommands::forRoad(MRVAccountRoad::Cloud);
    // Noted now for the callback, which picks the error text by road.
    const bool local = road->road() == MRVAccountRoad::Local;
    const QString localError = m_params.reverseLocalError;
    const ReverseTexts copy = texts;
    // The direction names the side of the position, not of the closing order: for a long position
    // it is buy here, while reverse shows the dialog a sell. Turning it round would aim at the
    // opposite position.
    road->closeAndReverse(
        accountId, instrument, positionDirection == 0 ? TradeDirectionBuy : TradeDirectionSell,
        true, MRVCustomNoSequencer::instance()->next(), this,
        [=](const MRVAccountCommandResult &r) {
            // The tests follow the order of insertAnswerLine. That helper does not fit here,
            // because the local road has a text of its own and the return code is looked up in the
            // close-order table.
            if (r.unanswered())
                userLog(LogError, unansweredLine(r.command, accountName));
            else if (r.code != 0)
                userLog(LogError,
                        (local ? localError : copy.serverError).arg(accountName, r.message));
            else if (r.returnCode != 0)
                userLog(
                    LogError,
                    copy.replyError.arg(
                        accountName, MRVStringUtil::getCloseOrderInsertResultText(r.returnCode)));
        });
    return true;
}

bool MRVOrderFanOut::cancelOrder(const QString &accountId, const QString &accountName,
                                 const QString &orderId)
{
    // Unlike a send, a cancel does not ask whether the account is ready. It also falls back to the
    // cloud only when cancelNoRoadOnCloud allows it, while sendLeg does so in any case. A missing
    // account and a missing road end in the same line.
    MRVTraderDataManager::TraderData *account
        = MRVTraderDataManager::getInstance()->findTraderDataByAccountID(accountId.toLongLong());
    MRVAccountCommands *road = account ? MRVAccountCommands::forAccount(account->account) : nullptr;
    if (!road && account && m_params.cancelNoRoadOnCloud)
        road = MRVAccountCommands::forRoad(MRVAccountRoad::Cloud);
    if (!road) {
        userLog(LogError, m_params.cancelNoRoad.arg(accountName));
        return false;
    }
    const QString serverError = m_params.cancelServerError;
    const QString replyError = m_params.cancelReplyError;
    // True from this method means only that the cancel was handed to the road. A refusal comes
    // through this callback, which holds copies of the texts.
    road->cancelOrder(accountId, orderId, this, [=](const MRVAccountCommandResult &r) {
        if (r.unanswered())
            userLog(LogError, unansweredLine(r.command, accountName));
        else if (r.code != 0)
            userLog(LogError, serverError.arg(accountName, r.message));
        else if (r.returnCode != 0)
            userLog(
                LogError,
                replyError.arg(accountName, MRVStringUtil::getOrderActionResultText(r.returnCode)));
    });
    return true;
}

bool MRVOrderFanOut::cancelDelayed(const QString &accountId, const QString &accountName,
                                   int customNo)
{
    // A delayed order has not been sent, so it has no order id to cancel by: account and custom
    // number identify it to the timer.
    if (MRVOrderInsertTimer::getInstance()->cancelDelayedOrder(accountId, customNo))
        return true;
    userLog(LogError, m_params.delayedNotCancelled.arg(accountName));
    return false;
}

bool MRVOrderFanOut::refuseCondition(const QString &title, const QString &text) const
{
    // The result is false in every case, so a check can tell the user and leave its caller in one
    // return statement. Where the text is a mere notice, as for ineligible accounts in
    // sendCondition, the result is dropped.
    if (m_params.refuse)
        m_params.refuse(title, text);
    return false;
}

int MRVOrderFanOut::totalVolume(const QList<MRVTraderDataManager::TraderData *> &accounts, int volume,
                                bool confirm) const
{
    // Adds up what the accounts would get, ready or not, with the same two functions send uses:
    // share with the dialog, fastVolume without. With the default fastVolume, 3 accounts and 2
    // lots give 6.
    int total = 0;
    for (const MRVTraderDataManager::TraderData *a : accounts)
        total += confirm ? m_params.share(*a, volume) : m_params.fastVolume(*a, volume);
    return total;
}

int MRVOrderFanOut::goingOutVolume(const QList<MRVTraderDataManager::TraderData *> &accounts, int volume,
                                   bool confirm) const
{
    // The list hides the method of the same name, hence this->ready in the loop. Accounts that are
    // not ready now add nothing to the sum.
    QList<MRVTraderDataManager::TraderData *> ready;
    for (MRVTraderDataManager::TraderData *a : accounts) {
        if (this->ready(*a))
            ready << a;
    }
    return totalVolume(ready, volume, confirm);
}

QString MRVOrderFanOut::shareAboveMaximumText(const QList<OrderConfirmAccountInfo> &accounts, int maximum)
{
    // A share equal to the maximum passes: with a maximum of 100, shares of 100 and 120 name the
    // second account only. An empty result means there is nothing to refuse.
    QStringList names;
    for (const OrderConfirmAccountInfo &a : accounts) {
        if (a.volume > maximum)
            names << a.accountName;
    }
    return names.isEmpty() ? QString()
                           : tr("下列账户按倍率计算的手数超过单笔上限%1手：%2")
                                 .arg(QString::number(maximum), names.join(QLatin1Char(' ')));
}

bool MRVOrderFanOut::refusedShareAboveMaximum(const QList<OrderConfirmAccountInfo> &accounts) const
{
    // Only accounts that are ready now are judged, so one that would not go out anyway cannot
    // block the others. True means refused, the opposite sense of checkPrice, so the caller leaves
    // on true.
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    QList<OrderConfirmAccountInfo> goingOut;
    for (const OrderConfirmAccountInfo &a : accounts) {
        const MRVTraderDataManager::TraderData *td = hub->findTraderDataByAccountID(a.accountId.toLongLong());
        if (td && ready(*td))
            goingOut << a;
    }
    const QString text = shareAboveMaximumText(goingOut, m_params.maxShare);
    if (text.isEmpty())
        return false;
    refuseCondition(tr("手数错误"), text);
    return true;
}

QList<MRVTraderDataManager::TraderData *>
MRVOrderFanOut::conditionEligible(const QList<MRVTraderDataManager::TraderData *> &accounts,
                                  QStringList *ineligibleNames)
{
    QList<MRVTraderDataManager::TraderData *> eligible;
    for (MRVTraderDataManager::TraderData *a : accounts) {
        // An ineligible account is named if the caller asks for names, while one that has not
        // started is dropped without a word. There is no default branch, so a compiler can warn
        // when an eligibility value is added and not handled.
        switch (MRVAccountCommands::conditionOrderEligibility(a->account)) {
        case MRVAccountCommands::ConditionOrderEligibility::Eligible:
            eligible << a;
            break;
        case MRVAccountCommands::ConditionOrderEligibility::Ineligible:
            if (ineligibleNames)
                *ineligibleNames << a->account.accountName;
            break;
        case MRVAccountCommands::ConditionOrderEligibility::NotStarted:
            break;
        }
    }
    return eligible;
}

// Sends a conditional order to the accounts that can take one, after a confirmation. Instrument,
// trigger price, order price, volume, offset, accounts and share limit are checked in turn, and
// the first failure ends the call with its own text. Ineligible accounts are the exception: they
// are named and the remaining ones go on. All checks come before the dialog, so the user is not
// asked about an order that cannot leave.
bool MRVOrderFanOut::sendCondition(const ConditionOrder &order,
                                   const QList<MRVTraderDataManager::TraderData *> &requested)
{
    const QList<MRVTraderDataManager::TraderData *> accounts
        = MRVTraderDataManager::getInstance()->oneRecordPerAccount(requested);
    const ConditionTexts &texts = m_params.condition;
    // What the order trades, as the form resolved it: every step below reads this record.
    const MRVInstrumentResolution &instrument = order.instrument;
    if (instrument.id().isEmpty())
        return refuseCondition(texts.noInstrumentTitle, texts.noInstrumentText);
    // A trigger between two steps is refused like the order price: moved, it would fire elsewhere.
    // Options trade below 1 and spreads at or below 0: only a price the instrument cannot have is
    // refused.
    if (std::isnan(order.triggerPrice)
        || !(instrument.isCombination() ? MRVStringUtil::isDisplayablePrice(order.triggerPrice)
                                        : MRVStringUtil::isValidPrice(order.triggerPrice))
        || !instrument.isOnGrid(order.triggerPrice))
        return refuseCondition(texts.triggerPriceTitle, texts.triggerPriceText);
    // A price word stands for its mode. In mode 3 the text must be a price: a word left in the box
    // (an instrument whose snapshots failed) never goes out as an explicit price.
    static const QStringList priceWords {tr("排队价"), tr("对手价"), tr("市价"), tr("最新价"),
                                         tr("超价")};
    // Stands for no explicit price. It goes out as the leg's price in every mode but the custom
    // one.
    double orderPrice = -1;
    // Skipped only when the mode is not custom and the box holds one of the words. A number typed
    // in another mode still has to be a possible price, though it is then not used.
    if (order.priceInputMode == ConditionPriceCustom || !priceWords.contains(order.priceText)) {
        double typed = 0;
        const bool ok = MRVTypedNumber::readNumber(order.priceText, &typed);
        if (!checkPrice(instrument, typed, ok, true))
            return false;
        if (order.priceInputMode == ConditionPriceCustom)
            orderPrice = instrument.priceOnGrid(typed);
    }
    // Summed over all requested accounts, whether eligible or not. Without any account the sum is
    // 0 and the order is refused here.
    int total = 0;
    for (MRVTraderDataManager::TraderData *a : accounts)
        total += m_params.share(*a, order.volume);
    if (total == 0)
        return refuseCondition(texts.noVolumeTitle, texts.noVolumeText);
    if (order.offset != ConditionOffsetOpen && order.offset != ConditionOffsetClose)
        return refuseCondition(texts.offsetTitle, texts.offsetText);

    CTPConditionOrderConfirmInfo info;
    info.instrument = instrument;
    info.triggerMode = CTPConditionOrderPriceTriggerMode(order.triggerMode);
    // The trigger has passed the grid test already, so this only takes the grid's own value for
    // it.
    info.triggerPrice = instrument.priceOnGrid(order.triggerPrice);
    // 0 is buy and any other value sell. The leg's direction below is derived from this field, so
    // the dialog and the request cannot differ.
    info.direction = order.direction == 0 ? 0 : 1;
    // The test above lets through open and close only, so no other offset reaches this conversion.
    info.offset = tradeOffsetFromConditionOffset(CTPConditionOrderOffset(order.offset));
    info.priceInputMode = CTPConditionOrderPriceInputMode(order.priceInputMode);
    info.volume = order.volume;
    info.orderPrice = orderPrice;
    info.validTimeRange = CTPConditionOrderValidTimeRange(order.validTimeRange);
    QStringList ineligible;
    for (MRVTraderDataManager::TraderData *a : conditionEligible(accounts, &ineligible))
        info.accounts.append(confirmAccount(*a, m_params.share(*a, order.volume)));
    if (!ineligible.isEmpty())
        refuseCondition(texts.ineligibleTitle,
                        texts.ineligibleText.arg(ineligible.join(QLatin1Char(' '))));
    if (info.accounts.isEmpty())
        return refuseCondition(texts.ineligibleTitle, texts.noneEligibleText);
    if (refusedShareAboveMaximum(info.accounts))
        return false;

    // The dialog runs its own event loop: from here on accounts are only looked up by id.
    QList<CTPConditionOrderConfirmAccountResult> rows;
    if (!m_params.confirmCondition || !m_params.confirmCondition(info, &rows))
        return false;
    sayLeftOut(info.accounts, LogError, [&rows](const QString &id) {
        return std::any_of(rows.cbegin(), rows.cend(),
                           [&](const CTPConditionOrderConfirmAccountResult &r) { return r.accountId == id; });
    });
    if (rows.isEmpty())
        return false;

    // A template with the fields the rows have in common. sendConditionRow takes it by value and
    // adds account, volume and number, so one row leaves no trace in the next.
    MRVFanOutLeg leg;
    leg.instrument = instrument;
    leg.direction = info.direction == 0 ? TradeDirectionBuy : TradeDirectionSell;
    leg.offset = info.offset;
    leg.price = orderPrice;
    leg.orderType = m_params.orderType;
    leg.hedge = m_params.hedge;
    leg.batchId = MRVCustomNoSequencer::instance()->nextBatchId();
    leg.conditional = true;
    leg.triggerMode = info.triggerMode;
    leg.triggerPrice = info.triggerPrice;
    leg.priceInputMode = info.priceInputMode;
    leg.validTimeRange = info.validTimeRange;
    // The rows leave a slice per event-loop turn, like sendAccounts' lists; the answer covers the
    // rows sent now and those still waiting.
    auto sent = std::make_shared<bool>(false);
    // The flag is shared, not local, because requests left for a later turn still write to it
    // after this function has returned.
    QList<std::function<void()>> requests;
    for (const CTPConditionOrderConfirmAccountResult &row : qAsConst(rows)) {
        if (row.volume <= 0)
            continue;
        // this, a template copy and the row are all a later turn needs; the account is found again
        // by its id.
        requests.append([this, order, leg, row, sent] {
            if (sendConditionRow(order, leg, row))
                *sent = true;
        });
    }
    if (requests.isEmpty())
        return false;
    queue(std::move(requests));
    return *sent || !m_waiting.isEmpty();
}

bool MRVOrderFanOut::sendConditionRow(const ConditionOrder &order, MRVFanOutLeg leg,
                                      const CTPConditionOrderConfirmAccountResult &row)
{
    const ConditionTexts &texts = m_params.condition;
    leg.accountId = row.accountId;
    leg.accountName = row.accountName;
    leg.volume = row.volume;
    leg.delayed = row.timingMode != 0 && row.delaySeconds != 0;
    // The pointer is good only until leaving runs its hook. Both paths below therefore copy the
    // record first and work with the copy from then on.
    MRVTraderDataManager::TraderData *account
        = MRVTraderDataManager::getInstance()->findTraderDataByAccountID(
            row.accountId.toLongLong());
    if (!account) {
        userLog(LogError, texts.noData.arg(row.accountName));
        return false;
    }
    if (leg.delayed) {
        // The timer checks the account's state when the order falls due.
        const MRVHttpAccount record = account->account;
        // A delayed order asks for its number with the flag set, an immediate one without it. The
        // stamp is drawn only after the account was found, so a row refused above uses none up.
        leg.customNo = m_params.customNo(MRVCustomNoSequencer::instance()->next(), true);
        leaving(leg);
        // The 0.0 stands where addDelayedOrder takes its price; trigger price and order price
        // follow as separate values. Order type and hedge are fixed here, and an immediate
        // conditional order passes neither to its road.
        MRVOrderInsertTimer::getInstance()->addDelayedCTPCondOrder(
            leg.accountId, leg.accountName, leg.instrument, leg.direction, leg.offset, 0.0,
            leg.volume, leg.customNo, TradeOrderLimitPrice, TradeHedgeSpeculation, row.timingMode,
            row.delaySeconds, leg.triggerMode, leg.triggerPrice, leg.priceInputMode, leg.price,
            leg.validTimeRange, record);
        return true;
    }
    if (!ready(*account)) {
        userLog(LogError,
                m_params.notReady.arg(MRVTraderDataManager::getInstance()->recordName(account->account),
                                      MRVStringUtil::getTraderStatusText(account->status)));
        return false;
    }
    using Texts = CTPConditionOrderTexts;
    // QString::arg fills at most nine places in one call with several strings, so the validity,
    // the tenth, needs a call of its own. The second call fills the lowest place still open, which
    // is %10.
    userLog(LogInfo,
            texts.start
                .arg(row.accountName, leg.instrument.id(),
                     Texts::formText(Texts::TriggerMode, order.triggerMode),
                     number6(leg.triggerPrice), Texts::formText(Texts::Direction, order.direction),
                     Texts::formText(Texts::Offset, order.offset),
                     Texts::formText(Texts::PriceInputMode, order.priceInputMode),
                     number6(leg.price), QString::number(leg.volume))
                .arg(Texts::formText(Texts::ValidTimeRange, order.validTimeRange)));
    leg.customNo = m_params.customNo(MRVCustomNoSequencer::instance()->next(), false);
    const MRVHttpAccount record = account->account;
    leaving(leg);
    sendConditionLeg(record, leg);
    return true;
}

// The conditional counterpart of sendLeg, with the same fallback to the cloud and the same order
// of steps: sent before the request, then log line, fate and hook on the answer. The start line
// and leaving are missing because sendConditionRow has dealt with both.
void MRVOrderFanOut::sendConditionLeg(const MRVHttpAccount &record, const MRVFanOutLeg &leg)
{
    // Local on road 1, the cloud for every other value.
    MRVAccountCommands *road = MRVAccountCommands::forAccount(record);
    if (!road)
        road = MRVAccountCommands::forRoad(MRVAccountRoad::Cloud);
    // The answer may come after this object's parameters matter to anyone, so the texts and the
    // hook travel with the callback as copies.
    const ConditionTexts texts = m_params.condition;
    const auto answered = m_params.answered;
    MRVOrderFate::instance()->sent(leg.accountId, leg.customNo);
    road->insertConditionOrder(
        leg.accountId, leg.instrument,
        leg.direction == TradeDirectionBuy ? ConditionDirectionBuy : ConditionDirectionSell,
        conditionOffsetFromTradeOffset(leg.offset), leg.triggerMode, leg.triggerPrice,
        leg.priceInputMode, leg.price, leg.volume, leg.validTimeRange, leg.customNo, this,
        [leg, texts, answered](const MRVAccountCommandResult &r) {
            insertAnswerLine(texts.serverError, texts.replyError, leg.accountName, r);
            MRVOrderFate::instance()->answered(leg.accountId, leg.customNo, r);
            if (answered)
                answered(leg, r);
        });
}

bool MRVOrderFanOut::cancelDelayedCondition(const QString &accountId, int customNo)
{
    // A failure writes no line here, unlike in cancelDelayed; the caller learns of it from the
    // result alone.
    return MRVOrderInsertTimer::getInstance()->cancelDelayedCTPCondOrder(accountId, customNo);
}
