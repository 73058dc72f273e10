// The detail tabs over both roads: a cloud account (trader manager and the simulated trade server)
// and a local one (local engine and the simulated counter front) holding the same instrument; the
// positions in both views, 可用 after a partial fill, cancels from the orders tab on both roads,
// and screenshots of the three tabs with live rows.
#include "form/detail/accountdetailfixture.h"
#include "form/detail/accountdetailorder.h"
#include "form/detail/accountdetailposition.h"
#include "form/detail/accountdetailtrade.h"
#include "manager/mrvaccountcommands.h"
#include "service/mrvbrokerinfomanager.h"
#include "service/mrvmasterdatamanager.h"
#include "manager/simthread.h"
#include "manager/userlogrecorder.h"
#include "model/mrvhttpmaster.h"
#include "sim/counterfront.h"
#include "sim/counterwire.h"
#include "sim/tradeaccounts.h"
#include "support/testworkspace.h"

// The fixture sets the engines' intervals and stops them; the tabs reach them through the port.
#include "localctp/localmanager/loctradeprocessmanager.h"
#include "localctp/localmanager/loctradeprocessunit.h"
#include "localctp/localmanager/locunitenvironment.h"
#include "trade/mrvtrader.h"
#include "trade/mrvtradermanager.h"

#include <QAction>
#include <QRadioButton>
#include <QTableWidget>
#include "manager/bothroads.h"
#include "quote/mrvinstrumentresolver.h"

#include <QtTest>

using namespace detailfixture;

namespace {

// The counter front, the trade server and the orders all name this one instrument, so the two
// accounts' positions can merge into a single row in the combined view.
const QString instrument = QStringLiteral("rb2605");
const QString cloudPassword = QStringLiteral("Cl0ud-Secret!");

// Takes the account by value and returns the changed copy, so it can be used in the member
// initialisers below.
MRVHttpAccount withLogin(MRVHttpAccount a, const QString &broker, const QString &password)
{
    a.brokerid = broker;
    a.accountPassword = password;
    return a;
}

// A missing item reads as an empty string, so a polled comparison simply tries again while the
// table is being filled.
QString cell(QTableWidget *t, int row, int column)
{
    const QTableWidgetItem *item = t->item(row, column);
    return item ? item->text() : QString();
}

} // namespace

// Qt Test runs the private slots in the order declared, and the cases build on each other: the
// first opens 10 cloud lots and 4 local ones, the second closes part of the local 4, and the
// screenshots show what is left. A case moved or run alone can lose the positions or trades it
// starts from.
class TestAccountDetailPeer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void positionsOfBothRoads();
    void availableFollowsWhatCloseOrdersStillHold();
    void cloudCancelFromTheMenu();
    void cloudRefusalIsLogged();
    void screenshots();

private:
    void order(const MRVHttpAccount &a, int direction, int offset, double price, int volume);
    int rowOfOrder(const QString &accountName, int status) const;
    QString resting(const MRVHttpAccount &a) const;

    TestWorkspace m_workspace;
    sim::CounterFront m_counter;
    SimThread m_sim;
    MRVHttpAccount m_cloud = withLogin(account(701, QStringLiteral("cloud1")), QStringLiteral("9999"), cloudPassword);
    MRVHttpAccount m_local = withLogin(account(801, QStringLiteral("880001"), MRVAccountRoad::Local),
                                       QStringLiteral("9999"), QStringLiteral("123456"));
    // Held by pointer so that the tabs are built only once both roads have started, and are
    // destroyed in cleanupTestCase before the managers stop.
    std::unique_ptr<AccountDetailPosition> m_positions;
    std::unique_ptr<AccountDetailOrder> m_orders;
    std::unique_ptr<AccountDetailTrade> m_trades;
};

// Brings things up in order of need: listening servers, the two roads, the tabs, then the
// accounts. A failure here makes Qt Test skip the cases.
void TestAccountDetailPeer::initTestCase()
{
    QVERIFY(m_workspace.isValid());
    loadReferenceData();
    qputenv("KORVEL_COUNTER_RECONNECT_MS", "20");
    // Port 0 lets the system pick a free port, so the address can be built only after this call.
    QVERIFY(m_counter.listen(0));
    m_counter.setInstrument(instrument, QStringLiteral("SHFE"), 10);
    // The third argument bounds what trades at this price, as the 2 does further down. With 0 the
    // local buy at 3605 rests, although the price is already 3601.
    m_counter.setPrice(instrument, 3601, 0);
    const QString front = QStringLiteral("tcp://127.0.0.1:%1").arg(m_counter.port());
    m_sim.startPeers([this, front](sim::SimPeers &p) {
        p.brokerList().setCounterFront(front);
        auto *accounts = new sim::TradeAccounts(p.trade(), &p);
        // The name and password must equal those in m_cloud, or the cloud login does not match an
        // account.
        accounts->addAccount(m_cloud.accountName, cloudPassword);
        // Bid 3600 and ask 3602 with 100 lots each: a buy of 10 at 3602 fills whole, while a buy
        // at 3400 rests.
        accounts->setMarket(instrument, 3600, 100, 3602, 100, 3601);
    });
    QVERIFY(startBothRoads(m_sim.tradePort()));
    m_positions = std::make_unique<AccountDetailPosition>();
    // A short interval keeps the polled waits on the positions table brief.
    m_positions->setRefreshIntervalMs(50);
    m_orders = std::make_unique<AccountDetailOrder>();
    m_trades = std::make_unique<AccountDetailTrade>();
    hub()->addAccountInit({m_cloud, m_local}, {});
    // Both accounts are started before either is waited for, so their logins can overlap.
    for (const MRVHttpAccount &a : {m_cloud, m_local})
        MRVAccountCommands::forAccount(a)->startAccounts({a}, nullptr, {});
    for (const MRVHttpAccount &a : {m_cloud, m_local})
        QTRY_COMPARE_WITH_TIMEOUT(hub()->findTraderDataByAccountID(a.id)->status, TraderStatusConfirmed, 15000);
    m_positions->selectedAccountChanged({m_cloud, m_local});
    m_orders->selectedAccountChanged({m_cloud, m_local});
    m_trades->selectedAccountChanged({m_cloud, m_local});
}

void TestAccountDetailPeer::cleanupTestCase()
{
    // The tabs go before the managers, so that no tab is left to react while the accounts are
    // taken down.
    m_positions.reset();
    m_orders.reset();
    m_trades.reset();
    MRVTraderManager::getInstance()->stopAllTradingSync();
    MRVTraderManager::getInstance()->clearAllTraders();
    // The cleared traders are deleted later on the manager's thread: ending it runs those
    // deletions now rather than leaving them to race the process's end (a leak under load).
    MRVTraderManager::getInstance()->shutdown();
    LOCTradeProcessManager *m = LOCTradeProcessManager::getInstance();
    m->stopAllProcessUnits();
    // The unit may be absent, which is fine; if it is there, its end is awaited for up to 10
    // seconds after the stop request above.
    if (LOCTradeProcessUnit *unit = m->getProcessUnit(QString::number(m_local.id)))
        QVERIFY(unit->wait(10000));
}

// forAccount picks the road, so one helper serves both accounts. It does not wait for a result:
// callers poll the hub, the rows or the table for the order's effect.
void TestAccountDetailPeer::order(const MRVHttpAccount &a, int direction, int offset, double price, int volume)
{
    // Each order its own custom number: on the local road it is the order's reference, part of its key.
    static int customNo = 100;
    MRVAccountCommands::forAccount(a)->insertOrder(QString::number(a.id), MRVInstrumentResolver::resolve(instrument),
                                                   MRVTradeDirectionType(direction),
                                                   MRVTradeOffsetType(offset), price, volume, ++customNo,
                                                   TradeOrderLimitPrice, TradeHedgeSpeculation, nullptr, {});
}

// Gives the first match, or -1 so that callers can poll for it. The index is into rows(), which
// the table may still trail, so callers compare the table's cell with the row before acting on it.
int TestAccountDetailPeer::rowOfOrder(const QString &accountName, int status) const
{
    const auto &rows = m_orders->rows();
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).accountName == accountName && rows.at(i).order.orderStatus == status)
            return i;
    }
    return -1;
}

void TestAccountDetailPeer::positionsOfBothRoads()
{
    order(m_cloud, 0, 0, 3602, 10); // fills at the server's ask
    order(m_local, 0, 0, 3605, 4);
    // The price moves only once the hub knows the order, so that the fill meets a buy already
    // resting at the counter.
    QTRY_VERIFY_WITH_TIMEOUT(!hub()->findTraderDataByAccountID(m_local.id)->orders.isEmpty(), 10000);
    m_counter.setPrice(instrument, 3601); // the counter fills the resting buy
    QTableWidget *t = m_positions->table();
    QTRY_COMPARE_WITH_TIMEOUT(m_positions->rows().size(), 2, 10000);
    // Two rows may exist before the fills are complete, so the shown volumes are polled until 10 +
    // 4 = 14.
    QTRY_COMPARE_WITH_TIMEOUT(cell(t, 0, AccountDetailPosition::PositionColumn).toInt()
                                  + cell(t, 1, AccountDetailPosition::PositionColumn).toInt(), 14, 10000);
    QCOMPARE(t->rowCount(), 3);
    QStringList names{cell(t, 0, AccountDetailPosition::AccountColumn), cell(t, 1, AccountDetailPosition::AccountColumn)};
    // Sorting makes the check independent of which account's row comes first.
    names.sort();
    QCOMPARE(names, (QStringList{"880001", "cloud1"}));
    QCOMPARE(cell(t, 2, 0), QStringLiteral("总计"));
    QCOMPARE(cell(t, 2, AccountDetailPosition::PositionColumn), QStringLiteral("14"));
    // No quote manager runs here: the price columns read "--".
    QCOMPARE(cell(t, 0, AccountDetailPosition::PriceDifferenceColumn), QStringLiteral("--"));

    m_positions->findChild<QRadioButton *>("rdoCombinePosition")->click();
    QTRY_COMPARE(t->rowCount(), 2);
    const AccountDetailPosition::PositionTableData merged = m_positions->rows().first();
    QCOMPARE(merged.m_position, 14);
    QCOMPARE(merged.m_accountItems.size(), 2);
    QCOMPARE(cell(t, 0, AccountDetailPosition::AccountColumn), QStringLiteral("cloud1,880001"));
    // The fill prices are read from the hub because the two servers decide them. The merged price
    // weights them by lots: 3602 for 10 and 3601 for 4, for example, would give 50424 / 14, about
    // 3601.71.
    const double cloudPrice = hub()->findTraderDataByAccountID(m_cloud.id)->positions.first().m_price;
    const double localPrice = hub()->findTraderDataByAccountID(m_local.id)->positions.first().m_price;
    QCOMPARE(merged.m_price, (cloudPrice * 10 + localPrice * 4) / 14);
    // The next case looks rows up by their first holder, which identifies the local account only
    // in the separate view.
    m_positions->findChild<QRadioButton *>("rdoSeparatePosition")->click();
    QTRY_COMPARE(t->rowCount(), 3);
}

void TestAccountDetailPeer::availableFollowsWhatCloseOrdersStillHold()
{
    // The local long of 4 (today's, on SHFE: closed with close-today): a close of 3 rests, then 2
    // of it trade. 可用 counts the 1 still held.
    order(m_local, 1, 2, 3700, 3);
    // Looks the row up afresh on each poll and returns a copy, since a refresh may replace the
    // rows. Without a local row it returns a default one.
    const auto localRow = [this] {
        for (const auto &r : m_positions->rows()) {
            if (r.m_accountItems.first().m_accountID == m_local.id)
                return r;
        }
        return AccountDetailPosition::PositionTableData();
    };
    QTRY_COMPARE_WITH_TIMEOUT(localRow().m_closingVolume, 3, 10000);
    QCOMPARE(localRow().m_position - localRow().m_closingVolume, 1);
    // The price reaches the close's limit but only 2 of its 3 lots trade: the position falls from
    // 4 to 2 and the held volume from 3 to 1, so 可用 stays at 1.
    m_counter.setPrice(instrument, 3700, 2);
    QTRY_COMPARE_WITH_TIMEOUT(localRow().m_position, 2, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(localRow().m_closingVolume, 1, 10000);

    // The local cancel of the rest reaches the counter; 可用 is the whole position again.
    int row = -1;
    // Asks isWorking instead of comparing one status, so the close is found although it is partly
    // traded.
    for (int i = 0; i < m_orders->rows().size() && row < 0; ++i) {
        const auto &r = m_orders->rows().at(i);
        if (r.accountId == m_local.id && r.order.m_offsetType == 2 && AccountDetailOrder::isWorking(r.order, r.accountId))
            row = i;
    }
    QVERIFY(row >= 0);
    QCOMPARE(m_orders->rows().at(row).order.volumnLeft, 1);
    // A click hits what the table shows, which follows the rows at the end of a turn.
    QTRY_VERIFY(m_orders->table()->rowCount() > row
                && cell(m_orders->table(), row, 14) == m_orders->rows().at(row).order.sysID);
    // Forgets the earlier requests, so an OrderAction seen below can only come from this cancel.
    m_counter.clearRequests();
    // The cancel action works on the current row, so the row is set before the trigger.
    m_orders->table()->setCurrentCell(row, 0);
    QVERIFY(m_orders->canCancelOrder(row));
    m_orders->cancelAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(m_counter.requests().cbegin(), m_counter.requests().cend(),
                                         [](const sim::CounterRequest &r) {
                                             return r.type == counterwire::OrderAction;
                                         }),
                             10000);
    QTRY_COMPARE_WITH_TIMEOUT(localRow().m_closingVolume, 0, 10000);
    QTRY_VERIFY(rowOfOrder(m_local.accountName, 3) >= 0);
}

void TestAccountDetailPeer::cloudCancelFromTheMenu()
{
    order(m_cloud, 0, 0, 3400, 2); // rests below the market
    QTRY_VERIFY_WITH_TIMEOUT(rowOfOrder(m_cloud.accountName, 0) >= 0, 10000);
    const int row = rowOfOrder(m_cloud.accountName, 0);
    QTRY_VERIFY(m_orders->table()->rowCount() > row
                && cell(m_orders->table(), row, 14) == m_orders->rows().at(row).order.sysID);
    // The order is followed by its id from here on, since its row index may change when the rows
    // do.
    const QString id = m_orders->rows().at(row).order.m_orderID;
    QCOMPARE(cell(m_orders->table(), row, 8), QStringLiteral("2")); // 可撤
    m_orders->table()->setCurrentCell(row, 0);
    QVERIFY(m_orders->cancelAction()->isEnabled() || m_orders->canCancelOrder(row));
    m_orders->cancelAction()->trigger();
    // The server's status-3 push updates the row.
    const auto cancelledRow = [&] {
        // Returns -1 both for a missing order and for one not yet cancelled, so the wait goes on
        // in either case.
        const auto &rows = m_orders->rows();
        for (int i = 0; i < rows.size(); ++i) {
            if (rows.at(i).order.m_orderID == id && rows.at(i).accountId == m_cloud.id)
                return rows.at(i).order.orderStatus == 3 ? i : -1;
        }
        return -1;
    };
    QTRY_VERIFY_WITH_TIMEOUT(cancelledRow() >= 0, 10000);
    // The text is polled because the table is filled after the rows change.
    QTRY_COMPARE(cell(m_orders->table(), cancelledRow(), 3), QStringLiteral("已取消"));
    QCOMPARE(cell(m_orders->table(), cancelledRow(), 8), QStringLiteral("--"));
    QCOMPARE(cell(m_orders->table(), cancelledRow(), 10), QStringLiteral("2")); // 已撤单
}

// Hands the tab an order directly, so that the tab can send a cancel for something the server
// never received.
void TestAccountDetailPeer::cloudRefusalIsLogged()
{
    // An order the server does not know: its reply refuses the cancel.
    const MRVOrderModel unknown = detailfixture::order(QStringLiteral("999999"), 0);
    m_orders->orderChanged(hub()->findTraderDataByAccountID(m_cloud.id), {unknown},
                           MRVTraderDataManager::OrderChangeAdded);
    // Created before the cancel so that it also catches the opening line, which is logged ahead of
    // the server's reply.
    UserLogRecorder log;
    AccountDetailOrder::OrderTableData row;
    row.order = unknown;
    row.accountName = m_cloud.accountName;
    row.accountId = m_cloud.id;
    m_orders->cancelOrder(row);
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("3:用户cloud1撤单时返回了错误，发生了CTP通用错误")), 10000);
    QCOMPARE(log.lines().first(), QStringLiteral("1:账号cloud1开始撤单。999999"));
}

void TestAccountDetailPeer::screenshots()
{
    m_trades->selectedAccountChanged({m_cloud, m_local});
    // Relies on the trades made by the earlier cases, at least one for each account.
    QTRY_VERIFY(m_trades->table()->rowCount() >= 2);
    // A failed check returns from the lambda only, so the remaining pictures are still attempted.
    // KORVEL_SCREENSHOT_DIR must be a string literal, as it is joined to the file name at compile
    // time, and the folder must exist because saving does not create it.
    const auto shoot = [](QWidget *w, const QString &name) {
        w->resize(1100, 320);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QVERIFY(w->grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/%1.png").arg(name)));
    };
    QCoreApplication::processEvents();
    shoot(m_positions.get(), QStringLiteral("accountdetail_positions_separate"));
    m_positions->findChild<QRadioButton *>("rdoCombinePosition")->click();
    QTRY_COMPARE(m_positions->table()->rowCount(), 2);
    shoot(m_positions.get(), QStringLiteral("accountdetail_positions_combined"));
    shoot(m_orders.get(), QStringLiteral("accountdetail_orders"));
    shoot(m_trades.get(), QStringLiteral("accountdetail_trades"));
}

// The moc output is included below because the Q_OBJECT class is defined in this source and not in
// a header.
QTEST_MAIN(TestAccountDetailPeer)
#include "tst_accountdetailpeer.moc"
