// The positions tab against the data hub fed through its own slots: the cells as one table, the
// two views with their totals, 可用 against working close orders, when the table is rebuilt, the
// orange marks between the tab and the account table, and a click on a table behind its rows.
#include "form/detail/accountdetailposition.h"
#include "form/detail/accountdetailfixture.h"
#include "custom/mrvmessagebox.h"
#include "form/account/tabwidgetaccountaccount.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <QRadioButton>
#include <QSet>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

using namespace detailfixture;

namespace {

using Row = AccountDetailPosition::PositionTableData;
using Cell = AccountDetailPosition::Cell;

const QColor red(200, 0, 0);
const QColor green(0, 200, 0);
const QColor black(0, 0, 0);

MRVInvestorPositionModel position(const QString &instrument, int direction, int volume, double price)
{
    MRVInvestorPositionModel p;
    p.m_instrumentID = instrument;
    p.m_directionType = direction;
    p.m_position = volume;
    p.m_ydPosition = volume / 2;
    p.m_tdPosition = volume - volume / 2;
    p.m_price = price;
    p.m_ydPrice = price - 10;
    p.m_tdPrice = price + 10;
    p.m_openCostProfit = 100;
    p.m_positionProfit = -50;
    p.m_margin = 1000;
    p.m_openCost = 10000;
    return p;
}

MRVOrderModel closeOrder(const QString &id, int status, int volume, int left)
{
    MRVOrderModel o = order(id, status);
    o.m_directionType = 1; // sells close the long side
    o.m_offsetType = 1;
    o.volumn = volume;
    o.volumnLeft = left;
    return o;
}

// rb long 10 at 3600 (yesterday 5 at 3590, today 5 at 3610), trade profit 100, open cost 10000,
// margin 1000, fund 50000, position profit -50.
Row baseRow()
{
    Row r;
    r.m_instrumentID = QStringLiteral("rb2605");
    r.m_directionType = 0;
    r.m_price = 3600;
    r.m_position = 10;
    r.m_closingVolume = 3;
    r.m_ydPosition = 5;
    r.m_tdPosition = 5;
    r.m_ydPrice = 3590;
    r.m_tdPrice = 3610;
    r.m_tradeProfit = 100;
    r.m_positionProfit = -50;
    r.m_openCost = 10000;
    r.m_margin = 1000;
    r.m_accountFund = 50000;
    AccountDetailPosition::PositionTableDataAccountItem item;
    item.m_accountID = 1;
    item.m_accountName = QStringLiteral("a");
    r.m_accountItems << item;
    return r;
}

MRVInstrumentQuoteModel quote(const QString &instrument, float last, float settlement, int time)
{
    MRVInstrumentQuoteModel q;
    q.m_instrumentCode = instrument;
    q.m_lastPrice = last;
    q.m_settlementPrice = settlement;
    q.m_updateTime = time;
    return q;
}

} // namespace

class TestAccountDetailPosition : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cells_data();
    void cells();
    void totals();
    void viewsAndTotals();
    void availableCountsWhatCloseOrdersStillHold();
    void rebuilds();
    void marksFromTheAccountTable();
    void marksFromTheOwnSelection();
    void aClickActsOnTheRowItHit();
    void aClickOnAGoneRowLeavesNoCloseTarget();
    void volumeRule_data();
    void volumeRule();
    void clearAllRounds_data();
    void clearAllRounds();
    void customCloseButtonAndMenuPercentages();
    void noSelectedRowRefusesEveryAction();

private:
    QString text(int row, int column) const
    {
        const QTableWidgetItem *item = m_tab->table()->item(row, column);
        return item ? item->text() : QString();
    }
    QList<int> markedRows() const;
    void holdSameInstrument();
    void select(int row);

    MRVHttpAccount m_a = account(31, QStringLiteral("a"));
    MRVHttpAccount m_b = account(32, QStringLiteral("b"), MRVAccountRoad::Local);
    std::unique_ptr<AccountDetailPosition> m_tab;
    std::unique_ptr<TabWidgetAccountAccount> m_accountTab;
};

void TestAccountDetailPosition::initTestCase()
{
    loadReferenceData();
}

void TestAccountDetailPosition::init()
{
    m_tab = std::make_unique<AccountDetailPosition>();
    m_tab->setRefreshIntervalMs(30);
    m_accountTab = std::make_unique<TabWidgetAccountAccount>(nullptr, nullptr);
    m_tab->setAccountTab(m_accountTab.get());
    hub()->addAccountInit({m_a, m_b}, {});
    for (const MRVHttpAccount &a : {m_a, m_b})
        setStatus(a, TraderStatusConfirmed);
    m_accountTab->accountChangedSlot({m_a, m_b}, false); // rows 0 and 1
    m_tab->selectedAccountChanged({m_a, m_b});
}

void TestAccountDetailPosition::cleanup()
{
    m_tab.reset();
    m_accountTab.reset();
    for (const MRVHttpAccount &a : {m_a, m_b}) {
        setStatus(a, TraderStatusDisconnected);
        hub()->removeAccount(a);
    }
}

QList<int> TestAccountDetailPosition::markedRows() const
{
    QList<int> rows;
    for (int r = 0; r < m_tab->table()->rowCount(); ++r) {
        const QTableWidgetItem *item = m_tab->table()->item(r, 0);
        if (item && item->background().color() == QColor(255, 153, 51))
            rows << r;
    }
    return rows;
}

void TestAccountDetailPosition::holdSameInstrument()
{
    MRVAccountModel funds;
    funds.fund = 40000;
    hub()->slotTraderAccountChanged(QString::number(m_a.id), funds, true);
    hub()->slotTraderPositionInit(QString::number(m_a.id),
                                  {position("rb2605", 0, 10, 3600), position("rb2605", 1, 2, 3650)});
    m_tab->positionChanged(hub()->findTraderDataByAccountID(m_b.id), {position("rb2605", 0, 30, 3700)},
                           MRVTraderDataManager::PositionChangeAll);
}

void TestAccountDetailPosition::select(int row)
{
    m_tab->table()->setCurrentCell(row, 1);
}

void TestAccountDetailPosition::cells_data()
{
    QTest::addColumn<Row>("row");
    QTest::addColumn<MRVInstrumentQuoteModel>("snapshot");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");
    const QColor none;
    const Row base = baseRow();
    const MRVInstrumentQuoteModel live = quote("rb2605", 3620, 100000000, 93000); // no settlement yet
    const MRVInstrumentQuoteModel noQuote;
    const auto add = [](const char *name, const Row &r, const MRVInstrumentQuoteModel &q, int c, const char *t,
                        const QColor &colour) {
        QTest::newRow(name) << r << q << c << QString::fromUtf8(t) << colour;
    };
    add("product name", base, live, 0, "螺纹钢", none);
    add("long", base, live, 2, "多", none);
    add("available", base, live, 4, "7", none);
    add("open price, product decimals", base, live, 7, "3600", none);
    add("price difference long, above 0 red", base, live, 8, "20", red);
    Row shortRow = base;
    shortRow.m_directionType = 1;
    add("price difference short, below 0 green", shortRow, live, 8, "-20", green);
    add("short", shortRow, live, 2, "空", none);
    // The trade profit is the difference on the lots held (20 x 10 lots x 10), at the same price,
    // not the row's own figure, which follows the quote later.
    add("trade profit red", base, live, 9, "2000", red);
    add("ratio coloured by trade profit", base, live, 10, "20.00%", red);
    add("trade profit short, below 0 green", shortRow, live, 9, "-2000", green);
    add("margin", base, live, 11, "1000.00", none);
    add("fund share", base, live, 12, "2.00%", none);
    add("holding price", base, live, 13, "3600", none);
    // The mark-to-market profit too is worked out from the price shown, not the row's own figure
    // (-50, valued at an earlier price): today's lots from their price (10 x 5 lots x 10), yesterday's
    // from theirs (30 x 5 x 10); lots all opened today show their trade profit.
    add("position profit from the price shown", base, live, 14, "2000", red);
    Row settled = base;
    settled.m_ydPrice = 3580;
    add("position profit values yesterday's lots from their price", settled, live, 14, "2500", red);
    add("position profit short", shortRow, live, 14, "-2000", green);
    Row today = base;
    today.m_ydPosition = 0;
    today.m_tdPosition = 10;
    today.m_tdPrice = 3600;
    add("position profit of today's lots as their trade profit", today, live, 14, "2000", red);
    add("trade profit of today's lots", today, live, 9, "2000", red);
    add("hedge", base, live, 15, "投机", none);
    add("accounts", base, live, 16, "a", none);
    Row zero = base;
    zero.m_tradeProfit = 0;
    zero.m_positionProfit = 0;
    const MRVInstrumentQuoteModel flat = quote("rb2605", 3600, 100000000, 93000);
    add("difference 0 black", zero, flat, 8, "0", black);
    add("trade profit 0 black", zero, flat, 9, "0", black);
    add("ratio 0 black", zero, flat, 10, "0.00%", black);
    add("position profit 0 black", zero, flat, 14, "0", black);
    // An instrument not traded yet: its last price is the no-value mark.
    const MRVInstrumentQuoteModel noTrade = quote("rb2605", MRVInstrumentQuoteModel::NoPrice, 100000000, 93000);
    for (int c : {8, 9, 10, 14}) {
        QTest::addRow("no quote, column %d", c) << base << noQuote << c << QStringLiteral("--") << black;
        QTest::addRow("last price without value, column %d", c) << base << noTrade << c << QStringLiteral("--") << black;
    }
    add("no quote leaves the open price", base, noQuote, 7, "3600", none);
    // IF trades 09:30-11:30 and 13:00-15:00 here; one decimal.
    Row ifLong = base;
    ifLong.m_instrumentID = QStringLiteral("IF2606");
    add("settlement outside trading time", ifLong, quote("IF2606", 3620, 3630, 153000), 8, "30.0", red);
    add("settlement ignored in trading time", ifLong, quote("IF2606", 3620, 3630, 100000), 8, "20.0", red);
    add("no settlement outside trading time", ifLong, quote("IF2606", 3620, 0, 153000), 8, "20.0", red);
    add("settlement without value outside trading time", ifLong, quote("IF2606", 3620, 100000000, 153000), 8,
        "20.0", red);
    add("settlement without a trade outside trading time", ifLong,
        quote("IF2606", MRVInstrumentQuoteModel::NoPrice, 3630, 153000), 8, "30.0", red);
    Row unknown = base;
    unknown.m_instrumentID = QStringLiteral("zz2609");
    add("unknown product", unknown, noQuote, 0, "--", none);
    add("unknown: 3 decimals", unknown, noQuote, 7, "3600.000", none);
    Row ifRow = base;
    ifRow.m_instrumentID = QStringLiteral("IF2606");
    add("one decimal", ifRow, noQuote, 7, "3600.0", none);
    Row noOpenCost = base;
    noOpenCost.m_openCost = 0;
    add("ratio without open cost", noOpenCost, live, 10, "--", black);
    Row noPosition = base;
    noPosition.m_position = 0;
    noPosition.m_ydPosition = 0;
    noPosition.m_tdPosition = 0;
    add("holding price without position", noPosition, live, 13, "--", black);
    // The local road marks a holding's unknown prices NaN.
    Row unpriced = base;
    unpriced.m_price = qQNaN();
    unpriced.m_tdPrice = qQNaN();
    unpriced.m_ydPrice = qQNaN();
    add("holding price unknown", unpriced, live, 13, "--", black);
    add("open price unknown", unpriced, live, 7, "--", black);
    Row noFund = base;
    noFund.m_accountFund = 0;
    add("fund share without fund", noFund, live, 12, "--", black);
    Row unreported = base;
    unreported.m_accountFund = -1.0;
    add("fund share with funds unreported", unreported, live, 12, "--", black);
}

void TestAccountDetailPosition::cells()
{
    QFETCH(Row, row);
    QFETCH(MRVInstrumentQuoteModel, snapshot);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QColor, colour);
    const QVector<Cell> cells = AccountDetailPosition::positionCells(row, snapshot);
    QCOMPARE(cells.size(), int(AccountDetailPosition::ColumnCount));
    QCOMPARE(cells.at(column).text, text);
    QCOMPARE(cells.at(column).colour, colour);
}

void TestAccountDetailPosition::totals()
{
    Row a = baseRow();
    Row b = baseRow();
    b.m_tradeProfit = -300;
    b.m_positionProfit = 0;
    const QVector<Cell> cells = AccountDetailPosition::totalCells({a, b});
    QStringList texts;
    for (const Cell &c : cells)
        texts << c.text;
    // rb shows no decimals, as its rows do.
    QCOMPARE(texts, (QStringList{"总计", "--", "--", "20", "14", "10", "10", "--", "--", "-200", "--", "2000.00",
                                 "--", "--", "-50"}));
    QCOMPARE(cells.at(9).colour, green);
    QCOMPARE(cells.at(14).colour, green);
    // A row that shows no profit (no quote) leaves the profit totals unknown, not the others' sum.
    const QVector<Cell> unvalued = AccountDetailPosition::totalCells({a, b}, false);
    QCOMPARE(unvalued.at(9).text, QStringLiteral("--"));
    QCOMPARE(unvalued.at(14).text, QStringLiteral("--"));
    QCOMPARE(unvalued.at(11).text, QStringLiteral("2000.00"));
    // With an IF row (one decimal) the sums take the finer decimals.
    Row c = baseRow();
    c.m_instrumentID = QStringLiteral("IF2606");
    c.m_tradeProfit = 0.5;
    const QVector<Cell> mixed = AccountDetailPosition::totalCells({a, b, c});
    QCOMPARE(mixed.at(9).text, QStringLiteral("-199.5"));
}

void TestAccountDetailPosition::viewsAndTotals()
{
    QTableWidget *t = m_tab->table();
    QCOMPARE(t->rowCount(), 0); // no rows, no totals row
    holdSameInstrument();
    QTRY_COMPARE(t->rowCount(), 4);
    QCOMPARE(text(0, 16), QStringLiteral("a"));
    QCOMPARE(text(1, 2), QStringLiteral("空"));
    QCOMPARE(text(2, 16), QStringLiteral("b"));
    QCOMPARE(text(3, 0), QStringLiteral("总计"));
    QCOMPARE(text(3, 3), QStringLiteral("42"));
    // No quote values these rows: neither they nor the totals show a profit.
    QCOMPARE(text(0, 9), QStringLiteral("--"));
    QCOMPARE(text(3, 9), QStringLiteral("--"));
    QCOMPARE(text(3, 14), QStringLiteral("--"));
    QCOMPARE(m_tab->rows().at(0).m_accountFund, 40000.0);
    QCOMPARE(m_tab->rows().at(2).m_accountFund, -1.0); // b's funds never came
    QFont font = t->item(3, 0)->font();
    QCOMPARE(font.pointSize(), 12);
    QVERIFY(!t->item(3, 15));

    m_tab->findChild<QRadioButton *>("rdoCombinePosition")->click();
    QTRY_COMPARE(t->rowCount(), 3);
    const Row merged = m_tab->rows().at(0);
    QCOMPARE(merged.m_position, 40);
    QCOMPARE(merged.m_price, (3600.0 * 10 + 3700.0 * 30) / 40);
    QCOMPARE(merged.m_ydPrice, (3590.0 * 5 + 3690.0 * 15) / 20);
    QCOMPARE(merged.m_margin, 2000.0);
    QCOMPARE(merged.m_accountFund, -1.0); // one holder's funds unknown: no share
    QCOMPARE(text(0, 16), QStringLiteral("a,b"));
    QCOMPARE(text(0, 12), QStringLiteral("--"));
    QCOMPARE(text(1, 2), QStringLiteral("空"));
    QCOMPARE(text(2, 3), QStringLiteral("42"));

    // A merged average keeps the first holder's value when the summed volume is 0.
    hub()->slotTraderPositionInit(QString::number(m_a.id), {position("IF2606", 1, 0, 4100)});
    m_tab->positionChanged(hub()->findTraderDataByAccountID(m_b.id), {position("IF2606", 1, 0, 4000)},
                           MRVTraderDataManager::PositionChangeAll);
    QTRY_COMPARE(t->rowCount(), 2);
    QCOMPARE(m_tab->rows().at(0).m_price, 4100.0);
    QCOMPARE(text(0, 7), QStringLiteral("4100.0"));
    QCOMPARE(text(0, 13), QStringLiteral("--"));
    m_tab->positionChanged(hub()->findTraderDataByAccountID(m_b.id), {}, MRVTraderDataManager::PositionChangeAll);
    hub()->slotTraderPositionInit(QString::number(m_a.id), {});
    QTRY_COMPARE(t->rowCount(), 0);
}

void TestAccountDetailPosition::availableCountsWhatCloseOrdersStillHold()
{
    const QString a = QString::number(m_a.id);
    // A sell close of 3 with 1 left, a filled one, a buy close of 2 against the short side, and a
    // sell open that closes nothing.
    MRVOrderModel open = closeOrder("4", 0, 5, 5);
    open.m_offsetType = 0;
    MRVOrderModel buyClose = closeOrder("3", 0, 2, 2);
    buyClose.m_directionType = 0;
    hub()->slotTraderOrderInit(a, {closeOrder("1", 1, 3, 1), closeOrder("2", 2, 4, 0), buyClose, open});
    hub()->slotTraderPositionInit(a, {position("rb2605", 0, 8, 3600), position("rb2605", 1, 4, 3600)}); // rebuilds
    QTRY_COMPARE(m_tab->table()->rowCount(), 3);
    QCOMPARE(text(0, 4), QStringLiteral("7"));
    QCOMPARE(text(1, 4), QStringLiteral("2"));
    // The rest of the close is cancelled: the order's change alone updates 可用.
    hub()->slotTraderOrderUpdate(a, closeOrder("1", 3, 3, 1), 1);
    QTRY_COMPARE(text(0, 4), QStringLiteral("8"));
}

void TestAccountDetailPosition::rebuilds()
{
    const QString a = QString::number(m_a.id);
    hub()->slotTraderPositionInit(a, {position("rb2605", 0, 10, 3600)});
    QTRY_COMPARE(m_tab->table()->rowCount(), 2);
    QCoreApplication::processEvents();
    // The periodic whole-list replacements wait for the tick, and cost one rebuild there.
    const int before = m_tab->tableRebuildCount();
    for (int volume : {11, 12, 13, 14})
        hub()->slotTraderPositionChanged(a, {position("rb2605", 0, volume, 3600)}, 1);
    QVERIFY(m_tab->isRefreshPending());
    QCOMPARE(m_tab->rows().first().m_position, 10);
    QTRY_COMPARE(text(0, 3), QStringLiteral("14"));
    QCOMPARE(m_tab->tableRebuildCount(), before + 1);
    QTest::qWait(100); // a few more ticks: nothing is pending
    QCOMPARE(m_tab->tableRebuildCount(), before + 1);

    // Other changes within one turn: one rebuild at its end.
    MRVInvestorPositionModel p = position("rb2605", 0, 20, 3600);
    hub()->slotTraderPositionChanged(a, {position("IF2606", 1, 1, 4000)}, 2);
    hub()->slotTraderPositionChanged(a, {p}, 3);
    QCOMPARE(m_tab->rows().size(), 2);
    QCOMPARE(m_tab->tableRebuildCount(), before + 1);
    QTRY_COMPARE(m_tab->tableRebuildCount(), before + 2);
    QCOMPARE(m_tab->table()->rowCount(), 3);

    // Leaving state 5 drops the account's rows; coming back shows its positions again.
    setStatus(m_a, TraderStatusConfirming);
    QTRY_COMPARE(m_tab->table()->rowCount(), 0);
    setStatus(m_a, TraderStatusConfirmed);
    QTRY_COMPARE(m_tab->table()->rowCount(), 3);
    setStatus(m_a, TraderStatusDisconnected);
    QTRY_COMPARE(m_tab->table()->rowCount(), 0);
    QVERIFY(m_tab->findPositionDetailData(m_a.id)->positions.isEmpty());
    QCOMPARE(m_tab->findPositionDetailData(m_a.id)->funds.fund, -1.0);
}

void TestAccountDetailPosition::marksFromTheAccountTable()
{
    holdSameInstrument();
    QTRY_COMPARE(m_tab->table()->rowCount(), 4);
    select(0);
    QCOMPARE(markedRows(), QList<int>{0});
    m_tab->highlightAccountPositions({m_a});
    QCOMPARE(markedRows(), (QList<int>{0, 1}));
    QVERIFY(m_tab->table()->selectedItems().isEmpty()); // the own selection is cleared
    bool found = true;
    QCOMPARE(m_tab->getSelectedPositionTableData(&found).m_instrumentID, QString());
    QVERIFY(!found);
    // The marks follow the accounts through a rebuild and a view switch.
    hub()->slotTraderPositionInit(QString::number(m_a.id), {position("rb2605", 0, 10, 3600)});
    QTRY_COMPARE(m_tab->table()->rowCount(), 3);
    QCOMPARE(markedRows(), QList<int>{0});
    m_tab->findChild<QRadioButton *>("rdoCombinePosition")->click();
    QTRY_COMPARE(m_tab->table()->rowCount(), 2);
    QCOMPARE(markedRows(), QList<int>{0});
    m_tab->highlightAccountPositions({});
    QCOMPARE(markedRows(), QList<int>{});
}

void TestAccountDetailPosition::marksFromTheOwnSelection()
{
    holdSameInstrument();
    QTRY_COMPARE(m_tab->table()->rowCount(), 4);
    QSignalSpy spy(m_tab.get(), &AccountDetailPosition::positionTableDataSelected);
    select(2);
    QCOMPARE(spy.size(), 1);
    const Row selected = spy.first().at(0).value<Row>();
    QCOMPARE(selected.m_accountItems.first().m_accountID, m_b.id);
    QCOMPARE(m_accountTab->markedRows(), QList<int>{1}); // the holder's row in the account table
    QCOMPARE(markedRows(), QList<int>{2});
    bool found = false;
    QCOMPARE(m_tab->getSelectedPositionTableData(&found).m_accountItems.first().m_accountID, m_b.id);
    QVERIFY(found);

    // The totals row changes nothing.
    spy.clear();
    select(3);
    QVERIFY(spy.isEmpty());
    QCOMPARE(m_accountTab->markedRows(), QList<int>{1});
    QCOMPARE(markedRows(), QList<int>{2});

    // A rebuild marks the same account's row again; the combined view marks the merged row, and
    // back in the separate view the account's own row.
    m_tab->positionChanged(hub()->findTraderDataByAccountID(m_b.id), {position("IF2606", 0, 1, 4000),
                                                                      position("rb2605", 0, 30, 3700)},
                           MRVTraderDataManager::PositionChangeAll);
    QTRY_COMPARE(m_tab->table()->rowCount(), 5);
    QCOMPARE(markedRows(), QList<int>{3});
    m_tab->findChild<QRadioButton *>("rdoCombinePosition")->click();
    QTRY_COMPARE(m_tab->table()->rowCount(), 4);
    QCOMPARE(markedRows(), QList<int>{0});
    m_tab->findChild<QRadioButton *>("rdoSeparatePosition")->click();
    QTRY_COMPARE(m_tab->table()->rowCount(), 5);
    QCOMPARE(markedRows(), QList<int>{3});
    QVERIFY(spy.isEmpty()); // rebuilds report nothing

    // A selection made in the combined view marks nothing once back in the separate view.
    m_tab->findChild<QRadioButton *>("rdoCombinePosition")->click();
    QTRY_COMPARE(m_tab->table()->rowCount(), 4);
    m_tab->table()->clearSelection();
    select(0);
    m_tab->findChild<QRadioButton *>("rdoSeparatePosition")->click();
    QTRY_COMPARE(m_tab->table()->rowCount(), 5);
    QCOMPARE(markedRows(), QList<int>{});
    // Clearing the selection clears the account table's marks and the own.
    select(1);
    QCOMPARE(markedRows(), QList<int>{1});
    QVERIFY(!m_accountTab->markedRows().isEmpty());
    m_tab->table()->clearSelection();
    QCOMPARE(m_accountTab->markedRows(), QList<int>{});
    QCOMPARE(markedRows(), QList<int>{});
}

void TestAccountDetailPosition::aClickActsOnTheRowItHit()
{
    holdSameInstrument(); // a long, a short, b long
    QTRY_COMPARE(m_tab->table()->rowCount(), 4);
    QCoreApplication::processEvents();
    QSignalSpy spy(m_tab.get(), &AccountDetailPosition::positionTableDataSelected);
    // In one turn a's short goes (the table waits for the turn's end) and the user clicks the third
    // table row, b's: b's row is the selected one.
    m_tab->positionChanged(hub()->findTraderDataByAccountID(m_a.id), {position("rb2605", 0, 10, 3600)},
                           MRVTraderDataManager::PositionChangeAll);
    QCOMPARE(m_tab->rows().size(), 2);
    select(2);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.first().at(0).value<Row>().m_accountItems.first().m_accountID, m_b.id);
    QCOMPARE(m_tab->getSelectedPositionRow(), 1);
    QCOMPARE(m_tab->rows().at(1).m_accountItems.first().m_accountID, m_b.id);
}

void TestAccountDetailPosition::aClickOnAGoneRowLeavesNoCloseTarget()
{
    holdSameInstrument(); // a long, a short, b long
    QTRY_COMPARE(m_tab->table()->rowCount(), 4);
    QCoreApplication::processEvents();
    select(0); // a's long, the close target
    QCOMPARE(m_tab->getSelectedPositionRow(), 0);
    QCOMPARE(m_accountTab->markedRows(), QList<int>{0});
    QSignalSpy spy(m_tab.get(), &AccountDetailPosition::positionTableDataSelected);
    // In one turn a's short goes and the user clicks its table row, still on show: nothing is the
    // target of "平100%" any more, a's long included.
    m_tab->positionChanged(hub()->findTraderDataByAccountID(m_a.id), {position("rb2605", 0, 10, 3600)},
                           MRVTraderDataManager::PositionChangeAll);
    select(1);
    QVERIFY(spy.isEmpty());
    QCOMPARE(m_tab->getSelectedPositionRow(), -1);
    QCOMPARE(m_accountTab->markedRows(), QList<int>{});
    QStringList boxes;
    MRVMessageBox::setPresenter([&boxes](const MRVMessageBox::Box &b) {
        boxes << b.title + QLatin1Char('/') + b.text;
        return QMessageBox::Ok;
    });
    m_tab->findChild<QPushButton *>("btnClose100")->click();
    MRVMessageBox::setPresenter(nullptr);
    QCOMPARE(boxes, QStringList{"无法平仓/当前未选中持仓"});
    QTRY_COMPARE(m_tab->table()->rowCount(), 3);
    QCOMPARE(markedRows(), QList<int>{});
}

void TestAccountDetailPosition::volumeRule_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("held");
    QTest::addColumn<int>("lots");
    QTest::newRow("33% of 10") << 33 << 10 << 4;
    QTest::newRow("50% of 3") << 50 << 3 << 2;
    QTest::newRow("100% of 7") << 100 << 7 << 7;
    QTest::newRow("33% of 1") << 33 << 1 << 1;
    QTest::newRow("2% of 1") << 2 << 1 << 1;
    QTest::newRow("1% of 1") << 1 << 1 << 0;
    QTest::newRow("never above the holding") << 100 << 1 << 1;
}

void TestAccountDetailPosition::volumeRule()
{
    QFETCH(int, percent);
    QFETCH(int, held);
    QFETCH(int, lots);
    QCOMPARE(AccountDetailPosition::volumeOfPercent(percent, held), lots);
}

void TestAccountDetailPosition::clearAllRounds_data()
{
    // Rows by their holding accounts ("1,2" a merged row of accounts 1 and 2); the round each row
    // goes out in.
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QList<int>>("rounds");
    QStringList many;
    for (int i = 1; i <= 300; ++i)
        many << QString::number(i);
    QTest::newRow("one row each of 300 accounts goes out at once") << many << QVector<int>(300, 0).toList();
    QTest::newRow("one account's rows one pause apart") << QStringList{"1", "1", "1"} << QList<int>{0, 1, 2};
    QTest::newRow("accounts interleaved") << QStringList{"1", "2", "1", "3", "2"} << QList<int>{0, 0, 1, 0, 1};
    QTest::newRow("a merged row after its accounts' rows") << QStringList{"1", "2", "1,2", "3"}
                                                           << QList<int>{0, 0, 1, 0};
    QTest::newRow("rows after a merged row keep their order") << QStringList{"1,2", "2", "1", "3,2"}
                                                              << QList<int>{0, 1, 1, 2};
    QTest::newRow("no rows") << QStringList() << QList<int>();
}

void TestAccountDetailPosition::clearAllRounds()
{
    QFETCH(QStringList, rows);
    QFETCH(QList<int>, rounds);
    QList<AccountDetailPosition::PositionTableData> table;
    for (int i = 0; i < rows.size(); ++i) {
        AccountDetailPosition::PositionTableData row;
        row.m_instrumentID = QStringLiteral("row%1").arg(i);
        for (const QString &account : rows.at(i).split(QLatin1Char(','))) {
            AccountDetailPosition::PositionTableDataAccountItem item;
            item.m_accountID = account.toLongLong();
            row.m_accountItems << item;
        }
        table << row;
    }
    const QList<QList<AccountDetailPosition::PositionTableData>> got = AccountDetailPosition::clearRounds(table);
    QVector<int> roundOfRow(rows.size(), -1);
    for (int r = 0; r < got.size(); ++r) {
        QVERIFY(!got.at(r).isEmpty());
        QSet<qint64> accounts;
        for (const AccountDetailPosition::PositionTableData &row : got.at(r)) {
            roundOfRow[row.m_instrumentID.mid(3).toInt()] = r;
            for (const AccountDetailPosition::PositionTableDataAccountItem &item : row.m_accountItems) {
                QVERIFY2(!accounts.contains(item.m_accountID), "one account twice in a round");
                accounts.insert(item.m_accountID);
            }
        }
    }
    QCOMPARE(roundOfRow.toList(), rounds);
}

void TestAccountDetailPosition::customCloseButtonAndMenuPercentages()
{
    auto *button = m_tab->findChild<QPushButton *>("btnCloseCustom");
    auto *field = m_tab->findChild<QLineEdit *>("lineEditCloseCustom");
    QCOMPARE(button->text(), QStringLiteral("自定义"));
    QTest::keyClicks(field, QStringLiteral("25"));
    QCOMPARE(button->text(), QStringLiteral("平25%"));
    field->clear();
    QCOMPARE(button->text(), QStringLiteral("自定义"));
    QStringList boxes;
    MRVMessageBox::setPresenter([&boxes](const MRVMessageBox::Box &b) {
        boxes << b.title;
        return QMessageBox::Ok;
    });
    // A text that is no whole percent from 1 to 100 stays as typed and is refused with a word,
    // never read as another number ("1.5" was 15, "101" was 10).
    for (const QString &typed : {QStringLiteral("101"), QStringLiteral("1.5"), QStringLiteral("0"), QStringLiteral("5%")}) {
        field->clear();
        QTest::keyClicks(field, typed);
        QCOMPARE(field->text(), typed);
        QCOMPARE(button->text(), QStringLiteral("平%1%").arg(typed));
        boxes.clear();
        button->click();
        QCOMPARE(boxes, QStringList{QStringLiteral("平仓比例")});
    }
    field->clear();
    boxes.clear();
    button->click(); // an empty field does nothing
    QVERIFY(boxes.isEmpty());
    MRVMessageBox::setPresenter(nullptr);

    // "加仓30%" adds 33 %.
    QMap<QString, QVariant> data;
    for (QAction *menu : m_tab->contextMenu()->actions()) {
        if (menu->menu()) {
            for (QAction *a : menu->menu()->actions())
                data.insert(a->text(), a->data());
        }
    }
    QCOMPARE(data.value(QStringLiteral("加仓30%")).toInt(), 33);
    QCOMPARE(data.value(QStringLiteral("平仓50%")).toInt(), 50);
    QVERIFY(data.contains(QStringLiteral("反手100%")));

    Row row = baseRow();
    row.m_accountItems.first().m_position = 10;
    AccountDetailPosition::PositionTableDataAccountItem second;
    second.m_accountName = QStringLiteral("b");
    second.m_position = 1;
    row.m_accountItems << second;
    QCOMPARE(AccountDetailPosition::confirmationText(row, 33, QStringLiteral("平仓")),
             QStringLiteral("针对合约rb2605,\n账户a平仓4手\n账户b平仓1手\n共2个账户，合计5手"));
    // An account whose order would be refused is marked with its state; the total is what goes out.
    row.m_accountItems.first().m_accountID = 1;
    row.m_accountItems.last().m_accountID = 2;
    const auto downTwo = [](qint64 id) { return id == 2 ? QStringLiteral("已断开") : QString(); };
    QCOMPARE(AccountDetailPosition::confirmationText(row, 33, QStringLiteral("平仓"), downTwo),
             QStringLiteral("针对合约rb2605,\n账户a平仓4手\n账户b平仓1手（已断开，不下单）\n"
                            "共1个账户，合计4手；另1个账户未就绪，不下单"));
    row.m_accountItems.removeFirst();
    QCOMPARE(AccountDetailPosition::confirmationText(row, 100, QStringLiteral("平仓"), downTwo),
             QStringLiteral("针对合约rb2605,\n账户b平仓1手（已断开，不下单）\n共0个账户，合计0手；另1个账户未就绪，不下单"));

    // A merged row of 299 accounts: the first lines, how many accounts in all and the total lots.
    row.m_accountItems.clear();
    for (int i = 1; i <= 299; ++i) {
        AccountDetailPosition::PositionTableDataAccountItem item;
        item.m_accountName = QStringLiteral("x%1").arg(i);
        item.m_position = 2;
        row.m_accountItems << item;
    }
    const QStringList lines = AccountDetailPosition::confirmationText(row, 100, QStringLiteral("平仓")).split('\n');
    QCOMPARE(lines.size(), 1 + MRVMessageBox::listedAccounts + 2);
    QCOMPARE(lines.at(1), QStringLiteral("账户x1平仓2手"));
    QCOMPARE(lines.at(MRVMessageBox::listedAccounts + 1), QStringLiteral("……等299个账户"));
    QCOMPARE(lines.last(), QStringLiteral("共299个账户，合计598手"));
}

void TestAccountDetailPosition::noSelectedRowRefusesEveryAction()
{
    holdSameInstrument();
    QTRY_COMPARE(m_tab->table()->rowCount(), 4);
    QStringList boxes;
    MRVMessageBox::setPresenter([&boxes](const MRVMessageBox::Box &b) {
        boxes << b.title + QLatin1Char('/') + b.text;
        return QMessageBox::Ok;
    });
    QCOMPARE(m_tab->getSelectedPositionRow(), -1);
    m_tab->findChild<QPushButton *>("btnClose50")->click();
    // While the account table's marks rule, no row counts as selected, in either view.
    select(1);
    QCOMPARE(m_tab->getSelectedPositionRow(), 1);
    m_tab->highlightAccountPositions({m_a});
    QCOMPARE(m_tab->getSelectedPositionRow(), -1);
    m_tab->findChild<QRadioButton *>("rdoCombinePosition")->click();
    QTRY_COMPARE(m_tab->table()->rowCount(), 3);
    QCOMPARE(m_tab->getSelectedPositionRow(), -1);
    for (QAction *menu : m_tab->contextMenu()->actions()) {
        if (menu->menu() && menu->text() == QStringLiteral("平仓"))
            menu->menu()->actions().first()->trigger();
    }
    MRVMessageBox::setPresenter(nullptr);
    QCOMPARE(boxes, (QStringList{"无法平仓/当前未选中持仓", "无法平仓/当前未选中持仓"}));
}

QTEST_MAIN(TestAccountDetailPosition)
#include "tst_accountdetailposition.moc"
