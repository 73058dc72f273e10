// The option quote table and its list without a quote server: layout, input, jumps, repaints,
// theme colours and the order of painting and refreshing.
#include "custom/quoteview/mrvoptioninstrumentlistview.h"
#include "data/mrvoptionquotedatacollector.h"
#include "quote/mrvquoteproductmanager.h"
#include "quote/option/mrvquoteoptioninstrumentmanager.h"
#include "support/logcapture.h"
#include "support/quotelistinput.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

QString optionId(int i)
{
    return QStringLiteral("m2405-C-%1").arg(i, 4, 10, QLatin1Char('0'));
}

// Options optionId(0), optionId(1), ... of products q0, q1, ... with `perProduct` options each.
QList<MRVOptionInstrumentModel> options(int count, int perProduct = 10)
{
    QList<MRVOptionInstrumentModel> list;
    for (int i = 0; i < count; ++i) {
        MRVOptionInstrumentModel m;
        m.m_exchangeID = QStringLiteral("DCE");
        m.m_productID = QStringLiteral("q%1").arg(i / perProduct);
        m.m_instrumentID = optionId(i);
        m.m_instrumentName = m.m_instrumentID;
        m.m_priceTick = 5000;
        m.m_volumeMultiple = 10;
        list << m;
    }
    return list;
}

// The list sized so that the table has room for exactly 20 rows (strip 28, header 28 + 1).
struct List : QuoteListInput
{
    MRVOptionInstrumentListView view;
    MRVOptionInstrumentListMainView *table;

    explicit List(int rows)
        : QuoteListInput(&view)
    {
        view.resize(800, 28 + 29 + 20 * 28);
        view.setOptionList(options(rows), QString(), MRVOptionInstrumentListView::ShowNone);
        table = view.mainView;
    }
    QPoint rowPoint(int displayRow) const
    {
        return QPoint(60, table->dataRect().top() + (displayRow - table->firstRow()) * 28 + 14);
    }
};

} // namespace

class TestOptionInstrumentListView : public QObject
{
    Q_OBJECT
private slots:
    void layoutBeforeAListDividesByNothing();
    void columnsFollowTheHeaderFont();
    void namesAreShownWhole();
    void wheel();
    void keys();
    void pressesAndDoubleClicks();
    void jumps();
    void jumpToTheFirstRowRepaintsNothing();
    void containerRoutesInput();
    void containerShowTypes();
    void themeColours();
    void rowsShowTheStoreAtTheNextRepaint();
};

void TestOptionInstrumentListView::layoutBeforeAListDividesByNothing()
{
    // A resize and a paint before any list: the table lays itself out with its own row height.
    MRVOptionInstrumentListView view;
    QCOMPARE(view.mainView->m_rowHeight, 28);
    view.resize(600, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(!view.grab().toImage().isNull());
    QCOMPARE(view.mainView->pageRowCount(), (400 - 28 - 29) / 28);
    view.mainView->m_rowHeight = 0;
    view.mainView->calculateLayout();
    view.mainView->mouseWheel(-15);
    QVERIFY(view.mainView->mousePress(10, 200));
    QVERIFY(!view.grab().toImage().isNull());
    QCOMPARE(view.mainView->rowCount(), 0);
    QCOMPARE(view.mainView->selectedRow(), -1);
}

void TestOptionInstrumentListView::columnsFollowTheHeaderFont()
{
    List t(5);
    const QList<MRVQuoteTableView::HeaderCell> &cells = t.table->headerCells();
    QCOMPARE(cells.size(), 23);
    QCOMPARE(cells.at(1).title, QStringLiteral("期权合约名称"));
    QCOMPARE(cells.at(21).title, QStringLiteral("最终交易日"));
    const QFontMetrics metrics(t.table->m_headerFont);
    const int unit = metrics.horizontalAdvance(QStringLiteral("期"));
    QCOMPARE(cells.at(0).rect.left(), t.table->m_arrowWidth);
    for (int c = 0; c < 23; ++c) {
        const QRect &r = cells.at(c).rect;
        int width = int(metrics.horizontalAdvance(cells.at(c).title) + 2.5 * unit);
        if (c == 1) // as wide as the widest name too
            width = qMax(width, QFontMetrics(t.table->m_textFont).horizontalAdvance(optionId(0) + QStringLiteral("(自)")) + unit);
        QCOMPARE(r.right() - r.left(), width);
        if (c > 0)
            QCOMPARE(r.left(), cells.at(c - 1).rect.right() + 1);
    }
    // 800 pixels do not hold 23 columns: the right arrow is active, the left one not.
    QVERIFY(!t.table->rightArrowRect().isNull());
    QVERIFY(t.table->leftArrowRect().isNull());
}

// The name column holds the list's widest name, a favourite's mark included, in the font it is
// painted with.
void TestOptionInstrumentListView::namesAreShownWhole()
{
    List t(5);
    QList<MRVOptionInstrumentModel> list = options(3);
    list[1].m_instrumentName = QStringLiteral("豆粕期权 m2405-C-3000");
    t.view.setOptionList(list, QString(), MRVOptionInstrumentListView::ShowNone);
    const QRect name = t.table->headerCells().at(1).rect;
    QVERIFY(name.right() - name.left()
            > QFontMetrics(t.table->m_textFont).horizontalAdvance(list[1].m_instrumentName + QStringLiteral("(自)")));
}

void TestOptionInstrumentListView::wheel()
{
    List t(100);
    t.table->mouseWheel(15);
    QCOMPARE(t.table->firstRow(), 0);
    t.table->mouseWheel(-15);
    QCOMPARE(t.table->firstRow(), 3);
    t.table->mouseWheel(-14); // a high-resolution step below a notch
    QCOMPARE(t.table->firstRow(), 3);
    t.table->mouseWheel(14);
    QCOMPARE(t.table->firstRow(), 3);
    t.table->mouseWheel(-45);
    QCOMPARE(t.table->firstRow(), 12);
    for (int i = 0; i < 40; ++i)
        t.table->mouseWheel(-15);
    QCOMPARE(t.table->firstRow(), 80); // the last page stays full
    // Fewer rows than a page: the first row stays 0.
    List few(7);
    few.table->mouseWheel(-15);
    QCOMPARE(few.table->firstRow(), 0);
    few.key(Qt::Key_PageDown);
    QCOMPARE(few.table->firstRow(), 0);
}

void TestOptionInstrumentListView::keys()
{
    List t(100);
    QCOMPARE(t.table->selectedRow(), 0);
    t.key(Qt::Key_Up); // the first row: nothing
    QCOMPARE(t.table->selectedRow(), 0);
    t.key(Qt::Key_Down);
    QCOMPARE(t.table->selectedRow(), 1);
    t.key(Qt::Key_Up); // from the second row to the first
    QCOMPARE(t.table->selectedRow(), 0);
    for (int i = 0; i < 20; ++i)
        t.key(Qt::Key_Down);
    QCOMPARE(t.table->selectedRow(), 20);
    QCOMPARE(t.table->firstRow(), 1);
    for (int i = 0; i < 100; ++i)
        t.key(Qt::Key_Down);
    QCOMPARE(t.table->selectedRow(), 99);
    QCOMPARE(t.table->firstRow(), 80);
    // Up above the page pulls the first row up.
    t.table->jumpToProductName(QString(), optionId(50));
    QCOMPARE(t.table->firstRow(), 40);
    t.table->mouseWheel(-15);
    QCOMPARE(t.table->firstRow(), 43);
    for (int i = 0; i < 8; ++i)
        t.key(Qt::Key_Up);
    QCOMPARE(t.table->selectedRow(), 42);
    QCOMPARE(t.table->firstRow(), 42);
    // Page keys move the first row and keep the selection.
    t.key(Qt::Key_PageDown);
    QCOMPARE(t.table->firstRow(), 62);
    t.key(Qt::Key_PageDown);
    QCOMPARE(t.table->firstRow(), 80);
    QCOMPARE(t.table->selectedRow(), 42);
    t.key(Qt::Key_PageUp);
    QCOMPARE(t.table->firstRow(), 60);
    for (int i = 0; i < 4; ++i)
        t.key(Qt::Key_PageUp);
    QCOMPARE(t.table->firstRow(), 0);
    // Left and right page the columns only while their arrow is active.
    t.key(Qt::Key_Left);
    QCOMPARE(t.table->firstColumn(), 0);
    t.key(Qt::Key_Right);
    QVERIFY(t.table->firstColumn() > 0);
    t.key(Qt::Key_Left);
    QCOMPARE(t.table->firstColumn(), 0);
    // No selection: Up, Down and the page keys do nothing.
    List empty(0);
    empty.key(Qt::Key_Down);
    empty.key(Qt::Key_PageDown);
    QCOMPARE(empty.table->selectedRow(), -1);
}

void TestOptionInstrumentListView::pressesAndDoubleClicks()
{
    List t(5);
    QSignalSpy doubles(t.table, &MRVOptionInstrumentListMainView::optionDoubleClicked);
    t.press(t.rowPoint(3));
    QCOMPARE(t.table->selectedRow(), 3);
    t.doubleClick(t.rowPoint(3));
    QCOMPARE(doubles.size(), 1);
    QCOMPARE(doubles.first().at(0).value<MRVOptionInstrumentModel>().m_instrumentID, optionId(3));
    QCOMPARE(doubles.first().at(1).toInt(), 0);
    // Below the last row: the press clears the selection, the double click emits nothing.
    t.press(t.rowPoint(10));
    QCOMPARE(t.table->selectedRow(), -1);
    t.doubleClick(t.rowPoint(10));
    QCOMPARE(doubles.size(), 1);
    // A double click on an arrow pages the columns and emits nothing.
    const QRect right = t.table->rightArrowRect();
    QVERIFY(!right.isNull());
    t.doubleClick(right.center());
    QVERIFY(t.table->firstColumn() > 0);
    QCOMPARE(doubles.size(), 1);
    const QRect left = t.table->leftArrowRect();
    QVERIFY(!left.isNull());
    t.press(left.center());
    QCOMPARE(t.table->firstColumn(), 0);
    // Outside the view: not taken.
    QVERIFY(!t.table->mousePress(10, 5000));
    QVERIFY(!t.table->mouseDoubleClick(10, 5000));
}

void TestOptionInstrumentListView::jumps()
{
    List t(100);
    LogCapture log;
    // Near the top the option itself becomes the first row.
    t.table->jumpToProductName(QStringLiteral("q0"), optionId(5));
    QCOMPARE(t.table->firstRow(), 5);
    QCOMPARE(t.table->selectedRow(), 5);
    // Further down it stands half a page below the top; near the end the last page stays full.
    t.table->jumpToProductName(QStringLiteral("q5"), optionId(50));
    QCOMPARE(t.table->firstRow(), 40);
    QCOMPARE(t.table->selectedRow(), 50);
    t.table->jumpToProductName(QStringLiteral("q9"), optionId(95));
    QCOMPARE(t.table->firstRow(), 80);
    QCOMPARE(t.table->selectedRow(), 95);
    // The option already at the top: nothing changes, the selection included.
    t.table->jumpToProductName(QStringLiteral("q8"), optionId(80));
    QCOMPARE(t.table->selectedRow(), 95);
    // A product's first row becomes the first row; the selection stays.
    t.table->jumpToProduct(QStringLiteral("q3"));
    QCOMPARE(t.table->firstRow(), 30);
    QCOMPARE(t.table->selectedRow(), 95);
    t.table->jumpToProduct(QStringLiteral("q9"));
    QCOMPARE(t.table->firstRow(), 80);
    // Unknown: one error line each, nothing moves.
    t.table->jumpToProduct(QStringLiteral("zz"));
    t.table->jumpToProductName(QStringLiteral("zz"), QStringLiteral("zz1"));
    QCOMPARE(t.table->firstRow(), 80);
    QCOMPARE(log.count(QStringLiteral("未能找到与productid:zz对应的行")), 2);
}

void TestOptionInstrumentListView::jumpToTheFirstRowRepaintsNothing()
{
    List t(100);
    t.table->setRepaintIntervalMs(1000000);
    t.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.view));
    t.table->jumpToProduct(QStringLiteral("q2"));
    QTRY_VERIFY(t.table->paintedPages() > 0);
    QTest::qWait(50);
    const int painted = t.table->paintedPages();
    t.table->jumpToProduct(QStringLiteral("q2"));
    QTest::qWait(100);
    QCOMPARE(t.table->paintedPages(), painted);
    QCOMPARE(t.table->firstRow(), 20);
    t.table->jumpToProduct(QStringLiteral("q3"));
    QTRY_VERIFY(t.table->paintedPages() > painted);
}

void TestOptionInstrumentListView::containerRoutesInput()
{
    List t(100);
    t.key(Qt::Key_Down);
    QCOMPARE(t.table->selectedRow(), 1);
    // A left press on the strip stays in the strip; a right press reaches no view.
    t.press(QPoint(100, 10));
    QCOMPARE(t.table->selectedRow(), 1);
    t.press(t.rowPoint(5), Qt::RightButton);
    QCOMPARE(t.table->selectedRow(), 1);
    t.press(t.rowPoint(5));
    QCOMPARE(t.table->selectedRow(), 5);
    // A double click on the strip reaches no row.
    QSignalSpy doubles(t.table, &MRVOptionInstrumentListMainView::optionDoubleClicked);
    t.doubleClick(QPoint(100, 10));
    QCOMPARE(doubles.size(), 0);
    // A notch passes 15 degrees: three rows; back again.
    t.wheel(-120);
    QCOMPARE(t.table->firstRow(), 3);
    t.wheel(120);
    QCOMPARE(t.table->firstRow(), 0);
    t.wheel(-112); // below a notch
    QCOMPARE(t.table->firstRow(), 0);
    // The table follows the container's size.
    t.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.view));
    t.view.resize(800, 28 + 29 + 10 * 28);
    QTRY_COMPARE(t.table->pageRowCount(), 10);
    // No context menu.
    QCOMPARE(t.view.contextMenuPolicy(), Qt::DefaultContextMenu);
    t.view.clearOptionList();
    QCOMPARE(t.table->rowCount(), 0);
    QCOMPARE(t.table->selectedRow(), -1);
    QVERIFY(t.view.productView->tabs().isEmpty());
}

void TestOptionInstrumentListView::containerShowTypes()
{
    // The exchange's options, by id: products A, B, A, C and one of a product nobody knows.
    QList<MRVOptionInstrumentModel> listed;
    const QStringList products = {"A", "B", "A", "C", "D"};
    for (int i = 0; i < products.size(); ++i) {
        MRVOptionInstrumentModel m;
        m.m_instrumentID = QStringLiteral("x%1-C-100").arg(i);
        m.m_productID = products.at(i);
        m.m_exchangeID = QStringLiteral("DCE");
        listed << m;
    }
    MRVQuoteOptionInstrumentManager::getInstance()->setOptionInstrumentModel(listed);
    QList<MRVProductModel> known;
    for (const QString id : {"A", "B", "C"}) {
        MRVProductModel p;
        p.m_productID = id;
        p.m_productName = QStringLiteral("品种") + id;
        p.m_exchangeID = QStringLiteral("DCE");
        p.m_priceTick = 0.5f;
        known << p;
    }
    MRVQuoteProductManager::getInstance()->setProductModel(known);

    List t(0);
    LogCapture log;
    // 0: the exchange's products in their first appearance; the unknown one logged, no tab.
    t.view.setOptionList(options(30), QStringLiteral("DCE"), MRVOptionInstrumentListView::ShowExchange);
    QStringList tabs;
    for (const MRVProductStripView::Tab &tab : t.view.productView->tabs())
        tabs << tab.code;
    QCOMPARE(tabs, QStringList({"A", "B", "C"}));
    QCOMPARE(t.view.productView->selectedTab(), 0);
    QCOMPARE(log.count(QStringLiteral("无法找到D对应的productModel")), 1);
    QCOMPARE(t.table->rowCount(), 30);
    QCOMPARE(t.table->selectedRow(), 0);
    // An exchange without options keeps the tabs; the rows still change.
    t.view.setOptionList(options(4), QStringLiteral("GFEX"), MRVOptionInstrumentListView::ShowExchange);
    QCOMPARE(t.view.productView->tabs().size(), 3);
    QCOMPARE(t.table->rowCount(), 4);
    // 1: the one product; an unknown one gives no tab and one error line, the rows still fill.
    t.view.setOptionList(options(30), QStringLiteral("B"), MRVOptionInstrumentListView::ShowProduct);
    QCOMPARE(t.view.productView->tabs().size(), 1);
    QCOMPARE(t.view.productView->tabs().first().text, QStringLiteral("品种B"));
    log.clear();
    t.view.setOptionList(options(30), QStringLiteral("Z"), MRVOptionInstrumentListView::ShowProduct);
    QVERIFY(t.view.productView->tabs().isEmpty());
    QCOMPARE(log.count(QStringLiteral("无法找到Z对应的productModel")), 1);
    QCOMPARE(log.count(QStringLiteral("productModel")), 1);
    QCOMPARE(t.table->rowCount(), 30);
    // 2: no tabs.
    t.view.setOptionList(options(30), QStringLiteral("B"), MRVOptionInstrumentListView::ShowProduct);
    t.view.clearOptionList();
    QVERIFY(t.view.productView->tabs().isEmpty());
    QCOMPARE(t.table->rowCount(), 0);
    // Choosing a tab scrolls the table to the product's first row.
    t.view.setOptionList(options(60), QStringLiteral("DCE"), MRVOptionInstrumentListView::ShowExchange);
    t.view.productSelected(QStringLiteral("q3"), QString());
    QCOMPARE(t.table->firstRow(), 30);
    MRVQuoteOptionInstrumentManager::getInstance()->setOptionInstrumentModel({});
    MRVQuoteProductManager::getInstance()->setProductModel({});
}

void TestOptionInstrumentListView::themeColours()
{
    List t(3);
    // Black: a new list gives blue tab texts and a white selected tab; a theme change the reverse.
    QCOMPARE(t.view.productView->m_textColor, QColor(85, 170, 255));
    QCOMPARE(t.view.productView->m_selectedColor, QColor(255, 255, 255));
    t.view.setColorStyle(0);
    QCOMPARE(t.view.productView->m_textColor, QColor(255, 255, 255));
    QCOMPARE(t.view.productView->m_selectedColor, QColor(85, 170, 255));
    QCOMPARE(t.table->m_textColor, QColor(220, 220, 0));
    QCOMPARE(t.table->m_headerFont.family(), QStringLiteral("宋体"));
    t.view.setOptionList(options(3), QString(), MRVOptionInstrumentListView::ShowNone);
    QCOMPARE(t.view.productView->m_textColor, QColor(85, 170, 255));
    QCOMPARE(t.view.productView->m_selectedColor, QColor(255, 255, 255));
    // The stored theme holds for the next list, without setColorStyle.
    t.view.setStyleType(1);
    QCOMPARE(t.table->m_textColor, QColor(220, 220, 0));
    t.view.setOptionList(options(3), QString(), MRVOptionInstrumentListView::ShowNone);
    QCOMPARE(t.view.productView->m_backgroundColor, QColor(219, 219, 219));
    QCOMPARE(t.view.productView->m_selectedTextColor, QColor(43, 87, 154));
    QCOMPARE(t.table->m_textColor, QColor(43, 87, 154));
    QCOMPARE(t.table->m_evenRowColor, QColor(255, 255, 255));
    QCOMPARE(t.table->m_fallColor, QColor(0, 120, 0));
    QCOMPARE(t.table->m_rowHeight, 28);
}

void TestOptionInstrumentListView::rowsShowTheStoreAtTheNextRepaint()
{
    const QList<MRVOptionInstrumentModel> list = options(30);
    MRVOptionQuoteDataCollector *store = MRVOptionQuoteDataCollector::getInstance();
    store->setOptionList(list);
    MRVInstrumentQuoteModel quote;
    quote.m_instrumentCode = optionId(1);
    quote.m_lastPrice = 12.5f;
    quote.m_preSettlementPrice = 12.0f;
    QVERIFY(store->setOptionQuote(quote));
    List t(30);
    QCOMPARE(t.table->displayRow(1)->cells[3].number(), 0.0);
    // The first paint draws the empty copy and takes the store's values for the next one.
    t.view.grab();
    QCOMPARE(t.table->displayRow(1)->cells[3].number(), 12.5);
    QCOMPARE(t.table->displayRow(1)->cells[19].number(), 12.0);
    // Rows off the page are not read.
    QCOMPARE(t.table->displayRow(25)->cells[3].updateTime, -1);
    // A tick of 5000 gives price decimals of 4 - 3 = 1.
    QCOMPARE(int(t.table->displayRow(1)->dot), 1);
    store->setOptionList({});
}

QTEST_MAIN(TestOptionInstrumentListView)
#include "tst_optioninstrumentlistview.moc"
