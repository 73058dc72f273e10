/*
 * Drives a trade book directly, with no server or socket between. Instrument terms go in first,
 * then quotes, orders and cancels, and each of these calls appends what it caused to an event list
 * owned by the test. Results are checked both in those events, whose order is part of the
 * expectation, and through the book's own queries for positions, funds, orders and trades. The
 * list is cleared between steps so that indexes count from the step under test. Throughout,
 * direction 0 is buy or long and 1 is sell or short; offset 0 opens, 1 closes and 2 closes today's
 * lots.
 */
#include "sim/tradebook.h"

#include <QtTest>

using namespace sim;

namespace {
// Commission is a share of turnover except for closing today's lots, which costs a flat 3.0 a lot;
// the tests tell the two kinds of close apart by that. One lot at 3600 ties up 3600 * 10 * 0.1 =
// 3600 of margin and costs 3.6 to open.
InstrumentTerms rb()
{
    InstrumentTerms t;
    t.instrumentId = QStringLiteral("rb2605");
    t.productId = QStringLiteral("rb");
    t.multiple = 10;
    t.upperLimit = 3800;
    t.lowerLimit = 3400;
    t.marginRatioByMoney = 0.1;
    t.openCommissionByMoney = 0.0001;
    t.closeCommissionByMoney = 0.0001;
    t.closeTodayCommissionByVolume = 3.0;
    return t;
}

// Two months of one product and the spread of the first against the second.
void addSpread(TradeBook &book)
{
    for (const char *id : {"a2401", "a2405"}) {
        InstrumentTerms t;
        t.instrumentId = QString::fromLatin1(id);
        t.productId = QStringLiteral("a");
        t.multiple = 10;
        t.marginRatioByMoney = 0.1;
        t.openCommissionByMoney = 0.0001;
        t.closeCommissionByMoney = 0.0001;
        t.closeTodayCommissionByMoney = 0.0002;
        book.setInstrument(t);
    }
    // The figures 40 and -100 bound the spread's price. A spread can trade below zero, so a
    // negative price is valid here and must not be read as a missing one.
    book.setCombination({QStringLiteral("SP a2401&a2405"), QStringLiteral("a2401"), QStringLiteral("a2405"), 40, -100, 1});
}

// Reduces the events to their kinds so that one comparison covers the whole sequence: a missing,
// extra or misplaced event fails, and the payloads can then be read by index.
QList<BookEvent::Kind> kinds(const QList<BookEvent> &events)
{
    QList<BookEvent::Kind> k;
    for (const BookEvent &e : events)
        k.append(e.kind);
    return k;
}
} // namespace

class TestTradeBook : public QObject
{
    Q_OBJECT
private slots:
    void restingOrderFillsWhenTheMarketCrossesIt();
    void anyPriceOrderFillsAtOnceAndTheRestIsCancelled();
    void cancelRemovesARestingOrder();
    void closeTakesYesterdayFirstAndCloseTodayOnlyToday();
    void invalidOrders_data();
    void invalidOrders();
    void closeAndReverseClosesThenOpensTheOtherWay();
    void fundsFollowMarginCommissionAndProfit();
    void frozenMarginFollowsEveryOrderChange();
    void restingClosesHoldTheirVolumeUntilTheyFinish();
    void conditionOrderIsHeldUntilItsTrigger_data();
    void conditionOrderIsHeldUntilItsTrigger();
    void spreadOrderFillsAsItsTwoLegs();
};

void TestTradeBook::restingOrderFillsWhenTheMarketCrossesIt()
{
    TradeBook book;
    book.setInstrument(rb());
    QList<BookEvent> ev;
    // The figures are bid, bid volume, ask, ask volume and last price.
    book.setMarket(QStringLiteral("rb2605"), 3600, 5, 3602, 5, 3601, &ev);
    // A buy to open 4 lots at 3595 with custom number 7. The ask is 3602, above the limit, so the
    // order rests and nothing trades yet.
    QCOMPARE(book.insertOrder(QStringLiteral("rb2605"), 0, 0, 3595, 4, 7, 0, 0, &ev), int(TradeBook::Accepted));
    QCOMPARE(kinds(ev), (QList<BookEvent::Kind>{BookEvent::Order, BookEvent::Funds}));
    QCOMPARE(ev.first().order.status, 0);
    QCOMPARE(ev.first().order.custom, 7);
    // By the terms above the amount is 3595 * 4 * 10 * 0.1 = 14380.
    QVERIFY(ev.last().funds.frozenMargin > 0);
    const QString id = ev.first().order.orderId;

    // Ask falls to the limit with room for 3 only: a partial fill at the limit price.
    ev.clear();
    book.setMarket(QStringLiteral("rb2605"), 3590, 5, 3595, 3, 3595, &ev);
    QCOMPARE(kinds(ev), (QList<BookEvent::Kind>{BookEvent::Order, BookEvent::Trade, BookEvent::Position, BookEvent::Funds}));
    QCOMPARE(ev[0].order.orderId, id);
    // Status 1 is a partly filled order: 3 of the 4 lots traded, and the last one goes on resting.
    QCOMPARE(ev[0].order.status, 1);
    QCOMPARE(ev[0].order.volumeLeft, 1);
    QCOMPARE(ev[1].trade.volume, 3);
    QCOMPARE(ev[1].trade.price, 3595.0);
    QCOMPARE(ev[2].position.tdPosition, 3);
    QCOMPARE(ev[2].position.direction, 0);

    ev.clear();
    book.setMarket(QStringLiteral("rb2605"), 3580, 5, 3590, 5, 3590, &ev);
    // Status 2 is a completely filled order; the one lot left over from the first fill trades
    // here.
    QCOMPARE(ev[0].order.status, 2);
    QCOMPARE(ev[1].trade.price, 3590.0); // a better ask fills at the ask
    // The fills of 3 and 1 add up to one position of 4, while the book keeps them as two trades.
    QCOMPARE(book.position(QStringLiteral("rb2605"), 0).position, 4);
    QCOMPARE(book.trades().size(), 2);
}

void TestTradeBook::anyPriceOrderFillsAtOnceAndTheRestIsCancelled()
{
    TradeBook book;
    book.setInstrument(rb());
    QList<BookEvent> ev;
    book.setMarket(QStringLiteral("rb2605"), 3600, 2, 3602, 5, 3601, &ev);
    // A sell of 3 at any price, marked by order type 1. Its price of 0 lies below the lower limit
    // of 3400 and is accepted all the same, because such an order has no limit price to check.
    QCOMPARE(book.insertOrder(QStringLiteral("rb2605"), 1, 0, 0, 3, 0, 1, 0, &ev), 0);
    // The order is reported as placed, then as partly filled with its trade, position and funds.
    // The bid had room for 2 of the 3 lots, so the last lot is cancelled and a second funds event
    // follows.
    QCOMPARE(kinds(ev), (QList<BookEvent::Kind>{BookEvent::Order, BookEvent::Order, BookEvent::Trade,
                                                BookEvent::Position, BookEvent::Funds, BookEvent::Cancel,
                                                BookEvent::Funds}));
    QCOMPARE(ev[2].trade.price, 3600.0);
    QCOMPARE(ev[2].trade.volume, 2);
    QCOMPARE(ev[3].position.direction, 1);
    QCOMPARE(ev[5].order.status, 3);
    // The cancelled order keeps its unfilled volume, 3 - 2 = 1, so the receiver can tell how much
    // did not trade.
    QCOMPARE(ev[5].order.volumeLeft, 1);
}

void TestTradeBook::cancelRemovesARestingOrder()
{
    TradeBook book;
    book.setInstrument(rb());
    QList<BookEvent> ev;
    // No quote has been set yet, so there is nothing to fill against and the order rests.
    book.insertOrder(QStringLiteral("rb2605"), 0, 0, 3500, 1, 0, 0, 0, &ev);
    const QString id = ev.first().order.orderId;
    ev.clear();
    QCOMPARE(book.cancelOrder(id, &ev), 0);
    QCOMPARE(kinds(ev), (QList<BookEvent::Kind>{BookEvent::Cancel, BookEvent::Funds}));
    // The cancelled order was the only one in the book, so its whole frozen margin must come back,
    // down to exactly zero.
    QCOMPARE(ev.last().funds.frozenMargin, 0.0);
    ev.clear();
    // The ask of 3450 is below the old limit of 3500, so the order would fill here if it were
    // still in the book.
    book.setMarket(QStringLiteral("rb2605"), 3400, 5, 3450, 5, 3450, &ev);
    QVERIFY(ev.isEmpty()); // a cancelled order never fills

    // A second cancel of the finished order is refused by the counter with a cancel error.
    QCOMPARE(book.cancelOrder(id, &ev), 0);
    // The call itself returns 0 for a known order that has finished; the refusal travels as an
    // event. An unknown id, as below, is turned down in the return value instead.
    QCOMPARE(ev.last().kind, BookEvent::OrderError);
    QCOMPARE(ev.last().errorSource, 4);
    QCOMPARE(book.cancelOrder(QStringLiteral("nope"), &ev), int(TradeBook::GeneralError));
}

void TestTradeBook::closeTakesYesterdayFirstAndCloseTodayOnlyToday()
{
    TradeBook book;
    book.setInstrument(rb());
    book.addYesterdayPosition(QStringLiteral("rb2605"), 0, 2, 3500);
    QList<BookEvent> ev;
    book.setMarket(QStringLiteral("rb2605"), 3510, 10, 3511, 10, 3510, &ev);
    book.insertOrder(QStringLiteral("rb2605"), 0, 0, 3520, 1, 0, 0, 0, &ev); // opens today at 3511
    BookPosition p = book.position(QStringLiteral("rb2605"), 0);
    QCOMPARE(p.ydPosition, 2);
    QCOMPARE(p.tdPosition, 1);

    ev.clear();
    book.insertOrder(QStringLiteral("rb2605"), 1, 1, 3510, 1, 0, 0, 0, &ev); // plain close: yesterday
    p = book.position(QStringLiteral("rb2605"), 0);
    QCOMPARE(p.ydPosition, 1);
    QCOMPARE(p.tdPosition, 1);
    // The profit is measured from yesterday's lot at 3500, not from today's at 3511: (3510 - 3500)
    // * 10 = 100.
    QCOMPARE(p.closeProfit, (3510.0 - 3500.0) * 10);

    ev.clear();
    book.insertOrder(QStringLiteral("rb2605"), 1, 2, 3510, 1, 0, 0, 0, &ev); // close today
    p = book.position(QStringLiteral("rb2605"), 0);
    QCOMPARE(p.ydPosition, 1);
    QCOMPARE(p.tdPosition, 0);
    // Three charges add up: 3.511 for opening at 3511, 3.51 for the plain close at 3510 and the
    // flat 3.0 for closing today's lot, 10.021 in all.
    QCOMPARE(p.commission, 3511 * 10 * 0.0001 + 3510 * 10 * 0.0001 + 3.0);

    ev.clear();
    book.insertOrder(QStringLiteral("rb2605"), 1, 1, 3510, 1, 0, 0, 0, &ev);
    // Index 3 because the order placed, the order filled and the trade come before the position.
    QCOMPARE(ev[3].kind, BookEvent::Position);
    QCOMPARE(ev[3].position.position, 0); // the closing push carries volume 0
    // An emptied position leaves the book's list, so the event with volume 0 is what tells a
    // listener to drop it.
    QVERIFY(book.positions().isEmpty());
}

// There are two ways to refuse. A negative reply means that the call failed and no event was made;
// a reply of 0 with an error source means that the order was taken and then rejected by an event.
// Source 1 is the exchange, here for prices outside the limits, and source 2 the counter, here for
// too large a close.
void TestTradeBook::invalidOrders_data()
{
    QTest::addColumn<QString>("instrument");
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("offset");
    QTest::addColumn<double>("price");
    QTest::addColumn<int>("volume");
    QTest::addColumn<int>("reply");
    QTest::addColumn<int>("errorSource"); // 0: no push
    QTest::addColumn<int>("errorCode");

    QTest::newRow("unknown instrument") << "xx9999" << 0 << 0 << 3600.0 << 1 << -1 << 0 << 0;
    QTest::newRow("volume 0") << "rb2605" << 0 << 0 << 3600.0 << 0 << -1 << 0 << 0;
    // Buying to close needs a short position, and the book holds only a long one of 2.
    QTest::newRow("close without position") << "rb2605" << 0 << 1 << 3600.0 << 1 << -2 << 0 << 0;
    // Selling to close meets the long position, but 3 lots are asked of the 2 held.
    QTest::newRow("close more than held") << "rb2605" << 1 << 1 << 3600.0 << 3 << 0 << 2
                                          << int(TradeBook::CloseVolumeExceedsPosition);
    QTest::newRow("above upper limit") << "rb2605" << 0 << 0 << 3801.0 << 1 << 0 << 1
                                       << int(TradeBook::PriceOutsideLimits);
    QTest::newRow("below lower limit") << "rb2605" << 1 << 0 << 3399.0 << 1 << 0 << 1
                                       << int(TradeBook::PriceOutsideLimits);
}

void TestTradeBook::invalidOrders()
{
    QFETCH(QString, instrument);
    QFETCH(int, direction);
    QFETCH(int, offset);
    QFETCH(double, price);
    QFETCH(int, volume);
    QFETCH(int, reply);
    QFETCH(int, errorSource);
    QFETCH(int, errorCode);

    TradeBook book;
    book.setInstrument(rb());
    book.addYesterdayPosition(QStringLiteral("rb2605"), 0, 2, 3500); // long 2, no short
    QList<BookEvent> ev;
    QCOMPARE(book.insertOrder(instrument, direction, offset, price, volume, 0, 0, 0, &ev), reply);
    // A refusal by return value must leave no trace, not even an error event.
    if (errorSource == 0) {
        QVERIFY(ev.isEmpty());
        return;
    }
    QCOMPARE(ev.size(), 1);
    QCOMPARE(ev.first().kind, BookEvent::OrderError);
    QCOMPARE(ev.first().errorSource, errorSource);
    QCOMPARE(ev.first().errorCode, errorCode);
    QCOMPARE(ev.first().order.status, 4);
    // Whatever the reason for the rejection, the held position of 2 stays as it was.
    QCOMPARE(book.position(QStringLiteral("rb2605"), 0).position, 2);
}

void TestTradeBook::closeAndReverseClosesThenOpensTheOtherWay()
{
    TradeBook book;
    book.setInstrument(rb());
    book.addYesterdayPosition(QStringLiteral("rb2605"), 0, 2, 3500);
    QList<BookEvent> ev;
    // The direction names the side that is held, not the side of the order sent. Here it asks for
    // a short position, and there is none.
    QCOMPARE(book.closeAndReverse(QStringLiteral("rb2605"), 1, true, &ev), int(TradeBook::NoPosition));
    book.setMarket(QStringLiteral("rb2605"), 3600, 10, 3601, 10, 3600, &ev);
    ev.clear();
    // The long 2 are sold to close, then 2 more are sold to open, which leaves a short of 2. Both
    // orders sell, as the trades below show.
    QCOMPARE(book.closeAndReverse(QStringLiteral("rb2605"), 0, true, &ev), 0);
    QVERIFY(book.position(QStringLiteral("rb2605"), 0).position == 0);
    QCOMPARE(book.position(QStringLiteral("rb2605"), 1).position, 2);
    QList<BookTrade> trades = book.trades();
    QCOMPARE(trades.size(), 2);
    QCOMPARE(trades[0].offset, 1); // the close comes first
    QCOMPARE(trades[1].offset, 0);
    QCOMPARE(trades[1].direction, 1);

    // A resting close holds the position: another close-and-reverse is refused.
    book.insertOrder(QStringLiteral("rb2605"), 0, 1, 3450, 1, 0, 0, 0, &ev);
    // The buy at 3450 rests below the ask of 3601 and already claims one of the two short lots.
    // The request is refused even with the reverse part switched off.
    QCOMPARE(book.closeAndReverse(QStringLiteral("rb2605"), 1, false, &ev), int(TradeBook::PositionBeingClosed));
}

void TestTradeBook::fundsFollowMarginCommissionAndProfit()
{
    TradeBook book;
    book.setInstrument(rb());
    book.setPreBalance(1000000);
    QList<BookEvent> ev;
    // Bid and ask are both 3600, so the buy below fills at a round price that the expected figures
    // can use directly.
    book.setMarket(QStringLiteral("rb2605"), 3600, 10, 3600, 10, 3600, &ev);
    book.insertOrder(QStringLiteral("rb2605"), 0, 0, 3600, 2, 0, 0, 0, &ev);
    ev.clear();
    book.setMarket(QStringLiteral("rb2605"), 3610, 10, 3611, 10, 3610, &ev);
    const BookFunds f = book.funds();
    // Margin stays at the opening price after the market has moved to 3610: 3600 * 2 * 10 * 0.1 =
    // 7200.
    QCOMPARE(f.currentMargin, 3600.0 * 2 * 10 * 0.1);
    QCOMPARE(f.commission, 3600.0 * 2 * 10 * 0.0001);
    // The last price of 3610 is 10 above the opening price: 10 * 2 lots * 10 = 200.
    QCOMPARE(f.positionProfit, 10.0 * 2 * 10);
    // The opening balance plus the open profit minus commission: 1000000 + 200 - 7.2 = 1000192.8.
    // Margin is not taken off here; it lowers only the available amount.
    QCOMPARE(f.fund, 1000000 + 200 - 3600.0 * 2 * 10 * 0.0001);
    QCOMPARE(f.available, f.fund - f.currentMargin);
    QCOMPARE(f.risk, f.currentMargin / f.fund);
    TradeBook empty;
    // With no balance there is nothing to divide by, and the risk is reported as 0 instead of an
    // invalid number.
    QCOMPARE(empty.funds().risk, 0.0);
}

void TestTradeBook::frozenMarginFollowsEveryOrderChange()
{
    TradeBook book;
    book.setInstrument(rb());
    // The margin frozen by the resting open orders, summed afresh from the book's own orders.
    const auto frozen = [&book] {
        double sum = 0.0;
        for (const BookOrder &o : book.orders()) {
            // Status 0 is resting untouched and 1 partly filled; both can still trade. Closing
            // orders are left out because they freeze no margin.
            if ((o.status == 0 || o.status == 1) && o.offset == 0)
                sum += o.price * o.volumeLeft * book.terms(o.instrumentId).multiple
                    * book.terms(o.instrumentId).marginRatioByMoney;
        }
        return sum;
    };
    QList<BookEvent> ev;
    const QString rb2605 = QStringLiteral("rb2605");
    book.insertOrder(rb2605, 0, 0, 3500, 4, 0, 0, 0, &ev);
    const QString first = ev.first().order.orderId;
    book.insertOrder(rb2605, 0, 0, 3450, 2, 0, 0, 0, &ev);
    // Two orders add up: 3500 * 4 * 10 * 0.1 = 14000 and 3450 * 2 * 10 * 0.1 = 6900, together
    // 20900.
    QCOMPARE(book.funds().frozenMargin, frozen());
    QVERIFY(frozen() > 0);

    book.setMarket(rb2605, 3490, 5, 3500, 3, 3500, &ev); // the first fills 3 of 4
    // One lot of the first order is left, so 3500 + 6900 = 10400 stays frozen.
    QCOMPARE(book.funds().frozenMargin, frozen());
    // The limit of 3000 lies outside the daily range and is ignored for an any-price order. It
    // fills at once, so nothing of it may remain frozen.
    book.insertOrder(rb2605, 1, 0, 3000, 1, 0, 1, 0, &ev); // any price: fills at the bid
    QCOMPARE(book.funds().frozenMargin, frozen());
    book.insertOrder(rb2605, 1, 1, 3000, 1, 0, 1, 0, &ev); // a close of the bought lots: frees no margin
    QCOMPARE(book.position(rb2605, 0).position, 2);
    QCOMPARE(book.funds().frozenMargin, frozen());
    // Cancelling a partly filled order must free the margin of its one remaining lot, not of the
    // original four.
    book.cancelOrder(first, &ev);
    QCOMPARE(book.funds().frozenMargin, frozen());
    InstrumentTerms dearer = rb();
    dearer.marginRatioByMoney = 0.2;
    // The terms change while an order rests. Its frozen margin must follow the new ratio, 3450 * 2
    // * 10 * 0.2 = 13800, or later releases would not match what was frozen.
    book.setInstrument(dearer);
    QCOMPARE(book.funds().frozenMargin, frozen());
    book.insertOrder(rb2605, 0, 0, 3420, 1, 0, 0, 0, &ev);
    // The new order adds 3420 * 10 * 0.2 = 6840 on top of the re-reckoned amount, 20640 in all.
    QCOMPARE(book.funds().frozenMargin, frozen());
}

void TestTradeBook::restingClosesHoldTheirVolumeUntilTheyFinish()
{
    TradeBook book;
    book.setInstrument(rb());
    const QString rb2605 = QStringLiteral("rb2605");
    book.addYesterdayPosition(rb2605, 0, 3, 3500);
    QList<BookEvent> ev;
    book.setMarket(rb2605, 3500, 10, 3501, 10, 3500, &ev);
    // Orders the close walk must pass over: one finished, one resting open order.
    book.insertOrder(rb2605, 0, 0, 3501, 1, 0, 0, 0, &ev);
    book.insertOrder(rb2605, 0, 0, 3450, 1, 0, 0, 0, &ev);
    book.insertOrder(rb2605, 1, 1, 3600, 2, 0, 0, 0, &ev); // rests above the bid
    // The event before the last, because the order's report is followed by a funds event.
    const QString resting = ev.at(ev.size() - 2).order.orderId;
    QCOMPARE(book.findOrder(resting)->status, 0);
    // Tries to rest a sell-close of the given volume and returns the first event's kind: Order
    // when the volume was free, OrderError when other closes already hold it. It clears the shared
    // event list, so nothing from an earlier step can be read after it.
    const auto closeOf = [&](int volume) {
        ev.clear();
        book.insertOrder(rb2605, 1, 1, 3600, volume, 0, 0, 0, &ev);
        return ev.first().kind;
    };
    QCOMPARE(closeOf(3), BookEvent::OrderError); // 4 held, 2 of them by the resting close
    QCOMPARE(closeOf(2), BookEvent::Order);      // takes the other 2: both rest
    // The two resting closes now hold all 4 lots, so not even one more can be closed.
    QCOMPARE(closeOf(1), BookEvent::OrderError);
    QCOMPARE(book.closeAndReverse(rb2605, 0, false, &ev), int(TradeBook::PositionBeingClosed));
    ev.clear();
    book.cancelOrder(resting, &ev);
    // The cancel gave back 2 lots, so 3 are still too many and 2 just fit.
    QCOMPARE(closeOf(3), BookEvent::OrderError); // the second close still holds 2
    QCOMPARE(closeOf(2), BookEvent::Order);
    // The bid reaches the limit of 3600 of both closes. The resting buy at 3450 is not touched, as
    // the ask is 3601.
    book.setMarket(rb2605, 3600, 10, 3601, 10, 3600, &ev); // both resting closes fill
    QCOMPARE(book.position(rb2605, 0).position, 0);
    // With the position gone the answer changes from "being closed" to "no position".
    QCOMPARE(book.closeAndReverse(rb2605, 0, false, &ev), int(TradeBook::NoPosition));
}

// Each row gives the price the order should carry once triggered, with the ask at 3502: the given
// 3600, the ask itself, 0 with order type 1 for a market order, or the ask plus one tick, 3503.
void TestTradeBook::conditionOrderIsHeldUntilItsTrigger_data()
{
    QTest::addColumn<int>("priceCode");
    QTest::addColumn<double>("placedAt"); // the price the triggered order carries
    QTest::addColumn<int>("orderType");
    QTest::newRow("explicit") << 0 << 3600.0 << 0;
    QTest::newRow("opponent") << 1 << 3502.0 << 0;
    QTest::newRow("market") << 2 << 0.0 << 1;
    QTest::newRow("over-price") << 3 << 3503.0 << 0;
}

void TestTradeBook::conditionOrderIsHeldUntilItsTrigger()
{
    QFETCH(int, priceCode);
    TradeBook book;
    InstrumentTerms t = rb();
    // The shared terms set no tick, and the over-price row needs one to step past the ask.
    t.priceTick = 1;
    book.setInstrument(t);
    QList<BookEvent> events;
    book.setMarket(QStringLiteral("rb2605"), 3450, 10, 3452, 10, 3451, &events);
    events.clear();
    // Buy 2 once the last price is at or above 3500 (condition 3).
    QCOMPARE(book.insertConditionOrder(QStringLiteral("rb2605"), 3, 3500, 0, 0, priceCode, 3600, 2, 1, 77, &events),
             int(TradeBook::Accepted));
    // A held order brings its own report and no funds event, unlike a plain opening order that
    // rests.
    QCOMPARE(kinds(events), QList<BookEvent::Kind>{BookEvent::Order});
    const BookOrder held = book.orders().first();
    QVERIFY(held.held);
    QCOMPARE(held.custom, 77);
    QCOMPARE(held.conditionType, int('6'));
    QCOMPARE(held.stopPrice, 3500.0);
    QCOMPARE(held.validity, 1);
    QCOMPARE(held.status, 0);

    // A market that would fill a plain order does not touch a held one.
    events.clear();
    // The last price of 3499 is one short of the trigger, while the ask of 3462 is far below the
    // explicit limit of 3600.
    book.setMarket(QStringLiteral("rb2605"), 3460, 10, 3462, 10, 3499, &events);
    QVERIFY(events.isEmpty());
    QVERIFY(book.orders().first().held);

    // At the trigger: reported triggered (5), placed at its price, then filled.
    events.clear();
    book.setMarket(QStringLiteral("rb2605"), 3500, 10, 3502, 10, 3500, &events);
    QVERIFY(events.size() >= 3);
    // The same order is reported twice here: first as triggered, then as placed with the price
    // worked out at that moment.
    QCOMPARE(events.at(0).order.status, 5);
    QCOMPARE(events.at(1).order.status, 0);
    QTEST(events.at(1).order.price, "placedAt");
    QTEST(events.at(1).order.orderType, "orderType");
    // The order list holds one entry that has gone through all these states, not a second order
    // for the placed one.
    QCOMPARE(book.orders().first().status, 2);
    QVERIFY(!book.orders().first().held);

    // A held order is cancelled like a resting one.
    events.clear();
    book.insertConditionOrder(QStringLiteral("rb2605"), 0, 3000, 1, 0, 1, 0, 1, 0, 78, &events);
    events.clear();
    QCOMPARE(book.cancelOrder(book.orders().last().orderId, &events), int(TradeBook::Accepted));
    QCOMPARE(book.orders().last().status, 3);
}

void TestTradeBook::spreadOrderFillsAsItsTwoLegs()
{
    TradeBook book;
    addSpread(book);
    const QString spread = QStringLiteral("SP a2401&a2405");
    QList<BookEvent> ev;
    // The quotes agree with each other: 4900 - 4930 gives the spread's last price of -30.
    book.setMarket(QStringLiteral("a2401"), 4899, 10, 4901, 10, 4900, &ev);
    book.setMarket(QStringLiteral("a2405"), 4929, 10, 4931, 10, 4930, &ev);
    book.setMarket(spread, -31, 10, -29, 10, -30, &ev);

    // Closing a spread needs both legs held; a price beyond its limits is the exchange's refusal.
    ev.clear();
    // A close without the legs is turned down by the return value. The order at -101 in the next
    // line is accepted by the call and rejected by an event, as it is one below the lower bound of
    // -100.
    QCOMPARE(book.insertOrder(spread, 1, 1, -30, 1, 0, 0, 0, &ev), int(TradeBook::NoPosition));
    QCOMPARE(book.insertOrder(spread, 0, 0, -101, 1, 0, 0, 0, &ev), int(TradeBook::Accepted));
    QCOMPARE(ev.last().errorCode, int(TradeBook::PriceOutsideLimits));

    // A buy below the ask rests, holding the legs' margin, and fills when the ask comes down to it.
    ev.clear();
    QCOMPARE(book.insertOrder(spread, 0, 0, -32, 2, 5, 0, 0, &ev), int(TradeBook::Accepted));
    QCOMPARE(kinds(ev), (QList<BookEvent::Kind>{BookEvent::Order, BookEvent::Funds}));
    QCOMPARE(ev.first().order.instrumentId, spread);
    // Both legs need margin, each at its last price: (4900 + 4930) * 2 * 10 * 0.1 = 19660.
    QCOMPARE(ev.last().funds.frozenMargin, (4900 + 4930) * 2 * 10 * 0.1);
    const QString id = ev.first().order.orderId;
    ev.clear();
    book.setMarket(spread, -34, 10, -32, 10, -33, &ev);
    // One report covers the spread order, then each leg brings its own trade and position, and a
    // single funds event closes the fill.
    QCOMPARE(kinds(ev), (QList<BookEvent::Kind>{BookEvent::Order, BookEvent::Trade, BookEvent::Position,
                                                BookEvent::Trade, BookEvent::Position, BookEvent::Funds}));
    QCOMPARE(ev[0].order.instrumentId, spread);
    QCOMPARE(ev[0].order.status, 2);
    QCOMPARE(ev[0].order.averagePrice, -32.0);
    // Leg 1 bought at leg 2's market plus the spread, leg 2 sold at its market, both of the order.
    QCOMPARE(ev[1].trade.instrumentId, QStringLiteral("a2401"));
    QCOMPARE(ev[1].trade.direction, 0);
    // Leg 1 is priced so that the legs differ by exactly the spread's fill: 4898 - 4930 = -32.
    QCOMPARE(ev[1].trade.price, 4930.0 - 32);
    QCOMPARE(ev[3].trade.instrumentId, QStringLiteral("a2405"));
    QCOMPARE(ev[3].trade.direction, 1);
    QCOMPARE(ev[3].trade.price, 4930.0);
    for (int i : {1, 3}) {
        QCOMPARE(ev[i].trade.orderId, id);
        QCOMPARE(ev[i].trade.volume, 2);
        QCOMPARE(ev[i].trade.offset, 0);
    }
    // The long leg comes first and the short leg second, in the order of the trades.
    QCOMPARE(ev[2].position.direction, 0);
    QCOMPARE(ev[4].position.direction, 1);
    const BookFunds f = ev.last().funds;
    QCOMPARE(f.frozenMargin, 0.0);
    // The frozen margin becomes used margin at the trade prices: (4898 + 4930) * 2 * 10 * 0.1 =
    // 19656, slightly less than the 19660 frozen at the last prices.
    QCOMPARE(f.currentMargin, (4898.0 + 4930) * 2 * 10 * 0.1);
    QCOMPARE(f.commission, (4898.0 + 4930) * 2 * 10 * 0.0001);
    QCOMPARE(book.position(QStringLiteral("a2401"), 0).tdPosition, 2);
    QCOMPARE(book.position(QStringLiteral("a2405"), 1).tdPosition, 2);

    // A resting close of the spread holds a lot of each leg: a close of a leg can take only the rest.
    ev.clear();
    // A sell at -20 is above the bid of -34, so it rests.
    book.insertOrder(spread, 1, 1, -20, 1, 0, 0, 0, &ev);
    QCOMPARE(ev.first().order.status, 0);
    const QString close = ev.first().order.orderId;
    ev.clear();
    // The price of 4935 would cross the ask, but one of the 2 short lots is held by the spread's
    // close, and asking for both is too much.
    book.insertOrder(QStringLiteral("a2405"), 0, 1, 4935, 2, 0, 0, 0, &ev);
    QCOMPARE(ev.first().errorCode, int(TradeBook::CloseVolumeExceedsPosition));
    ev.clear();
    // The spread itself is bound by the same hold: 2 are asked and 1 is free on each leg.
    book.insertOrder(spread, 1, 1, -35, 2, 0, 0, 0, &ev);
    QCOMPARE(ev.first().errorCode, int(TradeBook::CloseVolumeExceedsPosition));
    ev.clear();
    QCOMPARE(book.cancelOrder(close, &ev), int(TradeBook::Accepted));
    QCOMPARE(ev.first().kind, BookEvent::Cancel);

    // A sell-close at the bid closes both legs: leg 1 sold, leg 2 bought back.
    ev.clear();
    // The limit of -35 is below the bid of -34, so the order fills at the better price, -34.
    book.insertOrder(spread, 1, 1, -35, 2, 0, 0, 0, &ev);
    QCOMPARE(ev[1].order.status, 2); // after the placed order's report
    QCOMPARE(ev[2].trade.instrumentId, QStringLiteral("a2401"));
    QCOMPARE(ev[2].trade.direction, 1);
    QCOMPARE(ev[2].trade.price, 4930.0 - 34);
    QCOMPARE(ev[4].trade.direction, 0);
    QCOMPARE(ev[5].position.position, 0);
    QVERIFY(book.positions().isEmpty());
    // Leg 1 lost 2 points, bought at 4898 and sold at 4896, and leg 2 came out even: -2 * 2 * 10 =
    // -40.
    QCOMPARE(book.funds().closeProfit, ((4896.0 - 4898) + (4930 - 4930)) * 2 * 10);
}

QTEST_GUILESS_MAIN(TestTradeBook)
#include "tst_tradebook.moc"
