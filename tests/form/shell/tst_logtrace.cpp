#include "form/shell/logtrace.h"
#include "util/mrvstartupvalues.h"

#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QtTest>

#include <functional>

// The log view: numbering, level texts and colours, the two filters, clear and scaled widths.
class TestLogTrace : public QObject
{
    Q_OBJECT
private slots:
    void rowsAreNumberedAndLevelsColoured();
    void errorFilterKeepsEntriesAndRenumbers();
    void clearDropsEveryLevel();
    void burstIsAddedAfterTheTurnInOrder();
    void refillRunsInTurnsAndKeepsOrder();
    void newFilterOrClearDuringARefillStartsOver();
    void onlyTheNewestEntriesAreKept();
    void columnWidthsFollowTheDisplayScale_data();
    void columnWidthsFollowTheDisplayScale();

private:
    // The turns the event loop would run until the table is complete.
    static void settle(LogTrace &view)
    {
        while (view.isFilling())
            QCoreApplication::sendPostedEvents(&view, QEvent::MetaCall);
    }
    // One entry as the log thread delivers it, with the rows added as the event loop's next turns do.
    static void receive(LogTrace &view, const MRVLogManagerData &d)
    {
        view.logReceived(d);
        settle(view);
    }
    static void click(LogTrace &view, const char *button)
    {
        view.findChild<QAbstractButton *>(QLatin1String(button))->click();
        settle(view);
    }
    static MRVLogManagerData entry(int level, const QString &text, const QTime &time = QTime(9, 5, 3, 120))
    {
        MRVLogManagerData d;
        d.m_level = level;
        d.m_text = text;
        d.m_time = time;
        return d;
    }
    // Entries n<from> ... as one turn of the log thread delivers them, every odd one an error.
    static void feed(LogTrace &view, int from, int count)
    {
        for (int i = from; i < from + count; ++i)
            view.logReceived(entry(i % 2 ? 3 : 1, QStringLiteral("n%1").arg(i)));
    }
    // The texts the table should show, numbered from 1 in this order.
    static QStringList texts(int count, bool errorsOnly)
    {
        QStringList out;
        for (int i = 0; i < count; ++i) {
            if (!errorsOnly || i % 2)
                out << QStringLiteral("n%1").arg(i);
        }
        return out;
    }
    static void verifyRows(QTableWidget *t, const QStringList &expected)
    {
        QCOMPARE(column(t, 3), expected);
        QStringList numbers;
        for (int r = 0; r < expected.size(); ++r)
            numbers << QString::number(r + 1);
        QCOMPARE(column(t, 0), numbers);
    }
    static QStringList column(QTableWidget *t, int c)
    {
        QStringList out;
        for (int r = 0; r < t->rowCount(); ++r)
            out << t->item(r, c)->text();
        return out;
    }
};

void TestLogTrace::rowsAreNumberedAndLevelsColoured()
{
    LogTrace view;
    auto *table = view.findChild<QTableWidget *>(QStringLiteral("tableLogs"));
    QVERIFY(table);
    QCOMPARE(view.filterMode(), int(LogTrace::AllEntries));
    QVERIFY(view.findChild<QRadioButton *>(QStringLiteral("rdoAllLog"))->isChecked());
    QCOMPARE(table->horizontalHeaderItem(3)->text(), QStringLiteral("日志内容"));
    QVERIFY(table->horizontalHeaderItem(0)->font().bold());

    const int levels[] = {0, 1, 2, 3, 7};
    for (int level : levels)
        receive(view, entry(level, QStringLiteral("text %1").arg(level)));

    QCOMPARE(column(table, 0), (QStringList{"1", "2", "3", "4", "5"}));
    QCOMPARE(column(table, 1).first(), QStringLiteral("09:05:03.120"));
    QCOMPARE(column(table, 2), (QStringList{"记录", "信息", "警告", "错误", ""}));
    QCOMPARE(column(table, 3).last(), QStringLiteral("text 7"));
    QCOMPARE(table->item(2, 2)->foreground().color(), QColor(22, 7, 201));
    QCOMPARE(table->item(3, 2)->foreground().color(), QColor(255, 0, 0));
    QCOMPARE(table->item(0, 2)->foreground().style(), Qt::NoBrush);
}

void TestLogTrace::errorFilterKeepsEntriesAndRenumbers()
{
    LogTrace view;
    auto *table = view.findChild<QTableWidget *>(QStringLiteral("tableLogs"));
    auto *errors = view.findChild<QRadioButton *>(QStringLiteral("rdoErrorLog"));
    for (int i = 0; i < 9; ++i)
        receive(view, entry(i % 3, QStringLiteral("info %1").arg(i)));
    receive(view, entry(3, QStringLiteral("first error")));

    click(view, "rdoErrorLog");
    QCOMPARE(view.filterMode(), int(LogTrace::ErrorsOnly));
    // The tenth entry is the first row of the errors view.
    QCOMPARE(column(table, 0), QStringList{"1"});
    QCOMPARE(column(table, 3), QStringList{"first error"});

    // Arriving while errors are shown: kept, not shown; an unknown level never shows here.
    receive(view, entry(2, QStringLiteral("late warning")));
    receive(view, entry(9, QStringLiteral("odd level")));
    QCOMPARE(table->rowCount(), 1);
    receive(view, entry(3, QStringLiteral("second error")));
    QCOMPARE(column(table, 0), (QStringList{"1", "2"}));

    // Clicking the checked button again changes nothing, not even a refill.
    QTableWidgetItem *before = table->item(0, 0);
    errors->click();
    QVERIFY(!view.isFilling());
    QCOMPARE(table->item(0, 0), before);

    click(view, "rdoAllLog");
    QCOMPARE(table->rowCount(), 13);
    QCOMPARE(column(table, 0).last(), QStringLiteral("13"));
    QCOMPARE(column(table, 3).mid(10), (QStringList{"late warning", "odd level", "second error"}));
    QCOMPARE(view.keptEntryCount(), 13);
}

void TestLogTrace::clearDropsEveryLevel()
{
    LogTrace view;
    auto *table = view.findChild<QTableWidget *>(QStringLiteral("tableLogs"));
    receive(view, entry(1, QStringLiteral("info")));
    receive(view, entry(3, QStringLiteral("error")));
    click(view, "rdoErrorLog");
    click(view, "btnClearLog");
    QCOMPARE(table->rowCount(), 0);
    click(view, "rdoAllLog");
    QCOMPARE(table->rowCount(), 0);
    QCOMPARE(view.keptEntryCount(), 0);
    receive(view, entry(0, QStringLiteral("after")));
    QCOMPARE(column(table, 0), QStringList{"1"});
}

void TestLogTrace::burstIsAddedAfterTheTurnInOrder()
{
    LogTrace view;
    auto *table = view.findChild<QTableWidget *>(QStringLiteral("tableLogs"));
    // Entries of one turn; the filter changes before their rows are added: no row twice.
    for (int i = 0; i < 6; ++i)
        view.logReceived(entry(i % 2 ? 3 : 1, QStringLiteral("e%1").arg(i)));
    QCOMPARE(table->rowCount(), 0);
    click(view, "rdoErrorLog");
    QCOMPARE(column(table, 3), (QStringList{"e1", "e3", "e5"}));
    click(view, "rdoAllLog");

    // A burst larger than one chunk, with a clear in the middle of it.
    for (int i = 0; i < 700; ++i)
        view.logReceived(entry(0, QStringLiteral("a%1").arg(i)));
    view.findChild<QPushButton *>(QStringLiteral("btnClearLog"))->click();
    const int burst = 3000;
    for (int i = 0; i < burst; ++i)
        view.logReceived(entry(i % 4, QStringLiteral("b%1").arg(i)));
    QTRY_COMPARE(table->rowCount(), burst);
    QCoreApplication::sendPostedEvents(&view, QEvent::MetaCall);
    QCOMPARE(table->rowCount(), burst);
    const QStringList numbers = column(table, 0);
    const QStringList texts = column(table, 3);
    for (int r = 0; r < burst; r += 499) {
        QCOMPARE(numbers.at(r), QString::number(r + 1));
        QCOMPARE(texts.at(r), QStringLiteral("b%1").arg(r));
    }
    QCOMPARE(texts.last(), QStringLiteral("b%1").arg(burst - 1));
    QCOMPARE(view.keptEntryCount(), burst);
}

void TestLogTrace::refillRunsInTurnsAndKeepsOrder()
{
    LogTrace view;
    auto *table = view.findChild<QTableWidget *>(QStringLiteral("tableLogs"));
    const int kept = 3000;
    feed(view, 0, kept);
    settle(view);
    verifyRows(table, texts(kept, false));
    view.setTurnBudgetMs(0); // one chunk a turn

    // The click's own turn does a share only; the old rows go, then the errors come back turn by
    // turn, each turn's rows continuing the ones before in kept order. Entries arriving meanwhile
    // take their places at the end.
    view.findChild<QRadioButton *>(QStringLiteral("rdoErrorLog"))->click();
    QVERIFY(view.isFilling());
    int turns = 0;
    int total = kept;
    while (view.isFilling()) {
        QCoreApplication::sendPostedEvents(&view, QEvent::MetaCall);
        ++turns;
        const int rows = table->rowCount();
        if (rows > 0 && table->item(0, 3)->text() == QLatin1String("n1")) {
            QCOMPARE(table->item(rows - 1, 0)->text(), QString::number(rows));
            QCOMPARE(table->item(rows - 1, 3)->text(), QStringLiteral("n%1").arg(2 * rows - 1));
            if (total == kept && rows > 200) {
                feed(view, total, 10);
                total += 10;
            }
        }
    }
    QVERIFY2(turns > 10, qPrintable(QString::number(turns)));
    QCOMPARE(total, kept + 10);
    verifyRows(table, texts(total, true));
    view.resize(742, 592);
    QVERIFY(view.grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/logtrace-errors.png")));

    // Back to all, and a clear, the same way.
    view.findChild<QRadioButton *>(QStringLiteral("rdoAllLog"))->click();
    QVERIFY(view.isFilling());
    settle(view);
    verifyRows(table, texts(total, false));
    view.findChild<QPushButton *>(QStringLiteral("btnClearLog"))->click();
    QVERIFY(table->rowCount() > 0); // more rows than a turn removes
    settle(view);
    QCOMPARE(table->rowCount(), 0);
    QCOMPARE(view.keptEntryCount(), 0);
}

void TestLogTrace::newFilterOrClearDuringARefillStartsOver()
{
    LogTrace view;
    auto *table = view.findChild<QTableWidget *>(QStringLiteral("tableLogs"));
    auto *all = view.findChild<QRadioButton *>(QStringLiteral("rdoAllLog"));
    auto *errors = view.findChild<QRadioButton *>(QStringLiteral("rdoErrorLog"));
    const int kept = 3000;
    feed(view, 0, kept);
    settle(view);
    view.setTurnBudgetMs(0);
    const auto turnsUntil = [&view](const std::function<bool()> &done) {
        while (view.isFilling() && !done())
            QCoreApplication::sendPostedEvents(&view, QEvent::MetaCall);
        QVERIFY(view.isFilling());
    };
    const auto addingErrors = [table] {
        return table->rowCount() > 100 && table->item(0, 3)->text() == QLatin1String("n1");
    };

    // While the old rows are going.
    errors->click();
    QVERIFY(table->rowCount() > 0 && table->rowCount() < kept);
    all->click();
    settle(view);
    verifyRows(table, texts(kept, false));

    // While the errors are coming back: the rows added so far go as well, none shows twice.
    errors->click();
    turnsUntil(addingErrors);
    all->click();
    settle(view);
    verifyRows(table, texts(kept, false));

    // A clear while the errors come back ends with an empty table; the next entry is number 1.
    errors->click();
    turnsUntil(addingErrors);
    auto *clear = view.findChild<QPushButton *>(QStringLiteral("btnClearLog"));
    clear->click();
    settle(view);
    QCOMPARE(table->rowCount(), 0);
    receive(view, entry(3, QStringLiteral("after")));
    verifyRows(table, {QStringLiteral("after")});

    // A clear while the entries of the one before are still being freed, with entries between.
    all->click();
    feed(view, 0, kept);
    settle(view);
    clear->click();
    QVERIFY(view.isFilling());
    feed(view, kept, 3);
    clear->click();
    feed(view, kept + 3, 2);
    settle(view);
    QCOMPARE(view.keptEntryCount(), 2);
    verifyRows(table, {QStringLiteral("n%1").arg(kept + 3), QStringLiteral("n%1").arg(kept + 4)});
}

void TestLogTrace::onlyTheNewestEntriesAreKept()
{
    LogTrace view;
    auto *table = view.findChild<QTableWidget *>(QStringLiteral("tableLogs"));
    const int limit = 100;
    view.setEntryLimit(limit);
    // The texts n<i> for the newest entries kept, of those received so far.
    const auto newest = [&view](int received, bool errorsOnly) {
        QStringList out;
        for (int i = received - view.keptEntryCount(); i < received; ++i) {
            if (!errorsOnly || i % 2)
                out << QStringLiteral("n%1").arg(i);
        }
        return out;
    };
    const auto bounded = [&view] { return view.keptEntryCount() >= limit && view.keptEntryCount() <= limit + limit / 10; };

    // A burst before any row is added, then one entry at a time with every row shown: the oldest rows
    // go from the top and the rest are numbered from 1.
    feed(view, 0, 250);
    settle(view);
    QVERIFY(bounded());
    verifyRows(table, newest(250, false));
    int received = 250;
    for (; received < 280; ++received) {
        receive(view, entry(received % 2 ? 3 : 1, QStringLiteral("n%1").arg(received)));
        QVERIFY(bounded());
        verifyRows(table, newest(received + 1, false));
    }

    // The errors view shows the errors among the kept entries and loses its oldest rows with them;
    // switching back shows every kept entry.
    click(view, "rdoErrorLog");
    verifyRows(table, newest(received, true));
    for (; received < 330; ++received) {
        receive(view, entry(received % 2 ? 3 : 1, QStringLiteral("n%1").arg(received)));
        QVERIFY(bounded());
        verifyRows(table, newest(received + 1, true));
    }
    // Entries dropped while the rows are coming back one chunk a turn.
    view.setTurnBudgetMs(0);
    click(view, "rdoAllLog");
    feed(view, received, 3 * limit);
    received += 3 * limit;
    view.findChild<QRadioButton *>(QStringLiteral("rdoErrorLog"))->click();
    feed(view, received, 20);
    received += 20;
    settle(view);
    QVERIFY(bounded());
    verifyRows(table, newest(received, true));

    // The clear still empties everything; the next entry is number 1.
    click(view, "btnClearLog");
    QCOMPARE(table->rowCount(), 0);
    QCOMPARE(view.keptEntryCount(), 0);
    receive(view, entry(3, QStringLiteral("after")));
    verifyRows(table, {QStringLiteral("after")});
}

void TestLogTrace::columnWidthsFollowTheDisplayScale_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QList<int>>("widths");
    QTest::newRow("96 dpi") << 1.0 << QList<int>{60, 120, 100, 500};
    QTest::newRow("120 dpi") << 1.25 << QList<int>{75, 150, 125, 625};
    QTest::newRow("144 dpi") << 1.5 << QList<int>{90, 180, 150, 750};
}

void TestLogTrace::columnWidthsFollowTheDisplayScale()
{
    QFETCH(double, scale);
    QFETCH(QList<int>, widths);
    displayScale = scale;
    LogTrace view;
    displayScale = 1.0;
    auto *table = view.findChild<QTableWidget *>(QStringLiteral("tableLogs"));
    for (int c = 0; c < widths.size(); ++c)
        QCOMPARE(table->columnWidth(c), widths.at(c));
}

QTEST_MAIN(TestLogTrace)
#include "tst_logtrace.moc"
