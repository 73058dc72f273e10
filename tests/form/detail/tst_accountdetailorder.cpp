// The orders tab against the data hub fed through its own slots: cells, the three filters, where
// new orders go, when the table is left alone, the batch cancel's choice of orders, the row
// reported to the order windows and a click that acts on the row it hit while the rows are ahead of
// the table.
#include "form/detail/accountdetailorder.h"
#include "db/mrvlocaldbmanager.h"
#include "form/detail/accountdetailfixture.h"
#include "service/mrvlogmanager.h"
#include "service/mrvordergroupmanager.h"
#include "manager/userlogrecorder.h"
#include "support/testworkspace.h"
#include "support/userpeer.h"
#include "trade/mrvtradermanager.h"
#include "model/locordermodel.h"

#include <QAction>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

using namespace detailfixture;

class TestAccountDetailOrder : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void cells_data();
    void cells();
    void filters_data();
    void filters();
    void newOrdersGoToTheTopOfTheirBlock();
    void changesKeepTheRowsPlaces();
    void changesOutsideTheFilterLeaveTheTableAlone();
    void onlyConfirmingAndReadyAccountsAreShown();
    void changesAreWrittenInPlaceAndRemovalsShareOneRefill();
    void aStreamOfChangesIsPaintedOncePerInterval();
    void selectionReportsTheLastSelectedRow();
    void menuOffersCancelOnlyForWorkingOrdersOfReadyAccounts();
    void batchCancelTakesTheSelectedAccountsGroup();
    void aClickActsOnTheRowItHit();
    void aRefillKeepsTheChosenOrder();
    void aLoginTakenOverElsewhereMarksTheCloudAccountsRows();
    void heldConditionalOrdersShowTheirTrigger();

private:
    // Four working orders of account a on show, the table filled.
    void showFourWorkingOrders();
    QStringList tableColumn(int column) const;
    void selectRows(int first, int last);

    TestWorkspace m_workspace;
    MRVHttpAccount m_a = account(11, QStringLiteral("a"));
    MRVHttpAccount m_b = account(12, QStringLiteral("b"));
    MRVHttpAccount m_c = account(13, QStringLiteral("c"), MRVAccountRoad::Local);
    std::unique_ptr<AccountDetailOrder> m_tab;
};

void TestAccountDetailOrder::initTestCase()
{
    QVERIFY(m_workspace.isValid());
    QCOMPARE(MRVLocalDBManager::instance()->dbInit(), 1);
    loadReferenceData();
    // Cloud cancels go through the trader manager, which refuses accounts it has no trader for.
    MRVTraderManager::getInstance()->init();
}

void TestAccountDetailOrder::cleanupTestCase()
{
    MRVTraderManager::getInstance()->stopAllTradingSync();
    MRVTraderManager::getInstance()->clearAllTraders();
    // The cleared traders are deleted later on the manager's thread: ending it runs those
    // deletions now rather than leaving them to race the process's end (a leak under load).
    MRVTraderManager::getInstance()->shutdown();
}

void TestAccountDetailOrder::init()
{
    // As in the program, the tab is there before the accounts: it hears of them from the hub.
    m_tab = std::make_unique<AccountDetailOrder>();
    hub()->addAccountInit({m_a, m_b, m_c}, {});
    for (const MRVHttpAccount &a : {m_a, m_b, m_c})
        setStatus(a, TraderStatusConfirmed);
    m_tab->selectedAccountChanged({m_a, m_b, m_c});
}

void TestAccountDetailOrder::cleanup()
{
    m_tab.reset();
    for (const MRVHttpAccount &a : {m_a, m_b, m_c}) {
        setStatus(a, TraderStatusDisconnected);
        hub()->removeAccount(a);
    }
}

QStringList TestAccountDetailOrder::tableColumn(int column) const
{
    QStringList texts;
    for (int r = 0; r < m_tab->table()->rowCount(); ++r)
        texts << m_tab->table()->item(r, column)->text();
    return texts;
}

void TestAccountDetailOrder::selectRows(int first, int last)
{
    QTableWidget *t = m_tab->table();
    t->setRangeSelected(QTableWidgetSelectionRange(first, 0, last, AccountDetailOrder::columnCount - 1), true);
}

void TestAccountDetailOrder::cells_data()
{
    QTest::addColumn<QString>("instrument");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("expected");
    // 5 ordered, 3 left (none when filled); price 3600.24, average 3601.6, stop 0.
    const auto row = [](const char *name, const char *instrument, int status, QStringList cells) {
        QTest::newRow(name) << QString::fromLatin1(instrument) << status << cells;
    };
    row("no fill, product decimals 0", "rb2605", 0,
        {"09:01:02", "螺纹钢", "rb2605", "未成交", "卖", "平今", "3600", "5", "3", "2", "0", "3602", "投机", "0", "S1",
         "a"});
    row("partly filled, 1 decimal", "IF2606", 1,
        {"09:01:02", "沪深300", "IF2606", "部分成交", "卖", "平今", "3600.2", "5", "3", "2", "0", "3601.6", "投机", "0.0",
         "S1", "a"});
    row("filled", "rb2605", 2,
        {"09:01:02", "螺纹钢", "rb2605", "已成交", "卖", "平今", "3600", "5", "--", "5", "0", "3602", "投机", "0", "S1",
         "a"});
    row("cancelled", "rb2605", 3,
        {"09:01:02", "螺纹钢", "rb2605", "已取消", "卖", "平今", "3600", "5", "--", "2", "3", "3602", "投机", "0", "S1",
         "a"});
    row("error", "rb2605", 4,
        {"09:01:02", "螺纹钢", "rb2605", "错误", "卖", "平今", "3600", "5", "--", "2", "0", "3602", "投机", "0", "S1",
         "a"});
    row("unknown instrument, 3 decimals", "zz2609", 5,
        {"09:01:02", "--", "--", "已触发", "卖", "平今", "3600.240", "5", "--", "2", "0", "3601.600", "投机", "0.000",
         "S1", "a"});
}

void TestAccountDetailOrder::cells()
{
    QFETCH(QString, instrument);
    QFETCH(int, status);
    QFETCH(QStringList, expected);
    MRVOrderModel o = order(QStringLiteral("1"), status, instrument);
    o.insertTime = QStringLiteral("09:01:02");
    o.m_directionType = 1;
    o.m_offsetType = 2;
    o.m_price = 3600.24;
    o.averagePrice = 3601.6;
    o.volumnLeft = status == 2 ? 0 : 3;
    o.sysID = QStringLiteral("S1");
    QCOMPARE(AccountDetailOrder::orderCells(o, QStringLiteral("a"), 0), expected);
}

void TestAccountDetailOrder::filters_data()
{
    QTest::addColumn<int>("filter");
    QTest::addColumn<QStringList>("shown");
    // One order per status 0 to 5, ids "s0" .. "s5".
    QTest::newRow("all") << 0 << QStringList{"s0", "s1", "s2", "s3", "s4", "s5"};
    QTest::newRow("working") << 1 << QStringList{"s0", "s1"};
    QTest::newRow("cancelled") << 2 << QStringList{"s3", "s4"};
}

void TestAccountDetailOrder::filters()
{
    QFETCH(int, filter);
    QFETCH(QStringList, shown);
    QList<MRVOrderModel> orders;
    for (int s = 0; s <= 5; ++s)
        orders << order(QStringLiteral("s%1").arg(s), s);
    hub()->slotTraderOrderInit(QString::number(m_a.id), orders);
    QRadioButton *buttons[] = {m_tab->findChild<QRadioButton *>("rdoAllOrder"),
                               m_tab->findChild<QRadioButton *>("rdoActiveOrder"),
                               m_tab->findChild<QRadioButton *>("rdoCancelledOrder")};
    buttons[filter]->click();
    QCOMPARE(m_tab->orderFilter(), filter);
    QTRY_COMPARE(m_tab->table()->rowCount(), shown.size());
    QCOMPARE(tableColumn(14).size(), shown.size());
    QStringList ids;
    for (const auto &r : m_tab->rows())
        ids << r.order.m_orderID;
    QCOMPARE(ids, shown);
}

void TestAccountDetailOrder::newOrdersGoToTheTopOfTheirBlock()
{
    const QString a = QString::number(m_a.id);
    const QString b = QString::number(m_b.id);
    hub()->slotTraderOrderInit(a, {order("a1", 0), order("a2", 0)});
    hub()->slotTraderOrderInit(b, {order("b1", 0)});
    QTRY_COMPARE(m_tab->table()->rowCount(), 3);
    const int refills = m_tab->tableRebuildCount();
    hub()->slotTraderOrderUpdate(b, order("b2", 0), 2); // new
    hub()->slotTraderOrderUpdate(a, order("a3", 0), 2);
    QStringList ids;
    for (const auto &r : m_tab->rows())
        ids << r.order.m_orderID;
    QCOMPARE(ids, (QStringList{"a3", "a1", "a2", "b2", "b1"}));
    QCOMPARE(tableColumn(15), (QStringList{"a", "a", "a", "b", "b"}));
    QCOMPARE(m_tab->tableRebuildCount(), refills); // inserted, not rebuilt
    // A full rebuild lists each account's orders in the order the tab received them.
    m_tab->findChild<QRadioButton *>("rdoActiveOrder")->click();
    ids.clear();
    for (const auto &r : m_tab->rows())
        ids << r.order.m_orderID;
    QCOMPARE(ids, (QStringList{"a1", "a2", "a3", "b1", "b2"}));
}

// A change replaces its row where it stands or, leaving the filter, takes it out; the blocks stay
// right for the next new order.
void TestAccountDetailOrder::changesKeepTheRowsPlaces()
{
    const QString a = QString::number(m_a.id);
    const QString b = QString::number(m_b.id);
    hub()->slotTraderOrderInit(a, {order("a1", 0), order("a2", 0)});
    hub()->slotTraderOrderInit(b, {order("b1", 0)});
    m_tab->findChild<QRadioButton *>("rdoActiveOrder")->click();
    QTRY_COMPARE(m_tab->table()->rowCount(), 3);
    hub()->slotTraderOrderUpdate(b, order("b2", 0), 2); // new: top of b's block
    hub()->slotTraderOrderUpdate(b, order("b2", 1), 1); // changed: stays there
    hub()->slotTraderOrderUpdate(a, order("a1", 2), 1); // filled: leaves the working filter
    hub()->slotTraderOrderUpdate(a, order("a2", 2), 1); // a's block is gone
    hub()->slotTraderOrderUpdate(a, order("a3", 0), 2); // a block of its own at the top
    hub()->slotTraderOrderUpdate(b, order("b3", 0), 2);
    QStringList ids;
    for (const auto &r : m_tab->rows())
        ids << r.order.m_orderID + QLatin1Char('/') + QString::number(r.order.orderStatus);
    QCOMPARE(ids, (QStringList{"a3/0", "b3/0", "b2/1", "b1/0"}));
    QTRY_COMPARE(tableColumn(15), (QStringList{"a", "b", "b", "b"}));
    QCOMPARE(tableColumn(3).at(2), QStringLiteral("部分成交"));
}

void TestAccountDetailOrder::changesOutsideTheFilterLeaveTheTableAlone()
{
    const QString a = QString::number(m_a.id);
    hub()->slotTraderOrderInit(a, {order("f", 2), order("w", 0)});
    m_tab->findChild<QRadioButton *>("rdoActiveOrder")->click();
    QTRY_COMPARE(m_tab->table()->rowCount(), 1);
    QCoreApplication::processEvents();
    const int refills = m_tab->tableRebuildCount();
    MRVOrderModel f = order("f", 2);
    f.statusMessage = QStringLiteral("全部成交");
    hub()->slotTraderOrderUpdate(a, f, 1); // filled stays filled
    QCoreApplication::processEvents();
    QCOMPARE(m_tab->tableRebuildCount(), refills);
    // The working order fills: it leaves the working filter.
    hub()->slotTraderOrderUpdate(a, order("w", 2), 1);
    QTRY_COMPARE(m_tab->table()->rowCount(), 0);
    QCOMPARE(m_tab->tableRebuildCount(), refills + 1);
}

void TestAccountDetailOrder::onlyConfirmingAndReadyAccountsAreShown()
{
    const QString a = QString::number(m_a.id);
    hub()->slotTraderOrderInit(a, {order("a1", 0)});
    QTRY_COMPARE(m_tab->table()->rowCount(), 1);
    setStatus(m_a, TraderStatusDisconnected); // drops the orders
    QTRY_COMPARE(m_tab->table()->rowCount(), 0);
    setStatus(m_a, TraderStatusLoggingIn); // online but not shown
    hub()->slotTraderOrderInit(a, {order("a1", 0)});
    QCoreApplication::processEvents();
    QCOMPARE(m_tab->table()->rowCount(), 0);
    setStatus(m_a, TraderStatusConfirming); // no rebuild of its own
    QCoreApplication::processEvents();
    QCOMPARE(m_tab->table()->rowCount(), 0);
    hub()->slotTraderOrderInit(a, {order("a1", 0), order("a2", 1)});
    QTRY_COMPARE(m_tab->table()->rowCount(), 2);
    // An account unchecked in the account table leaves the table.
    m_tab->selectedAccountChanged({m_b});
    QTRY_COMPARE(m_tab->table()->rowCount(), 0);
}

void TestAccountDetailOrder::changesAreWrittenInPlaceAndRemovalsShareOneRefill()
{
    const QString a = QString::number(m_a.id);
    const QStringList ids = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    QList<MRVOrderModel> orders;
    for (const QString &id : ids)
        orders << order(id, 0);
    hub()->slotTraderOrderInit(a, orders);
    m_tab->findChild<QRadioButton *>("rdoActiveOrder")->click();
    QTRY_COMPARE(m_tab->table()->rowCount(), 10);
    QCoreApplication::processEvents();
    selectRows(4, 4);
    const int refills = m_tab->tableRebuildCount();
    // Changes that stay shown are in the table before the turn ends, without a refill; the
    // selection stays.
    for (const QString &id : ids)
        hub()->slotTraderOrderUpdate(a, order(id, 1), 1);
    QCOMPARE(tableColumn(3), QStringList(QVector<QString>(10, QStringLiteral("部分成交")).toList()));
    QCOMPARE(m_tab->table()->selectedItems().size(), AccountDetailOrder::columnCount);
    QCOMPARE(m_tab->table()->selectedItems().first()->row(), 4);
    QCoreApplication::processEvents();
    QCOMPARE(m_tab->tableRebuildCount(), refills);
    // Rows leaving the filter cost one refill at the end of the turn; the changes after them in the
    // same turn wait for it and show there.
    hub()->slotTraderOrderUpdate(a, order("2", 2), 1);
    hub()->slotTraderOrderUpdate(a, order("7", 3), 1);
    hub()->slotTraderOrderUpdate(a, order("9", 0), 1);
    QCOMPARE(m_tab->tableRebuildCount(), refills);
    QTRY_COMPARE(m_tab->tableRebuildCount(), refills + 1);
    QCoreApplication::processEvents();
    QCOMPARE(m_tab->tableRebuildCount(), refills + 1);
    QCOMPARE(tableColumn(14).size(), 8);
    QStringList expected(QVector<QString>(8, QStringLiteral("部分成交")).toList());
    expected[7] = QStringLiteral("未成交");
    QCOMPARE(tableColumn(3), expected);
}

// The shown table under a push in every turn: each change is in the table at once, but the cells are
// repainted at most once per interval, and the last change is painted when the stream ends.
void TestAccountDetailOrder::aStreamOfChangesIsPaintedOncePerInterval()
{
    const QString a = QString::number(m_a.id);
    QList<MRVOrderModel> orders;
    for (int i = 0; i < 5; ++i)
        orders << order(QString::number(i), 0);
    hub()->slotTraderOrderInit(a, orders);
    QTRY_COMPARE(m_tab->table()->rowCount(), 5);

    struct PaintTimes : QObject
    {
        QElapsedTimer clock;
        QVector<qint64> at;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                at << clock.nsecsElapsed();
            return false;
        }
    } paints;
    paints.clock.start();
    m_tab->table()->viewport()->installEventFilter(&paints);
    m_tab->resize(900, 300);
    m_tab->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
    QTRY_VERIFY(!paints.at.isEmpty());
    QTest::qWait(AccountDetailPaintPacer::intervalMs + 10); // a quiet spell

    // After a quiet spell a change is painted in its own turn.
    int painted = paints.at.size();
    hub()->slotTraderOrderUpdate(a, order("0", 1), 1);
    QCOMPARE(m_tab->table()->item(0, 3)->text(), QStringLiteral("部分成交"));
    QCoreApplication::processEvents();
    QCOMPARE(paints.at.size(), painted + 1);

    // A change in each of 40 turns: always in the table at once, painted at most once per interval.
    painted = paints.at.size();
    const AccountDetailPaintPacer &pacer = m_tab->tablePacer();
    bool held = false;
    qint64 lastChange = 0;
    for (int turn = 0; turn < 40; ++turn) {
        const int status = turn / 5 % 2 == 0 ? 1 : 0; // each round of the five orders flips them
        hub()->slotTraderOrderUpdate(a, order(QString::number(turn % 5), status), 1);
        lastChange = paints.clock.nsecsElapsed();
        QCOMPARE(m_tab->table()->item(turn % 5, 3)->text(),
                 status == 0 ? QStringLiteral("未成交") : QStringLiteral("部分成交"));
        held = held || pacer.holding();
        QCoreApplication::processEvents();
    }
    QVERIFY(held);
    QTRY_VERIFY(!pacer.holding());
    QTRY_VERIFY(paints.at.last() > lastChange);
    const qint64 minGap = qint64(AccountDetailPaintPacer::intervalMs - 1) * 1000000;
    for (int i = painted; i < paints.at.size(); ++i)
        QVERIFY2(paints.at.at(i) - paints.at.at(i - 1) >= minGap, qPrintable(QString::number(i)));
}

void TestAccountDetailOrder::selectionReportsTheLastSelectedRow()
{
    hub()->slotTraderOrderInit(QString::number(m_a.id), {order("a1", 0), order("a2", 0, "IF2606")});
    QTRY_COMPARE(m_tab->table()->rowCount(), 2);
    QSignalSpy spy(m_tab.get(), &AccountDetailOrder::orderTableDataSelected);
    selectRows(0, 1);
    QVERIFY(!spy.isEmpty());
    const auto row = spy.last().at(0).value<AccountDetailOrder::OrderTableData>();
    QCOMPARE(row.order.m_orderID, QStringLiteral("a2"));
    QCOMPARE(row.order.m_instrumentCode, QStringLiteral("IF2606"));
    QCOMPARE(row.accountName, QStringLiteral("a"));
    QCOMPARE(row.accountId, m_a.id);
    // A refill reports nothing.
    spy.clear();
    m_tab->findChild<QRadioButton *>("rdoActiveOrder")->click();
    QCoreApplication::processEvents();
    QVERIFY(spy.isEmpty());
}

void TestAccountDetailOrder::menuOffersCancelOnlyForWorkingOrdersOfReadyAccounts()
{
    hub()->slotTraderOrderInit(QString::number(m_a.id), {order("w", 1), order("f", 2)});
    QTRY_COMPARE(m_tab->table()->rowCount(), 2);
    QVERIFY(m_tab->canCancelOrder(0));
    QVERIFY(!m_tab->canCancelOrder(1));
    QVERIFY(!m_tab->canCancelOrder(2));
    QVERIFY(!m_tab->canCancelOrder(-1));
    setStatus(m_a, TraderStatusConfirming);
    QVERIFY(!m_tab->canCancelOrder(0));
}

void TestAccountDetailOrder::batchCancelTakesTheSelectedAccountsGroup()
{
    // Accounts a and b got one order each from one click (group g1, custom number 101); c's order
    // has the same id as a's but belongs to another group. The server then numbered again: b's
    // order of a later click (g3, with a's order 6) carries b's old id 9 under another number.
    auto sent = [](const QString &id, int customNo) {
        MRVOrderModel o = order(id, 0);
        o.custom = customNo;
        return o;
    };
    MRVOrderGroupManager *groups = MRVOrderGroupManager::instance();
    groups->login(1);
    QVERIFY(groups->addOrder("g1", "7", m_a.id, 1, 101).id != 0);
    QVERIFY(groups->addOrder("g1", "9", m_b.id, 1, 101).id != 0);
    QVERIFY(groups->addOrder("g2", "7", m_c.id, 1, hub()->batchKey(m_c.id, "7", 202).customNo).id != 0);
    QVERIFY(groups->addOrder("g3", "6", m_a.id, 1, 303).id != 0);
    QVERIFY(groups->addOrder("g3", "9", m_b.id, 1, 303).id != 0);
    hub()->slotTraderOrderInit(QString::number(m_a.id), {sent("7", 101), sent("6", 303)});
    hub()->slotTraderOrderInit(QString::number(m_b.id), {sent("9", 101), sent("9", 303)});
    hub()->slotTraderOrderUpdate(QString::number(m_b.id), order("5", 0), 2);
    QTRY_COMPARE(m_tab->table()->rowCount(), 5);
    // The local account's list as its counter would report it.
    m_tab->orderChanged(hub()->findTraderDataByAccountID(m_c.id), {sent("7", 202)},
                        MRVTraderDataManager::OrderChangeAll);
    QTRY_COMPARE(m_tab->table()->rowCount(), 6);
    auto rowOf = [this](qint64 account, const QString &id) {
        for (int i = 0; i < m_tab->rows().size(); ++i) {
            if (m_tab->rows().at(i).accountId == account && m_tab->rows().at(i).order.m_orderID == id)
                return i;
        }
        return -1;
    };

    UserLogRecorder log;
    selectRows(rowOf(m_a.id, "7"), rowOf(m_a.id, "7"));
    m_tab->cancelSameProductPriceOrderActionTriggeredSlot(false);
    // Nothing is started: both cloud cancels are refused by the trader manager.
    QTRY_COMPARE(log.lines().filter(QStringLiteral("撤单时返回了服务器端错误")).size(), 2);
    QStringList started = log.lines().filter(QStringLiteral("开始撤单"));
    QCOMPARE(started, (QStringList{"1:账号a开始撤单。7", "1:账号b开始撤单。9"}));
    QVERIFY(log.contains(QStringLiteral("3:用户a撤单时返回了服务器端错误，未能找到该账户")));
    QVERIFY(log.contains(QStringLiteral("3:用户b撤单时返回了服务器端错误，未能找到该账户")));
    // The later click's batch: b's order under the number of that click only.
    log.clear();
    m_tab->table()->clearSelection();
    selectRows(rowOf(m_a.id, "6"), rowOf(m_a.id, "6"));
    m_tab->cancelSameProductPriceOrderActionTriggeredSlot(false);
    QTRY_COMPARE(log.lines().filter(QStringLiteral("撤单时返回了服务器端错误")).size(), 2);
    started = log.lines().filter(QStringLiteral("开始撤单"));
    started.sort();
    QCOMPARE(started, (QStringList{"1:账号a开始撤单。6", "1:账号b开始撤单。9"}));

    // A single cancel of the local account's order: its engine has no unit for it.
    log.clear();
    m_tab->cancelOrder(m_tab->rows().at(rowOf(m_c.id, "7")));
    QTRY_VERIFY(log.contains(QStringLiteral("3:用户c撤单时返回了服务器端错误，未能找到该账户")));
    QCOMPARE(log.lines().first(), QStringLiteral("1:账号c开始撤单。7"));

    // An order no group knows (its store failed, it is another day's, it was sent elsewhere) is at
    // least cancelled itself.
    log.clear();
    m_tab->table()->clearSelection();
    selectRows(rowOf(m_b.id, "5"), rowOf(m_b.id, "5"));
    m_tab->cancelSameProductPriceOrderActionTriggeredSlot(false);
    QTRY_COMPARE(log.lines().filter(QStringLiteral("开始撤单")), QStringList{"1:账号b开始撤单。5"});

    // A local counter's ids (front, session, reference) never come back within the day, and after a
    // restart of the terminal its orders report their reference in place of the terminal's number:
    // stored as the order window stores it, the local order still belongs to its batch.
    const QString local = QStringLiteral("1001|1|8");
    QVERIFY(groups->addOrder("g4", "4", m_a.id, 1, 404).id != 0);
    QVERIFY(groups->addOrder("g4", local, m_c.id, 1, hub()->batchKey(m_c.id, local, 404).customNo).id != 0);
    hub()->slotTraderOrderUpdate(QString::number(m_a.id), sent("4", 404), 2);
    m_tab->orderChanged(hub()->findTraderDataByAccountID(m_c.id), {sent("7", 202), sent(local, 8)},
                        MRVTraderDataManager::OrderChangeAll);
    QTRY_COMPARE(m_tab->table()->rowCount(), 8);
    // The previous cancel's refusal comes back later than its start: not this batch's.
    QTRY_VERIFY(log.contains(QStringLiteral("3:用户b撤单时返回了服务器端错误，未能找到该账户")));
    log.clear();
    m_tab->table()->clearSelection();
    selectRows(rowOf(m_a.id, "4"), rowOf(m_a.id, "4"));
    m_tab->cancelSameProductPriceOrderActionTriggeredSlot(false);
    QTRY_COMPARE(log.lines().filter(QStringLiteral("撤单时返回了服务器端错误")).size(), 2);
    started = log.lines().filter(QStringLiteral("开始撤单"));
    started.sort();
    QCOMPARE(started, (QStringList{"1:账号a开始撤单。4", "1:账号c开始撤单。" + local}));
}

void TestAccountDetailOrder::aClickActsOnTheRowItHit()
{
    const QString a = QString::number(m_a.id);
    showFourWorkingOrders();
    const QString above = m_tab->rows().at(1).order.m_orderID;
    const QString clicked = m_tab->rows().at(2).order.m_orderID;
    QSignalSpy spy(m_tab.get(), &AccountDetailOrder::orderTableDataSelected);
    UserLogRecorder log;

    // In one turn the order above is cancelled (its row leaves the filter, the table waits for the
    // turn's end) and the user clicks the third table row and "撤单".
    hub()->slotTraderOrderUpdate(a, order(above, 3), 1);
    QCOMPARE(m_tab->rows().size(), 3);
    selectRows(2, 2);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.last().at(0).value<AccountDetailOrder::OrderTableData>().order.m_orderID, clicked);
    m_tab->cancelAction()->trigger();
    QTRY_COMPARE(log.lines().filter(QStringLiteral("开始撤单")), QStringList{QStringLiteral("1:账号a开始撤单。") + clicked});

    // A click on a row whose order has just left acts on nothing.
    QCoreApplication::processEvents();
    QCOMPARE(m_tab->table()->rowCount(), 3);
    m_tab->table()->clearSelection();
    spy.clear();
    log.clear();
    hub()->slotTraderOrderUpdate(a, order(m_tab->rows().at(0).order.m_orderID, 3), 1);
    selectRows(0, 0);
    QVERIFY(spy.isEmpty());
    m_tab->cancelAction()->trigger();
    m_tab->cancelBatchAction()->trigger();
    QCoreApplication::processEvents();
    QVERIFY(log.lines().filter(QStringLiteral("开始撤单")).isEmpty());
}

void TestAccountDetailOrder::showFourWorkingOrders()
{
    hub()->slotTraderOrderInit(QString::number(m_a.id), {order("0", 0), order("1", 0), order("2", 0), order("3", 0)});
    m_tab->findChild<QRadioButton *>("rdoActiveOrder")->click();
    QTRY_COMPARE(m_tab->table()->rowCount(), 4);
    QCoreApplication::processEvents();
}

void TestAccountDetailOrder::aRefillKeepsTheChosenOrder()
{
    const QString a = QString::number(m_a.id);
    showFourWorkingOrders();
    const QString above = m_tab->rows().at(1).order.m_orderID;
    const QString chosen = m_tab->rows().at(2).order.m_orderID;
    selectRows(2, 2);

    // The order above is cancelled elsewhere: its row leaves and the table is refilled, the chosen
    // order one row up and still the one "撤单" reads.
    hub()->slotTraderOrderUpdate(a, order(above, 3), 1);
    QTRY_COMPARE(m_tab->table()->rowCount(), 3);
    const QList<QTableWidgetItem *> selected = m_tab->table()->selectedItems();
    QVERIFY(!selected.isEmpty());
    for (const QTableWidgetItem *item : selected)
        QCOMPARE(m_tab->rows().at(item->row()).order.m_orderID, chosen);
}

QTEST_MAIN(TestAccountDetailOrder)
#include "tst_accountdetailorder.moc"

// The same user logs in on another terminal: the trade server now reports the cloud accounts
// there, and their rows say they are not live; the local account's are.
void TestAccountDetailOrder::aLoginTakenOverElsewhereMarksTheCloudAccountsRows()
{
    hub()->initConnections();
    hub()->slotTraderOrderInit(QString::number(m_a.id), {order("a1", 0)});
    QTRY_COMPARE(m_tab->table()->rowCount(), 1);
    QCOMPARE(tableColumn(15), QStringList{"a"});

    UserPeer centre;
    QVERIFY(centre.start());
    UserPeerLogin login(centre);
    QVERIFY(login.takeOver());
    QTRY_COMPARE(tableColumn(15), QStringList{QStringLiteral("a（非实时）")});
    QCOMPARE(hub()->shownAccountName(m_c.id, m_c.accountName), m_c.accountName);
}

// A conditional order held for its trigger reads "未触发" on both roads, with its stop price and, where
// the peer prices it at the trigger, its price mode; once triggered it reads as the order it became,
// and a cancel keeps the stop price shown.
void TestAccountDetailOrder::heldConditionalOrdersShowTheirTrigger()
{
    MRVOrderModel cloud = order(QStringLiteral("c1"), 0);
    cloud.volumnLeft = cloud.volumn;
    cloud.m_price = 0;
    cloud.conditionType = '5';
    cloud.stopPrice = 3650;
    cloud.priceType = '8';
    hub()->slotTraderOrderInit(QString::number(m_a.id), {cloud});
    LOCOrderModel local;
    local.m_orderID = QStringLiteral("7|1|000000000021");
    local.m_instrumentID = QStringLiteral("rb2605");
    local.m_volume = 2;
    local.m_volumeLeft = 2;
    local.m_price = 3390;
    local.m_orderStatus = LOC_OST_NoTrade;
    local.m_contingentCondition = '7';
    local.m_stopPrice = 3400;
    local.m_timeCondition = '5';
    local.m_priceType = '2';
    hub()->slotLOCTraderOrderInit(QString::number(m_c.id), {local});
    QTRY_COMPARE(m_tab->table()->rowCount(), 2);
    const auto cellsOf = [this](const QString &id) {
        for (const auto &r : m_tab->rows()) {
            if (r.order.m_orderID == id)
                return AccountDetailOrder::orderCells(r.order, r.accountName, r.accountId);
        }
        return QStringList();
    };
    const auto shown = [&](const QString &id) {
        const QStringList c = cellsOf(id);
        return c.isEmpty() ? QStringList() : QStringList{c.at(3), c.at(6), c.at(13)};
    };
    QCOMPARE(shown(QStringLiteral("c1")), (QStringList{"未触发", "对手价", "3650"}));
    QCOMPARE(shown(local.m_orderID), (QStringList{"未触发", "3390", "3400"}));
    // The table shows what the cells say.
    QTRY_VERIFY(tableColumn(3).contains(QStringLiteral("未触发")) && tableColumn(13).contains(QStringLiteral("3400")));

    local.m_orderStatus = LOC_OST_Triggered;
    hub()->slotLOCTraderOrderUpdate(QString::number(m_c.id), local, 1);
    QCOMPARE(shown(local.m_orderID), (QStringList{"已触发", "3390", "3400"}));
    local.m_orderStatus = LOC_OST_Canceled;
    hub()->slotLOCTraderOrderAction(QString::number(m_c.id), local);
    QCOMPARE(shown(local.m_orderID), (QStringList{"已取消", "3390", "3400"}));

    // Part of it traded: no longer waiting, whatever its status says.
    cloud.volumnLeft = 3;
    cloud.tradeVolumn = 2;
    cloud.m_price = 3651;
    hub()->slotTraderOrderUpdate(QString::number(m_a.id), cloud, 1);
    QCOMPARE(shown(QStringLiteral("c1")), (QStringList{"未成交", "3651", "3650"}));
}
