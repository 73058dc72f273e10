#include "localctp/locorderbook.h"

#include "quote/mrvquoteinstrumentmanager.h"
#include "util/mrvlogging.h"

#include <QMutexLocker>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Which leg of the order's spread a trade is in (0 or 1); -1 when the order is no spread or the
// trade is in the order's own instrument.
int legOf(const QString &orderInstrument, const QString &tradeInstrument)
{
    QString leg1, leg2;
    if (tradeInstrument == orderInstrument
        || !MRVQuoteInstrumentManager::combinationLegs(orderInstrument, &leg1, &leg2))
        return -1;
    return tradeInstrument == leg1 ? 0 : tradeInstrument == leg2 ? 1 : -1;
}

// One trade of a spread order's leg: the spread's average is leg 1's average less leg 2's once
// both legs have traded.
void addLegTrade(LOCOrderModel &order, int leg, double price, int volume)
{
    order.m_legAmount[leg] += price * volume;
    order.m_legVolume[leg] += volume;
    if (order.m_legVolume[0] > 0 && order.m_legVolume[1] > 0)
        order.m_averagePrice = order.m_legAmount[0] / order.m_legVolume[0] - order.m_legAmount[1] / order.m_legVolume[1];
}

// SHFE and INE keep today's lots apart from older ones and close them by the offset alone.
bool keepsLotsByDate(const LOCTradeModel &trade)
{
    return trade.m_exchangeType == 0 || trade.m_exchangeType == 4;
}

bool ended(const LOCOrderModel &order)
{
    return order.m_orderStatus == LOC_OST_Canceled || order.m_orderStatus == LOC_OST_Rejected;
}

} // namespace

double LOCOrderBook::unknownPrice()
{
    return std::numeric_limits<double>::quiet_NaN();
}

const QString &LOCOrderBook::allTradedText()
{
    static const QString text = QStringLiteral("全部成交");
    return text;
}

const QString &LOCOrderBook::partTradedText()
{
    static const QString text = QStringLiteral("部分成交");
    return text;
}

QString LOCOrderBook::numberText(const RecordKey &key)
{
    return QString::fromUtf8(key.bytes, key.length);
}

// ---- the figures -------------------------------------------------------------------------------

// The one rule of an order's fill: the volumes are the counter's last return's, raised to what the
// order's trades show (a trade may come before the return of its fill), and the status follows
// them, whichever came first. A cancelled or rejected order keeps its status; an order with nothing
// traded keeps the one its return gave. A status a trade sets, or one the trades are ahead of the
// return in, carries the fill's own text.
void LOCOrderBook::settleFill(LOCOrderModel &order, bool fillText)
{
    const int byTrades = order.m_volume - order.m_unfilledVolume;
    if (byTrades > order.m_tradeVolume) {
        order.m_tradeVolume = byTrades;
        fillText = true;
    }
    const int notTraded = qMax(0, order.m_volume - order.m_tradeVolume);
    if (order.m_volumeLeft > notTraded)
        order.m_volumeLeft = notTraded;
    if (ended(order) || order.m_tradeVolume <= 0)
        return;
    const bool all = order.m_volumeLeft <= 0;
    order.m_orderStatus = all ? LOC_OST_AllTraded : LOC_OST_PartTraded;
    if (fillText)
        order.m_statusMessage = all ? allTradedText() : partTradedText();
}

// An order's average and unfilled lots from the trades listed for it, then its fill.
void LOCOrderBook::refigureFromTrades(LOCOrderModel &order) const
{
    QList<const LOCTradeModel *> own;
    for (const LOCTradeModel &t : m_trades)
        if (t.m_orderID == order.m_orderID)
            own << &t;
    refigure(order, own);
}

void LOCOrderBook::refigure(LOCOrderModel &order, const QList<const LOCTradeModel *> &trades)
{
    order.m_legAmount[0] = order.m_legAmount[1] = 0.0;
    order.m_legVolume[0] = order.m_legVolume[1] = 0;
    double amount = 0.0;
    int lots = 0;
    bool spread = false; // a spread's average is its legs' difference, set per leg
    for (const LOCTradeModel *trade : trades) {
        const LOCTradeModel &t = *trade;
        const int leg = legOf(order.m_instrumentID, t.m_instrumentID);
        spread = spread || leg >= 0;
        if (leg >= 0)
            addLegTrade(order, leg, t.m_price, t.m_volume);
        else
            amount += t.m_price * t.m_volume;
        lots += leg == 1 ? 0 : t.m_volume;
    }
    if (lots > 0 && !spread)
        order.m_averagePrice = amount / lots;
    if (lots > 0)
        order.m_unfilledVolume = order.m_volume - lots;
    settleFill(order, false);
}

LOCOrderStatusType LOCOrderBook::statusOf(const StatusCodes &c, bool touchedStatus)
{
    if (c.submitStatus == '4')
        return LOC_OST_Rejected;
    if (c.status == '5')
        return LOC_OST_Canceled;
    if (touchedStatus && c.status == 'c')
        return LOC_OST_Triggered;
    // A conditional order the counter no longer reports untouched ('b', or 'a' before the
    // exchange's number) and nothing of which traded was touched: it waits for no trigger.
    if (c.conditional && c.status != 'b' && c.status != 'a' && c.status != 'c' && c.left == c.volume)
        return LOC_OST_Triggered;
    if (c.left == 0)
        return LOC_OST_AllTraded;
    if (c.left == c.volume)
        return LOC_OST_NoTrade;
    return LOC_OST_PartTraded;
}

// ---- order returns -----------------------------------------------------------------------------

LOCOrderBook::OrderChange LOCOrderBook::applyOrderReturn(const OrderReturn &r, LOCOrderModel &order,
                                                         QList<TradeReturn> &released)
{
    QMutexLocker lock(&m_mutex);
    int index = -1;
    const OrderChange change = changeOrder(r, index);
    learnNumber(r, m_orders[index], released);
    order = m_orders.at(index);
    return change;
}

LOCOrderBook::OrderChange LOCOrderBook::changeOrder(const OrderReturn &r, int &index)
{
    index = orderIndex(r.key);
    if (index < 0) {
        LOCOrderModel order = r.whole();
        // A first return that already shows the order finished is recorded as it is.
        order.m_orderStatus = statusOf({r.status, r.submitStatus, r.volume, r.left, r.conditional}, m_touchedStatus);
        order.m_unfilledVolume = order.m_volume; // its trades lower it as they come
        order.m_sequence = m_orders.size() + 1;
        settleFill(order, false);
        addOrder(order, true);
        index = 0;
        return OrderChange::New;
    }
    // Updated where it lies.
    LOCOrderModel &held = m_orders[index];
    if (r.status == 'c') // every variant's later returns say a touch so
        held.m_orderStatus = LOC_OST_Triggered;
    if (held.m_insertTime != r.insertTime)
        held.m_insertTime = r.insertTime;
    held.m_statusMessage = r.statusMessage;
    if (r.status == '5') {
        held.m_orderStatus = LOC_OST_Canceled; // an exchange rejection too: only the owner call differs
        held.m_updateTime = r.cancelTime;
        return r.submitStatus == '4' ? OrderChange::Rejected : OrderChange::Cancelled;
    }
    held.m_tradeVolume = r.traded;
    held.m_volumeLeft = r.left;
    settleFill(held, false);
    return OrderChange::Changed;
}

// The exchange's number is stored before the owner hears of the order; its first return links the
// trades that came before it.
void LOCOrderBook::learnNumber(const OrderReturn &r, LOCOrderModel &held, QList<TradeReturn> &released)
{
    if (!r.numbered)
        return;
    const int separator = int(static_cast<const char *>(std::memchr(r.number.bytes, '|', std::size_t(r.number.length)))
                              - r.number.bytes);
    const int idLength = r.number.length - separator - 1;
    const char *id = r.number.bytes + separator + 1;
    if (held.m_sysID.size() != idLength || held.m_sysID != QLatin1String(id, idLength))
        held.m_sysID = QString::fromUtf8(id, idLength);
    const auto link = m_numbers.insert(r.number);
    if (link.second) {
        link.first->key = held.m_orderID; // shared, so a trade return finds it by identity
    } else if (link.first->key != held.m_orderID) {
        // The number alone is the key: the first order keeps it.
        LOG(DEBUG) << QStringLiteral("在dicSysidSfrId中已经出现了orderSysID:%1").arg(held.m_sysID);
        return;
    }
    if (!m_heldTrades.isEmpty())
        released = m_heldTrades.take(numberText(r.number));
    if (!m_unlinkedTrades.isEmpty())
        linkUnlinkedTrades(numberText(r.number), held.m_orderID);
}

// The listed trades of a number whose order the book lacked belong to the order a return brought.
void LOCOrderBook::linkUnlinkedTrades(const QString &number, const QString &orderKey)
{
    const QStringList ids = m_unlinkedTrades.take(number);
    if (ids.isEmpty())
        return;
    const int separator = number.indexOf(QLatin1Char('|'));
    const QString sysID = number.mid(separator + 1);
    for (LOCTradeModel &t : m_trades)
        if (t.m_orderID.isEmpty() && t.m_sysID == sysID && ids.contains(t.m_tradeID))
            t.m_orderID = orderKey;
    const int at = orderIndex(orderKey);
    if (at >= 0)
        refigureFromTrades(m_orders[at]);
}

bool LOCOrderBook::addRefusedOrder(LOCOrderModel &order)
{
    QMutexLocker lock(&m_mutex);
    if (orderIndex(order.m_orderID) >= 0)
        return false;
    order.m_sequence = m_orders.size() + 1;
    addOrder(order, false);
    return true;
}

bool LOCOrderBook::findOrder(const QString &key, LOCOrderModel *order)
{
    QMutexLocker lock(&m_mutex);
    const int index = orderIndex(key);
    if (index < 0)
        return false;
    if (order)
        *order = m_orders.at(index);
    return true;
}

// ---- trade returns -----------------------------------------------------------------------------

LOCOrderBook::TradeOutcome LOCOrderBook::applyTrade(const TradeReturn &r, LOCTradeModel &trade, LOCOrderModel &order,
                                                    LOCInvestorPositionModel &position, int &positionUpdate)
{
    QMutexLocker lock(&m_mutex);
    return applyTradeParts(r, true, trade, order, position, positionUpdate);
}

// The position in m_orders of the order of an exchange number, -1 when none is known.
int LOCOrderBook::orderOfNumber(const RecordKey &number)
{
    OrderLink *link = m_numbers.find(number);
    return link ? linkedOrder(*link) : -1;
}

// A fill's changes: with all, the trade list, its order and the position; otherwise the position
// only (a fill the login's trade snapshot lists already).
LOCOrderBook::TradeOutcome LOCOrderBook::applyTradeParts(const TradeReturn &r, bool all, LOCTradeModel &trade,
                                                         LOCOrderModel &order, LOCInvestorPositionModel &position,
                                                         int &positionUpdate)
{
    trade = r.trade;
    positionUpdate = 0;
    int orderAt = -1;
    if (all) {
        OrderLink *link = m_numbers.find(r.number);
        if (logLevelOn(el::Level::Debug))
            LOG(DEBUG) << QStringLiteral("onRtonTrade中获取的orderID为%1").arg(link ? link->key : QString());
        if (!link) {
            m_heldTrades[numberText(r.number)].append(r);
            return TradeOutcome::Held;
        }
        if (!m_tradeIDs.insert(r.id).second) {
            LOG(ERROR) << QStringLiteral("在tradeMap中已经存在tradeID为%1的成交记录").arg(trade.m_tradeID);
            return TradeOutcome::Duplicate;
        }
        orderAt = linkedOrder(*link);
        if (orderAt < 0)
            LOG(ERROR) << QStringLiteral("未能取得orderID为%1对应的LOCOrderModel").arg(link->key);
    }
    if (orderAt >= 0) {
        // Updated where it lies, then copied for the owner.
        LOCOrderModel &held = m_orders[orderAt];
        trade.m_orderID = held.m_orderID;
        if (trade.m_sysID == held.m_sysID)
            trade.m_sysID = held.m_sysID; // shared
        held.m_updateTime = trade.m_tradeTime;
        // A spread trades as its legs: its price is leg 1's less leg 2's, its lots are leg 1's.
        const int leg = legOf(held.m_instrumentID, trade.m_instrumentID);
        if (leg >= 0) {
            addLegTrade(held, leg, trade.m_price, trade.m_volume);
        } else {
            const double filled = double(held.m_volume) - double(held.m_unfilledVolume);
            held.m_averagePrice = (held.m_averagePrice * filled + trade.m_price * double(trade.m_volume))
                / (filled + double(trade.m_volume));
        }
        held.m_unfilledVolume -= leg == 1 ? 0 : trade.m_volume;
        settleFill(held, true);
        order = held;
    }
    if (all) {
        trade.m_sequence = m_trades.size() + 1;
        m_trades.prepend(trade);
    }
    positionUpdate = applyFill(trade, position);
    return TradeOutcome::Applied;
}

// The held position after a fill; returns the update type for the owner (1 new, 2 changed, 3
// closed) or 0 when the position could not be updated (a close of nothing held; logged, the fill
// still reaches the owner as order and trade).
int LOCOrderBook::applyFill(const LOCTradeModel &trade, LOCInvestorPositionModel &position)
{
    const int volumeMultiple = MRVQuoteInstrumentManager::getInstance()->volumeMultiple(trade.m_instrumentID);
    // Without a multiple the holding is still held: its volumes move as the counter's do, its
    // money stays as last reported (a multiple of 0 adds nothing) and its prices are unknown.
    const bool priced = volumeMultiple > 0;
    if (!priced)
        LOG(ERROR) << QStringLiteral("无法获取合约%1的基本信息，持仓价格未知").arg(trade.m_instrumentID);
    const auto markPrices = [priced](LOCInvestorPositionModel &held) {
        if (!priced)
            held.m_price = held.m_tdPrice = held.m_ydPrice = unknownPrice();
    };
    const double multiple = priced ? volumeMultiple : 0;
    const double price = trade.m_price;
    const int volume = trade.m_volume;
    if (trade.m_offsetType == LOC_OF_Open) {
        int index = positionIndex(trade.m_directionType, trade.m_instrumentID);
        const int update = index >= 0 ? 2 : 1;
        if (index < 0) {
            m_positions.append(LOCInvestorPositionModel());
            index = m_positions.size() - 1;
        }
        LOCInvestorPositionModel &held = m_positions[index]; // updated where it lies
        held.m_instrumentID = trade.m_instrumentID;
        held.m_directionType = trade.m_directionType;
        held.m_hedgeType = trade.m_hedgeType;
        held.m_price = (held.m_price * held.m_position + price * volume) / (held.m_position + volume);
        held.m_tdPrice = (held.m_tdPrice * held.m_tdPosition + price * volume) / (held.m_tdPosition + volume);
        held.m_tdPosition += volume;
        held.m_position += volume;
        held.m_openCost += volume * price * multiple;
        held.m_positionCost += volume * price * multiple;
        markPrices(held);
        position = held;
        return update;
    }
    const LOCTradeDirectionType closed = trade.m_directionType == LOC_D_Sell ? LOC_D_Buy : LOC_D_Sell;
    const int index = positionIndex(closed, trade.m_instrumentID);
    if (index < 0) {
        LOG(ERROR) << QStringLiteral("无法获取合约:%1-%2").arg(trade.m_instrumentID).arg(int(closed));
        return 0;
    }
    LOCInvestorPositionModel &held = m_positions[index];
    // An unpriced holding's money is not moved: its prices are not numbers.
    const auto cost = [multiple](int lots, double lotPrice) { return multiple > 0.0 ? lots * lotPrice * multiple : 0.0; };
    // Today's lots cost their own average (their position price); the older lots the rest of
    // the open cost.
    const double todayOpen = held.m_tdPrice * multiple;
    const double olderOpen = held.m_ydPosition > 0 ? (held.m_openCost - held.m_tdPosition * todayOpen) / held.m_ydPosition
                                                   : held.m_price * multiple;
    if (trade.m_offsetType == LOC_OF_CloseToday) {
        held.m_openCost -= keepsLotsByDate(trade) ? cost(volume, held.m_tdPrice) : cost(volume, held.m_price);
        held.m_positionCost -= cost(volume, held.m_tdPrice);
        held.m_tdPosition -= volume;
        if (held.m_tdPosition < 0) {
            LOG(ERROR) << QStringLiteral("平今数量超过了今仓:%1").arg(trade.m_instrumentID);
            held.m_tdPosition = 0;
        }
    } else if (keepsLotsByDate(trade)) {
        // A plain close or a close-yesterday: the exchange takes older lots only.
        held.m_ydPosition -= volume;
        held.m_positionCost -= cost(volume, held.m_ydPrice);
        held.m_openCost -= priced ? volume * olderOpen : 0.0;
        if (held.m_ydPosition < 0) {
            LOG(ERROR) << QStringLiteral("平仓数量超过了昨仓:%1").arg(trade.m_instrumentID);
            held.m_ydPosition = 0;
        }
    } else {
        // No date split at the exchange: today's lots go first, every lot at the whole average,
        // as the counter books one row.
        const int todayPart = qMin(held.m_tdPosition, volume);
        if (held.m_tdPosition > 0) {
            held.m_tdPosition -= todayPart;
            held.m_positionCost -= cost(todayPart, held.m_tdPrice);
            held.m_openCost -= cost(todayPart, held.m_price);
        }
        const int yesterdayPart = volume - qMax(todayPart, 0);
        if (yesterdayPart > 0) {
            held.m_ydPosition -= yesterdayPart;
            held.m_positionCost -= cost(yesterdayPart, held.m_ydPrice);
            held.m_openCost -= cost(yesterdayPart, held.m_price);
        }
    }
    held.m_position -= volume;
    if (held.m_position <= 0) {
        position = m_positions.takeAt(index);
        return 3;
    }
    if (priced)
        held.m_price = held.m_openCost / (held.m_position * multiple); // the lots left
    markPrices(held);
    position = held;
    return 2;
}

int LOCOrderBook::positionIndex(LOCTradeDirectionType direction, const QString &instrumentID) const
{
    for (int i = 0; i < m_positions.size(); ++i)
        if (m_positions.at(i).m_directionType == direction && m_positions.at(i).m_instrumentID == instrumentID)
            return i;
    return -1;
}

// ---- snapshots and query answers ---------------------------------------------------------------

QList<LOCInvestorPositionModel> LOCOrderBook::mergePositions(const QList<PositionRow> &rows)
{
    // Grouped by instrument and direction in the order the rows came.
    QList<QList<const PositionRow *>> groups;
    for (const PositionRow &row : rows) {
        auto group = std::find_if(groups.begin(), groups.end(), [&](const QList<const PositionRow *> &g) {
            return g.first()->instrumentID == row.instrumentID && g.first()->direction == row.direction;
        });
        if (group == groups.end())
            groups.append({&row});
        else
            group->append(&row);
    }
    QList<LOCInvestorPositionModel> result;
    MRVQuoteInstrumentManager *instruments = MRVQuoteInstrumentManager::getInstance();
    for (const QList<const PositionRow *> &g : qAsConst(groups)) {
        const PositionRow &first = *g.first();
        bool found = false;
        const MRVInstrumentModel model = instruments->getInstrumentModel(first.instrumentID, &found);
        // A holding of an instrument the quote list lacks is still held: its volumes are kept and
        // its prices, which need the multiple, are marked unknown.
        const double multiple = found ? double(model.m_volumeMultiple) : 0.0;
        if (multiple <= 0.0)
            LOG(ERROR) << QStringLiteral("无法获取合约%1的乘数，持仓价格未知").arg(first.instrumentID);
        LOCInvestorPositionModel p;
        double settlement = 0.0; // of the older lots
        bool settled = false;
        for (const PositionRow *r : g) {
            p.m_position += r->position;
            p.m_tdPosition += r->today;
            p.m_openCost += r->openCost;
            p.m_positionCost += r->positionCost;
            p.m_margin += r->margin;
            p.m_commission += r->commission;
            p.m_closeProfit += r->closeProfit;
            p.m_positionProfit += r->positionProfit;
            if (!settled && r->position - r->today > 0) {
                settlement = r->preSettlementPrice;
                settled = true;
            }
        }
        if (p.m_position <= 0)
            continue;
        p.m_instrumentID = first.instrumentID;
        p.m_directionType = first.direction == '3' ? LOC_D_Sell : LOC_D_Buy;
        if (first.hedge != 0)
            p.m_hedgeType = LOCTradeHedgeType(first.hedge);
        const int total = p.m_position;
        const int today = p.m_tdPosition;
        const int yesterday = total - today;
        p.m_ydPosition = yesterday;
        if (multiple <= 0.0) {
            p.m_price = p.m_tdPrice = p.m_ydPrice = unknownPrice();
            result.append(p);
            continue;
        }
        const double cost = p.m_positionCost;
        p.m_price = p.m_openCost / (double(total) * multiple);
        if (today >= 1 && yesterday == 0) {
            p.m_tdPrice = cost / today / multiple;
        } else if (today == 0 && yesterday >= 1) {
            p.m_ydPrice = cost / yesterday / multiple;
        } else if (today >= 1 && yesterday >= 1) {
            // The older lots stand at their settlement price, today's at the rest of the cost.
            p.m_ydPrice = settlement;
            p.m_tdPrice = (cost - settlement * yesterday * multiple) / today / multiple;
        }
        result.append(p);
    }
    return result;
}

QList<LOCInvestorPositionModel> LOCOrderBook::setPositionAnswer(const QList<PositionRow> &rows, bool login,
                                                                QList<LOCInvestorPositionModel> *answer)
{
    const QList<LOCInvestorPositionModel> positions = mergePositions(rows);
    if (answer)
        *answer = positions;
    QMutexLocker lock(&m_mutex);
    if (login) {
        m_positions = positions;
        m_loginAnswers = 1;
        return m_positions;
    }
    for (const LOCInvestorPositionModel &p : positions) {
        const int index = positionIndex(p.m_directionType, p.m_instrumentID);
        if (index < 0)
            LOG(ERROR) << QStringLiteral("查询到了原来没有的持仓：%1").arg(p.m_instrumentID);
        else
            m_positions[index].m_margin = p.m_margin;
    }
    return m_positions;
}

QList<LOCOrderModel> LOCOrderBook::setOrderSnapshot(const QList<LOCOrderModel> &orders,
                                                    const QHash<QString, QString> &numbers, bool login)
{
    QMutexLocker lock(&m_mutex);
    m_orders = orders;
    for (LOCOrderModel &o : m_orders)
        settleFill(o, false);
    m_orderIndexes.clear();
    ++m_indexGeneration;
    // The snapshot's numbers are known from now on: a trade of one finds its order at once.
    for (auto it = numbers.constBegin(); it != numbers.constEnd(); ++it) {
        const QByteArray bytes = it.key().toUtf8();
        if (bytes.size() > int(sizeof(RecordKey::bytes)))
            continue;
        RecordKey k;
        std::memcpy(k.bytes, bytes.constData(), std::size_t(bytes.size()));
        k.length = bytes.size();
        k.hash = qHashBits(k.bytes, std::size_t(k.length));
        const auto link = m_numbers.insert(k);
        if (link.second)
            link.first->key = it.value();
    }
    if (login)
        m_loginAnswers = 2;
    return m_orders;
}

QList<LOCTradeModel> LOCOrderBook::setTradeSnapshot(const QList<TradeReturn> &trades, bool login)
{
    QMutexLocker lock(&m_mutex);
    m_trades.clear();
    m_tradeIDs.clear();
    m_unlinkedTrades.clear();
    for (const TradeReturn &r : trades) {
        LOCTradeModel t = r.trade;
        t.m_sequence = m_trades.size();
        const OrderLink *link = m_numbers.find(r.number);
        t.m_orderID = link ? link->key : QString();
        if (t.m_orderID.isEmpty() || orderIndex(t.m_orderID) < 0) {
            LOG(ERROR) << QStringLiteral("未能找到%1对应的order").arg(t.m_sysID);
            t.m_orderID.clear();
            // An order placed by another session meanwhile comes in a later return.
            m_unlinkedTrades[numberText(r.number)].append(t.m_tradeID);
        }
        m_tradeIDs.insert(r.id);
        m_trades.append(t);
    }
    // The day's fills give their orders' averages, so later fills average on.
    QHash<QString, QList<const LOCTradeModel *>> byOrder;
    for (const LOCTradeModel &t : qAsConst(m_trades))
        if (!t.m_orderID.isEmpty())
            byOrder[t.m_orderID] << &t;
    for (LOCOrderModel &o : m_orders)
        refigure(o, byOrder.value(o.m_orderID));
    if (login)
        m_loginAnswers = 3;
    return m_trades;
}

// ---- the login ---------------------------------------------------------------------------------

void LOCOrderBook::beginLogin()
{
    QMutexLocker lock(&m_mutex);
    m_loggingIn = true;
    m_loginAnswers = 0;
    m_kept.clear();
}

bool LOCOrderBook::keepLoginReturn(const KeptReturn &kept)
{
    QMutexLocker lock(&m_mutex);
    if (!m_loggingIn)
        return false;
    // A return before the position snapshot is in every snapshot.
    if (m_loginAnswers > 0) {
        m_kept.append(kept);
        m_kept.last().answered = m_loginAnswers;
    }
    return true;
}

// The kept returns in arrival order, each adding what the snapshots answered before it lack: a
// fill the position snapshot lacks moves the position; one the trade snapshot lacks is listed and
// counted in its order. The orders they touch are then figured from their last return and the
// trades listed for them, as the counter's book has them, whatever order the returns came in.
void LOCOrderBook::finishLogin(const std::function<void()> &publish, QList<LOCInvestorPositionModel> *positions,
                               QList<LOCOrderModel> *orders, QList<LOCTradeModel> *trades)
{
    QMutexLocker lock(&m_mutex);
    const QList<KeptReturn> kept = std::exchange(m_kept, {});
    QSet<QString> counted; // a fill delivered twice moves the position once
    QSet<QString> touched; // orders to figure again
    LOCTradeModel trade;
    LOCOrderModel order;
    LOCInvestorPositionModel position;
    int positionUpdate = 0;
    const auto fill = [&](const TradeReturn &r, bool all) {
        if (r.trade.m_instrumentID.isEmpty())
            return;
        if (!all) {
            const QString id = numberText(r.id);
            if (counted.contains(id))
                return;
            counted.insert(id);
        }
        order = LOCOrderModel();
        applyTradeParts(r, all, trade, order, position, positionUpdate);
        const int at = orderOfNumber(r.number);
        if (at >= 0)
            touched.insert(m_orders.at(at).m_orderID);
    };
    for (const KeptReturn &k : kept) {
        if (k.isTrade) {
            fill(k.trade, k.answered >= 3);
        } else if (k.answered >= 2) { // the order snapshot lacks it
            QList<TradeReturn> released;
            const OrderChange change = applyOrderReturn(k.order, order, released);
            Q_UNUSED(change)
            touched.insert(order.m_orderID);
            for (const TradeReturn &r : released)
                fill(r, true);
        }
    }
    for (const QString &key : qAsConst(touched)) {
        const int at = orderIndex(key);
        if (at >= 0)
            refigureFromTrades(m_orders[at]);
    }
    m_loggingIn = false;
    if (publish)
        publish();
    if (positions)
        *positions = m_positions;
    if (orders)
        *orders = m_orders;
    if (trades)
        *trades = m_trades;
}

void LOCOrderBook::clear()
{
    QMutexLocker lock(&m_mutex);
    m_positions.clear();
    m_orders.clear();
    m_orderIndexes.clear();
    ++m_indexGeneration;
    m_trades.clear();
    m_tradeIDs.clear(); // names exactly the trades in m_trades
    m_unlinkedTrades.clear();
    m_loggingIn = false;
    m_loginAnswers = 0;
    m_kept.clear();
}

QList<LOCOrderModel> LOCOrderBook::orders()
{
    QMutexLocker lock(&m_mutex);
    return m_orders;
}

QList<LOCTradeModel> LOCOrderBook::trades()
{
    QMutexLocker lock(&m_mutex);
    return m_trades;
}

QList<LOCInvestorPositionModel> LOCOrderBook::positions()
{
    QMutexLocker lock(&m_mutex);
    return m_positions;
}

int LOCOrderBook::heldTradeCount()
{
    QMutexLocker lock(&m_mutex);
    int count = 0;
    for (const QList<TradeReturn> &held : qAsConst(m_heldTrades))
        count += held.size();
    return count;
}

// ---- the order index ---------------------------------------------------------------------------

// The position in m_orders of an order key. The table keeps each key's place counted from a base
// that moves with every order put in front, so adding an order costs one insertion instead of a
// rebuild; a new list (snapshot, clear) is indexed anew on the next look-up, and a place that no
// longer holds its key (a list replaced at the same size) too.
int LOCOrderBook::orderIndex(const QString &key)
{
    if (m_orderIndexes.size() != m_orders.size())
        rebuildOrderIndexes();
    auto found = m_orderIndexes.constFind(key);
    if (found == m_orderIndexes.constEnd())
        return -1;
    int index = found.value() + m_indexBase;
    if (index < 0 || index >= m_orders.size() || m_orders.at(index).m_orderID != key) {
        rebuildOrderIndexes();
        index = m_orderIndexes.value(key, -1);
    }
    return index;
}

// The position in m_orders of an exchange number's order: the place the link remembers while the
// list and its indexing are the ones it was taken from, else a look-up.
int LOCOrderBook::linkedOrder(OrderLink &link)
{
    const bool indexed = m_orderIndexes.size() == m_orders.size();
    if (indexed && link.generation == m_indexGeneration) {
        const int index = link.place + m_indexBase;
        if (index >= 0 && index < m_orders.size() && m_orders.at(index).m_orderID.isSharedWith(link.key))
            return index;
    }
    const int index = orderIndex(link.key);
    if (index >= 0 && m_orderIndexes.size() == m_orders.size()) {
        link.key = m_orders.at(index).m_orderID;
        link.place = index - m_indexBase;
        link.generation = m_indexGeneration;
    }
    return index;
}

void LOCOrderBook::rebuildOrderIndexes()
{
    ++m_indexGeneration;
    m_orderIndexes.clear();
    m_indexBase = 0;
    for (int i = m_orders.size() - 1; i >= 0; --i) // the first of equal keys wins
        m_orderIndexes.insert(m_orders.at(i).m_orderID, i);
}

// Adds an order in front of (newest) or after the list.
void LOCOrderBook::addOrder(const LOCOrderModel &order, bool inFront)
{
    const bool indexed = m_orderIndexes.size() == m_orders.size();
    if (inFront)
        m_orders.prepend(order);
    else
        m_orders.append(order);
    if (!indexed)
        return;
    if (inFront)
        m_orderIndexes.insert(order.m_orderID, -(++m_indexBase));
    else
        m_orderIndexes.insert(order.m_orderID, m_orders.size() - 1 - m_indexBase);
}
