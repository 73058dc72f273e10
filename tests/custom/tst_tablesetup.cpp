/*
 * Checks how a table gets its shared look, how one row is coloured, and how the check box in the
 * header behaves. Each test builds its own table on the stack with the header as its child, runs
 * the helper or sends mouse clicks, and reads the result back from the widgets. The one state
 * shared between tests is the global displayScale, which setUp multiplies into the column widths.
 */
#include "custom/itemdelegate.h"
#include "custom/mrvcheckboxtableheaderview.h"
#include "custom/mrvtablesetup.h"
#include "support/logcapture.h"
#include "util/mrvstartupvalues.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

class TestTableSetup : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs this after each test, a failed one too, so the 1.5 set below does not widen the
    // columns of the tests that follow.
    void cleanup() { displayScale = 1.0; }
    void setUpAppliesTheTableConventions();
    void paintRowSkipsWidgetColumnsAndLogsMissingCells();
    void headerBoxTogglesOnItsSectionOnly();
    void setCheckedRepaintsWithoutSignal();
};

void TestTableSetup::setUpAppliesTheTableConventions()
{
    // Must come before setUp, which reads the scale while it sets the widths: 50 x 1.5 = 75 and
    // 110 x 1.5 = 165.
    displayScale = 1.5;
    QTableWidget table;
    auto *header = new MRVCheckBoxTableHeaderView(0, Qt::Horizontal, QString(), &table);
    MRVTableSetup::setUp(&table, {{" ", 50, true}, {"账号", 101}, {"权益", 110}}, header);

    QCOMPARE(table.horizontalHeader(), header);
    QCOMPARE(table.columnCount(), 3);
    // Widths are truncated after scaling: 101 x 1.5 = 151.5.
    QCOMPARE(table.columnWidth(0), 75);
    QCOMPARE(table.columnWidth(1), 151);
    QCOMPARE(table.columnWidth(2), 165);
    // The third value of a column entry fixes its width; entries that leave it out can be resized
    // by the user.
    QCOMPARE(header->sectionResizeMode(0), QHeaderView::Fixed);
    QCOMPARE(header->sectionResizeMode(1), QHeaderView::Interactive);
    QCOMPARE(table.horizontalHeaderItem(1)->text(), QStringLiteral("账号"));
    QVERIFY(table.horizontalHeaderItem(1)->font().bold());
    QCOMPARE(table.horizontalHeaderItem(1)->font().pointSize(), 10);

    auto *delegate = qobject_cast<ItemDelegate *>(table.itemDelegate());
    // The cast gives null for a delegate of another class, so the pointer is tested first.
    QVERIFY(delegate && delegate->useBackgroundAsHighlight());
    QCOMPARE(table.editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(table.verticalHeader()->isHidden());
    QVERIFY(table.alternatingRowColors());
    QCOMPARE(table.verticalScrollMode(), QAbstractItemView::ScrollPerPixel);
    QCOMPARE(table.horizontalScrollMode(), QAbstractItemView::ScrollPerPixel);
    QCOMPARE(table.selectionBehavior(), QAbstractItemView::SelectItems);
    QCOMPARE(table.selectionMode(), QAbstractItemView::ContiguousSelection);
    QCOMPARE(table.focusPolicy(), Qt::NoFocus);
    QVERIFY(!header->highlightSections());
}

void TestTableSetup::paintRowSkipsWidgetColumnsAndLogsMissingCells()
{
    QTableWidget table(1, 4);
    table.setItem(0, 0, new QTableWidgetItem("a"));
    table.setItem(0, 1, new QTableWidgetItem("b"));
    table.setItem(0, 3, new QTableWidgetItem("d"));
    LogCapture log;
    // Column 1 is in the skip list and column 2 has no item, so only columns 0 and 3 take the
    // colour.
    MRVTableSetup::paintRow(&table, 0, MRVTableSetup::markColour(), {1});
    QCOMPARE(table.item(0, 0)->background().color(), QColor(255, 153, 51));
    QCOMPARE(table.item(0, 1)->background().style(), Qt::NoBrush);
    QCOMPARE(table.item(0, 3)->background().color(), QColor(255, 153, 51));
    QCOMPARE(log.count(QStringLiteral("无法设置该cell的背景色:(0, 2)")), 1);

    MRVTableSetup::paintRow(&table, 0, MRVTableSetup::clearColour());
    QCOMPARE(table.item(0, 0)->background().color().alpha(), 0);
    // Without a skip list column 1 is painted too. An unset brush has an opaque colour, so alpha 0
    // here shows that the call reached the cell.
    QCOMPARE(table.item(0, 1)->background().color().alpha(), 0);
}

void TestTableSetup::headerBoxTogglesOnItsSectionOnly()
{
    QTableWidget table(2, 3);
    auto *header = new MRVCheckBoxTableHeaderView(0, Qt::Horizontal, QStringLiteral("全选"), &table);
    MRVTableSetup::setUp(&table, {{" ", 50, true}, {"a", 80}, {"b", 80}}, header);
    table.resize(400, 200);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    QSignalSpy spy(header, &MRVCheckBoxTableHeaderView::checkStatusChanged);

    const int y = header->height() / 2;
    // Ten pixels into section 1, outside the box's section 0, so the state must not change.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionPosition(1) + 10, y));
    QCOMPARE(spy.count(), 0);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(10, y));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    QVERIFY(header->isChecked());
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(10, y));
    QCOMPARE(spy.at(1).at(0).toBool(), false);
    QCOMPARE(header->text(), QStringLiteral("全选"));
}

void TestTableSetup::setCheckedRepaintsWithoutSignal()
{
    QTableWidget table(1, 2);
    auto *header = new MRVCheckBoxTableHeaderView(0, Qt::Horizontal, QString(), &table);
    table.setHorizontalHeader(header);
    table.resize(300, 100);
    QSignalSpy spy(header, &MRVCheckBoxTableHeaderView::checkStatusChanged);

    // The drawn box follows the state: the header's image differs between on and off.
    const QImage off = header->grab().toImage();
    header->setChecked(true);
    QVERIFY(header->isChecked());
    const QImage on = header->grab().toImage();
    QVERIFY(off != on);
    header->setChecked(false);
    QCOMPARE(header->grab().toImage(), off);
    // Setting the state from code stays silent in both directions; only a click reports a change.
    QCOMPARE(spy.count(), 0);
}

QTEST_MAIN(TestTableSetup)
#include "tst_tablesetup.moc"
