// The price ladder's views: geometry as plain arithmetic, the rows built around a last price, the
// title row and the body's presses through the frame's own events, and what a repaint shows for a
// known quote.
#include "custom/orderview/mrvclickpriceorderlistmainview.h"
#include "custom/orderview/mrvclickpriceorderlistview.h"
#include "custom/orderview/mrvpriceladder.h"
#include "manager/mrvmetatypes.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>

namespace {

const QString rb = QStringLiteral("rb2405");

MRVInstrumentQuoteModel quoteOf(const QString &id, float last, float high, float low, float bid, float ask)
{
    MRVInstrumentQuoteModel q;
    q.m_instrumentCode = id;
    q.m_lastPrice = last;
    q.m_highPrice = high;
    q.m_lowPrice = low;
    q.buy1Price = bid;
    q.buy1Volume = 12;
    q.sell1Price = ask;
    q.sell1Volume = 7;
    return q;
}

MRVProductModel productOf(float tick, int decimals)
{
    MRVProductModel p;
    p.m_priceTick = tick;
    p.m_priceDecimals = qint8(decimals);
    return p;
}

// A shown ladder frame whose body reads a quote the test sets; 400 pixels of rows of 26.
struct Ladder
{
    explicit Ladder(int width = 277, int height = 426)
    {
        frame.resize(width, height);
        frame.mainView()->setQuoteSource([this](const QString &id) {
            return id == quote.m_instrumentCode ? quote : MRVInstrumentQuoteModel();
        });
        frame.show();
    }
    void build(const MRVInstrumentQuoteModel &q)
    {
        quote = q;
        frame.setPriceList(MRVPriceLadder::buildRows(q, productOf(1, 0), false));
    }
    MRVClickPriceOrderListMainView *body() const { return frame.mainView(); }
    int s() const { return MRVPriceLadder::columnUnit(body()->viewRect()); }
    // The middle of a ladder row's screen row, and of a title cell.
    int rowY(int index) const { return body()->rowsArea().top() + (index - body()->firstRow()) * 26 + 13; }
    QPoint titleCell(int i) const { return frame.titleView()->visibleCells().at(i).rect.center(); }
    int rowOf(float price) const
    {
        const QList<CilckPriceOrderModel> &rows = body()->rows();
        for (int i = 0; i < rows.size(); ++i)
            if (rows.at(i).m_price == price)
                return i;
        return -1;
    }

    MRVClickPriceOrderListView frame{nullptr};
    MRVInstrumentQuoteModel quote;
};

void moveTo(QWidget *w, const QPoint &pos)
{
    QMouseEvent move(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

// Pixels of a rectangle whose green stands out, as the marker texts' dark green gives.
int greenTextPixels(const QImage &image, const QRect &area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += c.green() - c.red() > 30 && c.green() - c.blue() > 30;
        }
    return n;
}

} // namespace

class TestClickPriceLadder : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void columns_data();
    void columns();
    void rowsAndScrolling();
    void titleCells_data();
    void titleCells();
    void buildRows_data();
    void buildRows();
    void titleRow();
    void presses();
    void pixels();
    void markersAndPositions();
    void combinationLegs_data();
    void combinationLegs();
    void oneQuoteReadPerRepaint();
};

void TestClickPriceLadder::initTestCase()
{
    registerSharedMetaTypes();
}

void TestClickPriceLadder::columns_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("s");
    QTest::addColumn<QList<int>>("edges"); // buy, price and sell: left and right
    QTest::newRow("120") << 120 << 19 << QList<int>{0, 19, 20, 96, 97, 116};
    QTest::newRow("277") << 277 << 46 << QList<int>{0, 46, 47, 231, 232, 278};
    QTest::newRow("601") << 601 << 100 << QList<int>{0, 100, 101, 501, 502, 602};
}

void TestClickPriceLadder::columns()
{
    QFETCH(int, width);
    QFETCH(int, s);
    QFETCH(QList<int>, edges);
    const QRect view(0, 26, width, 400);
    QCOMPARE(MRVPriceLadder::columnUnit(view), s);
    const MRVPriceLadder::Columns c = MRVPriceLadder::columns(view);
    QCOMPARE((QList<int>{c.buy.left(), c.buy.right(), c.price.left(), c.price.right(), c.sell.left(), c.sell.right()}),
             edges);
    QCOMPARE(c.price.top(), 26);
    QCOMPARE(c.price.bottom(), 425);
    // Presses: the buy zone reaches S, the sell zone starts at 5S; hovering ends a pixel earlier.
    QCOMPARE(MRVPriceLadder::pressZone(view, s), MRVPriceLadder::BuyZone);
    QCOMPARE(MRVPriceLadder::pressZone(view, s + 1), MRVPriceLadder::NoZone);
    QCOMPARE(MRVPriceLadder::pressZone(view, 5 * s - 1), MRVPriceLadder::NoZone);
    QCOMPARE(MRVPriceLadder::pressZone(view, 5 * s), MRVPriceLadder::SellZone);
    QCOMPARE(MRVPriceLadder::hoverZone(view, s - 1), MRVPriceLadder::BuyZone);
    QCOMPARE(MRVPriceLadder::hoverZone(view, s), MRVPriceLadder::PriceZone);
    QCOMPARE(MRVPriceLadder::hoverZone(view, 5 * s), MRVPriceLadder::SellZone);
    QCOMPARE(MRVPriceLadder::hoverZone(view, 6 * s), MRVPriceLadder::NoZone);
}

void TestClickPriceLadder::rowsAndScrolling()
{
    // 400 pixels of rows of 26: 15 drawn, 16 on screen, a target centred 8 rows down.
    QCOMPARE(MRVPriceLadder::visibleRows(400, 26), 15);
    QCOMPARE(MRVPriceLadder::rowsOnScreen(400, 26), 16);
    QCOMPARE(MRVPriceLadder::centredFirstRow(100, 16), 92);
    QCOMPARE(MRVPriceLadder::rowsOnScreen(390, 26), 15);
    // The ask at index 2: the first row is -6 and stays so; the top six screen rows hold no row.
    QCOMPARE(MRVPriceLadder::centredFirstRow(2, 16), -6);
    QCOMPARE(MRVPriceLadder::clampedFirstRow(-6, 15, 200), -6);
    const QRect rows(0, 26, 277, 400);
    for (int screenRow = 0; screenRow < 6; ++screenRow)
        QCOMPARE(MRVPriceLadder::rowAt(rows, -6, 26, 200, 26 + screenRow * 26 + 5), -1);
    QCOMPARE(MRVPriceLadder::rowAt(rows, -6, 26, 200, 26 + 6 * 26 + 5), 0);
    // Near the end the first row is lowered so no rows are missing below.
    QCOMPARE(MRVPriceLadder::clampedFirstRow(195, 15, 200), 185);
    QCOMPARE(MRVPriceLadder::clampedFirstRow(3, 15, 10), 0);
    QCOMPARE(MRVPriceLadder::rowAt(rows, 185, 26, 200, 26 + 15 * 26 + 5), -1);

    // Wheel: 3 rows a notch of 15 degrees, clamped; less than a notch moves nothing.
    QCOMPARE(MRVPriceLadder::wheelFirstRow(50, 15, 15, 200), 47);
    QCOMPARE(MRVPriceLadder::wheelFirstRow(50, -15, 15, 200), 53);
    QCOMPARE(MRVPriceLadder::wheelFirstRow(50, 30, 15, 200), 44);
    QCOMPARE(MRVPriceLadder::wheelFirstRow(50, 14, 15, 200), 50);
    QCOMPARE(MRVPriceLadder::wheelFirstRow(50, -14, 15, 200), 50);
    QCOMPARE(MRVPriceLadder::wheelFirstRow(1, 15, 15, 200), 0);
    QCOMPARE(MRVPriceLadder::wheelFirstRow(184, -15, 15, 200), 185);
    QCOMPARE(MRVPriceLadder::wheelFirstRow(-6, -15, 15, 200), 0);
}

void TestClickPriceLadder::titleCells_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("cellWidth");
    QTest::addColumn<int>("lastRight");
    QTest::newRow("exact") << 282 << 47 << 281;
    QTest::newRow("277") << 277 << 47 << 281;
    QTest::newRow("100") << 100 << 17 << 101;
}

void TestClickPriceLadder::titleCells()
{
    QFETCH(int, width);
    QFETCH(int, cellWidth);
    QFETCH(int, lastRight);
    const QList<QRect> cells = MRVPriceLadder::titleCells(QRect(0, 0, width, 26), 6);
    QCOMPARE(cells.size(), 6);
    for (int i = 0; i < cells.size(); ++i) {
        QCOMPARE(cells.at(i).width(), cellWidth);
        QCOMPARE(cells.at(i).left(), i * cellWidth);
        QCOMPARE(cells.at(i).height(), 26);
    }
    QCOMPARE(cells.last().right(), lastRight);
    QVERIFY(cells.last().right() >= width - 1);
}

void TestClickPriceLadder::buildRows_data()
{
    QTest::addColumn<MRVInstrumentQuoteModel>("quote");
    QTest::addColumn<float>("tick");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<bool>("combination");
    QTest::addColumn<int>("count");
    // index, price, row type
    QTest::addColumn<QList<QVariantList>>("expected");
    using L = QList<QVariantList>;
    QTest::newRow("plain") << quoteOf(rb, 3900, 3910, 3890, 3899, 3901) << 1.f << 0 << false << 200
                           << L{{0, 4000.f, 5}, {90, 3910.f, 1}, {99, 3901.f, 4}, {100, 3900.f, 0},
                                {101, 3899.f, 3}, {110, 3890.f, 2}, {199, 3801.f, 5}};
    QTest::newRow("last is high") << quoteOf(rb, 3900, 3900, 3890, 3899, 3901) << 1.f << 0 << false << 200
                                  << L{{100, 3900.f, 1}};
    QTest::newRow("last is bid") << quoteOf(rb, 3900, 3910, 3890, 3900, 3901) << 1.f << 0 << false << 200
                                 << L{{100, 3900.f, 3}};
    QTest::newRow("ask wins") << quoteOf(rb, 3900, 3900, 3900, 3900, 3900) << 1.f << 0 << false << 200
                              << L{{100, 3900.f, 4}};
    QTest::newRow("au two decimals") << quoteOf("au2406", 478.5f, 480, 470, 478.48f, 478.52f) << 0.02f << 2
                                     << false << 200
                                     << L{{0, 480.5f, 5}, {99, 478.52f, 4}, {100, 478.5f, 0}, {101, 478.48f, 3},
                                          {199, 476.52f, 5}};
    QTest::newRow("i one decimal") << quoteOf("i2405", 960, 970, 950, 959.5f, 960.5f) << 0.5f << 1 << false << 200
                                   << L{{0, 1010.f, 5}, {100, 960.f, 0}, {199, 910.5f, 5}};
    QTest::newRow("no last price") << quoteOf(rb, MRVInstrumentQuoteModel::NoPrice, 3910, 3890, 3899, 3901) << 1.f
                                   << 0 << false << 0 << L{};
    QTest::newRow("last price 0") << quoteOf(rb, 0, 3910, 3890, 3899, 3901) << 1.f << 0 << false << 0 << L{};
    QTest::newRow("no tick") << quoteOf(rb, 3900, 3910, 3890, 3899, 3901) << 0.f << 0 << false << 0 << L{};
    const QString sp = QStringLiteral("SP m2405&m2409");
    QTest::newRow("spread 0") << quoteOf(sp, 0, 5, -5, -1, 1) << 1.f << 0 << true << 200
                              << L{{0, 100.f, 5}, {99, 1.f, 4}, {100, 0.f, 0}, {101, -1.f, 3}, {105, -5.f, 2}};
    QTest::newRow("spread -5") << quoteOf(sp, -5, 0, -9, -6, -4) << 1.f << 0 << true << 200
                               << L{{0, 95.f, 5}, {95, 0.f, 1}, {100, -5.f, 0}, {199, -104.f, 5}};
    QTest::newRow("spread without value") << quoteOf(sp, MRVInstrumentQuoteModel::NoPrice, 0, -9, -6, -4) << 1.f << 0
                                          << true << 0 << L{};
}

void TestClickPriceLadder::buildRows()
{
    QFETCH(MRVInstrumentQuoteModel, quote);
    QFETCH(float, tick);
    QFETCH(int, decimals);
    QFETCH(bool, combination);
    QFETCH(int, count);
    QFETCH(QList<QVariantList>, expected);
    const QList<CilckPriceOrderModel> rows = MRVPriceLadder::buildRows(quote, productOf(tick, decimals), combination);
    QCOMPARE(rows.size(), count);
    for (const QVariantList &e : expected) {
        const CilckPriceOrderModel &row = rows.at(e.at(0).toInt());
        QCOMPARE(row.m_instrumentID, quote.m_instrumentCode);
        QCOMPARE(row.m_price, e.at(1).toFloat());
        QCOMPARE(row.m_rowType, e.at(2).toInt());
        if (row.m_rowType == CilckPriceOrderModel::BidPrice) {
            QCOMPARE(row.m_buy1Price, row.m_price);
            QCOMPARE(row.m_buy1Volume, 12);
        }
        if (row.m_rowType == CilckPriceOrderModel::AskPrice)
            QCOMPARE(row.m_sell1Volume, 7);
    }
    for (int i = 1; i < rows.size(); ++i)
        QVERIFY(rows.at(i).m_price < rows.at(i - 1).m_price);
}

void TestClickPriceLadder::titleRow()
{
    Ladder l;
    QVERIFY(QTest::qWaitForWindowExposed(&l.frame));
    // Before the first ladder the title is 28 high and has no cells; a press there reaches nobody.
    QCOMPARE(l.frame.titleHeight(), 28);
    QSignalSpy clicks(l.body(), &MRVClickPriceOrderListMainView::buyOpenOrSellOpenClicked);
    QTest::mouseClick(&l.frame, Qt::LeftButton, {}, QPoint(5, 20));
    QCOMPARE(l.frame.titleView()->selectedIndex(), -1);

    l.build(quoteOf(rb, 3900, 3910, 3890, 3899, 3901));
    QCOMPARE(l.frame.titleHeight(), 26);
    QCOMPARE(l.body()->firstRow(), 99 - 8); // the ask row centred
    QCOMPARE(l.body()->visibleRowCount(), 15);
    QSignalSpy market(l.body(), &MRVClickPriceOrderListMainView::buyOpenOrSellOpenButtonClicked);

    // "最新" centres the last price; pressed again it does nothing until another cell was pressed.
    QTest::mouseClick(&l.frame, Qt::LeftButton, {}, l.titleCell(1));
    QCOMPARE(l.frame.titleView()->selectedIndex(), 1);
    QCOMPARE(l.body()->firstRow(), 100 - 8);
    QWheelEvent up(QPointF(l.titleCell(2)), l.frame.mapToGlobal(l.titleCell(2)), QPoint(), QPoint(0, 120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&l.frame, &up); // the wheel over the title scrolls the body
    QCOMPARE(l.body()->firstRow(), 92 - 3);
    QTest::mouseClick(&l.frame, Qt::LeftButton, {}, l.titleCell(1));
    QCOMPARE(l.body()->firstRow(), 89);
    // "手动" selects and moves nothing; a right press on "最新" then acts as a left one.
    QTest::mouseClick(&l.frame, Qt::LeftButton, {}, l.titleCell(4));
    QCOMPARE(l.frame.titleView()->selectedIndex(), 4);
    QCOMPARE(l.body()->firstRow(), 89);
    QTest::mouseClick(&l.frame, Qt::RightButton, {}, l.titleCell(1));
    QCOMPARE(l.body()->firstRow(), 92);
    // "买一" and "卖一" centre the best prices.
    QTest::mouseClick(&l.frame, Qt::LeftButton, {}, l.titleCell(2));
    QCOMPARE(l.body()->firstRow(), 101 - 8);
    QTest::mouseClick(&l.frame, Qt::LeftButton, {}, l.titleCell(3));
    QCOMPARE(l.body()->firstRow(), 99 - 8);

    // "市买" and "市卖" ask for a market order at each press, the cell selected or not, and move nothing.
    QTest::mouseClick(&l.frame, Qt::LeftButton, {}, l.titleCell(0));
    QTest::mouseClick(&l.frame, Qt::LeftButton, {}, l.titleCell(0));
    QTest::mouseClick(&l.frame, Qt::RightButton, {}, l.titleCell(5));
    QTest::mouseClick(&l.frame, Qt::LeftButton, {}, l.titleCell(5));
    QCOMPARE(market.size(), 4);
    QCOMPARE(market.at(0).at(0).toString(), QStringLiteral("市买"));
    QCOMPARE(market.at(1).at(0).toString(), QStringLiteral("市买"));
    QCOMPARE(market.at(2).at(0).toString(), QStringLiteral("市卖"));
    QCOMPARE(market.at(3).at(0).toString(), QStringLiteral("市卖"));
    QCOMPARE(l.body()->firstRow(), 91);
    // No press in the title reached the body.
    QCOMPARE(clicks.size(), 0);
}

void TestClickPriceLadder::presses()
{
    Ladder l;
    QVERIFY(QTest::qWaitForWindowExposed(&l.frame));
    l.build(quoteOf(rb, 3900, 3910, 3890, 3899, 3901));
    QSignalSpy clicks(l.body(), &MRVClickPriceOrderListMainView::buyOpenOrSellOpenClicked);
    const int s = l.s();
    QTest::mouseClick(&l.frame, Qt::LeftButton, {}, QPoint(s / 2, l.rowY(95)));
    QTest::mouseClick(&l.frame, Qt::RightButton, {}, QPoint(5 * s + 10, l.rowY(101)));
    QTest::mouseClick(&l.frame, Qt::LeftButton, {}, QPoint(3 * s, l.rowY(97))); // price column
    QCOMPARE(clicks.size(), 2);
    const auto first = clicks.at(0).at(0).value<CilckPriceOrderModel>();
    QCOMPARE(first.m_price, 3905.f);
    QCOMPARE(first.m_clickSide, 0);
    QCOMPARE(clicks.at(0).at(1).value<MousePressBttonType>(), MousePressLeftButton);
    const auto second = clicks.at(1).at(0).value<CilckPriceOrderModel>();
    QCOMPARE(second.m_price, 3899.f);
    QCOMPARE(second.m_rowType, int(CilckPriceOrderModel::BidPrice));
    QCOMPARE(second.m_clickSide, 1);
    QCOMPARE(clicks.at(1).at(1).value<MousePressBttonType>(), MousePressRightButton);
    QVERIFY(!l.body()->viewMousePress(3 * s, l.rowY(97), MousePressLeftButton));

    // Scrolled to the end: the partly shown screen row below the last ladder row takes nothing.
    for (int i = 0; i < 40; ++i)
        l.body()->viewWheel(-15);
    QCOMPARE(l.body()->firstRow(), 185);
    const int below = l.body()->rowsArea().top() + 15 * 26 + 4;
    QVERIFY(l.body()->viewMousePress(s / 2, below, MousePressLeftButton));
    QCOMPARE(clicks.size(), 2);

    // A ladder whose ask is near the top centres it above the list: empty screen rows at the top.
    QList<CilckPriceOrderModel> rows = MRVPriceLadder::buildRows(quoteOf(rb, 3900, 3910, 3890, 3899, 3901),
                                                                productOf(1, 0), false);
    rows = rows.mid(97);
    l.frame.setPriceList(rows);
    QCOMPARE(l.body()->firstRow(), -6);
    QVERIFY(l.body()->viewMousePress(s / 2, l.body()->rowsArea().top() + 5 * 26 + 4, MousePressLeftButton));
    QCOMPARE(clicks.size(), 2);
    QVERIFY(l.body()->viewMousePress(s / 2, l.body()->rowsArea().top() + 6 * 26 + 4, MousePressLeftButton));
    QCOMPARE(clicks.size(), 3);
    QCOMPARE(clicks.last().at(0).value<CilckPriceOrderModel>().m_price, 3903.f);
    // An empty list: nothing to press, no hovered row.
    l.frame.setPriceList({});
    QCOMPARE(l.body()->hoveredRow(), -1);
    QVERIFY(l.body()->viewMousePress(s / 2, l.rowY(0), MousePressLeftButton));
    QCOMPARE(clicks.size(), 3);
}

void TestClickPriceLadder::pixels()
{
    struct Case
    {
        const char *name;
        MRVInstrumentQuoteModel quote;
        float price;
        QColor fill;
    };
    const QColor ask(156, 255, 179), askLow(170, 255, 127), white(255, 255, 255), bid(255, 170, 173);
    const MRVInstrumentQuoteModel normal = quoteOf(rb, 3900, 3910, 3890, 3899, 3901);
    const MRVInstrumentQuoteModel lowInAsk = quoteOf(rb, 3900, 3910, 3903, 3899, 3901);
    const MRVInstrumentQuoteModel noAsk = quoteOf(rb, 3900, 3910, 3890, 3899, MRVInstrumentQuoteModel::NoPrice);
    const MRVInstrumentQuoteModel noBid = quoteOf(rb, 3900, 3910, 3890, MRVInstrumentQuoteModel::NoPrice, 3901);
    const QList<Case> cases{
        {"ask zone", normal, 3905, ask},          {"ask", normal, 3901, ask},
        {"middle", normal, 3900, white},          {"bid", normal, 3899, bid},
        {"bid zone", normal, 3895, bid},          {"low in the ask zone", lowInAsk, 3903, askLow},
        {"no ask: above the bid", noAsk, 3905, white}, {"no ask: bid", noAsk, 3899, bid},
        {"no bid: below the ask", noBid, 3900, bid},   {"no bid: ask", noBid, 3902, ask},
    };
    Ladder l;
    QVERIFY(QTest::qWaitForWindowExposed(&l.frame));
    l.build(normal);
    const MRVPriceLadder::Columns c = MRVPriceLadder::columns(l.body()->viewRect());
    for (const Case &k : cases) {
        l.quote = k.quote;
        const QImage image = l.frame.grab().toImage();
        const int y = l.rowY(l.rowOf(k.price));
        QCOMPARE(image.pixelColor(c.price.left() + 6, y), k.fill);
        Q_UNUSED(k.name)
    }
    // The best volumes are written in the right part of the price cell.
    l.quote = normal;
    QImage image = l.frame.grab().toImage();
    auto darkPixels = [&image](const QRect &area) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += image.pixelColor(x, y).value() < 128;
        return n;
    };
    // Right of the price's own text.
    const QRect volumeBox(3 * c.price.left() + 24, l.rowY(l.rowOf(3901)) - 8, 60, 16);
    QVERIFY(darkPixels(volumeBox) > 0);
    QCOMPARE(darkPixels(volumeBox.translated(0, 26)), 0); // the last price's row has none

    // Hover labels: a move over the buy column marks the row with "买N", over the sell column "卖N".
    l.body()->setOrderVolume(5);
    const int row = l.rowOf(3896);
    moveTo(&l.frame, QPoint(l.s() / 2, l.rowY(row)));
    QCOMPARE(l.body()->hoveredRow(), row);
    QCOMPARE(l.body()->hoverZone(), int(MRVPriceLadder::BuyZone));
    image = l.frame.grab().toImage();
    QCOMPARE(image.pixelColor(4, l.rowY(row) - 8), QColor(255, 170, 127));
    QCOMPARE(image.pixelColor(c.price.left() + 6, l.rowY(row)), bid);
    moveTo(&l.frame, QPoint(5 * l.s() + 5, l.rowY(row + 1)));
    QCOMPARE(l.body()->hoveredRow(), row + 1);
    image = l.frame.grab().toImage();
    QCOMPARE(image.pixelColor(5 * l.s() + 4, l.rowY(row + 1) - 8), QColor(85, 170, 0));
    QVERIFY(image.pixelColor(4, l.rowY(row) - 8) != QColor(255, 170, 127));
    // Leaving the frame drops the mark with the next repaint.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&l.frame, &leave);
    image = l.frame.grab().toImage();
    QVERIFY(image.pixelColor(5 * l.s() + 4, l.rowY(row + 1) - 8) != QColor(85, 170, 0));
    QVERIFY(QDir().mkpath(QStringLiteral(KORVEL_SCREENSHOT_DIR)));
    moveTo(&l.frame, QPoint(l.s() / 2, l.rowY(row)));
    QCOMPARE(l.body()->hoverZone(), int(MRVPriceLadder::BuyZone));
    QVERIFY(l.frame.grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/clickpriceladder.png")));
}

void TestClickPriceLadder::markersAndPositions()
{
    Ladder l;
    QVERIFY(QTest::qWaitForWindowExposed(&l.frame));
    l.build(quoteOf(rb, 3900, 3910, 3890, 3899, 3901));
    const MRVPriceLadder::Columns c = MRVPriceLadder::columns(l.body()->viewRect());
    auto cell = [&l](const QRect &column, float price) {
        const int y = l.rowY(l.rowOf(price));
        return QRect(column.left() + 2, y - 11, qMin(column.width(), l.frame.width() - column.left()) - 4, 22);
    };
    auto ink = [&](const QRect &column, float price) {
        return greenTextPixels(l.frame.grab().toImage(), cell(column, price));
    };
    QCOMPARE(ink(c.buy, 3898), 0);
    // A marker draws its contracts in its side's column only; a sum of 0 draws nothing. (Which
    // order owns a price, and what is summed, is the records' test.)
    l.body()->setMarkers(rb, {{3898, {0, 3}}, {3902, {1, 4}}, {3896, {0, 0}}});
    QVERIFY(ink(c.buy, 3898) > 0);
    QCOMPARE(ink(c.sell, 3898), 0);
    QVERIFY(ink(c.sell, 3902) > 0);
    QCOMPARE(ink(c.buy, 3902), 0);
    QCOMPARE(ink(c.buy, 3897), 0);
    QCOMPARE(ink(c.buy, 3896), 0);
    QCOMPARE(l.body()->markedVolume(rb, 3898, 0), 3);
    // Another instrument's markers draw nothing on this ladder.
    l.body()->setMarkers(QStringLiteral("rb2410"), {{3898, {0, 3}}});
    QCOMPARE(ink(c.buy, 3898), 0);
    l.body()->setMarkers(rb, {});
    // "持仓" in the sell column of the last price's row while an account holds the instrument.
    QCOMPARE(ink(c.sell, 3900), 0);
    MRVInvestorPositionModel held;
    held.m_instrumentID = rb;
    l.body()->setPositions({{}, {held}});
    QVERIFY(ink(c.sell, 3900) > 0);
    QCOMPARE(ink(c.sell, 3899), 0);
    l.body()->setPositions({});
    QCOMPARE(ink(c.sell, 3900), 0);
}

void TestClickPriceLadder::combinationLegs_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("spread") << "SP m2405&m2409" << "m2405" << "m2409";
    QTest::newRow("no blank") << "SPm2405&m2409" << "" << "";
    QTest::newRow("leading blank") << " m2405&m2409" << "" << "";
    QTest::newRow("three legs") << "SP a&b&c" << "" << "";
}

void TestClickPriceLadder::combinationLegs()
{
    QFETCH(QString, id);
    const QPair<QString, QString> legs = MRVClickPriceOrderListMainView::splitCombinationLegs(id);
    QTEST(legs.first, "first");
    QTEST(legs.second, "second");
    // Held only when both legs are.
    MRVClickPriceOrderListMainView view(nullptr);
    MRVInvestorPositionModel a;
    a.m_instrumentID = QStringLiteral("m2405");
    MRVInvestorPositionModel b = a;
    b.m_instrumentID = QStringLiteral("m2409");
    b.m_directionType = 1;
    view.setPositions({{a}});
    QVERIFY(!view.hasPosition(QStringLiteral("SP m2405&m2409")));
    view.setPositions({{a}, {b}});
    QVERIFY(view.hasPosition(QStringLiteral("SP m2405&m2409")));
    QVERIFY(view.hasPosition(QStringLiteral("m2405")));
    QVERIFY(!view.hasPosition(QStringLiteral("m2405-C-3000")));
    // An option held is marked as a future is: its rows close it.
    MRVInvestorPositionModel option = a;
    option.m_instrumentID = QStringLiteral("m2405-C-3000");
    view.setPositions({{a}, {option}});
    QVERIFY(view.hasPosition(QStringLiteral("m2405-C-3000")));
}

void TestClickPriceLadder::oneQuoteReadPerRepaint()
{
    Ladder l;
    QVERIFY(QTest::qWaitForWindowExposed(&l.frame));
    l.build(quoteOf(rb, 3900, 3910, 3890, 3899, 3901));
    const int before = l.body()->quoteReads();
    l.frame.grab();
    QCOMPARE(l.body()->quoteReads(), before + 1);
    // The timer keeps repainting a shown ladder; a stopped one stays still.
    QTRY_VERIFY(l.body()->quoteReads() > before + 1);
    l.body()->setRepaintActive(false);
    QVERIFY(!l.body()->isRepaintActive());
}

QTEST_MAIN(TestClickPriceLadder)
#include "tst_clickpriceladder.moc"
