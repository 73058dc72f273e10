/*
 * Matches one account's orders against the best bid and ask of a simulated market and keeps the
 * resulting trades, positions and funds. A new order is appended to m_orders, tryFill takes volume
 * from the quote, fill updates the order, and bookTrade moves the position and the fees. setMarket
 * sends resting orders down the same path. Results leave as events appended to the caller's list,
 * in the order in which they happened. m_closeOrders holds indexes into m_orders, and the frozen
 * margin is a running sum over it, so a change to an order in the list has to keep both in step.
 */
#include "sim/tradebook.h"

#include "sim/marketinstruments.h"

#include <QDateTime>
#include <QTime>
#include <algorithm>

namespace sim {

namespace {
// Codes outside 0 to 3 get the error text. The triggered state 5 of a condition order is therefore
// written by hand in trigger, not through setStatus.
const char *statusText(int status)
{
    switch (status) {
    case 0: return "未成交";
    case 1: return "部分成交";
    case 2: return "全部成交";
    case 3: return "已撤单";
    default: return "错误";
    }
}

void setStatus(BookOrder &o, int status)
{
    o.status = status;
    o.statusMessage = QString::fromUtf8(statusText(status));
}

// Reports the order as it now stands.
void pushOrder(BookEvent::Kind kind, const BookOrder &o, QList<BookEvent> *events)
{
    BookEvent e;
    e.kind = kind;
    e.order = o;
    events->append(e);
}

// A held condition order has status 0 and so counts as resting: it freezes close volume and can be
// cancelled before it triggers.
bool isResting(const BookOrder &o)
{
    return o.status == 0 || o.status == 1;
}
} // namespace

TradeBook::TradeBook(const QString &tradingDay)
    : m_tradingDay(tradingDay)
{
}

// New terms change the margin of opening orders already in the frozen sum, so the sum starts
// again. Margins already booked in positions stay as they are.
void TradeBook::setInstrument(const InstrumentTerms &terms)
{
    m_terms.insert(terms.instrumentId, terms);
    recountFrozenMargin();
}

// No recount is needed here: an order keeps the legs it was created with, and its frozen margin
// comes from the terms of those legs.
void TradeBook::setCombination(const CombinationTerms &terms)
{
    m_combinations.insert(terms.instrumentId, terms);
}

// Null for an instrument that is no combination. The pointer refers into m_combinations, so do not
// hold it across a setCombination.
const CombinationTerms *TradeBook::combination(const QString &instrumentId) const
{
    const auto it = m_combinations.constFind(instrumentId);
    return it == m_combinations.cend() ? nullptr : &it.value();
}

// Only resets the running sum; the next funds() walks the orders again from index 0.
void TradeBook::recountFrozenMargin()
{
    m_frozenMargin = 0.0;
    m_frozenCounted = 0;
}

// Call this before the order's status, price or remaining volume changes. The test reads the old
// state: after a complete fill the order no longer rests, the recount would be missed and its
// margin would stay frozen.
void TradeBook::orderChanging(int orderIndex)
{
    // Only an order already in the sum changes it: a close order, or one counted as finished, never
    // does, and a fill of the day's closes must not walk every order again.
    const BookOrder &o = m_orders.at(orderIndex);
    if (orderIndex < m_frozenCounted && isResting(o) && o.offset == 0)
        recountFrozenMargin();
}

void TradeBook::setPreBalance(double preBalance)
{
    m_preBalance = preBalance;
}

// Long and short of one instrument are separate entries, for example X@0 and X@1.
QString TradeBook::positionKey(const QString &instrumentId, int direction)
{
    return instrumentId + QLatin1Char('@') + QString::number(direction);
}

// The instrument's terms have to be set first, because cost and margin are computed from them
// here. With multiple 10 and a margin ratio of 0.1, 2 lots at 3500 give an open cost of 70000, a
// margin of 7000 and an average price of 3500.
void TradeBook::addYesterdayPosition(const QString &instrumentId, int direction, int volume, double ydPrice)
{
    const InstrumentTerms t = m_terms.value(instrumentId);
    BookPosition &p = m_positions[positionKey(instrumentId, direction)];
    p.instrumentId = instrumentId;
    p.direction = direction;
    p.ydPosition += volume;
    p.position += volume;
    p.ydPrice = ydPrice;
    p.openCost += ydPrice * volume * t.multiple;
    p.positionCost = p.openCost;
    p.price = p.position > 0 ? p.openCost / (p.position * double(t.multiple)) : 0.0;
    p.margin += ydPrice * volume * t.multiple * t.marginRatioByMoney;
    revalue();
}

// A fixed m_clock text wins; without one the market clock must be set, as it is dereferenced here.
QString TradeBook::now() const
{
    if (!m_clock.isEmpty())
        return m_clock;
    const qint64 ms = m_marketClock->nowMSecs();
    const qint64 second = ms / 1000;
    // The text is formatted again only when the second changes, so a burst of orders and fills
    // within one second shares one string.
    if (second != m_clockSecond) {
        m_clockSecond = second;
        m_clockText = MarketClock::timeOfDay(ms).toString(QStringLiteral("hh:mm:ss"));
    }
    return m_clockText;
}

// The remaining volume is left in the order, so the report shows how much went unfilled. A caller
// outside rollDay runs orderChanging first; rollDay recounts the whole sum itself.
void TradeBook::cancel(BookOrder &order, QList<BookEvent> *events)
{
    setStatus(order, 3);
    pushOrder(BookEvent::Cancel, order, events);
}

// Ends the day in a fixed order: cancel orders, settle positions, carry the balance over, then
// report funds. The events of the cancelled orders come before those of the positions.
void TradeBook::rollDay(const QString &tradingDay, QList<BookEvent> *events)
{
    QList<BookOrder> kept;
    for (BookOrder &o : m_orders) {
        if (!isResting(o))
            continue;
        // Only untriggered condition orders with validity 1 outlive the day; they keep their order
        // ids.
        if (o.held && o.validity == 1) {
            kept.append(o);
            continue;
        }
        cancel(o, events);
    }
    // The surviving orders get new indexes, so both lists are emptied and refilled through
    // appendOrder. Stale entries in m_closeOrders would point at the wrong orders or past the end.
    m_orders.clear();
    m_closeOrders.clear();
    for (const BookOrder &o : qAsConst(kept))
        appendOrder(o);
    recountFrozenMargin();
    m_trades.clear();
    for (auto it = m_positions.begin(); it != m_positions.end();) {
        BookPosition &p = it.value();
        const double mult = m_terms.value(p.instrumentId).multiple;
        const double last = m_markets.value(p.instrumentId).last;
        // The day settles at the last price, or at the average open price when the instrument has
        // no last price.
        const double settle = last > 0 ? last : (p.position > 0 ? p.openCost / (p.position * mult) : 0.0);
        // Today's lots become yesterday's at the settlement price: 3 old and 2 new lots with a
        // last price of 3530 become 5 old lots at 3530. From here on, profit is measured from that
        // price.
        p.ydPosition = p.position;
        p.tdPosition = 0;
        p.ydPrice = settle;
        p.tdPrice = 0.0;
        p.closeProfit = 0.0;
        p.commission = 0.0;
        p.margin = settle * p.position * mult * m_terms.value(p.instrumentId).marginRatioByMoney;
        p.positionCost = settle * p.position * mult;
        BookEvent e;
        e.kind = BookEvent::Position;
        e.position = p;
        if (p.position > 0) {
            events->append(e);
            ++it;
        } else {
            it = m_positions.erase(it);
        }
    }
    // Has to run before the day's profit and commission are cleared and before revalue, while the
    // positions still carry the old day's profit. 100000 + 500 closed + 300 open - 20 commission
    // gives a new opening balance of 100780.
    m_preBalance = funds().fund;
    m_closeProfit = 0.0;
    m_commission = 0.0;
    m_tradingDay = tradingDay;
    // The positions now start from the settlement price, so their open profit falls to zero; it is
    // already contained in the new opening balance.
    revalue();
    events->append(fundsEvent());
}

// Forgets the orders without any cancel event, and the next order is 00000001 again. Positions and
// trades stay, and trade ids go on counting.
void TradeBook::restartNumbering()
{
    m_orders.clear();
    m_closeOrders.clear();
    recountFrozenMargin();
    m_nextOrder = 1;
}

// Null for an unknown id. The pointer refers into m_orders and must not be kept across a call that
// adds or clears orders.
const BookOrder *TradeBook::findOrder(const QString &orderId) const
{
    for (const BookOrder &o : m_orders) {
        if (o.orderId == orderId)
            return &o;
    }
    return nullptr;
}

QList<BookPosition> TradeBook::positions() const
{
    return m_positions.values();
}

BookPosition TradeBook::position(const QString &instrumentId, int direction) const
{
    return m_positions.value(positionKey(instrumentId, direction));
}

// The size before the append is the index the order is about to get, so the close list has to be
// written first.
void TradeBook::appendOrder(const BookOrder &order)
{
    if (order.offset != 0)
        m_closeOrders.append(m_orders.size());
    m_orders.append(order);
}

// positionDirection is the side held, not the order's direction: a sell, direction 1, closes the
// side 0.
int TradeBook::frozenCloseVolume(const QString &instrumentId, int positionDirection, int offset) const
{
    // Walks the close orders still resting, not the day's orders: a finished order never rests
    // again, so it leaves the list here.
    int frozen = 0;
    int kept = 0;
    for (int i = 0; i < m_closeOrders.size(); ++i) {
        const int index = m_closeOrders.at(i);
        const BookOrder &o = m_orders.at(index);
        if (!isResting(o))
            continue;
        // Compacts the list in place while reading it: kept never overtakes i, so no unread entry
        // is overwritten. With indexes 2, 5, 9 and order 5 finished, 2 and 9 remain and the resize
        // drops the tail. This comes before the claim test, because closes of other instruments
        // must stay listed too.
        m_closeOrders[kept++] = index;
        // A combination's close claims leg 1 on the side its direction closes, leg 2 on the other.
        const bool claims = o.leg1.isEmpty()
            ? o.instrumentId == instrumentId && o.direction != positionDirection
            : (o.leg1 == instrumentId && o.direction != positionDirection)
                || (o.leg2 == instrumentId && o.direction == positionDirection);
        if (!claims)
            continue;
        // A close-today order only holds today's volume; a plain close may hold either.
        if (offset == 2 && o.offset != 2)
            continue;
        frozen += o.volumeLeft;
    }
    m_closeOrders.resize(kept);
    return frozen;
}

// With 3 lots from yesterday, 2 from today and a resting close-today order for 1, a plain close
// may take 5 - 1 = 4 and a close today 2 - 1 = 1.
int TradeBook::closableVolume(const QString &instrumentId, int positionDirection, int offset) const
{
    const BookPosition p = position(instrumentId, positionDirection);
    const int held = offset == 2 ? p.tdPosition : p.position;
    return held - frozenCloseVolume(instrumentId, positionDirection, offset);
}

// The order travels only in the event and is not added to m_orders, so findOrder and cancelOrder
// do not know its id.
void TradeBook::rejectAsCounter(const BookOrder &order, int code, const QString &text, QList<BookEvent> *events)
{
    BookEvent e;
    e.kind = BookEvent::OrderError;
    e.order = order;
    e.order.status = 4;
    e.order.statusMessage = text;
    e.errorSource = 2;
    e.errorCode = code;
    e.errorMessage = text;
    events->append(e);
}

// Uses up an order number even if the order is then rejected, but does not store the order. Number
// 7 becomes 00000007 with the system id SYS00000007.
BookOrder TradeBook::newOrder(const QString &instrumentId, int direction, int offset, double price, int volume,
                             int custom, int orderType, int hedge)
{
    BookOrder o;
    o.orderId = QStringLiteral("%1").arg(m_nextOrder++, 8, 10, QLatin1Char('0'));
    o.sysId = QStringLiteral("SYS%1").arg(o.orderId);
    o.instrumentId = instrumentId;
    o.direction = direction == 0 ? 0 : 1;
    o.offset = offset;
    o.price = price;
    o.volume = volume;
    o.volumeLeft = volume;
    o.custom = custom;
    o.orderType = orderType;
    o.hedge = hedge;
    o.insertTime = now();
    const auto spread = m_combinations.constFind(instrumentId);
    // The legs are copied into the order; elsewhere an empty leg1 marks an order for a single
    // instrument.
    if (spread != m_combinations.cend()) {
        o.leg1 = spread->leg1;
        o.leg2 = spread->leg2;
    }
    return o;
}

// Returns Accepted because the insert itself succeeds; the refusal reaches the account as an
// OrderError event.
int TradeBook::refuseOrder(const QString &instrumentId, int direction, int offset, double price, int volume,
                           int custom, int orderType, int hedge, const QString &text, QList<BookEvent> *events)
{
    rejectAsCounter(newOrder(instrumentId, direction, offset, price, volume, custom, orderType, hedge),
                    RiskRuleRefused, text, events);
    return Accepted;
}

// Problems found before an order number is taken come back as the return code with no event. Later
// refusals return Accepted and are told by an OrderError event.
int TradeBook::insertOrder(const QString &instrumentId, int direction, int offset, double price, int volume,
                           int custom, int orderType, int hedge, QList<BookEvent> *events)
{
    const auto combination = m_combinations.constFind(instrumentId);
    const bool spread = combination != m_combinations.cend();
    if (volume <= 0 || (spread ? !m_terms.contains(combination->leg1) || !m_terms.contains(combination->leg2)
                               : !m_terms.contains(instrumentId)))
        return GeneralError;
    const InstrumentTerms t = m_terms.value(instrumentId);
    // The instruments the order trades, each with the direction it trades it in.
    QVector<QPair<QString, int>> legs{{instrumentId, direction == 0 ? 0 : 1}};
    // Buying a spread buys leg 1 and sells leg 2; selling it does the reverse.
    if (spread)
        legs = {{combination->leg1, direction == 0 ? 0 : 1}, {combination->leg2, direction == 0 ? 1 : 0}};
    for (const auto &leg : qAsConst(legs)) {
        if (offset != 0 && position(leg.first, leg.second == 0 ? 1 : 0).position <= 0)
            return NoPosition;
    }

    BookOrder o = newOrder(instrumentId, direction, offset, price, volume, custom, orderType, hedge);
    for (const auto &leg : qAsConst(legs)) {
        // Each leg must have enough free volume on the side it closes; one short leg rejects the
        // whole order.
        if (offset != 0 && closableVolume(leg.first, leg.second == 0 ? 1 : 0, offset) < volume) {
            rejectAsCounter(o, CloseVolumeExceedsPosition, QStringLiteral("平仓量超过持仓量"), events);
            return Accepted;
        }
    }
    // A spread's limits may lie at or below zero.
    const bool outsideLimits = spread
        ? combination->upperLimit != combination->lowerLimit
            && (price > combination->upperLimit + 1e-9 || price < combination->lowerLimit - 1e-9)
        : (t.upperLimit > 0 && price > t.upperLimit + 1e-9) || (t.lowerLimit > 0 && price < t.lowerLimit - 1e-9);
    // An any-price order skips the limits. A spread whose two limits are equal counts as having
    // none. The 1e-9 keeps a price exactly on the limit from failing through floating-point
    // rounding.
    if (orderType != 1 && outsideLimits) {
        // The exchange refuses it after the counter took it: the order exists, in error.
        o.status = 4;
        o.statusMessage = QStringLiteral("价格超出涨跌停板");
        // Unlike a counter rejection, this order is stored. Status 4 does not rest, so it freezes
        // nothing, and cancelling it reports an already finished order.
        appendOrder(o);
        BookEvent e;
        e.kind = BookEvent::OrderError;
        e.order = o;
        e.errorSource = 1;
        e.errorCode = PriceOutsideLimits;
        e.errorMessage = o.statusMessage;
        events->append(e);
        return Accepted;
    }

    setStatus(o, 0);
    appendOrder(o);
    // The unfilled order is reported before matching, so its fills follow it in the event list.
    // From here the stored order changes and the local copy goes stale.
    pushOrder(BookEvent::Order, o, events);
    tryFill(m_orders.size() - 1, events);

    cancelUnfilledAnyPrice(m_orders.size() - 1, events);
    const BookOrder &kept = m_orders.at(m_orders.size() - 1);
    // After a complete fill, fill has already appended the funds; this covers an order that rests
    // or was cancelled.
    if (isResting(kept) || kept.status == 3)
        events->append(fundsEvent());
    return Accepted;
}

int TradeBook::insertConditionOrder(const QString &instrumentId, int condition, double triggerPrice, int direction,
                                    int offset, int priceCode, double price, int volume, int validity, int custom,
                                    QList<BookEvent> *events)
{
    if (volume <= 0 || !m_terms.contains(instrumentId) || condition < 0 || condition > 3)
        return GeneralError;
    const int positionDirection = direction == 0 ? 1 : 0;
    if (offset != 0 && position(instrumentId, positionDirection).position <= 0)
        return NoPosition;
    // Maps the request's condition to the codes trigger tests: 0 is below the stop price, 1 above,
    // 2 at or below, 3 at or above.
    static const int contingent[] = {'7', '5', '8', '6'};
    BookOrder o;
    o.orderId = QStringLiteral("%1").arg(m_nextOrder++, 8, 10, QLatin1Char('0'));
    o.sysId = QStringLiteral("SYS%1").arg(o.orderId);
    o.instrumentId = instrumentId;
    o.direction = direction == 0 ? 0 : 1;
    o.offset = offset == 0 ? 0 : 1;
    // Only price code 0 brings its own price. The others stay at 0 until trigger sets one, so a
    // held opening order of those kinds freezes no margin.
    o.price = priceCode == 0 ? price : 0.0;
    o.volume = volume;
    o.volumeLeft = volume;
    o.custom = custom;
    o.validity = validity;
    o.insertTime = now();
    o.held = true;
    o.conditionType = contingent[condition];
    o.stopPrice = triggerPrice;
    o.priceCode = priceCode;
    o.priceType = priceCode == 1 ? (direction == 0 ? '8' : 'C') : priceCode == 2 ? '1'
                  : priceCode == 3 ? (direction == 0 ? '9' : 'D') : '2';
    o.status = 0;
    o.statusMessage = QStringLiteral("条件单未触发");
    appendOrder(o);
    pushOrder(BookEvent::Order, o, events);
    // A market that already meets the trigger places it at once.
    if (trigger(m_orders.size() - 1, events))
        tryFill(m_orders.size() - 1, events);
    return Accepted;
}

// Turns a held order into a live one and returns true when it did; the caller then has to try the
// fill. Without a positive last price nothing triggers.
bool TradeBook::trigger(int orderIndex, QList<BookEvent> *events)
{
    BookOrder &o = m_orders[orderIndex];
    const auto it = m_markets.constFind(o.instrumentId);
    if (!o.held || it == m_markets.constEnd() || it->last <= 0)
        return false;
    const double last = it->last;
    const bool met = o.conditionType == '5' ? last > o.stopPrice
                     : o.conditionType == '6' ? last >= o.stopPrice
                     : o.conditionType == '7' ? last < o.stopPrice
                                              : last <= o.stopPrice;
    if (!met)
        return false;
    // The price set below is part of the frozen margin, so the sum must be reset while the order
    // still has its old one.
    orderChanging(orderIndex);
    const bool buy = o.direction == 0;
    const InstrumentTerms t = m_terms.value(o.instrumentId);
    // A buyer looks at the ask, a seller at the bid; the last price stands in when that side is
    // empty.
    double opposite = buy ? it->ask : it->bid;
    if (opposite <= 0)
        opposite = last;
    switch (o.priceCode) {
    case 1:
        o.price = opposite;
        break;
    case 2:
        o.price = 0.0;
        // Makes tryFill ignore the price and lets setMarket cancel what the quote could not fill.
        o.orderType = 1;
        break;
    case 3:
        // One tick beyond the opposite price, held within the limits: a buy with ask 3501 and tick
        // 1 goes to 3502, or stays at 3501 if that is the upper limit.
        o.price = opposite + (buy ? t.priceTick : -t.priceTick);
        if (buy && t.upperLimit > 0.0)
            o.price = std::min(o.price, t.upperLimit);
        if (!buy && t.lowerLimit > 0.0)
            o.price = std::max(o.price, t.lowerLimit);
        break;
    default:
        break;
    }
    o.held = false;
    // The trigger is reported as its own step. Status 5 does not rest, so the order must return to
    // 0 before matching, or it could no longer be cancelled.
    o.status = 5;
    o.statusMessage = QStringLiteral("条件单已触发");
    pushOrder(BookEvent::Order, o, events);
    setStatus(o, 0);
    pushOrder(BookEvent::Order, o, events);
    return true;
}

// GeneralError means the id is unknown. A finished order returns Accepted, with the failure told
// in an OrderError event.
int TradeBook::cancelOrder(const QString &orderId, QList<BookEvent> *events)
{
    for (int i = 0; i < m_orders.size(); ++i) {
        BookOrder &o = m_orders[i];
        if (o.orderId != orderId)
            continue;
        if (!isResting(o)) {
            BookEvent e;
            e.kind = BookEvent::OrderError;
            e.order = o;
            e.errorSource = 4;
            e.errorCode = OrderAlreadyFinished;
            e.errorMessage = QStringLiteral("报单已全部成交或已撤销，不能再撤");
            events->append(e);
            return Accepted;
        }
        orderChanging(i);
        cancel(o, events);
        events->append(fundsEvent());
        return Accepted;
    }
    return GeneralError;
}

// direction is the side of the position, not of an order. With backhand, a long 3 sells 3 to close
// and then 3 to open, ending short 3 if the bid has volume for both. Both are any-price orders, so
// an unfilled part is cancelled.
int TradeBook::closeAndReverse(const QString &instrumentId, int direction, bool backhand, QList<BookEvent> *events)
{
    const int side = direction == 0 ? 0 : 1;
    // A copy, because the closing order may remove the position while its volume and hedge are
    // still needed for the second order.
    const BookPosition p = position(instrumentId, side);
    if (p.position <= 0)
        return NoPosition;
    // Offset 1 counts plain and close-today orders alike.
    if (frozenCloseVolume(instrumentId, side, 1) > 0)
        return PositionBeingClosed;
    const int closeDirection = side == 0 ? 1 : 0;
    const int volume = p.position;
    insertOrder(instrumentId, closeDirection, 1, 0.0, volume, 0, 1, p.hedge, events);
    if (backhand)
        insertOrder(instrumentId, closeDirection, 0, 0.0, volume, 0, 1, p.hedge, events);
    return Accepted;
}

// Each call replaces the whole quote, so volume taken by earlier fills is renewed. A price move
// that touches no order revalues the positions but appends no event.
void TradeBook::setMarket(const QString &instrumentId, double bid, int bidVolume, double ask, int askVolume,
                          double last, QList<BookEvent> *events)
{
    Market &m = m_markets[instrumentId];
    m.bid = bid;
    m.bidVolume = bidVolume;
    m.ask = ask;
    m.askVolume = askVolume;
    m.last = last;
    // Orders are served in the order they were placed, not by price. With an ask volume of 5, buys
    // for 3 and then 4 that both cross get 3 and 2.
    for (int i = 0; i < m_orders.size(); ++i) {
        if (m_orders.at(i).instrumentId != instrumentId || !isResting(m_orders.at(i)))
            continue;
        if (m_orders.at(i).held && !trigger(i, events))
            continue;
        tryFill(i, events);
        cancelUnfilledAnyPrice(i, events);
    }
    revalue();
}

void TradeBook::cancelUnfilledAnyPrice(int orderIndex, QList<BookEvent> *events)
{
    // Any-price orders do not rest: what the market could not fill is cancelled at once.
    BookOrder &o = m_orders[orderIndex];
    if (o.orderType != 1 || !isResting(o))
        return;
    orderChanging(orderIndex);
    cancel(o, events);
}

// Makes at most one fill, from the best price on the other side; what is left waits for the next
// quote.
void TradeBook::tryFill(int orderIndex, QList<BookEvent> *events)
{
    const BookOrder &o = m_orders.at(orderIndex);
    double leg1 = 0.0, leg2 = 0.0;
    // For a spread this only probes whether both legs can be priced. Without it, fill could count
    // the order as traded while no leg trade is booked.
    if (o.held || (!o.leg1.isEmpty() && !legPrices(o, 0.0, &leg1, &leg2)))
        return;
    auto it = m_markets.find(o.instrumentId);
    if (it == m_markets.end())
        return;
    Market &m = it.value();
    const bool anyPrice = o.orderType == 1;
    // A spread may be quoted at zero or below.
    const bool spread = !o.leg1.isEmpty();
    if (o.direction == 0) {
        if ((m.ask <= 0 && !spread) || m.askVolume <= 0 || (!anyPrice && m.ask > o.price + 1e-9))
            return;
        const int volume = std::min(o.volumeLeft, m.askVolume);
        // The quote is reduced so that the next order sees only what is left.
        m.askVolume -= volume;
        // A limit order gets the better market price: a buy at 3502 with ask 3500 fills at 3500.
        fill(orderIndex, anyPrice ? m.ask : std::min(o.price, m.ask), volume, events);
    } else {
        if ((m.bid <= 0 && !spread) || m.bidVolume <= 0 || (!anyPrice && m.bid < o.price - 1e-9))
            return;
        const int volume = std::min(o.volumeLeft, m.bidVolume);
        m.bidVolume -= volume;
        fill(orderIndex, anyPrice ? m.bid : std::max(o.price, m.bid), volume, events);
    }
}

bool TradeBook::legPrices(const BookOrder &order, double spread, double *leg1, double *leg2) const
{
    return spreadLegPrices(m_markets.value(order.leg1).last, m_markets.value(order.leg2).last, spread, leg1, leg2);
}

// volume must be above zero and at most the remaining volume. The events come as order, trade and
// position per leg, then funds.
void TradeBook::fill(int orderIndex, double price, int volume, QList<BookEvent> *events)
{
    orderChanging(orderIndex);
    BookOrder &o = m_orders[orderIndex];
    // Volume-weighted average: 2 lots at 3500 and then 1 at 3503 give 3501.
    o.averagePrice = (o.averagePrice * o.tradedVolume + price * volume) / (o.tradedVolume + volume);
    o.tradedVolume += volume;
    o.volumeLeft -= volume;
    setStatus(o, o.volumeLeft == 0 ? 2 : 1);
    // Set before bookTrade, which copies it into the trade.
    o.tradeTime = now();
    pushOrder(BookEvent::Order, o, events);
    double leg1 = 0.0, leg2 = 0.0;
    if (o.leg1.isEmpty()) {
        bookTrade(o, o.instrumentId, o.direction, price, volume, events);
    } else if (legPrices(o, price, &leg1, &leg2)) {
        // As the exchange reports a spread's fill: one trade per leg, both with the order's reference.
        bookTrade(o, o.leg1, o.direction, leg1, volume, events);
        bookTrade(o, o.leg2, o.direction == 0 ? 1 : 0, leg2, volume, events);
    }
    events->append(fundsEvent());
}

void TradeBook::bookTrade(const BookOrder &o, const QString &instrumentId, int direction, double price, int volume,
                          QList<BookEvent> *events)
{
    const InstrumentTerms t = m_terms.value(instrumentId);
    const double mult = t.multiple;
    BookTrade tr;
    tr.tradeId = QStringLiteral("T%1").arg(m_nextTrade++, 8, 10, QLatin1Char('0'));
    tr.instrumentId = instrumentId;
    tr.direction = direction;
    tr.offset = o.offset;
    tr.hedge = o.hedge;
    tr.price = price;
    tr.volume = volume;
    tr.tradeTime = o.tradeTime;
    tr.tradeDay = m_tradingDay;
    tr.orderId = o.orderId;
    tr.sysId = o.sysId;
    m_trades.append(tr);

    // An opening trade adds to its own side, a closing one reduces the opposite side: a closing
    // sell works on the long position.
    const int side = o.offset == 0 ? direction : (direction == 0 ? 1 : 0);
    const QString key = positionKey(instrumentId, side);
    BookPosition &p = m_positions[key];
    p.instrumentId = instrumentId;
    p.direction = side;
    p.hedge = o.hedge;
    double commission = 0.0;
    if (o.offset == 0) {
        commission = price * volume * mult * t.openCommissionByMoney + volume * t.openCommissionByVolume;
        // Averages today's lots only; yesterday's keep their own price, since the two are valued
        // separately.
        p.tdPrice = (p.tdPrice * p.tdPosition + price * volume) / (p.tdPosition + volume);
        p.tdPosition += volume;
        p.position += volume;
        p.openCost += price * volume * mult;
        p.margin += price * volume * mult * t.marginRatioByMoney;
    } else {
        // A plain close takes yesterday's volume first; a close today only today's.
        const int fromYd = o.offset == 2 ? 0 : std::min(volume, p.ydPosition);
        const int fromTd = volume - fromYd;
        const double sign = side == 0 ? 1.0 : -1.0;
        // With 3 old lots at 3500, 2 new at 3520 and multiple 10, closing 4 at 3530 takes 3 old
        // and 1 new: (30 * 3 + 10 * 1) * 10 = 1000. A short position flips the sign.
        const double profit = sign * ((price - p.ydPrice) * fromYd * mult + (price - p.tdPrice) * fromTd * mult);
        commission = (price * fromYd * mult * t.closeCommissionByMoney + fromYd * t.closeCommissionByVolume)
            + (price * fromTd * mult * t.closeTodayCommissionByMoney + fromTd * t.closeTodayCommissionByVolume);
        // Cost and margin shrink by the closed share, 4 of 5 lots in that case, whichever lots
        // were taken. It has to be computed before p.position is reduced.
        const double share = p.position > 0 ? double(volume) / p.position : 1.0;
        p.openCost -= p.openCost * share;
        p.margin -= p.margin * share;
        p.ydPosition -= fromYd;
        p.tdPosition -= fromTd;
        p.position -= volume;
        p.closeProfit += profit;
        // The book keeps its own totals, because a position's entry and its figures vanish once it
        // is fully closed.
        m_closeProfit += profit;
    }
    p.commission += commission;
    m_commission += commission;
    p.positionCost = p.openCost;
    p.price = p.position > 0 ? p.openCost / (p.position * mult) : 0.0;
    // Runs before the position event is built, so the event carries the profit of the new volume.
    revalue();

    BookEvent te;
    te.kind = BookEvent::Trade;
    te.trade = tr;
    events->append(te);
    BookEvent pe;
    pe.kind = BookEvent::Position;
    pe.position = m_positions.value(key);
    events->append(pe);
    // The empty position is removed only after its event, so that the account is told of the zero
    // volume. p is invalid from here on.
    if (p.position == 0)
        m_positions.remove(key);
}

// Measures yesterday's lots from ydPrice and today's from tdPrice. A long of 1 old lot at 3500 and
// 1 new at 3520, last 3530 and multiple 10, shows 300 + 100 = 400. Without a last price the profit
// is zero.
void TradeBook::revalue()
{
    for (BookPosition &p : m_positions) {
        const Market m = m_markets.value(p.instrumentId);
        const double mult = m_terms.value(p.instrumentId).multiple;
        if (m.last <= 0) {
            p.positionProfit = 0.0;
            continue;
        }
        const double sign = p.direction == 0 ? 1.0 : -1.0;
        p.positionProfit = sign * ((m.last - p.ydPrice) * p.ydPosition * mult + (m.last - p.tdPrice) * p.tdPosition * mult);
    }
}

// Although const, this advances the cached frozen sum: it adds only orders appended since the last
// call, unless a recount has reset it.
BookFunds TradeBook::funds() const
{
    BookFunds f;
    f.tradingDay = m_tradingDay;
    f.preBalance = m_preBalance;
    f.closeProfit = m_closeProfit;
    f.commission = m_commission;
    for (const BookPosition &p : m_positions) {
        f.positionProfit += p.positionProfit;
        f.currentMargin += p.margin;
    }
    // Orders come in runs of one instrument: its terms are looked up once per run, not per order
    // (a recount walks every order of the day).
    static const InstrumentTerms unknownTerms;
    const QString *termsOf = nullptr;
    const InstrumentTerms *t = &unknownTerms;
    for (; m_frozenCounted < m_orders.size(); ++m_frozenCounted) {
        const BookOrder &o = m_orders.at(m_frozenCounted);
        if (!isResting(o) || o.offset != 0)
            continue;
        if (!o.leg1.isEmpty()) {
            // A spread's lot holds the margin of a lot of each leg at its last price.
            for (const QString &leg : {o.leg1, o.leg2}) {
                const InstrumentTerms legTerms = m_terms.value(leg);
                // Uses the last prices at the moment of counting; the amount then stands until the
                // next recount.
                m_frozenMargin += m_markets.value(leg).last * o.volumeLeft * legTerms.multiple
                    * legTerms.marginRatioByMoney;
            }
            continue;
        }
        if (!termsOf || *termsOf != o.instrumentId) {
            const auto found = m_terms.constFind(o.instrumentId);
            t = found == m_terms.cend() ? &unknownTerms : &found.value();
            // Points at the id inside the stored order, which stays in place because the loop does
            // not alter m_orders.
            termsOf = &o.instrumentId;
        }
        m_frozenMargin += o.price * o.volumeLeft * t->multiple * t->marginRatioByMoney;
    }
    f.frozenMargin = m_frozenMargin;
    // Open profit counts towards the fund. 1000000 + 1000 closed + 500 open - 50 commission gives
    // 1001450; with 70000 margin and 35000 frozen margin, and nothing else frozen, 896450 is
    // available.
    f.fund = f.preBalance + f.closeProfit + f.positionProfit - f.commission;
    f.available = f.fund - f.currentMargin - f.frozenMargin - f.frozenCommission - f.frozenCash;
    // The share of the fund tied up as position margin; zero when the fund is not positive, which
    // avoids the division.
    f.risk = f.fund > 0 ? f.currentMargin / f.fund : 0.0;
    return f;
}

// A snapshot of this moment, so callers append it after their change to orders or positions is
// complete.
BookEvent TradeBook::fundsEvent() const
{
    BookEvent e;
    e.kind = BookEvent::Funds;
    e.funds = funds();
    return e;
}

} // namespace sim
