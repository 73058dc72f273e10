// The rule rows shared by the rule window and the log tab: descriptions, cell texts, short names,
// the refill/update difference and the red "已触发".
#include "form/timecondorder/timecondrulerows.h"

#include <QTableWidget>
#include <QtTest>

namespace {

// Baseline clock-time rule: timeOrOpen 0 selects the "时间>=" wording. The numbers are chosen to
// show formatting: triggerMode 3 with 3500 reads "大于等于 3500.00", and priceOrderMode 3 makes the
// price cell show customOrderPrice, so 3512.5 becomes "3512.50".
MRVTimeCondOrderRule clockRule(qint64 id)
{
    MRVTimeCondOrderRule r;
    r.id = id;
    r.instrumentId = QStringLiteral("rb2105");
    r.time = QStringLiteral("09:30:00");
    r.tradeDirection = 0;
    r.tradeOffset = 0;
    r.triggerMode = 3;
    r.triggerPrice = 3500;
    r.priceOrderMode = 3;
    r.customOrderPrice = 3512.5;
    r.validTimeRange = 1;
    r.triggerState = 0;
    r.yesterdayOrToday = 0;
    r.timeOrOpen = 0;
    return r;
}

// Open-relative counterpart, picked by timeOrOpen 1. It differs from clockRule in every displayed
// choice: direction 1 with offset 2 gives "卖平", qianOrHou 1 with seconds 30 gives "后 30 秒", and
// triggerMode -1 gives "未设置触发价格", so triggerPrice is not set here.
MRVTimeCondOrderRule openRule(qint64 id)
{
    MRVTimeCondOrderRule r;
    r.id = id;
    r.instrumentId = QStringLiteral("IF2106");
    r.tradeDirection = 1;
    r.tradeOffset = 2;
    r.triggerMode = -1;
    r.priceOrderMode = 0;
    r.validTimeRange = 0;
    r.yesterdayOrToday = 1;
    r.timeOrOpen = 1;
    r.qianOrHou = 1;
    r.seconds = 30;
    return r;
}

QStringList rowTexts(const QTableWidget &t, int row)
{
    QStringList out;
    for (int c = 0; c < t.columnCount(); ++c)
        out << (t.item(row, c) ? t.item(row, c)->text() : QStringLiteral("<none>"));
    return out;
}

// A cell without an item counts as not red, so a negated check alone does not prove that the item
// exists.
bool isRed(const QTableWidget &t, int row, int column)
{
    const QTableWidgetItem *item = t.item(row, column);
    return item && item->foreground().color() == QColor(Qt::red);
}

} // namespace

// Qt Test runs each private slot as a test; a slot named with the _data suffix supplies the rows
// for the test of the same name, which then runs once per row.
class TestTimeCondRuleRows : public QObject
{
    Q_OBJECT
private slots:
    void descriptions_data();
    void descriptions();
    void refillAndUpdate();
    void refillKeepsTheChosenRules();
    void redTrigger_data();
    void redTrigger();
    void rangeRows();
    void emptyCacheEmptiesTheTable();
};

void TestTimeCondRuleRows::descriptions_data()
{
    QTest::addColumn<MRVTimeCondOrderRule>("rule");
    QTest::addColumn<QString>("refill");
    QTest::addColumn<QString>("update");

    // The two expected texts differ by a single space after the first comma: refill writes
    // "rb2105,时间条件", update writes "rb2105, 时间条件". Tidying either string would break the
    // comparison.
    QTest::newRow("clock example") << clockRule(1)
                                   << QStringLiteral("合约:rb2105,时间条件:时间>=09:30:00时，买开， 触发价格:大于等于 3500.00")
                                   << QStringLiteral("合约:rb2105, 时间条件:时间>=09:30:00时，买开， 触发价格:大于等于 3500.00");
    // Open-relative rules read the same from both paths, including the trailing space after
    // "未设置触发价格".
    QTest::newRow("open example") << openRule(2)
                                  << QStringLiteral("合约:IF2106, 开盘条件：开盘 后 30 秒, 卖平， 触发价格:未设置触发价格 ")
                                  << QStringLiteral("合约:IF2106, 开盘条件：开盘 后 30 秒, 卖平， 触发价格:未设置触发价格 ");
    // Offset 1 has no buy/sell wording here and the time is empty, so the placeholders {3} and {2}
    // stay in the text literally instead of being replaced by nothing.
    MRVTimeCondOrderRule offset1 = clockRule(3);
    offset1.tradeOffset = 1;
    offset1.time.clear();
    QTest::newRow("{3} and {2} left") << offset1
                                      << QStringLiteral("合约:rb2105,时间条件:时间>={2}时，{3}， 触发价格:大于等于 3500.00")
                                      << QStringLiteral("合约:rb2105, 时间条件:时间>={2}时，{3}， 触发价格:大于等于 3500.00");
    // A negative seconds value is printed as it is, "前 -1 秒", and an open-relative rule with a
    // trigger mode formats its price just like a clock rule.
    MRVTimeCondOrderRule minus = openRule(4);
    minus.qianOrHou = 0;
    minus.seconds = -1;
    minus.triggerMode = 3;
    minus.triggerPrice = 3500;
    QTest::newRow("seconds -1, open with price") << minus
                                                 << QStringLiteral("合约:IF2106, 开盘条件：开盘 前 -1 秒, 卖平， 触发价格:大于等于 3500.00")
                                                 << QStringLiteral("合约:IF2106, 开盘条件：开盘 前 -1 秒, 卖平， 触发价格:大于等于 3500.00");
}

void TestTimeCondRuleRows::descriptions()
{
    QFETCH(MRVTimeCondOrderRule, rule);
    QFETCH(QString, refill);
    QFETCH(QString, update);
    QTableWidget table(0, 5);
    TimeCondRuleRows rows(&table, TimeCondRuleRows::TimeRules);
    rows.refill({rule});
    // Must be compared before updateRow runs, because the update rewrites the same cell with its
    // own wording.
    QCOMPARE(table.item(0, 0)->text(), refill);
    QVERIFY(rows.updateRow(rule));
    QCOMPARE(table.item(0, 0)->text(), update);
}

// A poll's refill keeps the rule the user chose chosen wherever its row went; a rule gone is unchosen.
void TestTimeCondRuleRows::refillKeepsTheChosenRules()
{
    QTableWidget table(0, 5);
    TimeCondRuleRows rows(&table, TimeCondRuleRows::TimeRules);
    rows.refill({clockRule(7), openRule(8), clockRule(9)});
    // Selects a single cell in the row of rule 8. chosenIds adds one id per selected item, so the
    // expected one-element list also checks that refill does not widen the selection to the whole
    // row.
    table.setCurrentCell(1, 2);
    const auto chosenIds = [&] {
        QList<qint64> ids;
        for (const QTableWidgetItem *item : table.selectedItems())
            ids << rows.ruleIdAt(item->row());
        return ids;
    };
    QCOMPARE(chosenIds(), QList<qint64>{8});
    rows.refill({clockRule(9), clockRule(7), openRule(8)});
    QCOMPARE(chosenIds(), QList<qint64>{8});
    // Rule 8 moved from row 1 to row 2, and the current row has to follow it along with the
    // selection.
    QCOMPARE(table.currentRow(), 2);
    rows.refill({clockRule(9), clockRule(7)});
    QVERIFY(table.selectedItems().isEmpty());
}

void TestTimeCondRuleRows::refillAndUpdate()
{
    QTableWidget table(0, 5);
    TimeCondRuleRows rows(&table, TimeCondRuleRows::TimeRules);
    MRVTimeCondOrderRule other = clockRule(9);
    // Value 2 is neither clock-time (0) nor open-relative (1).
    other.timeOrOpen = 2;
    rows.refill({clockRule(7), openRule(8), other});
    QCOMPARE(table.rowCount(), 3);
    // Column 0 is skipped with mid(1) because the descriptions have their own test.
    QCOMPARE(rowTexts(table, 0).mid(1), (QStringList{"3512.50", "永久有效", "未触发", "今日"}));
    QCOMPARE(rowTexts(table, 1).mid(1), (QStringList{"对手价", "当日有效", "未触发", "往日"}));
    // A rule of neither kind keeps a row of five empty cells.
    QCOMPARE(rowTexts(table, 2), (QStringList{"<none>", "<none>", "<none>", "<none>", "<none>"}));

    // Rows are found by id, whatever the cache's order is now; an unknown id changes nothing.
    MRVTimeCondOrderRule fired = openRule(8);
    fired.triggerState = 1;
    fired.priceOrderMode = 2;
    QVERIFY(rows.updateRow(fired));
    QCOMPARE(rowTexts(table, 1).mid(1), (QStringList{"超价", "当日有效", "已触发", "往日"}));
    MRVTimeCondOrderRule unknown = clockRule(99);
    unknown.triggerState = 1;
    QVERIFY(!rows.updateRow(unknown));
    QCOMPARE(table.item(0, 3)->text(), QStringLiteral("未触发"));
    QCOMPARE(rows.ruleIdAt(1), 8);
    // Row 3 is past the last row and yields 0. Rule 9 is still found at row 2 although that row
    // has no items, so the id lookup cannot depend on the cells.
    QCOMPARE(rows.ruleIdAt(3), 0);
    QCOMPARE(rows.rowOf(9), 2);

    // A value without a text leaves its cell as it was on an update.
    MRVTimeCondOrderRule odd = clockRule(7);
    // 5 has no validity text, so the cell keeps "永久有效" from the refill while updateRow still
    // reports the row as found.
    odd.validTimeRange = 5;
    QVERIFY(rows.updateRow(odd));
    QCOMPARE(table.item(0, 2)->text(), QStringLiteral("永久有效"));
}

void TestTimeCondRuleRows::redTrigger_data()
{
    QTest::addColumn<bool>("logTab");
    QTest::newRow("window") << false;
    QTest::newRow("log tab") << true;
}

void TestTimeCondRuleRows::redTrigger()
{
    QFETCH(bool, logTab);
    QTableWidget table(0, 5);
    TimeCondRuleRows rows(&table, TimeCondRuleRows::TimeRules);
    rows.setRedOnUpdate(logTab);
    MRVTimeCondOrderRule clock = clockRule(1);
    MRVTimeCondOrderRule open = openRule(2);
    // Both rules go in untriggered, so any red seen after the updates comes from updateRow and not
    // from the refill.
    rows.refill({clock, open});
    clock.triggerState = 1;
    open.triggerState = 1;
    rows.updateRow(clock);
    rows.updateRow(open);
    QCOMPARE(table.item(0, 3)->text(), QStringLiteral("已触发"));
    // Comparing with the flag covers both data rows: red when red-on-update is set, uncoloured
    // when it is not.
    QCOMPARE(isRed(table, 0, 3), logTab);
    QVERIFY(!isRed(table, 1, 3));

    // A refill paints fired clock-time rows red, never open-relative ones.
    rows.refill({clock, open});
    QVERIFY(isRed(table, 0, 3));
    QVERIFY(!isRed(table, 1, 3));
    // An update never takes the colour back.
    clock.triggerState = 0;
    rows.updateRow(clock);
    QCOMPARE(table.item(0, 3)->text(), QStringLiteral("未触发"));
    QVERIFY(isRed(table, 0, 3));
}

void TestTimeCondRuleRows::rangeRows()
{
    QTableWidget table(0, 5);
    TimeCondRuleRows rows(&table, TimeCondRuleRows::RangeRules);
    MRVTimeCondOrderRule known = clockRule(1);
    known.productId = QStringLiteral("IF");
    known.instrumentId = QStringLiteral("IF2106");
    MRVTimeCondOrderRule unknown = clockRule(2);
    // "ZZ" has no short name, so the refill leaves its first cell without an item, whereas "IF"
    // becomes "沪深".
    unknown.productId = QStringLiteral("ZZ");
    unknown.tradeDirection = 1;
    unknown.tradeOffset = 2;
    unknown.triggerState = 1;
    rows.refill({known, unknown});
    QCOMPARE(rowTexts(table, 0), (QStringList{"沪深", "IF2106", "买", "开", "未触发"}));
    QCOMPARE(rowTexts(table, 1), (QStringList{"<none>", "rb2105", "卖", "平", "已触发"}));
    QCOMPARE(table.item(0, 1)->textAlignment(), int(Qt::AlignCenter));
    // Range rows show the trigger state in column 4, and a fired one stays uncoloured after a
    // refill, unlike a clock-time row.
    QVERIFY(!isRed(table, 1, 4));
    // The update writes the code itself.
    rows.updateRow(known);
    rows.updateRow(unknown);
    QCOMPARE(table.item(0, 0)->text(), QStringLiteral("IF"));
    // This cell had no item after the refill, so the update has to create one rather than only
    // change text.
    QCOMPARE(table.item(1, 0)->text(), QStringLiteral("ZZ"));

    QCOMPARE(TimeCondRuleRows::productShortName("NR"), QStringLiteral("20号胶"));
    QCOMPARE(TimeCondRuleRows::productShortName("PK"), QStringLiteral("花生"));
    QCOMPARE(TimeCondRuleRows::productShortName("TA"), QStringLiteral("PTA"));
    QCOMPARE(TimeCondRuleRows::productShortName("rb"), QString());
}

void TestTimeCondRuleRows::emptyCacheEmptiesTheTable()
{
    QTableWidget table(0, 5);
    TimeCondRuleRows rows(&table, TimeCondRuleRows::TimeRules);
    rows.refill({clockRule(1), openRule(2)});
    rows.refill({});
    QCOMPARE(table.rowCount(), 0);
    QCOMPARE(rows.rowCount(), 0);
    // The emptied table no longer knows id 1, so the update reports failure instead of adding a
    // row.
    QVERIFY(!rows.updateRow(clockRule(1)));
}

// Supplies main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestTimeCondRuleRows)
#include "tst_timecondrulerows.moc"
