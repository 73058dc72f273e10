// The trades tab against the data hub fed through its own slots: the long and short sides, the
// cells with the time column, where new trades go and the row reported to the order windows, also
// while the rows are ahead of the table.
#include "form/detail/accountdetailtrade.h"
#include "form/detail/accountdetailfixture.h"

#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

using namespace detailfixture;

namespace {

// Builds a trade in which the price, volume, day and time are fixed, so tests tell trades apart by
// the ID. Direction 0 is a buy and 1 a sell; offset 0 opens, 1 closes and 2 closes today's
// position, as the row names in sides_data() show.
MRVTradeModel trade(const QString &id, int direction, int offset, const QString &instrument = QStringLiteral("rb2605"))
{
    MRVTradeModel t;
    t.m_tradeID = id;
    t.m_instrumentCode = instrument;
    t.m_directionType = direction;
    t.m_offsetType = offset;
    t.m_price = 3600;
    t.m_volumn = 2;
    t.m_tradeDay = QStringLiteral("20260612");
    t.m_tradeTime = QStringLiteral("09:30:01");
    return t;
}

// Reads the tab's own row list, not the table widget. The two can differ until the event loop has
// run, so a check on these IDs says nothing about what the table shows yet.
QStringList ids(const AccountDetailTrade &tab)
{
    QStringList result;
    for (const auto &r : tab.rows())
        result << r.trade.m_tradeID;
    return result;
}

} // namespace

// QtTest calls initTestCase() once, but init() and cleanup() around each test function and, for
// the data-driven ones, around each data row. So every row of sides() starts with a new tab.
class TestAccountDetailTrade : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void sides_data();
    void sides();
    void cells_data();
    void cells();
    void newTradesGoToTheTopOfTheirBlock();
    void statesAndSelection();
    void aClickActsOnTheRowItHit();

private:
    MRVHttpAccount m_a = account(21, QStringLiteral("a"));
    // A local account: its trade list is fed through slotLOCTraderTradeInit(), while that of m_a
    // goes through slotTraderTradeInit().
    MRVHttpAccount m_b = account(22, QStringLiteral("b"), MRVAccountRoad::Local);
    std::unique_ptr<AccountDetailTrade> m_tab;
};

void TestAccountDetailTrade::initTestCase()
{
    loadReferenceData();
}

void TestAccountDetailTrade::init()
{
    // As in the program, the tab is there before the accounts: it hears of them from the hub.
    m_tab = std::make_unique<AccountDetailTrade>();
    hub()->addAccountInit({m_a, m_b}, {});
    for (const MRVHttpAccount &a : {m_a, m_b})
        setStatus(a, TraderStatusConfirmed);
    m_tab->selectedAccountChanged({m_a, m_b});
}

void TestAccountDetailTrade::cleanup()
{
    // The tab goes before its accounts, so it no longer reacts while they are disconnected and
    // removed. The hub is not recreated between tests, and init() adds the same two accounts
    // again.
    m_tab.reset();
    for (const MRVHttpAccount &a : {m_a, m_b}) {
        setStatus(a, TraderStatusDisconnected);
        hub()->removeAccount(a);
    }
}

// The long side holds trades that open or close a long position: a buy that opens and a sell that
// closes. A sell with offset 1 is therefore long, a buy with offset 1 short. An offset outside the
// known ones, here 4, counts as short for both directions.
void TestAccountDetailTrade::sides_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("isLong");
    QTest::newRow("buy open") << 0 << 0 << true;
    QTest::newRow("sell open") << 1 << 0 << false;
    QTest::newRow("sell close") << 1 << 1 << true;
    QTest::newRow("sell close today") << 1 << 2 << true;
    QTest::newRow("buy close") << 0 << 1 << false;
    QTest::newRow("buy close today") << 0 << 2 << false;
    QTest::newRow("buy, unknown offset") << 0 << 4 << false;
    QTest::newRow("sell, unknown offset") << 1 << 4 << false;
}

void TestAccountDetailTrade::sides()
{
    QFETCH(int, direction);
    QFETCH(int, offset);
    QFETCH(bool, isLong);
    const MRVTradeModel t = trade(QStringLiteral("t"), direction, offset);
    QCOMPARE(AccountDetailTrade::isLongTrade(t), isLong);
    // The two sides must be exact opposites, so that a trade shows under one of the two filters
    // and never under both or neither.
    QCOMPARE(AccountDetailTrade::isShortTrade(t), !isLong);
    // Through the tab's filter buttons.
    hub()->slotTraderTradeInit(QString::number(m_a.id), {t});
    // The table is filled later than the rows, from the event loop, hence the waiting checks on
    // its row count here and after each click.
    QTRY_COMPARE(m_tab->table()->rowCount(), 1);
    m_tab->findChild<QRadioButton *>("rdoLongTrade")->click();
    QTRY_COMPARE(m_tab->table()->rowCount(), isLong ? 1 : 0);
    m_tab->findChild<QRadioButton *>("rdoShortTrade")->click();
    QTRY_COMPARE(m_tab->table()->rowCount(), isLong ? 0 : 1);
    QCOMPARE(m_tab->tradeFilter(), int(AccountDetailTrade::ShortTrades));
}

// The expected cells are, in order: time, product name, instrument, direction, offset, price,
// volume and account name. The price 3600.24 set in cells() is shown with the instrument's
// decimals: 3600 for rb2605, 3600.2 for IF2606.
void TestAccountDetailTrade::cells_data()
{
    QTest::addColumn<QString>("instrument");
    QTest::addColumn<QString>("day");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("rb, 0 decimals") << "rb2605" << "20260612"
                                    << QStringList{"2026/06/12 09:30:01", "螺纹钢", "rb2605", "卖", "平今", "3600", "2", "a"};
    QTest::newRow("IF, 1 decimal") << "IF2606" << "20260612"
                                   << QStringList{"2026/06/12 09:30:01", "沪深300", "IF2606", "卖", "平今", "3600.2", "2", "a"};
    // With no instrument found, name and code both become "--" and the price falls back to three
    // decimals, 3600.240.
    QTest::newRow("unknown instrument") << "zz2609" << "20260612"
                                        << QStringList{"2026/06/12 09:30:01", "--", "--", "卖", "平今", "3600.240", "2", "a"};
    // Seven characters do not make a full date, so the day stays without slashes.
    QTest::newRow("short day as received") << "rb2605" << "2026061"
                                           << QStringList{"2026061 09:30:01", "螺纹钢", "rb2605", "卖", "平今", "3600", "2", "a"};
    // The space between day and time is kept even when the day is empty, so the cell starts with a
    // blank.
    QTest::newRow("no day") << "rb2605" << ""
                            << QStringList{" 09:30:01", "螺纹钢", "rb2605", "卖", "平今", "3600", "2", "a"};
}

void TestAccountDetailTrade::cells()
{
    QFETCH(QString, instrument);
    QFETCH(QString, day);
    QFETCH(QStringList, expected);
    MRVTradeModel t = trade(QStringLiteral("t"), 1, 2, instrument);
    t.m_price = 3600.24;
    t.m_tradeDay = day;
    QCOMPARE(AccountDetailTrade::tradeCells(t, QStringLiteral("a")), expected);
}

void TestAccountDetailTrade::newTradesGoToTheTopOfTheirBlock()
{
    const QString a = QString::number(m_a.id);
    hub()->slotTraderTradeInit(a, {trade("a1", 0, 0), trade("a2", 0, 0)});
    hub()->slotLOCTraderTradeInit(QString::number(m_b.id), {});
    QTRY_COMPARE(m_tab->table()->rowCount(), 2);
    // Lets any rebuild still pending run first, so that the count taken next can only grow through
    // the new trade.
    QCoreApplication::processEvents();
    const int refills = m_tab->tableRebuildCount();
    hub()->slotTraderTrade(a, trade("a3", 0, 1)); // a buy close: short side
    // Compared without waiting: the new trade must be in the rows as soon as the slot returns,
    // above the older a1 and a2.
    QCOMPARE(ids(*m_tab), (QStringList{"a3", "a1", "a2"}));
    QCOMPARE(m_tab->table()->item(0, 4)->text(), QStringLiteral("平仓"));
    // An unchanged count shows that the new row was put into the existing table without a rebuild.
    QCOMPARE(m_tab->tableRebuildCount(), refills);
    // A trade of the empty block of b goes to the top of the table.
    m_tab->tradeChanged(hub()->findTraderDataByAccountID(m_b.id), {trade("b1", 0, 0)},
                        MRVTraderDataManager::TradeChangeAdded);
    QCOMPARE(ids(*m_tab), (QStringList{"b1", "a3", "a1", "a2"}));
    QCOMPARE(m_tab->table()->item(0, 7)->text(), QStringLiteral("b"));
    // The short filter keeps only the buy close.
    m_tab->findChild<QRadioButton *>("rdoShortTrade")->click();
    // The rows follow the filter at once, the table only later, so just the second check waits.
    QCOMPARE(ids(*m_tab), (QStringList{"a3"}));
    QTRY_COMPARE(m_tab->table()->rowCount(), 1);
}

void TestAccountDetailTrade::statesAndSelection()
{
    const QString a = QString::number(m_a.id);
    hub()->slotTraderTradeInit(a, {trade("a1", 0, 0), trade("a2", 1, 0, "IF2606")});
    QTRY_COMPARE(m_tab->table()->rowCount(), 2);

    QSignalSpy spy(m_tab.get(), &AccountDetailTrade::tradeTableDataSelected);
    m_tab->table()->setRangeSelected(QTableWidgetSelectionRange(0, 0, 1, AccountDetailTrade::columnCount - 1), true);
    QVERIFY(!spy.isEmpty());
    // Selecting both rows may emit more than once, so only the last signal is read. It must carry
    // the second row, a2, with its account.
    const auto row = spy.last().at(0).value<AccountDetailTrade::TradeTableData>();
    QCOMPARE(row.trade.m_tradeID, QStringLiteral("a2"));
    QCOMPARE(row.trade.m_instrumentCode, QStringLiteral("IF2606"));
    QCOMPARE(row.accountName, QStringLiteral("a"));
    QCOMPARE(row.accountId, m_a.id);

    // Leaving the ready states drops the account's trades; logging in again shows nothing until
    // its trade list arrives.
    setStatus(m_a, TraderStatusDisconnected);
    QTRY_COMPARE(m_tab->table()->rowCount(), 0);
    setStatus(m_a, TraderStatusLoggingIn);
    setStatus(m_a, TraderStatusConfirmed);
    // Gives a rebuild the chance to bring old trades back before the plain comparison with 0.
    QCoreApplication::processEvents();
    QCOMPARE(m_tab->table()->rowCount(), 0);
    hub()->slotTraderTradeInit(a, {trade("a1", 0, 0)});
    QTRY_COMPARE(m_tab->table()->rowCount(), 1);
    // An account renamed shows its new name from the next rebuild on.
    MRVHttpAccount renamed = m_a;
    renamed.accountName = QStringLiteral("a-new");
    QVERIFY(hub()->updateAccount(renamed));
    // The rename alone leaves the cell as it was. The click that follows forces the rebuild, and
    // a1, a buy that opens, passes the long filter, so the row is still there to read.
    QCOMPARE(m_tab->table()->item(0, 7)->text(), QStringLiteral("a"));
    m_tab->findChild<QRadioButton *>("rdoLongTrade")->click();
    QTRY_COMPARE(m_tab->table()->item(0, 7)->text(), QStringLiteral("a-new"));
}

void TestAccountDetailTrade::aClickActsOnTheRowItHit()
{
    hub()->slotTraderTradeInit(QString::number(m_a.id), {trade("a1", 0, 0)});
    m_tab->tradeChanged(hub()->findTraderDataByAccountID(m_b.id), {trade("b1", 0, 0), trade("b2", 1, 0)},
                        MRVTraderDataManager::TradeChangeAll);
    QTRY_COMPARE(m_tab->table()->rowCount(), 3);
    QCoreApplication::processEvents();
    QCOMPARE(ids(*m_tab), (QStringList{"a1", "b1", "b2"}));
    // In one turn a goes down (its rows go, the table waits for the turn's end) and the user clicks
    // the second table row, b1.
    QSignalSpy spy(m_tab.get(), &AccountDetailTrade::tradeTableDataSelected);
    setStatus(m_a, TraderStatusDisconnected);
    // The rows have already lost a1 while the table still shows a1, b1, b2, so the same index now
    // means different trades in each.
    QCOMPARE(ids(*m_tab), (QStringList{"b1", "b2"}));
    // Table row 1 shows b1, but index 1 of the rows is b2. Using the table row directly as an
    // index would report the wrong trade.
    m_tab->table()->setCurrentCell(1, 0);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.first().at(0).value<AccountDetailTrade::TradeTableData>().trade.m_tradeID, QStringLiteral("b1"));
    // The gone row reports nothing.
    m_tab->table()->setCurrentCell(0, 0);
    QCOMPARE(spy.size(), 1);
}

// The test class with Q_OBJECT is defined in this source file, so its moc output has to be
// included here, after the class.
QTEST_MAIN(TestAccountDetailTrade)
#include "tst_accountdetailtrade.moc"
