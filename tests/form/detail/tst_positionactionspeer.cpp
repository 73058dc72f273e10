// The positions tab's trading actions against the simulated trade and quote servers and the
// simulated counter front: closes split into close-today and close on SHFE, the add's percentage,
// distinct custom numbers, the result lines, the refused price, the reverse, the clear-all's cancels
// and paced closes, a combined row over both roads and an account going down (before the click and
// while the box is open), and a repeated local reverse.
#include "form/detail/accountdetailposition.h"
#include "localctp/localmanager/loctradeprocessmanager.h"
#include "localctp/localmanager/loctradeprocessunit.h"
#include "custom/mrvmessagebox.h"
#include "manager/bothroads.h"
#include "manager/mrvaccountcommands.h"
#include "manager/simthread.h"
#include "manager/userlogrecorder.h"
#include "form/shell/shellmetatypes.h"
#include "manager/mrvmetatypes.h"
#include "quote/mrvquotemanager.h"
#include "quote/mrvquoteregisttype.h"
#include "sim/counterfront.h"
#include "sim/quotemarket.h"
#include "sim/tradeaccounts.h"
#include "sim/tradeserver.h"
#include "sim/trademessages.h"
#include "support/logcapture.h"
#include "support/modaldriver.h"
#include "support/quotepeerqueries.h"
#include "support/testworkspace.h"
#include "trade/mrvtradermanager.h"
#include "util/mrvstartupvalues.h"
#include "util/mrvstringutil.h"
#include "quote/mrvinstrumentresolver.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QThread>
#include <QtTest>

namespace {

const QString rb = QStringLiteral("rb2405");
const QString m = QStringLiteral("m2405");
const QString password = QStringLiteral("Pw-Act10n!");

MRVHttpAccount cloud(qint64 id, const QString &name)
{
    MRVHttpAccount a;
    a.id = id;
    a.accountName = name;
    a.localRemoteType = qint8(MRVAccountRoad::Cloud);
    a.brokerid = QStringLiteral("9999");
    a.accountPassword = password;
    return a;
}

sim::InstrumentTerms terms(const QString &id, const QString &product)
{
    sim::InstrumentTerms t;
    t.instrumentId = id;
    t.productId = product;
    t.priceTick = 1.0;
    t.multiple = 10;
    return t;
}

struct Sent
{
    QString instrument;
    int direction;
    int offset;
    int volume;
    int custom;
    double price;
    int status;
    QString id;
};

MRVTraderDataManager *hub()
{
    return MRVTraderDataManager::getInstance();
}

} // namespace

class TestPositionActionsPeer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void closeSplits_data();
    void closeSplits();
    void addTakesThePercentageAndNumbersNeverRepeat();
    void refusalsAndResultLines();
    void reverseSendsTheCloudCommand();
    void screenshot();
    void anEmptySideSendsNothing();
    void clearAllCancelsThenClosesEachAccountsRowsApart();
    void combinedRowOverBothRoadsAndAnAccountGoingDown();
    void aCloseSendsTheRowItConfirmed();
    void aSecondLocalReverseIsRepeated();
    void aQuoteOfAnEarlierSessionPricesNothing();

private:
    QList<Sent> sent(const MRVHttpAccount &a);
    QMessageBox::StandardButton answer(const MRVMessageBox::Box &box);
    void baseline();
    int rowOf(const MRVHttpAccount &a, const QString &instrument) const;
    void selectRow(const MRVHttpAccount &a, const QString &instrument);
    // Whether the table row shows the instrument's long row of these accounts (names joined by ",").
    bool tableShows(int row, const QString &instrument, const QString &accounts) const;
    int held(const MRVHttpAccount &a, const QString &instrument) const;
    QAction *menuAction(const QString &text) const;
    void order(const MRVHttpAccount &a, const QString &instrument, int direction, int offset, double price, int volume);
    QList<counterwire::Message> counterOrders();
    int hubHeld(const MRVHttpAccount &a, const QString &instrument) const;

    TestWorkspace m_workspace;
    sim::CounterFront m_counter;
    SimThread m_sim;
    sim::TradeAccounts *m_accounts = nullptr; // on the peers' thread
    sim::QuoteMarket *m_market = nullptr;     // on the peers' thread
    QHash<QString, int> m_seen;
    MRVQuoteManager *m_quotes = nullptr;
    QStringList m_boxes;
    bool m_answerOk = true;
    std::function<void()> m_whileOpen; // runs while a box is open, before it is answered
    // a: rb long 5 (3 today), m long 4; b: rb long 5 of yesterday; c: rb long 10 (8 today), m long 2;
    // d: rb short 3 of yesterday
    MRVHttpAccount m_a = cloud(7101, QStringLiteral("act1"));
    MRVHttpAccount m_b = cloud(7102, QStringLiteral("act2"));
    MRVHttpAccount m_c = cloud(7103, QStringLiteral("act3"));
    MRVHttpAccount m_d = cloud(7104, QStringLiteral("act4"));
    // e and f: rb long 2 of yesterday each; the local account: rb long 3 of today at the counter
    MRVHttpAccount m_e = cloud(7105, QStringLiteral("act5"));
    MRVHttpAccount m_f = cloud(7106, QStringLiteral("act6"));
    // g and h: rb long 2 of yesterday each
    MRVHttpAccount m_g = cloud(7107, QStringLiteral("act7"));
    MRVHttpAccount m_h = cloud(7108, QStringLiteral("act8"));
    // i: rb long 2 and m long 1 of yesterday, for the quote outage
    MRVHttpAccount m_i = cloud(7109, QStringLiteral("act9"));
    MRVHttpAccount m_local = peerAccount(7201, 1, QStringLiteral("880001"), QStringLiteral("123456"));
    std::unique_ptr<AccountDetailPosition> m_tab;
};

void TestPositionActionsPeer::initTestCase()
{
    QVERIFY(m_workspace.isValid());
    registerSharedMetaTypes();
    registerShellMetaTypes();
    qputenv("KORVEL_COUNTER_RECONNECT_MS", "20");
    QVERIFY(m_counter.listen(0));
    m_counter.setInstrument(rb, QStringLiteral("SHFE"), 10);
    m_counter.setPrice(rb, 3892, 0); // no fills until a test allows some
    const QString front = QStringLiteral("tcp://127.0.0.1:%1").arg(m_counter.port());
    m_sim.startPeers([this, front](sim::SimPeers &p) {
        p.brokerList().setCounterFront(front);
        m_market = new sim::QuoteMarket(p.quote(), sim::MarketFixture::standard(), 20240101, &p);
        auto *accounts = new sim::TradeAccounts(p.trade(), &p);
        accounts->setInstrument(terms(rb, QStringLiteral("rb")));
        accounts->setInstrument(terms(m, QStringLiteral("m")));
        for (const MRVHttpAccount &a : {m_a, m_b, m_c, m_d, m_e, m_f, m_g, m_h, m_i})
            accounts->addAccount(a.accountName, password);
        accounts->book(m_a.accountName)->addYesterdayPosition(rb, 0, 2, 3880);
        accounts->book(m_a.accountName)->addYesterdayPosition(m, 0, 4, 3250);
        accounts->book(m_b.accountName)->addYesterdayPosition(rb, 0, 5, 3880);
        accounts->book(m_c.accountName)->addYesterdayPosition(rb, 0, 2, 3880);
        accounts->book(m_c.accountName)->addYesterdayPosition(m, 0, 2, 3250);
        accounts->book(m_d.accountName)->addYesterdayPosition(rb, 1, 3, 3880);
        accounts->book(m_e.accountName)->addYesterdayPosition(rb, 0, 2, 3880);
        accounts->book(m_f.accountName)->addYesterdayPosition(rb, 0, 2, 3880);
        accounts->book(m_g.accountName)->addYesterdayPosition(rb, 0, 2, 3880);
        accounts->book(m_h.accountName)->addYesterdayPosition(rb, 0, 2, 3880);
        accounts->book(m_i.accountName)->addYesterdayPosition(rb, 0, 2, 3880);
        accounts->book(m_i.accountName)->addYesterdayPosition(m, 0, 1, 3250);
        // A crossed market: every order priced from the quote server's snapshot fills at once,
        // resting orders below it stay.
        accounts->setMarket(rb, 4300, 100000, 3600, 100000, 3900);
        accounts->setMarket(m, 3700, 100000, 2900, 100000, 3250);
        m_accounts = accounts;
    });
    QVERIFY(startBothRoads(m_sim.tradePort()));

    // The local reverse asks the quote server for its snapshot at the program's configured address.
    m_quotes = startProgramQuotes(m_sim.quotePort());
    QTRY_VERIFY_WITH_TIMEOUT(m_quotes->isInitFinished(), 15000);
    QVERIFY(m_quotes->registQuote(MRVQuoteRegistType_RegistSimple, true, {rb, m}, {}));
    QTRY_VERIFY_WITH_TIMEOUT(m_quotes->getInstrumentQuoteSnapshot(rb).buy1Price < MRVInstrumentQuoteModel::NoPrice
                                 && m_quotes->getInstrumentQuoteSnapshot(m).buy1Price < MRVInstrumentQuoteModel::NoPrice,
                             15000);

    MRVMessageBox::setPresenter([this](const MRVMessageBox::Box &box) { return answer(box); });
    m_tab = std::make_unique<AccountDetailPosition>();
    m_tab->setRefreshIntervalMs(50);
    m_tab->setClearAllWaits(3000, 300);
    const QList<MRVHttpAccount> clouds{m_a, m_b, m_c, m_d, m_e, m_f, m_g, m_h, m_i};
    hub()->addAccountInit(clouds + QList<MRVHttpAccount>{m_local}, {});
    MRVAccountCommands::forRoad(MRVAccountRoad::Cloud)->startAccounts(clouds, nullptr, {});
    MRVAccountCommands::forRoad(MRVAccountRoad::Local)->startAccounts({m_local}, nullptr, {});
    for (const MRVHttpAccount &a : clouds + QList<MRVHttpAccount>{m_local})
        QTRY_COMPARE_WITH_TIMEOUT(hub()->findTraderDataByAccountID(a.id)->status, TraderStatusConfirmed, 15000);
    // The local account's 3 lots: a resting buy the counter then fills.
    order(m_local, rb, 0, 0, 3900, 3);
    QTRY_COMPARE_WITH_TIMEOUT(counterOrders().size(), 1, 10000);
    m_counter.setPrice(rb, 3892, 3);
    QTRY_COMPARE_WITH_TIMEOUT(hubHeld(m_local, rb), 3, 15000);
    // Today's lots: 3 for the first, 8 for the third.
    order(m_a, rb, 0, 0, 3892, 3);
    order(m_c, rb, 0, 0, 3892, 8);
    m_tab->selectedAccountChanged({m_a, m_b, m_c, m_d});
    QTRY_COMPARE_WITH_TIMEOUT(held(m_a, rb), 5, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(held(m_c, rb), 10, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(held(m_a, m), 4, 15000);
}

void TestPositionActionsPeer::cleanupTestCase()
{
    MRVMessageBox::setPresenter(nullptr);
    m_tab.reset();
    MRVTraderManager::getInstance()->stopAllTradingSync();
    MRVTraderManager::getInstance()->clearAllTraders();
    // The cleared traders are deleted later on the manager's thread: ending it runs those
    // deletions now rather than leaving them to race the process's end (a leak under load).
    MRVTraderManager::getInstance()->shutdown();
    LOCTradeProcessManager *local = LOCTradeProcessManager::getInstance();
    local->stopAllProcessUnits();
    if (LOCTradeProcessUnit *unit = local->getProcessUnit(QString::number(m_local.id)))
        QVERIFY(unit->wait(10000));
    QVERIFY(stopProgramQuotes());
}

void TestPositionActionsPeer::init()
{
    m_boxes.clear();
    m_answerOk = true;
    m_whileOpen = nullptr;
    baseline();
}

QMessageBox::StandardButton TestPositionActionsPeer::answer(const MRVMessageBox::Box &box)
{
    m_boxes << box.title + QLatin1Char('/') + box.text;
    if (m_whileOpen)
        std::exchange(m_whileOpen, nullptr)();
    return m_answerOk ? QMessageBox::Ok : QMessageBox::Cancel;
}

void TestPositionActionsPeer::order(const MRVHttpAccount &a, const QString &instrument, int direction, int offset,
                                    double price, int volume)
{
    static int customNo = 500;
    MRVAccountCommands::forAccount(a)->insertOrder(QString::number(a.id), MRVInstrumentResolver::resolve(instrument),
                                                   MRVTradeDirectionType(direction),
                                                   MRVTradeOffsetType(offset), price, volume, ++customNo,
                                                   TradeOrderLimitPrice, TradeHedgeSpeculation, nullptr, {});
}

QList<Sent> TestPositionActionsPeer::sent(const MRVHttpAccount &a)
{
    QList<Sent> out;
    m_sim.onPeers([this, &a, &out](sim::SimPeers &) {
        const QList<sim::BookOrder> orders = m_accounts->book(a.accountName)->orders();
        for (int i = m_seen.value(a.accountName); i < orders.size(); ++i) {
            const sim::BookOrder &o = orders.at(i);
            out.append({o.instrumentId, o.direction, o.offset, o.volume, o.custom, o.price, o.status, o.orderId});
        }
    });
    return out;
}

void TestPositionActionsPeer::baseline()
{
    m_sim.onPeers([this](sim::SimPeers &) {
        for (const MRVHttpAccount &a : {m_a, m_b, m_c, m_d, m_e, m_f, m_g, m_h, m_i})
            m_seen[a.accountName] = m_accounts->book(a.accountName)->orders().size();
    });
}

QList<counterwire::Message> TestPositionActionsPeer::counterOrders()
{
    return m_counter.book(QStringLiteral("9999"), m_local.accountName).orders;
}

int TestPositionActionsPeer::hubHeld(const MRVHttpAccount &a, const QString &instrument) const
{
    int lots = 0;
    for (const MRVInvestorPositionModel &p : hub()->findTraderDataByAccountID(a.id)->positions) {
        if (p.m_instrumentID == instrument && p.m_directionType == 0)
            lots += p.m_position;
    }
    return lots;
}

int TestPositionActionsPeer::rowOf(const MRVHttpAccount &a, const QString &instrument) const
{
    const auto &rows = m_tab->rows();
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).m_instrumentID == instrument && rows.at(i).m_accountItems.first().m_accountID == a.id)
            return i;
    }
    return -1;
}

int TestPositionActionsPeer::held(const MRVHttpAccount &a, const QString &instrument) const
{
    const int r = rowOf(a, instrument);
    return r < 0 ? 0 : m_tab->rows().at(r).m_position;
}

bool TestPositionActionsPeer::tableShows(int row, const QString &instrument, const QString &accounts) const
{
    const QTableWidget *t = m_tab->table();
    return row >= 0 && t->rowCount() > row && t->item(row, AccountDetailPosition::InstrumentColumn)
           && t->item(row, AccountDetailPosition::InstrumentColumn)->text() == instrument
           && t->item(row, AccountDetailPosition::AccountColumn)->text() == accounts;
}

void TestPositionActionsPeer::selectRow(const MRVHttpAccount &a, const QString &instrument)
{
    // The table follows the rows at the end of a turn; a click hits what the table shows.
    QTRY_VERIFY(tableShows(rowOf(a, instrument), instrument, a.accountName));
    m_tab->table()->setCurrentCell(rowOf(a, instrument), 1);
    QCOMPARE(m_tab->getSelectedPositionRow(), rowOf(a, instrument));
}

QAction *TestPositionActionsPeer::menuAction(const QString &text) const
{
    for (QAction *menu : m_tab->contextMenu()->actions()) {
        if (!menu->menu())
            continue;
        for (QAction *a : menu->menu()->actions()) {
            if (a->text() == text)
                return a;
        }
    }
    return nullptr;
}

void TestPositionActionsPeer::closeSplits_data()
{
    QTest::addColumn<int>("account");
    QTest::addColumn<QString>("instrument");
    QTest::addColumn<QString>("button");
    // "direction offset volume flag" per order at the server (the legs travel on separate command
    // connections, so the order they arrive in is not theirs)
    QTest::addColumn<QStringList>("orders");
    QTest::newRow("SHFE long 5 with 3 today") << 0 << rb << "btnClose100" << QStringList{"1 2 3 1", "1 1 2 0"};
    QTest::newRow("SHFE short of yesterday only") << 3 << rb << "btnClose100" << QStringList{"0 1 3 0"};
    QTest::newRow("SHFE 50% of 10 with 8 today") << 2 << rb << "btnClose50" << QStringList{"1 2 5 1"};
    QTest::newRow("DCE one close") << 0 << m << "btnClose100" << QStringList{"1 1 4 0"};
}

void TestPositionActionsPeer::closeSplits()
{
    QFETCH(int, account);
    QFETCH(QString, instrument);
    QFETCH(QString, button);
    QFETCH(QStringList, orders);
    const MRVHttpAccount a = QList<MRVHttpAccount>{m_a, m_b, m_c, m_d}.at(account);
    UserLogRecorder log;
    selectRow(a, instrument);
    m_tab->findChild<QPushButton *>(button)->click();
    QCOMPARE(m_boxes.size(), 1);
    QVERIFY2(m_boxes.first().startsWith(QStringLiteral("确认平仓/针对合约%1,\n账户%2平仓").arg(instrument, a.accountName)),
             qPrintable(m_boxes.first()));
    QTRY_COMPARE_WITH_TIMEOUT(sent(a).size(), orders.size(), 10000);
    const MRVInstrumentQuoteModel quote = m_quotes->getInstrumentQuoteSnapshot(instrument);
    QStringList got;
    for (const Sent &s : sent(a)) {
        got << QStringLiteral("%1 %2 %3 %4").arg(s.direction).arg(s.offset).arg(s.volume).arg(s.custom & 1);
        QCOMPARE(s.price, double(s.direction == 1 ? quote.buy1Price : quote.sell1Price));
    }
    got.sort();
    orders.sort();
    QCOMPARE(got, orders);
    if (orders.size() == 2) // the two legs of one account share the stamp
        QCOMPARE(sent(a).at(0).custom & ~1, sent(a).at(1).custom & ~1);
    // A success writes only the start lines.
    QTest::qWait(100);
    QVERIFY(!log.lines().isEmpty());
    for (const QString &line : log.lines())
        QVERIFY2(line.startsWith(QStringLiteral("1:账号%1开始平").arg(a.accountName)), qPrintable(line));
}

void TestPositionActionsPeer::addTakesThePercentageAndNumbersNeverRepeat()
{
    selectRow(m_b, rb);
    QAction *add30 = menuAction(QStringLiteral("加仓30%"));
    QVERIFY(add30);
    add30->trigger();
    add30->trigger(); // within the same second
    QCOMPARE(m_boxes.first(), QStringLiteral("确认加仓/针对合约rb2405,\n账户act2加仓2手"));
    QTRY_COMPARE_WITH_TIMEOUT(sent(m_b).size(), 2, 10000);
    const QList<Sent> orders = sent(m_b);
    for (const Sent &s : orders) {
        QCOMPARE(s.offset, 0);
        QCOMPARE(s.direction, 0);
        QCOMPARE(s.volume, 2); // 33 % of 5
        QCOMPARE(s.price, double(m_quotes->getInstrumentQuoteSnapshot(rb).sell1Price));
    }
    QVERIFY(orders.at(0).custom != orders.at(1).custom);
    // Cancelled in the box: nothing goes out.
    baseline();
    m_answerOk = false;
    add30->trigger();
    QTest::qWait(200);
    QVERIFY(sent(m_b).isEmpty());
}

void TestPositionActionsPeer::refusalsAndResultLines()
{
    // The server answers inserts with a refusal code (its book still takes them): the reply line
    // names the account, the leg and the reason. b holds 9, 4 of them today: 33 % is 3 of today's.
    m_sim.onPeers([](sim::SimPeers &p) {
        sim::TradeReplyScript refuse;
        refuse.code = -20;
        p.trade().setScript(sim::tradecmd::orderInsert, refuse);
    });
    UserLogRecorder log;
    // The two adds above filled at once, but their lots reach the row only after the trader's
    // position query and the tab's next refresh.
    QTRY_VERIFY_WITH_TIMEOUT(held(m_b, rb) == 9 && m_tab->rows().at(rowOf(m_b, rb)).m_tdPosition == 4, 15000);
    selectRow(m_b, rb);
    m_tab->findChild<QPushButton *>("btnClose33")->click();
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("3:用户act2平今仓下单时返回了错误，当前风控状态禁止开仓")), 10000);
    m_sim.onPeers([](sim::SimPeers &p) { p.trade().clearScript(sim::tradecmd::orderInsert); });
    QTRY_COMPARE_WITH_TIMEOUT(held(m_b, rb), 6, 10000);

    // An account that is not ready gets its state; the others of the row still go out.
    log.clear();
    baseline();
    MRVTraderManager::getInstance()->stopTrading({m_d}, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(MRVTraderManager::getInstance()->getTraderStatus(QString::number(m_d.id))
                                 != TraderStatusConfirmed,
                             10000);
    AccountDetailPosition::PositionTableData row = m_tab->rows().at(rowOf(m_b, rb));
    AccountDetailPosition::PositionTableDataAccountItem stopped;
    stopped.m_accountID = m_d.id;
    stopped.m_accountName = m_d.accountName;
    stopped.m_position = 3;
    row.m_accountItems.prepend(stopped);
    row.m_accountItems.last().m_position = 1; // 1 % of 1 lot is nothing: no order, no line
    m_tab->closePositionDirect(row, 1);
    QTRY_VERIFY(std::any_of(log.lines().cbegin(), log.lines().cend(), [](const QString &l) {
        return l.startsWith(QStringLiteral("3:账户act4当前状态为")) && l.endsWith(QStringLiteral("，无法平仓下单"));
    }));
    QTest::qWait(100);
    QCOMPARE(log.lines().size(), 1);
    QVERIFY(sent(m_b).isEmpty());
}

void TestPositionActionsPeer::reverseSendsTheCloudCommand()
{
    UserLogRecorder log;
    selectRow(m_b, rb);
    menuAction(QStringLiteral("反手100%"))->trigger();
    QCOMPARE(m_boxes.last(), QStringLiteral("确认反手/针对多仓合约rb2405,\n账户act2反手6手"));
    // The server closes the long 9 and opens a short 9.
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(m_b, rb) >= 0 && m_tab->rows().at(rowOf(m_b, rb)).m_directionType == 1
                                 && held(m_b, rb) == 6,
                             15000);
    QCOMPARE(log.lines().first(), QStringLiteral("1:账号act2开始平多仓反手下单。rb2405 反手"));
}

void TestPositionActionsPeer::anEmptySideSendsNothing()
{
    // The quote server's best bid of m goes: a close, which sells, has no price.
    const auto setBid = [this](double bid) {
        m_sim.onPeers([this, bid](sim::SimPeers &) { m_market->pushItems(m, {{sim::PushField::Bid1, bid}}); });
    };
    m_tab->selectedAccountChanged({m_b, m_c});
    setBid(100000000.0);
    QTRY_VERIFY_WITH_TIMEOUT(m_quotes->getInstrumentQuoteSnapshot(m).buy1Price >= MRVInstrumentQuoteModel::NoPrice, 10000);
    UserLogRecorder log;
    selectRow(m_c, m);
    m_tab->findChild<QPushButton *>("btnClose100")->click();
    QCOMPARE(m_boxes, (QStringList{"确认平仓/针对合约m2405,\n账户act3平仓2手", "价格错误/下单价格无效"}));
    // The clear-all's close of the row writes a line and goes on.
    m_tab->closePositionDirect(m_tab->rows().at(rowOf(m_c, m)), 100);
    QTRY_VERIFY(log.contains(QStringLiteral("3:合约m2405无有效对手价，无法下单")));
    QTest::qWait(100);
    QVERIFY(sent(m_c).isEmpty());
    QCOMPARE(log.lines().size(), 1);
    setBid(3250);
    QTRY_VERIFY_WITH_TIMEOUT(m_quotes->getInstrumentQuoteSnapshot(m).buy1Price < MRVInstrumentQuoteModel::NoPrice, 10000);
}

void TestPositionActionsPeer::clearAllCancelsThenClosesEachAccountsRowsApart()
{
    // Shown: b (rb short 6) and c (rb long 5, m long 2). A working order of b is cancelled; the one
    // of a, not shown, stays. The server answers cancels late.
    m_tab->selectedAccountChanged({m_b, m_c});
    order(m_a, rb, 0, 0, 3500, 1);
    order(m_b, rb, 0, 0, 3500, 1);
    const auto working = [](const MRVHttpAccount &a) {
        const auto &orders = hub()->findTraderDataByAccountID(a.id)->orders;
        return std::count_if(orders.cbegin(), orders.cend(), [](const MRVOrderModel &o) { return o.orderStatus == 0; });
    };
    QTRY_VERIFY_WITH_TIMEOUT(working(m_a) == 1 && working(m_b) == 1, 10000);
    // b's working order, the one the clear-all cancels (its own closes pass through state 0 too).
    QString cancelledId;
    for (const MRVOrderModel &o : hub()->findTraderDataByAccountID(m_b.id)->orders) {
        if (o.orderStatus == 0)
            cancelledId = o.m_orderID;
    }
    const auto cancelledStillWorking = [this, &cancelledId] {
        for (const MRVOrderModel &o : hub()->findTraderDataByAccountID(m_b.id)->orders) {
            if (o.m_orderID == cancelledId)
                return o.orderStatus == 0 || o.orderStatus == 1;
        }
        return false;
    };
    QTRY_COMPARE_WITH_TIMEOUT(m_tab->rows().size(), 3, 10000);
    m_sim.onPeers([](sim::SimPeers &p) {
        sim::TradeReplyScript late;
        late.delayMs = 500;
        p.trade().setScript(sim::tradecmd::orderAction, late);
    });
    baseline();
    auto *button = m_tab->findChild<QPushButton *>("btnClearStorage");
    // How many closes reached the server, and whether b's order was still working then.
    int arrived = 0;
    bool closedBeforeCancel = false;
    bool enabledMeanwhile = false;
    QTimer probe;
    bool clicking = true;
    connect(&probe, &QTimer::timeout, this, [&] {
        enabledMeanwhile = enabledMeanwhile || (clicking && button->isEnabled());
        const int n = sent(m_b).size() + sent(m_c).size();
        if (n > 0 && cancelledStillWorking())
            closedBeforeCancel = true;
        arrived = n;
    });
    probe.start(10);
    LogCapture log;
    button->click();
    clicking = false;
    // The last row leaves just before the click returns; on a loaded machine it may arrive after.
    QTRY_VERIFY_WITH_TIMEOUT(arrived >= 3, 10000);
    probe.stop();
    m_sim.onPeers([](sim::SimPeers &p) { p.trade().clearScript(sim::tradecmd::orderAction); });
    QCOMPARE(m_boxes.first(), QStringLiteral("一键清仓/是否确定清仓？"));
    QVERIFY(!enabledMeanwhile);
    QVERIFY(button->isEnabled());
    QVERIFY(!closedBeforeCancel);
    // Every shown position closes whole; the order of the account not shown stays.
    QTRY_VERIFY_WITH_TIMEOUT(held(m_c, rb) == 0 && held(m_c, m) == 0, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(hub()->findTraderDataByAccountID(m_b.id)->positions.isEmpty()
                                 || std::all_of(hub()->findTraderDataByAccountID(m_b.id)->positions.cbegin(),
                                                hub()->findTraderDataByAccountID(m_b.id)->positions.cend(),
                                                [](const MRVInvestorPositionModel &p) { return p.m_position == 0; }),
                             15000);
    QCOMPARE(working(m_a), 1);
    QCOMPARE(working(m_b), 0);
    // Three rows of two accounts: b's row and c's first go out together, c's second one pause later
    // (shortened to 300 ms here), since the pause is for one account's flow; timed where they leave:
    // on a loaded machine the first row may reach the server late and bring the arrivals closer.
    QList<QDateTime> rowsSent;
    for (const QString &line : log.lines()) {
        if (line.contains(QStringLiteral("执行清仓")))
            rowsSent << QDateTime::fromString(line.left(23), QStringLiteral("yyyy-MM-dd hh:mm:ss,zzz"));
    }
    QCOMPARE(rowsSent.size(), 3);
    QVERIFY(rowsSent.first().isValid() && rowsSent.last().isValid());
    QVERIFY2(rowsSent.at(1).msecsTo(rowsSent.last()) >= 290,
             qPrintable(QString::number(rowsSent.at(1).msecsTo(rowsSent.last()))));
}

void TestPositionActionsPeer::screenshot()
{
    MRVMessageBox::setPresenter(nullptr);
    m_tab->selectedAccountChanged({m_b});
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(m_b, rb) >= 0, 10000);
    m_tab->resize(1100, 320);
    m_tab->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
    selectRow(m_b, rb);
    bool shot = false;
    whenModal<QMessageBox>([this, &shot](QMessageBox *box) {
        QPixmap screen = m_tab->grab();
        const QPixmap over = box->grab();
        QPainter painter(&screen);
        painter.drawPixmap((screen.width() - over.width()) / 2, (screen.height() - over.height()) / 2, over);
        painter.end();
        shot = screen.save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/positionactions_confirm.png"));
        box->reject();
    });
    m_tab->findChild<QPushButton *>("btnClose50")->click();
    m_tab->hide();
    MRVMessageBox::setPresenter([this](const MRVMessageBox::Box &box) { return answer(box); });
    QVERIFY(shot);
}

void TestPositionActionsPeer::combinedRowOverBothRoadsAndAnAccountGoingDown()
{
    // One combined rb long row of e (cloud, 2 of yesterday), the local account (3 of today) and f
    // (cloud, 2), whose trader goes down after the row was built.
    m_tab->findChild<QRadioButton *>("rdoCombinePosition")->click();
    m_tab->selectedAccountChanged({m_e, m_local, m_f});
    const auto combined = [this] {
        const auto &rows = m_tab->rows();
        for (int i = 0; i < rows.size(); ++i) {
            if (rows.at(i).m_instrumentID == rb && rows.at(i).m_directionType == 0)
                return i;
        }
        return -1;
    };
    QTRY_VERIFY_WITH_TIMEOUT(combined() >= 0 && m_tab->rows().at(combined()).m_position == 7, 15000);
    QTRY_VERIFY(tableShows(combined(), rb, QStringLiteral("act5,act6,880001")));
    m_tab->table()->setCurrentCell(combined(), 1);
    QCOMPARE(m_tab->getSelectedPositionRow(), combined());
    const int counterBefore = counterOrders().size();
    UserLogRecorder log;

    // The trader manager's thread takes f's trader down; the hub and the tab hear of it through
    // queued signals only, so without a turn of the event loop the row still holds f.
    MRVTraderManager::getInstance()->stopTrading({m_f}, nullptr);
    QDeadlineTimer deadline(10000);
    while (MRVTraderManager::getInstance()->getTraderStatus(QString::number(m_f.id)) == TraderStatusConfirmed
           && !deadline.hasExpired())
        QThread::msleep(1);
    const int fState = MRVTraderManager::getInstance()->getTraderStatus(QString::number(m_f.id));
    QVERIFY(fState != TraderStatusConfirmed);
    QCOMPARE(m_tab->rows().at(combined()).m_accountItems.size(), 3);
    m_tab->findChild<QPushButton *>("btnClose100")->click();
    QVERIFY2(m_boxes.last().startsWith(QStringLiteral("确认平仓/针对合约rb2405,\n")), qPrintable(m_boxes.last()));
    for (const QString &line : {QStringLiteral("账户act5平仓2手"), QStringLiteral("账户880001平仓3手"),
                                QStringLiteral("账户act6平仓2手")})
        QVERIFY2(m_boxes.last().contains(line), qPrintable(m_boxes.last()));

    // The cloud account: one close of its 2 older lots at the trade server.
    QTRY_COMPARE_WITH_TIMEOUT(sent(m_e).size(), 1, 10000);
    QCOMPARE(sent(m_e).first().direction, 1);
    QCOMPARE(sent(m_e).first().offset, 1);
    QCOMPARE(sent(m_e).first().volume, 2);
    // The local account: a close-today of its 3 lots at the counter.
    QTRY_COMPARE_WITH_TIMEOUT(counterOrders().size(), counterBefore + 1, 10000);
    const counterwire::Message close = counterOrders().last();
    QCOMPARE(QString::fromStdString(close.text("Direction")), QStringLiteral("1"));
    QCOMPARE(QString::fromStdString(close.text("CombOffsetFlag")).left(1), QStringLiteral("3"));
    QCOMPARE(int(close.integer("VolumeTotalOriginal")), 3);
    // The account going down: its trader's state in the line (not the hub's "已确认"), nothing sent.
    const QString refused = QStringLiteral("3:账户act6当前状态为%1，无法平仓下单");
    QTRY_VERIFY2(std::any_of(log.lines().cbegin(), log.lines().cend(),
                             [](const QString &l) {
                                 return l.startsWith(QStringLiteral("3:账户act6当前状态为"))
                                     && l.endsWith(QStringLiteral("，无法平仓下单"));
                             }),
                 qPrintable(log.lines().join(QLatin1Char('\n'))));
    QVERIFY2(!log.contains(refused.arg(MRVStringUtil::getTraderStatusText(TraderStatusConfirmed))),
             qPrintable(log.lines().join(QLatin1Char('\n'))));
    QTest::qWait(100);
    QVERIFY(sent(m_f).isEmpty());
    m_tab->findChild<QRadioButton *>("rdoSeparatePosition")->click();
}

void TestPositionActionsPeer::aCloseSendsTheRowItConfirmed()
{
    // One combined rb long row of g and h, 2 lots each. While "确认平仓" is open, h's trader goes down
    // and g gets a new position: both rebuild the rows. "确定" then sends the row the box showed: g's
    // close goes out, h is refused with its state, and nothing is read of rows that are gone.
    m_tab->findChild<QRadioButton *>("rdoCombinePosition")->click();
    m_tab->selectedAccountChanged({m_g, m_h});
    const auto rowOfInstrument = [this](const QString &instrument) {
        const auto &rows = m_tab->rows();
        for (int i = 0; i < rows.size(); ++i) {
            if (rows.at(i).m_instrumentID == instrument && rows.at(i).m_directionType == 0)
                return i;
        }
        return -1;
    };
    QTRY_VERIFY_WITH_TIMEOUT(rowOfInstrument(rb) >= 0 && m_tab->rows().at(rowOfInstrument(rb)).m_position == 4, 15000);
    QTRY_VERIFY(tableShows(rowOfInstrument(rb), rb, QStringLiteral("act7,act8")));
    m_tab->table()->setCurrentCell(rowOfInstrument(rb), 1);
    QCOMPARE(m_tab->getSelectedPositionRow(), rowOfInstrument(rb));
    UserLogRecorder log;
    const int rebuildsBefore = m_tab->tableRebuildCount();
    bool refreshed = false;
    m_whileOpen = [&] {
        MRVTraderManager::getInstance()->stopTrading({m_h}, nullptr);
        order(m_g, m, 0, 0, 3700, 1); // fills at once: a position push for g
        refreshed = QTest::qWaitFor(
            [&] {
                const int r = rowOfInstrument(rb);
                return r >= 0 && m_tab->rows().at(r).m_accountItems.size() == 1 && rowOfInstrument(m) >= 0
                       && m_tab->tableRebuildCount() > rebuildsBefore;
            },
            15000);
    };
    m_tab->findChild<QPushButton *>("btnClose100")->click();
    QVERIFY(refreshed);
    QCOMPARE(m_boxes.first(), QStringLiteral("确认平仓/针对合约rb2405,\n账户act7平仓2手\n账户act8平仓2手\n共2个账户，合计4手"));

    QTRY_COMPARE_WITH_TIMEOUT(sent(m_g).size(), 2, 10000); // the buy of m and the close
    const Sent close = sent(m_g).last();
    QCOMPARE(close.instrument, rb);
    QCOMPARE(close.direction, 1);
    QCOMPARE(close.offset, 1);
    QCOMPARE(close.volume, 2);
    QTRY_VERIFY2(std::any_of(log.lines().cbegin(), log.lines().cend(),
                             [](const QString &l) {
                                 return l.startsWith(QStringLiteral("3:账户act8当前状态为"))
                                     && l.endsWith(QStringLiteral("，无法平仓下单"));
                             }),
                 qPrintable(log.lines().join(QLatin1Char('\n'))));
    QTest::qWait(100);
    QVERIFY(sent(m_h).isEmpty());
    m_tab->findChild<QRadioButton *>("rdoSeparatePosition")->click();
}

void TestPositionActionsPeer::aSecondLocalReverseIsRepeated()
{
    // The local account's 3 lots are already claimed by the resting close above: the counter takes
    // the reverse's close all the same, and nothing fills, so the first reverse keeps running.
    m_counter.setRefuseOverCloses(false);
    // The local reverse prices its orders from a snapshot with the day's limits, which the market's
    // own snapshots leave out.
    m_sim.onPeers([](sim::SimPeers &p) {
        p.quote().setSnapshotHandler([](const QStringList &ids, bool, const sim::QuoteRequestContext &) {
            QList<sim::SnapshotRecord> records;
            for (const QString &id : ids) {
                sim::SnapshotRecord r;
                r.instrumentCode = id;
                // Its close goes at the last price less ten ticks, above the counter's 3892: it rests.
                r.lastPrice = 3950;
                r.buy1Price = 3949;
                r.sell1Price = 3951;
                r.field91 = 4150;
                r.field92 = 3750;
                records << r;
            }
            return records;
        });
    });
    m_tab->selectedAccountChanged({m_local});
    selectRow(m_local, rb);
    UserLogRecorder log;
    QAction *reverse = menuAction(QStringLiteral("反手100%"));
    QVERIFY(reverse);
    const int before = counterOrders().size();
    reverse->trigger();
    QCOMPARE(m_boxes.last(), QStringLiteral("确认反手/针对多仓合约rb2405,\n账户880001反手3手"));
    // It runs once its snapshot came and its close reached the counter.
    QTRY_VERIFY2_WITH_TIMEOUT(counterOrders().size() > before, qPrintable(log.lines().join(QLatin1Char('\n'))), 10000);
    // The close refreshed the table, which dropped the selection: the user picks the row again.
    selectRow(m_local, rb);
    reverse->trigger();
    const QString repeated = QStringLiteral("3:用户880001反手下单时返回了错误，操作重复");
    QTRY_VERIFY2(log.contains(repeated), qPrintable((log.lines() + m_boxes).join(QLatin1Char('\n'))));
    QCOMPARE(log.lines().count(QStringLiteral("1:账号880001开始平多仓反手下单。rb2405 反手")), 2);
    QTest::qWait(100);
    QCOMPARE(log.lines().count(repeated), 1);
    QCOMPARE(counterOrders().size(), before + 1); // the second sent nothing
}

// While the quote link is down the held quotes are not live: the price columns read as unpriced,
// and the closes, the add and the clear-all refuse at once, sending and cancelling nothing. The
// outage is said once as it starts and once as it ends; the next session's quotes price again.
void TestPositionActionsPeer::aQuoteOfAnEarlierSessionPricesNothing()
{
    m_tab->findChild<QRadioButton *>("rdoSeparatePosition")->click();
    m_tab->selectedAccountChanged({m_i});
    const auto priceShown = [this](const QString &instrument) {
        const int r = rowOf(m_i, instrument);
        const QTableWidgetItem *cell =
            r < 0 ? nullptr : m_tab->table()->item(r, AccountDetailPosition::PriceDifferenceColumn);
        return cell ? cell->text() : QString();
    };
    // A settlement price values the row outside trading time too: the column shows a price whatever
    // the clock.
    m_sim.onPeers([this](sim::SimPeers &) { m_market->pushItems(rb, {{sim::PushField::Settlement, 3890}}); });
    QTRY_VERIFY_WITH_TIMEOUT(!priceShown(rb).isEmpty() && priceShown(rb) != QLatin1String("--"), 10000);
    order(m_i, rb, 0, 0, 3500, 1); // working: the clear-all would cancel it first
    QTRY_VERIFY_WITH_TIMEOUT(sent(m_i).size() == 1, 10000);
    baseline();
    QList<int> statuses;
    QObject receiver;
    connect(m_quotes, &MRVQuoteManager::signalStatusChanged, &receiver,
            [&statuses](MRVQuoteManager::QuoteManagerStatus s) { statuses << int(s); });
    UserLogRecorder log;
    m_sim.onPeers([this](sim::SimPeers &) {
        m_market->setCommandError(sim::QuoteCommand::Login, 1); // the link stays down
        m_market->dropLongConnections();
    });
    QTRY_VERIFY_WITH_TIMEOUT(!statuses.isEmpty(), 10000);
    QVERIFY(m_quotes->getStatus() != MRVQuoteManager::QuoteManagerStatus_LongConnected);
    QVERIFY(m_quotes->getLiveQuoteSnapshot(rb).m_instrumentCode.isEmpty());
    QVERIFY(!m_quotes->getInstrumentQuoteSnapshot(rb).m_instrumentCode.isEmpty()); // held, not live
    QTRY_COMPARE(priceShown(rb), QStringLiteral("--"));

    const QString waiting = QStringLiteral("等待行情/尚未收到合约rb2405的实时行情，请稍等");
    selectRow(m_i, rb);
    m_tab->findChild<QPushButton *>("btnClose100")->click();
    QCOMPARE(m_boxes, QStringList{waiting});
    m_boxes.clear();
    selectRow(m_i, rb);
    menuAction(QStringLiteral("加仓50%"))->trigger();
    QCOMPARE(m_boxes, QStringList{waiting});
    m_boxes.clear();
    m_tab->findChild<QPushButton *>("btnClearStorage")->click();
    QCOMPARE(m_boxes.size(), 2);
    QCOMPARE(m_boxes.first(), QStringLiteral("一键清仓/是否确定清仓？"));
    QVERIFY(m_boxes.last().startsWith(QStringLiteral("等待行情/尚未收到合约")));
    QTest::qWait(100);
    QVERIFY(sent(m_i).isEmpty());

    // The link comes back: the next session's quotes are live, and the outage was said once each way.
    m_sim.onPeers([this](sim::SimPeers &) { m_market->clearFaults(); });
    QTRY_VERIFY_WITH_TIMEOUT(m_quotes->getStatus() == MRVQuoteManager::QuoteManagerStatus_LongConnected, 15000);
    QTRY_VERIFY(log.contains(QStringLiteral("3:行情连接已恢复")));
    QCOMPARE(log.lines().filter(QStringLiteral("行情连接")),
             (QStringList{QStringLiteral("3:行情连接中断，行情已停止更新"), QStringLiteral("3:行情连接已恢复")}));
    QVERIFY(m_quotes->registQuote(MRVQuoteRegistType_RegistSimple, true, {rb, m}, {}));
    m_sim.onPeers([this](sim::SimPeers &) {
        m_market->pushFull(rb);
        m_market->pushFull(m);
    });
    QTRY_VERIFY_WITH_TIMEOUT(!m_quotes->getLiveQuoteSnapshot(rb).m_instrumentCode.isEmpty()
                                 && !m_quotes->getLiveQuoteSnapshot(m).m_instrumentCode.isEmpty(),
                             10000);
    m_boxes.clear();
    m_answerOk = false;
    selectRow(m_i, rb);
    m_tab->findChild<QPushButton *>("btnClose100")->click();
    QCOMPARE(m_boxes.size(), 1);
    QVERIFY(m_boxes.first().startsWith(QStringLiteral("确认平仓/")));
}

QTEST_MAIN(TestPositionActionsPeer)
#include "tst_positionactionspeer.moc"
