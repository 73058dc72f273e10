#include "custom/quoteview/mrvinstrumentlistview.h"
#include "custom/quoteview/mrvoptioninstrumentlistproductview.h"
#include "support/quotelistinput.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QtTest>
#include <cmath>
#include <limits>
#include <memory>

namespace {

// Rows "i000", "i001", ... of products p0, p1, ... with `perProduct` rows each.
QList<MRVInstrumentModel> instruments(int count, int perProduct = 10)
{
    QList<MRVInstrumentModel> list;
    for (int i = 0; i < count; ++i) {
        MRVInstrumentModel m;
        m.m_exchangeID = QStringLiteral("SHFE");
        m.m_productID = QStringLiteral("p%1").arg(i / perProduct);
        m.m_instrumentID = QStringLiteral("i%1").arg(i, 3, 10, QLatin1Char('0'));
        m.m_instrumentName = m.m_instrumentID;
        m.m_volumeMultiple = 10;
        list << m;
    }
    return list;
}

MRVInstrumentQuoteModel quote(const QString &id, float last, float preSettlement = 100.0f)
{
    MRVInstrumentQuoteModel q;
    q.m_instrumentCode = id;
    q.m_lastPrice = last;
    q.m_preSettlementPrice = preSettlement;
    return q;
}

MRVProductModel product(const QString &id, const QString &name)
{
    MRVProductModel p;
    p.m_productID = id;
    p.m_productName = name;
    return p;
}

// The container sized so that the table has room for exactly 20 rows (strip 26, header 26 + 1).
struct Table : QuoteListInput
{
    MRVInstrumentListView view;
    MRVInstrumentListMainView *table;

    explicit Table(int rows)
        : QuoteListInput(&view)
    {
        view.resize(800, 26 + 27 + 20 * 26);
        view.setInstrumentList(instruments(rows), 0, false);
        table = view.mainView;
    }
    QPoint rowPoint(int displayRow) const
    {
        return QPoint(60, table->dataRect().top() + (displayRow - table->firstRow()) * 26 + 13);
    }
    MRVInstrumentListMainView::SnapshotQuotes snapshot(const QList<float> &lasts) const
    {
        MRVInstrumentListMainView::SnapshotQuotes quotes;
        for (int i = 0; i < lasts.size(); ++i) {
            const QString id = QStringLiteral("i%1").arg(i, 3, 10, QLatin1Char('0'));
            quotes << qMakePair(id, quote(id, lasts.at(i)));
        }
        return quotes;
    }
};

struct StripListener : IProductViewListener
{
    QList<QPair<QString, QString>> calls;
    void productSelected(const QString &id, const QString &name) override { calls << qMakePair(id, name); }
};

} // namespace

class TestInstrumentListMainView : public QObject
{
    Q_OBJECT
private slots:
    void viewBaseAreaAndRepaintTarget();
    void layoutBeforeStylingDividesByNothing();
    void emptyAndLongLists();
    void wheelAndKeys();
    void jumps();
    void pressesAndDoubleClicks();
    void columnScrolling();
    void sortCycleIsPerColumn();
    void sortKeepsEveryRowInATotalOrder();
    void sortKeys_data();
    void sortKeys();
    void stripTabsAndListener();
    void stripScrollsByWholeTabs();
    void containerTabsFollowProducts();
};

void TestInstrumentListMainView::viewBaseAreaAndRepaintTarget()
{
    QWidget host;
    MRVInstrumentListProductView strip(&host);
    QVERIFY(strip.viewRect().topLeft() == QPoint(0, 0));
    QVERIFY(!strip.mousePress(1, 1));
    strip.setViewRect(QRect(0, 26, 800, 574));
    const QRect area = strip.viewRect();
    QCOMPARE(area.left(), 0);
    QCOMPARE(area.top(), 26);
    QCOMPARE(area.right(), 799);
    QCOMPARE(area.bottom(), 599);
    // The view is never shown as a widget of its own.
    host.show();
    QVERIFY(!strip.isVisible());
}

void TestInstrumentListMainView::layoutBeforeStylingDividesByNothing()
{
    // A resize and a paint before the first list must not divide by a zero row height.
    MRVInstrumentListView view;
    view.resize(600, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.productView->viewRect().height(), 28);
    view.mainView->m_rowHeight = 0;
    view.mainView->calculateLayout();
    QImage image = view.grab().toImage();
    QVERIFY(!image.isNull());
    QCOMPARE(view.mainView->rowCount(), 0);
}

void TestInstrumentListMainView::emptyAndLongLists()
{
    Table empty(0);
    QCOMPARE(empty.table->selectedRow(), -1);
    QCOMPARE(empty.table->pageRowCount(), 20);
    empty.view.grab();
    QVERIFY(empty.table->scrollIndicatorRect().isNull());

    Table t(100);
    QCOMPARE(t.table->selectedRow(), 0);
    t.view.grab();
    // 20 of 100 rows shown: the indicator covers a fifth of the data area.
    QCOMPARE(t.table->scrollIndicatorRect().height(), t.table->dataRect().height() / 5 + 1);
    QCOMPARE(t.view.productView->viewRect().height(), 26);
}

void TestInstrumentListMainView::wheelAndKeys()
{
    Table t(100);
    t.wheel(120); // away from the user at the first row
    QCOMPARE(t.table->firstRow(), 0);
    t.wheel(-120);
    QCOMPARE(t.table->firstRow(), 3);
    for (int i = 0; i < 40; ++i)
        t.wheel(-120);
    QCOMPARE(t.table->firstRow(), 80); // the last page stays full

    // Up at the first row does nothing; Down at the last row does nothing.
    t.view.setInstrumentList(instruments(100), 0, false);
    t.key(Qt::Key_Up);
    QCOMPARE(t.table->selectedRow(), 0);
    t.key(Qt::Key_Down);
    t.key(Qt::Key_Up);
    QCOMPARE(t.table->selectedRow(), 0);
    for (int i = 0; i < 20; ++i)
        t.key(Qt::Key_Down);
    QCOMPARE(t.table->selectedRow(), 20);
    QCOMPARE(t.table->firstRow(), 1); // the selection pulled the page along
    for (int i = 0; i < 100; ++i)
        t.key(Qt::Key_Down);
    QCOMPARE(t.table->selectedRow(), 99);

    // Page Down from row 70 leaves the first row at 80; the selection stays.
    t.view.setInstrumentList(instruments(100), 0, false);
    t.table->jumpToProductName(QString(), QStringLiteral("i080"));
    QCOMPARE(t.table->firstRow(), 70);
    t.key(Qt::Key_PageDown);
    QCOMPARE(t.table->firstRow(), 80);
    QCOMPARE(t.table->selectedRow(), 80);
    t.key(Qt::Key_PageUp);
    QCOMPARE(t.table->firstRow(), 60);
    t.key(Qt::Key_PageUp);
    t.key(Qt::Key_PageUp);
    QCOMPARE(t.table->firstRow(), 20);
    t.key(Qt::Key_PageUp);
    QCOMPARE(t.table->firstRow(), 0);
}

void TestInstrumentListMainView::jumps()
{
    Table t(100);
    t.table->jumpToProduct(QStringLiteral("p3"));
    QCOMPARE(t.table->firstRow(), 30);
    QCOMPARE(t.table->selectedRow(), 0);
    // No main instruments known: the main tab shows no rows and no selection; a product brings them back.
    t.table->jumpToProduct(QStringLiteral("MAIN"));
    QCOMPARE(t.table->rowCount(), 0);
    QCOMPARE(t.table->selectedRow(), -1);
    t.table->jumpToProduct(QStringLiteral("p5"));
    QCOMPARE(t.table->rowCount(), 100);
    QCOMPARE(t.table->firstRow(), 50);
    t.table->jumpToProduct(QStringLiteral("nope"));
    QCOMPARE(t.table->firstRow(), 50);

    // jumpToProductName centres the row; for a row near the top it becomes the first row; for the
    // current first row nothing changes, not even the selection.
    t.table->jumpToProductName(QStringLiteral("p6"), QStringLiteral("i065"));
    QCOMPARE(t.table->firstRow(), 55);
    QCOMPARE(t.table->selectedRow(), 65);
    t.table->jumpToProductName(QStringLiteral("p0"), QStringLiteral("i004"));
    QCOMPARE(t.table->firstRow(), 4);
    QCOMPARE(t.table->selectedRow(), 4);
    t.key(Qt::Key_Down);
    t.table->jumpToProductName(QStringLiteral("p0"), QStringLiteral("i004"));
    QCOMPARE(t.table->selectedRow(), 5);
}

void TestInstrumentListMainView::pressesAndDoubleClicks()
{
    Table t(30);
    QSignalSpy presses(t.table, &MRVInstrumentListMainView::instrumentMousePress);
    QSignalSpy doubles(t.table, &MRVInstrumentListMainView::instrumentDoubleClicked);
    QTest::mouseClick(&t.view, Qt::LeftButton, Qt::NoModifier, t.rowPoint(2));
    QCOMPARE(t.table->selectedRow(), 2);
    QCOMPARE(presses.size(), 1);
    QCOMPARE(presses.last().at(0).value<MRVInstrumentModel>().m_instrumentID, QStringLiteral("i002"));
    // The selected row again: the signal again.
    QTest::mouseClick(&t.view, Qt::LeftButton, Qt::NoModifier, t.rowPoint(2));
    QCOMPARE(presses.size(), 2);
    // A press on the strip never reaches the table.
    QTest::mouseClick(&t.view, Qt::LeftButton, Qt::NoModifier, QPoint(60, 10));
    QCOMPARE(presses.size(), 2);
    QCOMPARE(t.table->selectedRow(), 2);

    // Below the last row: the selection goes, nothing is emitted.
    Table shortList(5);
    QSignalSpy shortPresses(shortList.table, &MRVInstrumentListMainView::instrumentMousePress);
    QTest::mouseClick(&shortList.view, Qt::LeftButton, Qt::NoModifier, shortList.rowPoint(10));
    QCOMPARE(shortList.table->selectedRow(), -1);
    QCOMPARE(shortPresses.size(), 0);
    MRVInstrumentModel none;
    QVERIFY(!shortList.table->getSelectedInstrument(&none));

    // Double clicks report the row and leave the selection; on the header they emit nothing.
    QTest::mouseDClick(&t.view, Qt::LeftButton, Qt::NoModifier, t.rowPoint(4));
    QCOMPARE(doubles.size(), 1);
    QCOMPARE(doubles.last().at(0).value<MRVInstrumentModel>().m_instrumentID, QStringLiteral("i004"));
    QVERIFY(t.table->mouseDoubleClick(60, t.table->headerRect().center().y()));
    QCOMPARE(doubles.size(), 1);
    QVERIFY(!t.table->mousePress(5000, 5000));

    // After a sort a press reports the instrument drawn in that row.
    t.table->sortByColumn(3, t.snapshot({5, 4, 3, 2, 1}));
    QTest::mouseClick(&t.view, Qt::LeftButton, Qt::NoModifier, t.rowPoint(0));
    QCOMPARE(presses.last().at(0).value<MRVInstrumentModel>().m_instrumentID, QStringLiteral("i004"));
    MRVInstrumentModel selected;
    QVERIFY(t.table->getSelectedInstrument(&selected));
    QCOMPARE(selected.m_instrumentID, QStringLiteral("i004"));
}

void TestInstrumentListMainView::columnScrolling()
{
    Table t(10);
    t.view.resize(500, 573);
    QCoreApplication::processEvents();
    t.view.setInstrumentList(instruments(10), 0, false);
    QVERIFY(t.table->leftArrowRect().isNull());
    const QRect right = t.table->rightArrowRect();
    QVERIFY(!right.isNull());
    const int lastVisible = t.table->visibleHeaderCells().last().column;
    QSignalSpy presses(t.table, &MRVInstrumentListMainView::instrumentMousePress);
    QVERIFY(t.table->mousePress(right.center().x(), right.center().y()));
    QCOMPARE(t.table->firstColumn(), lastVisible);
    QVERIFY(!t.table->leftArrowRect().isNull());
    QCOMPARE(t.table->selectedRow(), 0);
    QCOMPARE(presses.size(), 0);
    t.key(Qt::Key_Left);
    QCOMPARE(t.table->firstColumn(), 0);
    t.key(Qt::Key_Right);
    QCOMPARE(t.table->firstColumn(), lastVisible);
}

void TestInstrumentListMainView::sortCycleIsPerColumn()
{
    Table t(5);
    const QStringList listOrder = t.table->displayedInstrumentIds();
    const auto lasts = t.snapshot({3, 1, 2, 5, 4});
    t.table->sortByColumn(3, lasts);
    QCOMPARE(t.table->displayedInstrumentIds(), QStringList({"i001", "i002", "i000", "i004", "i003"}));
    QCOMPARE(t.table->sortState(3), 0);
    // Another column runs its own cycle and leaves "最新" where it stopped.
    MRVInstrumentListMainView::SnapshotQuotes bids = lasts;
    for (int i = 0; i < bids.size(); ++i)
        bids[i].second.buy1Price = float(10 - i);
    t.table->sortByColumn(5, bids);
    QCOMPARE(t.table->displayedInstrumentIds(), QStringList({"i004", "i003", "i002", "i001", "i000"}));
    QCOMPARE(t.table->sortState(5), 0);
    t.table->sortByColumn(3, lasts);
    QCOMPARE(t.table->displayedInstrumentIds(), QStringList({"i003", "i004", "i000", "i002", "i001"}));
    t.table->sortByColumn(3, lasts);
    QCOMPARE(t.table->displayedInstrumentIds(), listOrder);
    QCOMPARE(t.table->sortState(3), 2);
    // Columns without a sort step and an empty snapshot change nothing.
    t.table->sortByColumn(4, lasts);
    t.table->sortByColumn(3, {});
    QCOMPARE(t.table->sortState(3), 2);
    QCOMPARE(t.table->sortState(4), 2);
    QCOMPARE(t.table->displayedInstrumentIds(), listOrder);
    // A new list keeps the states: "最新" goes on ascending, "买价" descending.
    t.view.setInstrumentList(instruments(5), 0, false);
    QCOMPARE(t.table->displayedInstrumentIds(), listOrder);
    t.table->sortByColumn(5, bids);
    QCOMPARE(t.table->displayedInstrumentIds(), QStringList({"i000", "i001", "i002", "i003", "i004"}));
    QCOMPARE(t.table->sortState(5), 1);
}

void TestInstrumentListMainView::sortKeepsEveryRowInATotalOrder()
{
    Table t(30);
    t.table->jumpToProductName(QString(), QStringLiteral("i025"));
    const int firstRow = t.table->firstRow();
    const int selected = t.table->selectedRow();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN keys come last both ways; ties keep list order; infinities sit at the ends.
    MRVInstrumentListMainView::SnapshotQuotes quotes = t.snapshot({2, nan, 1, inf, -inf, 2, nan, 1e8f});
    t.table->sortByColumn(3, quotes);
    QStringList ids = t.table->displayedInstrumentIds();
    QCOMPARE(ids.mid(0, 8), QStringList({"i004", "i002", "i000", "i005", "i007", "i003", "i001", "i006"}));
    QCOMPARE(ids.size(), 30); // rows missing from the snapshot follow in list order
    QCOMPARE(ids.mid(8, 3), QStringList({"i008", "i009", "i010"}));
    QCOMPARE(t.table->firstRow(), firstRow);
    QCOMPARE(t.table->selectedRow(), selected);
    t.table->sortByColumn(3, quotes);
    ids = t.table->displayedInstrumentIds();
    QCOMPARE(ids.mid(0, 8), QStringList({"i003", "i007", "i000", "i005", "i002", "i004", "i001", "i006"}));

    // A reply for an older row set: none of its ids are listed now, every row stays reachable.
    t.view.setInstrumentList(instruments(12), 0, false);
    MRVInstrumentListMainView::SnapshotQuotes old;
    old << qMakePair(QStringLiteral("gone"), quote(QStringLiteral("gone"), 1));
    t.table->sortByColumn(5, old);
    QStringList listOrder;
    for (const MRVInstrumentModel &m : instruments(12))
        listOrder << m.m_instrumentID;
    QCOMPARE(t.table->displayedInstrumentIds(), listOrder);
}

void TestInstrumentListMainView::sortKeys_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QList<float>>("lasts");
    QTest::addColumn<QList<float>>("preSettlements");
    QTest::addColumn<QStringList>("ascending");
    const float none = 1e8f;
    // "涨跌" truncates: 0.4 and -0.6 are equal (0); -1.5 gives -1.
    QTest::newRow("change truncated") << 11 << QList<float>{100.4f, 99.4f, 98.5f} << QList<float>{100, 100, 100}
                                      << QStringList{"i002", "i000", "i001"};
    // "涨幅%" without pre-settlement: +inf last, -inf first, NaN after everything.
    QTest::newRow("ratio without pre-settlement") << 12 << QList<float>{5, 0, -5, 101} << QList<float>{0, 0, 0, 100}
                                                  << QStringList{"i002", "i003", "i000", "i001"};
    // Missing prices (the mark 1e8) come after real prices ascending.
    QTest::newRow("missing price") << 3 << QList<float>{none, 7, 3} << QList<float>{1, 1, 1}
                                   << QStringList{"i002", "i001", "i000"};
}

void TestInstrumentListMainView::sortKeys()
{
    QFETCH(int, column);
    QFETCH(QList<float>, lasts);
    QFETCH(QList<float>, preSettlements);
    QFETCH(QStringList, ascending);
    Table t(lasts.size());
    MRVInstrumentListMainView::SnapshotQuotes quotes = t.snapshot(lasts);
    for (int i = 0; i < quotes.size(); ++i)
        quotes[i].second.m_preSettlementPrice = preSettlements.at(i);
    t.table->sortByColumn(column, quotes);
    QCOMPARE(t.table->displayedInstrumentIds(), ascending);
}

void TestInstrumentListMainView::stripTabsAndListener()
{
    QWidget host;
    MRVInstrumentListProductView strip(&host);
    StripListener listener;
    strip.setProductViewListener(&listener);
    strip.setViewRect(QRect(0, 0, 800, 26));
    // Main tab and products: the first product is selected and reported.
    strip.setProductList({product("cu", "沪铜"), product("al", "沪铝")}, true);
    QCOMPARE(strip.tabs().size(), 3);
    QCOMPARE(strip.tabs().first().code, QStringLiteral("MAIN"));
    QCOMPARE(strip.selectedTab(), 1);
    QCOMPARE(listener.calls, (QList<QPair<QString, QString>>{{"cu", "沪铜"}}));
    // A press on the selected tab does nothing; on another tab it reports that tab.
    const QRect cu = strip.visibleTabs().at(1).rect;
    QVERIFY(strip.mousePress(cu.center().x(), cu.center().y()));
    QCOMPARE(listener.calls.size(), 1);
    const QRect main = strip.visibleTabs().at(0).rect;
    strip.mousePress(main.center().x(), main.center().y());
    QCOMPARE(listener.calls.last(), qMakePair(QStringLiteral("MAIN"), QStringLiteral("主力")));
    // A double click is swallowed and selects nothing.
    const QRect al = strip.visibleTabs().at(2).rect;
    QVERIFY(strip.mouseDoubleClick(al.center().x(), al.center().y()));
    QCOMPARE(strip.selectedTab(), 0);
    QVERIFY(!strip.mousePress(10, 40));

    // Main tab without products: "主力" is selected and reported; no tabs at all: no call.
    listener.calls.clear();
    strip.setProductList({}, true);
    QCOMPARE(listener.calls, (QList<QPair<QString, QString>>{{"MAIN", "主力"}}));
    strip.setProductList({}, false);
    QVERIFY(strip.tabs().isEmpty());
    QCOMPARE(listener.calls.size(), 1);

    // The option strip never reports a new list, only a chosen tab.
    struct OptionListener : IOptionProductViewListener
    {
        QStringList ids;
        void productSelected(const QString &id, const QString &) override { ids << id; }
    } optionListener;
    MRVOptionInstrumentListProductView options(&host);
    options.setProductViewListener(&optionListener);
    options.setViewRect(QRect(0, 0, 800, 26));
    options.setProductList({product("cu_o", "沪铜期权"), product("au_o", "黄金期权")}, false);
    QCOMPARE(options.selectedTab(), 0);
    QVERIFY(optionListener.ids.isEmpty());
    const QRect au = options.visibleTabs().at(1).rect;
    options.mousePress(au.center().x(), au.center().y());
    QCOMPARE(optionListener.ids, QStringList({"au_o"}));
}

void TestInstrumentListMainView::stripScrollsByWholeTabs()
{
    QWidget host;
    MRVInstrumentListProductView strip(&host);
    QList<MRVProductModel> products;
    for (int i = 0; i < 30; ++i)
        products << product(QStringLiteral("p%1").arg(i), QStringLiteral("品种%1").arg(i));
    strip.setViewRect(QRect(0, 0, 400, 26));
    strip.setProductList(products, false);
    QVERIFY(strip.canScrollRight());
    QVERIFY(!strip.canScrollLeft());
    const int lastOnScreen = strip.visibleTabs().last().position;
    const QRect right = strip.rightArrowRect();
    QVERIFY(strip.mousePress(right.center().x(), right.center().y()));
    QCOMPARE(strip.firstVisibleTab(), lastOnScreen); // the cut tab comes fully into view
    QVERIFY(strip.canScrollLeft());
    const QRect left = strip.leftArrowRect();
    strip.mousePress(left.center().x(), left.center().y());
    QCOMPARE(strip.firstVisibleTab(), 0);

    // Only a cut last tab: no ">>>".
    strip.setProductList(products.mid(0, 3), false);
    int width = 0;
    for (const auto &tab : strip.tabs())
        width += tab.rect.width();
    strip.setViewRect(QRect(0, 0, 26 + width - 5, 26));
    strip.calculateLayout();
    QCOMPARE(strip.visibleTabs().size(), 3);
    QVERIFY(!strip.canScrollRight());
}

void TestInstrumentListMainView::containerTabsFollowProducts()
{
    // The container without product data: no tabs, a log line each (products are the market
    // data's; their tabs are checked against the simulated server).
    MRVInstrumentListView view;
    view.resize(800, 573);
    view.setInstrumentList(instruments(20), 1, true);
    QVERIFY(view.products().isEmpty());
    QCOMPARE(view.productView->tabs().size(), 1);
    // "主力" alone: the table switches to the (unknown, so empty) main instruments.
    QCOMPARE(view.mainView->rowCount(), 0);
    view.clearInstrumentList();
    QVERIFY(view.productView->tabs().isEmpty());
    // A right press outside the table opens no menu.
    QVERIFY(!view.prepareContextMenu(QPoint(10, 10)));
}

QTEST_MAIN(TestInstrumentListMainView)
#include "tst_instrumentlistmainview.moc"
