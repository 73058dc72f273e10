// The click-price window trading against the simulated peers: cloud accounts on the trade server,
// one local account on the counter front, the quote server feeding the ladder. The window tracks
// the accounts' orders and positions, opens and closes on ladder clicks, sends market orders and
// withdraws working orders; what reaches the peers is read from their books and from the hub.
#include "custom/orderview/mrvclickpriceorderlistmainview.h"
#include "custom/orderview/mrvclickpriceorderlistview.h"
#include "form/clickprice/clickpriceorder.h"
#include "custom/mrvmessagebox.h"
#include "form/order/orderconfirmdialog.h"
#include "form/shell/shellmetatypes.h"
#include "manager/bothroads.h"
#include "manager/mrvorderinserttimer.h"
#include "manager/mrvtraderdatamanager.h"
#include "manager/simthread.h"
#include "manager/userlogrecorder.h"
#include "manager/mrvmetatypes.h"
#include "quote/mrvquotemanager.h"
#include "sim/counterfront.h"
#include "sim/quotemarket.h"
#include "sim/tradeaccounts.h"
#include "sim/trademessages.h"
#include "support/exchangeclock.h"
#include "support/orderpeerteardown.h"
#include "support/quotepeerqueries.h"
#include "support/testworkspace.h"
#include "ui_clickpriceorder.h"
#include "ui_orderconfirmdialog.h"
#include "util/mrvcustomnosequencer.h"
#include "util/mrvstartupvalues.h"
#include "util/mrvstringutil.h"

#include "localctp/localmanager/loctradeprocessmanager.h"
#include "localctp/localmanager/loctradeprocessunit.h"
#include "trade/mrvtradermanager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QtTest>

#include <memory>

namespace {

// The six-character ids are cut into product and month by their last four characters, so "rb2405"
// gives "rb" and "m2405" gives "m". The exchange matters to closes(): on SHFE and INE a close is
// split into today's lots and older ones, on DCE it is one order.
const QString rb = QStringLiteral("rb2405"); // SHFE
const QString sc = QStringLiteral("sc2405"); // INE
const QString m = QStringLiteral("m2405");   // DCE
const QString cloudPassword = QStringLiteral("Cl0ud-Secret!");

MRVTraderDataManager *hub()
{
    return MRVTraderDataManager::getInstance();
}

// Looks the account up in the hub on each call. The callers use the result unchecked, so the
// account must be in the hub at that moment: not before addAccount, and not after removeAccount or
// the logout.
MRVTraderDataManager::TraderData *td(const MRVHttpAccount &a)
{
    return hub()->findTraderDataByAccountID(a.id);
}

// A ladder row as the click signal carries it, with only the three fields the tests need. Side 0
// is the buy column and 1 the sell column, the same coding as an order's direction.
CilckPriceOrderModel row(const QString &id, float price, int side)
{
    CilckPriceOrderModel r;
    r.m_instrumentID = id;
    r.m_price = price;
    r.m_clickSide = side;
    return r;
}

// One lot in the given direction, 0 for long and 1 for short. The window's choice between opening
// and closing is tested with the direction alone, so the volume stays 1.
MRVInvestorPositionModel position(const QString &id, int direction)
{
    MRVInvestorPositionModel p;
    p.m_instrumentID = id;
    p.m_directionType = direction;
    p.m_position = 1;
    return p;
}

// Holdings written "instrument:direction", comma-separated.
QList<MRVInvestorPositionModel> holdings(const QString &text)
{
    // "a2401:1,a2405:0" gives a short lot of a2401 and a long lot of a2405. Empty text gives an
    // empty list, because the empty part is skipped; a row that holds nothing therefore clears the
    // account's positions when it is sent as the full list.
    QList<MRVInvestorPositionModel> list;
    for (const QString &h : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        list << position(h.section(QLatin1Char(':'), 0, 0), h.section(QLatin1Char(':'), 1).toInt());
    return list;
}

// Counts orders, not lots: a buy of 3 with 1 traded is still one working order. Status 0 or 1
// counts as working, and a negative price, the default, matches any price. It reads the hub's
// copy, which follows the server with a delay, so a change made at the peers has to be waited for.
int working(const MRVHttpAccount &a, const QString &instrumentId, double price = -1)
{
    int n = 0;
    for (const MRVOrderModel &o : td(a)->orders) {
        n += o.m_instrumentCode == instrumentId && (o.orderStatus == 0 || o.orderStatus == 1)
             && (price < 0 || qFuzzyCompare(o.m_price, price));
    }
    return n;
}

} // namespace

// Qt Test runs the slots in the order they are declared, and they share the peers, the hub and the
// order books. Orders left working by one test are still there in the next, so the tests compare
// with counts taken just before the action, not with fixed totals. A new test has to keep the
// order constraints noted at closes() and at the last test.
class TestClickPriceOrderPeer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void tracking();
    void leftClicks_data();
    void leftClicks();
    void marketButtonsCloseAHeldOppositeSide_data();
    void marketButtonsCloseAHeldOppositeSide();
    void combinationSplits_data();
    void combinationSplits();
    void confirmedOpen();
    void quickOpenAndMarketOrders();
    void doubleOrTripleClickIsOneGesture();
    void ordersGoToTheAccountsTickedNow();
    // Has to run before completions(), whose "stopped" row ends closeB's trading for good. It also
    // needs the starting lots of closeA and closeB untouched, as it waits for their exact totals.
    void closes();
    void completions_data();
    void completions();
    void cancels();
    // Has to stay last: it stops the trading engines and clears the hub, and nothing logs the
    // accounts in again afterwards.
    void removedAccountAndLogout();

private:
    // A window whose account list is exactly the accounts, on the instrument with its ladder.
    std::unique_ptr<ClickPriceOrder> open(const QList<MRVHttpAccount> &listed, const QString &instrumentId = rb);
    // Button 0 is the left press, which orders, and 1 the right press, which cancels.
    void click(ClickPriceOrder *w, const CilckPriceOrderModel &r, int button = 0);
    // A copy of the account's orders in the trade server's book, oldest first as the tests read
    // it: last() is the newest order, and mid(n) gives those added after a count of n.
    QList<sim::BookOrder> booked(const MRVHttpAccount &a);
    // The local account's counterpart to booked(). The counter is a member of this object and is
    // read directly, while the trade server's books are reached through onPeers().
    QList<counterwire::Message> counterOrders() { return m_counter.book(QStringLiteral("9999"), m_local.accountName).orders; }
    // Counts the requests of one command that the trade server has received, whichever account
    // sent them. The number only grows during a test, so callers compare it with an earlier
    // reading.
    int cloudRequests(quint8 command);

    TestWorkspace m_workspace;
    sim::CounterFront m_counter;
    // Declared after the counter and the workspace, so it is destroyed before them.
    SimThread m_sim;
    // Owned by the SimPeers object it is parented to. Use it only inside a function given to
    // onPeers() or startPeers(), since the books change on that thread.
    sim::TradeAccounts *m_tradeAccounts = nullptr; // on the peers' thread
    // The second argument is the road: 2 for a cloud account on the trade server, 1 for a local
    // one on the counter front. The ids show up again as text, for example "721" in
    // checkedAccountIds().
    MRVHttpAccount m_cloud1 = peerAccount(721, 2, QStringLiteral("cloud1"), cloudPassword);
    MRVHttpAccount m_cloud2 = peerAccount(722, 2, QStringLiteral("cloud2"), cloudPassword);
    MRVHttpAccount m_closeA = peerAccount(723, 2, QStringLiteral("closeA"), cloudPassword);
    MRVHttpAccount m_closeB = peerAccount(724, 2, QStringLiteral("closeB"), cloudPassword);
    MRVHttpAccount m_local = peerAccount(821, 1, QStringLiteral("880001"), QStringLiteral("123456"));
    // Known to the hub, carried by no engine: positions reach them only through the test.
    MRVHttpAccount m_listedFake = peerAccount(931, 2, QStringLiteral("fakeListed"), cloudPassword);
    MRVHttpAccount m_unlistedFake = peerAccount(932, 2, QStringLiteral("fakeUnlisted"), cloudPassword);
    // Message boxes raised since the current test or data row began, each as "title/text". A test
    // can thus check both which box came and that no second one did.
    QStringList m_boxes;
    // The order line of each confirmation dialog that was opened, recorded before the dialog is
    // answered. An empty list shows that no dialog appeared at all.
    QStringList m_summaries;
    // Plays the user in the confirmation dialog and returns its result. While it is empty the
    // dialog is cancelled, so a test that only looks at the summary sends no order.
    std::function<int(OrderConfirmDialog *)> m_answer;
};

void TestClickPriceOrderPeer::initTestCase()
{
    QVERIFY(m_workspace.isValid());
    registerSharedMetaTypes();
    registerShellMetaTypes();
    qputenv("KORVEL_COUNTER_RECONNECT_MS", "20");
    QVERIFY(m_counter.listen(0));
    m_counter.setInstrument(rb, QStringLiteral("SHFE"), 10); // no price: its orders rest
    // The counter was told to listen on port 0, which leaves the choice of a free port to the
    // system. The address can therefore be put together only after listen() has succeeded.
    const QString front = QStringLiteral("tcp://127.0.0.1:%1").arg(m_counter.port());
    m_sim.startPeers([this, front](sim::SimPeers &p) {
        p.brokerList().setCounterFront(front);
        // Parented to the peers object, as the trade accounts below are, so both live and die with
        // it.
        new sim::QuoteMarket(p.quote(), sim::MarketFixture::standard(), 20240101, &p);
        auto *accounts = new sim::TradeAccounts(p.trade(), &p);
        m_tradeAccounts = accounts;
        for (const QString &id : {rb, sc, m}) {
            sim::InstrumentTerms t;
            t.instrumentId = id;
            t.productId = id.left(id.size() - 4);
            accounts->setInstrument(t);
        }
        for (const MRVHttpAccount &a : {m_cloud1, m_cloud2, m_closeA, m_closeB})
            accounts->addAccount(a.accountName, cloudPassword);
        // Far above the ladder's prices: buys rest, sells trade.
        for (const QString &id : {rb, sc, m})
            accounts->setMarket(id, 8000, 1000, 8002, 1000, 8001);
        // Long lots, older + today's: closeA rb 10 + 2, sc 10 + 1, m 10 + 2; closeB rb 0 + 7, sc 10, m 10.
        for (const QString &id : {rb, sc, m})
            accounts->book(m_closeA.accountName)->addYesterdayPosition(id, 0, 10, 500);
        // closeB gets no older lots of rb2405. All its rb lots are today's, which is the case
        // where a close on SHFE needs no second order.
        for (const QString &id : {sc, m})
            accounts->book(m_closeB.accountName)->addYesterdayPosition(id, 0, 10, 500);
        // Bought at the opposite price, so these trade at once against the 8002 offer and become
        // today's lots. Together with the older ones closeA ends at 12 rb, 11 sc and 12 m, the
        // totals closes() waits for.
        accounts->placeOrder(m_closeA.accountName, rb, 0, 0, sim::TradeAccounts::OrderPrice::Opposite, 0, 2);
        accounts->placeOrder(m_closeA.accountName, sc, 0, 0, sim::TradeAccounts::OrderPrice::Opposite, 0, 1);
        accounts->placeOrder(m_closeA.accountName, m, 0, 0, sim::TradeAccounts::OrderPrice::Opposite, 0, 2);
        accounts->placeOrder(m_closeB.accountName, rb, 0, 0, sim::TradeAccounts::OrderPrice::Opposite, 0, 7);
    });
    QVERIFY(startBothRoads(m_sim.tradePort()));
    MRVQuoteManager *quotes = startProgramQuotes(m_sim.quotePort());
    QTRY_VERIFY_WITH_TIMEOUT(quotes->isInitFinished(), 10000);
    // Orders and ladders need live quotes, so the accounts are started only once the quote
    // connection is up.
    QTRY_COMPARE(int(quotes->getStatus()), int(MRVQuoteManager::QuoteManagerStatus_LongConnected));

    const QList<MRVHttpAccount> live{m_cloud1, m_cloud2, m_closeA, m_closeB, m_local};
    // The five live accounts are added and then started. The two fakes are only added, so no
    // engine reports on them and what a test hands the window in their name is not overwritten.
    hub()->addAccountInit(live, {});
    hub()->addAccount(m_listedFake);
    hub()->addAccount(m_unlistedFake);
    hub()->startInitAccounts(live);
    for (const MRVHttpAccount &a : live)
        QTRY_COMPARE_WITH_TIMEOUT(int(td(a)->status), int(TraderStatusConfirmed), 15000);
    // Nobody is there to press a button, so a box is recorded and answered with Ok at once.
    // Without this the first refused order would stop the run in a modal box.
    MRVMessageBox::setPresenter([this](const MRVMessageBox::Box &box) {
        m_boxes << box.title + QLatin1Char('/') + box.text;
        return QMessageBox::Ok;
    });
    // Replaces the dialog's modal run. The summary is taken first, since the answer closes the
    // dialog, and the buttons are really clicked so that the dialog's own handling decides the
    // result.
    OrderConfirmDialog::setRunner([this](OrderConfirmDialog *d) {
        m_summaries << d->form()->lblOrderDetail->text();
        if (!m_answer) {
            d->form()->cancelButton->click();
            return d->result();
        }
        return m_answer(d);
    });
}

// Runs before each test function and also before each row of a data-driven one. Dropping the
// answer matters as well: confirmedOpen() leaves one that refers to its own local list.
void TestClickPriceOrderPeer::init()
{
    m_boxes.clear();
    m_summaries.clear();
    m_answer = nullptr;
}

// Runs after failed tests too, so a frozen clock, a stopped insert timer or a scripted server
// reply cannot leak into the next test. confirmedOpen() and completions() rely on it and do not
// undo these settings themselves.
void TestClickPriceOrderPeer::cleanup()
{
    MRVCustomNoSequencer::instance()->setClock({});
    MRVOrderInsertTimer::getInstance()->setTickInterval(MRVOrderInsertTimer::defaultTickIntervalMs);
    m_sim.onPeers([](sim::SimPeers &p) {
        p.trade().clearScripts();
        p.tradeServer().clearFault();
    });
}

void TestClickPriceOrderPeer::cleanupTestCase()
{
    QVERIFY(tearDownOrderPeerSuite(m_local.id));
}

// Sets the ticks in the hub first and creates the window afterwards, because the window starts
// from the ticks it finds. A tick changed later reaches it only through a reload. The caller owns
// the window, which goes at the end of the test.
std::unique_ptr<ClickPriceOrder> TestClickPriceOrderPeer::open(const QList<MRVHttpAccount> &listed,
                                                               const QString &instrumentId)
{
    QSet<qint64> ids;
    for (const MRVHttpAccount &a : listed)
        ids.insert(a.id);
    // Goes through all the hub's accounts, not only the listed ones, so that ticks left by an
    // earlier test are taken away.
    for (const MRVHttpAccount &a : hub()->getAllAccounts())
        hub()->setAccountChecked(a, ids.contains(a.id));
    auto w = std::make_unique<ClickPriceOrder>(nullptr);
    w->showForm();
    w->resize(380, 700);
    // An empty id gives a window without an instrument, which quickOpenAndMarketOrders() uses to
    // see the market buttons refuse.
    if (!instrumentId.isEmpty()) {
        w->setCurrentInstrumentClikedUserInstrumentUse(instrumentId);
        // The callers' clicks need the ladder's quote: a window without one fails their checks.
        if (!QTest::qWaitFor([&w] { return w->hasLadder(); }, 10000))
            qWarning("no ladder for %s", qPrintable(instrumentId));
    }
    return w;
}

// Emits the body's signal directly, without mouse events or hit testing, so any instrument, price
// and side can be tried, shown on the ladder or not. The real mouse path is covered by
// doubleOrTripleClickIsOneGesture().
void TestClickPriceOrderPeer::click(ClickPriceOrder *w, const CilckPriceOrderModel &r, int button)
{
    // As the ladder's body reports a press.
    emit w->ladderView()->mainView()->buyOpenOrSellOpenClicked(r, MousePressBttonType(button));
}

QList<sim::BookOrder> TestClickPriceOrderPeer::booked(const MRVHttpAccount &a)
{
    QList<sim::BookOrder> orders;
    // The books belong to the peers' thread, so the list is copied over there. The local list is
    // captured by reference, which works because onPeers() has run the function by the time it
    // returns.
    m_sim.onPeers([&](sim::SimPeers &) { orders = m_tradeAccounts->book(a.accountName)->orders(); });
    return orders;
}

int TestClickPriceOrderPeer::cloudRequests(quint8 command)
{
    int n = 0;
    m_sim.onPeers([&n, command](sim::SimPeers &p) {
        for (const sim::RequestFrame &r : p.tradeServer().receivedRequests())
            n += r.commandId == command;
    });
    return n;
}

void TestClickPriceOrderPeer::tracking()
{
    // cloud1 buys 3 at 3010 of which 1 trades, cloud2 buys 1 at 2980; neither is listed.
    m_sim.onPeers([this](sim::SimPeers &) {
        // Only 1 lot is offered at 3010, so cloud1's buy of 3 trades 1 and leaves 2 working. The
        // buy at 2980 lies below the offer and rests whole.
        m_tradeAccounts->setMarket(rb, 2970, 100, 3010, 1, 3000);
        m_tradeAccounts->placeOrder(m_cloud1.accountName, rb, 0, 0, sim::TradeAccounts::OrderPrice::Limit, 3010, 3);
        m_tradeAccounts->placeOrder(m_cloud2.accountName, rb, 0, 0, sim::TradeAccounts::OrderPrice::Limit, 2980, 1);
    });
    // The orders must be in the hub before the window exists. The checks that follow do not wait,
    // and so show that a new window picks up orders that were already working.
    QTRY_VERIFY_WITH_TIMEOUT(working(m_cloud1, rb, 3010) == 1 && working(m_cloud2, rb, 2980) == 1, 10000);
    auto w = open({m_listedFake});
    Ui::ClickPriceOrderClass *ui = w->form();
    MRVClickPriceOrderListMainView *body = w->ladderView()->mainView();
    // The captions count lots still open, 2 + 1 = 3, and include accounts that are not ticked for
    // ordering. A side with nothing working shows its caption without a number.
    QCOMPARE(ui->removeBuyButton->text(), QStringLiteral("撤买3"));
    QCOMPARE(ui->removeSellButton->text(), QStringLiteral("撤卖"));
    QCOMPARE(ui->removeAllButton->text(), QStringLiteral("撤全部3"));
    QCOMPARE(body->markedVolume(rb, 3010, 0), 2);
    QCOMPARE(body->markedVolume(rb, 2980, 0), 1);
    QCOMPARE(body->markedVolume(rb, 3010, 1), 0);

    // The peer fills the rest at 3010; a right click cancels the one at 2980 and the peer's cancel
    // comes back.
    m_sim.onPeers([this](sim::SimPeers &) { m_tradeAccounts->setMarket(rb, 2970, 100, 2990, 100, 2990); });
    QTRY_COMPARE_WITH_TIMEOUT(ui->removeBuyButton->text(), QStringLiteral("撤买1"), 10000);
    QCOMPARE(ui->removeAllButton->text(), QStringLiteral("撤全部1"));
    QCOMPARE(body->markedVolume(rb, 3010, 0), 0);
    // A right click cancels only while this box is ticked; cancels() checks the unticked case.
    ui->checkBox_leftButtonOrderCancel->setChecked(true);
    click(w.get(), row(rb, 2980, 0), 1);
    QTRY_COMPARE_WITH_TIMEOUT(ui->removeBuyButton->text(), QStringLiteral("撤买"), 10000);
    QCOMPARE(ui->removeAllButton->text(), QStringLiteral("撤全部"));
    QCOMPARE(body->markedVolume(rb, 2980, 0), 0);
    // Back to the market far above the ladder. Otherwise the buys of the later tests, at prices
    // around 3870, would trade against the offer at 2990 instead of resting.
    m_sim.onPeers([this](sim::SimPeers &) { m_tradeAccounts->setMarket(rb, 8000, 1000, 8002, 1000, 8001); });

    // A position that reaches the window only by a whole-list replacement is marked and decides.
    const QString i = QStringLiteral("i2405"); // held by nobody
    QVERIFY(!body->hasPosition(i));
    // The window is called directly, as the hub would call its listeners. Neither the peers nor
    // the hub know this position, so what the two checks below see can only come from this call.
    w->positionChanged(td(m_listedFake), {position(i, 1)}, MRVTraderDataManager::PositionChangeReplaced);
    QVERIFY(body->hasPosition(i));
    QVERIFY(w->hasPositionInDirection(i, 1));

    // Rejections: the counter's changes nothing, the exchange check's is kept without a refresh.
    MRVOrderModel o;
    // The same order object is passed through the calls below under one id, so each call changes a
    // single record and does not add another.
    o.m_orderID = QStringLiteral("x1");
    o.m_instrumentCode = rb;
    o.m_price = 3333;
    o.volumnLeft = 4;
    w->orderError(td(m_listedFake), OrderErrorSourceCounterOrder, 1, QString(), o);
    QCOMPARE(w->accountRecords().findOrderRecord(m_listedFake.id)->orders.size(), 0);
    w->orderError(td(m_listedFake), OrderErrorSourceExchangeCheck, 1, QString(), o);
    QCOMPARE(w->accountRecords().findOrderRecord(m_listedFake.id)->orders.size(), 1);
    // The rejected order is now in the records with 4 lots left, yet the caption and the ladder
    // mark still show nothing: storing it does not redraw them.
    QCOMPARE(ui->removeBuyButton->text(), QStringLiteral("撤买"));
    QCOMPARE(body->markedVolume(rb, 3333, 0), 0);
    // The update replaces the stored order, as both carry the id x1. The caption therefore shows
    // 5, not 4 + 5 = 9, and this time the display is refreshed.
    o.volumnLeft = 5;
    w->orderChanged(td(m_listedFake), {o}, MRVTraderDataManager::OrderChangeUpdated);
    QCOMPARE(ui->removeBuyButton->text(), QStringLiteral("撤买5"));
    QCOMPARE(body->markedVolume(rb, 3333, 0), 5);
    // With status 3 the order is no longer working, so its 5 lots leave the caption although
    // volumnLeft is unchanged.
    o.orderStatus = 3;
    w->orderAction(td(m_listedFake), o);
    QCOMPARE(ui->removeBuyButton->text(), QStringLiteral("撤买"));

    // Removing an account removes its records; adding it back starts them empty.
    const MRVHttpAccount extra = peerAccount(933, 2, QStringLiteral("extra"), cloudPassword);
    hub()->addAccount(extra);
    // Gives the account a position in the window, so that the removal below has a record to take
    // away and the empty list after adding it back means something.
    w->positionChanged(td(extra), {position(rb, 0)}, MRVTraderDataManager::PositionChangeAll);
    QVERIFY(w->accountRecords().findPositionRecord(extra.id));
    QVERIFY(hub()->removeAccount(extra));
    QVERIFY(!w->accountRecords().findPositionRecord(extra.id));
    QVERIFY(!w->accountRecords().findOrderRecord(extra.id));
    hub()->addAccount(extra);
    QVERIFY(w->accountRecords().findPositionRecord(extra.id)->positions.isEmpty());
    QVERIFY(hub()->removeAccount(extra));
    w->positionChanged(td(m_listedFake), {}, MRVTraderDataManager::PositionChangeAll);

    // For the screenshot: a working buy two rows under the last price.
    MRVOrderModel shown = o;
    shown.m_orderID = QStringLiteral("x2");
    shown.m_price = body->rows().at(102).m_price;
    shown.orderStatus = 0;
    shown.volumnLeft = 4;
    w->orderChanged(td(m_listedFake), {shown}, MRVTraderDataManager::OrderChangeAdded);
    QCOMPARE(ui->removeBuyButton->text(), QStringLiteral("撤买4"));
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QVERIFY(w->grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/clickpriceorder-tracking.png")));
}

// The rules behind the rows: a click closes when a listed account holds the opposite side, and
// opens otherwise. Holdings on the same side or in an unlisted account do not count. For a
// combination both legs must be held the opposite way by listed accounts.
void TestClickPriceOrderPeer::leftClicks_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("side");
    QTest::addColumn<QString>("listedHolds");   // "instrument:direction", comma-separated
    QTest::addColumn<QString>("unlistedHolds");
    QTest::addColumn<QString>("expected");      // the dialog's side and offset, or "" for none
    const QString combo = QStringLiteral("SP a2401&a2405");
    QTest::newRow("buy, nothing held") << rb << 0 << "" << "" << "买，开仓";
    QTest::newRow("buy, listed short") << rb << 0 << "rb2405:1" << "" << "买，平仓";
    QTest::newRow("buy, listed long") << rb << 0 << "rb2405:0" << "" << "买，开仓";
    QTest::newRow("buy, only unlisted short") << rb << 0 << "" << "rb2405:1" << "买，开仓";
    QTest::newRow("sell, listed long") << rb << 1 << "rb2405:0" << "" << "卖，平仓";
    QTest::newRow("sell, only unlisted long") << rb << 1 << "" << "rb2405:0" << "卖，开仓";
    // Buying the combination means buying the first leg and selling the second. It closes when the
    // first is held short and the second long, and selling it needs the reverse. One matching leg
    // is not enough, as the next row shows.
    QTest::newRow("combination buy, legs held") << combo << 0 << "a2401:1,a2405:0" << "" << "买，平仓";
    QTest::newRow("combination buy, first leg only") << combo << 0 << "a2401:1" << "" << "买，开仓";
    QTest::newRow("combination sell, legs held") << combo << 1 << "a2401:0,a2405:1" << "" << "卖，平仓";
    QTest::newRow("combination sell, second leg unlisted") << combo << 1 << "a2401:0" << "a2405:1" << "卖，开仓";
    // An id with three legs is not taken apart, so even suitable holdings of a1 and a2 do not turn
    // the click into a close.
    QTest::newRow("combination not split") << QStringLiteral("SP a1&a2&a3") << 0 << "a1:1,a2:0" << "" << "买，开仓";
    QTest::newRow("option, listed short") << QStringLiteral("cu2402C66000") << 0 << "cu2402C66000:1" << "" << "买，平仓";
    QTest::newRow("option sell, listed long") << QStringLiteral("cu2402C66000") << 1 << "cu2402C66000:0" << ""
                                              << "卖，平仓";
    QTest::newRow("option, nothing held") << QStringLiteral("cu2402C66000") << 1 << "" << "" << "卖，开仓";
}

void TestClickPriceOrderPeer::leftClicks()
{
    QFETCH(QString, id);
    QFETCH(int, side);
    QFETCH(QString, listedHolds);
    QFETCH(QString, unlistedHolds);
    QFETCH(QString, expected);
    auto w = open({m_listedFake});
    // Both accounts' holdings go to the window alone, as full lists. The accounts have no engine,
    // so no report from a server can replace them before the click.
    w->positionChanged(td(m_listedFake), holdings(listedHolds), MRVTraderDataManager::PositionChangeAll);
    w->positionChanged(td(m_unlistedFake), holdings(unlistedHolds), MRVTraderDataManager::PositionChangeAll);
    // The window stays on rb2405 while the row carries the id under test, so the decision has to
    // follow the row's instrument and not the window's.
    click(w.get(), row(id, 3875, side));
    if (expected.isEmpty()) {
        QVERIFY(m_summaries.isEmpty());
    } else {
        QCOMPARE(m_summaries.size(), 1);
        // The summary reads "rb2405，3875，买，开仓". Leaving out the first two parts keeps "买，开仓", so
        // the expected text need not repeat the instrument or the price.
        QCOMPARE(m_summaries.first().section(QStringLiteral("，"), 2), expected);
    }
    QVERIFY(m_boxes.isEmpty());
    w->positionChanged(td(m_listedFake), {}, MRVTraderDataManager::PositionChangeAll);
    w->positionChanged(td(m_unlistedFake), {}, MRVTraderDataManager::PositionChangeAll);
}

// "市买" and "市卖" close a held opposite position as a row's click does, else they open.
void TestClickPriceOrderPeer::marketButtonsCloseAHeldOppositeSide_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("listedHolds");
    QTest::addColumn<QString>("expected");
    // The summary has the same four parts as for a row click, with "市价" in the place of the price.
    QTest::newRow("sell, listed long") << "市卖" << "rb2405:0" << "rb2405，市价，卖，平仓";
    QTest::newRow("buy, listed long") << "市买" << "rb2405:0" << "rb2405，市价，买，开仓";
    QTest::newRow("buy, listed short") << "市买" << "rb2405:1" << "rb2405，市价，买，平仓";
    QTest::newRow("sell, nothing held") << "市卖" << "" << "rb2405，市价，卖，开仓";
}

void TestClickPriceOrderPeer::marketButtonsCloseAHeldOppositeSide()
{
    QFETCH(QString, button);
    QFETCH(QString, listedHolds);
    QFETCH(QString, expected);
    // The market buttons carry no row, so the instrument is the window's own, rb2405 by default.
    // No answer is set: the dialog is cancelled and nothing is sent.
    auto w = open({m_listedFake});
    w->positionChanged(td(m_listedFake), holdings(listedHolds), MRVTraderDataManager::PositionChangeAll);
    emit w->ladderView()->mainView()->buyOpenOrSellOpenButtonClicked(button);
    QCOMPARE(m_summaries, QStringList{expected});
    w->positionChanged(td(m_listedFake), {}, MRVTraderDataManager::PositionChangeAll);
}

// A combination id is a prefix, a blank and two legs joined by "&". If the blank is missing or
// there are more than two legs, both results are empty; a missing second leg leaves only that one
// empty.
void TestClickPriceOrderPeer::combinationSplits_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("two legs") << "SP a1901&a1905" << "a1901" << "a1905";
    QTest::newRow("empty second") << "SP a1901&" << "a1901" << "";
    QTest::newRow("three legs") << "SP a1&a2&a3" << "" << "";
    QTest::newRow("no blank") << "SPa1&a2" << "" << "";
}

void TestClickPriceOrderPeer::combinationSplits()
{
    QFETCH(QString, id);
    const QPair<QString, QString> legs = ClickPriceOrder::splitCombinationInstrumentID(id);
    QTEST(legs.first, "first");
    QTEST(legs.second, "second");
}

void TestClickPriceOrderPeer::confirmedOpen()
{
    MRVOrderInsertTimer::getInstance()->setTickInterval(0); // the delayed row waits for the test
    // The window was opened for cloud1 alone; a confirmed limit open reloads the ticks.
    auto w = open({m_cloud1});
    // Ticked behind the window's back: it still knows cloud1 only. That the dialog has three rows,
    // and that checkedAccountIds() names all three accounts, shows that the ticks were read again.
    for (const MRVHttpAccount &a : {m_cloud2, m_local})
        hub()->setAccountChecked(a, true);
    // A multiplier is a percentage of the entered volume. With 3 entered, cloud2's 50 gives 1.5,
    // which becomes 1, while the other accounts keep 3; hence the presets 3, 1, 3.
    QVERIFY(hub()->setAccountMultiplier(m_cloud2.id, 50));
    w->form()->spnVolumeInput->setValue(3);
    QList<int> presets;
    // Reads the presets before touching anything, then resets the options and only after that
    // makes the edits. Each row then takes another path: cloud1 goes out at once, cloud2 has
    // volume 0 and sends nothing, and the local account's order is delayed.
    m_answer = [&presets](OrderConfirmDialog *d) {
        for (int r = 0; r < d->rowCount(); ++r)
            presets << d->volumeBox(r)->value();
        d->form()->btnResetOrderOption->click();
        d->volumeBox(1)->setValue(0);
        // The second timing choice with a delay hands the order to the insert timer. With the tick
        // interval at 0 it stays in the waiting list, where it can be counted.
        d->timingBox(2)->setCurrentIndex(1);
        d->delayBox(2)->setValue(999);
        d->form()->okButton->click();
        return d->result();
    };
    const int cloud1 = booked(m_cloud1).size();
    const int cloud2 = booked(m_cloud2).size();
    const int local = counterOrders().size();
    const int waiting = MRVOrderInsertTimer::getInstance()->waitingOrderCount();
    // Created before the click, so that the line written when the order starts is not missed.
    UserLogRecorder log;
    click(w.get(), row(rb, 3875, 0));
    QCOMPARE(m_summaries, QStringList{QStringLiteral("rb2405，3875，买，开仓")});
    QCOMPARE(presets, (QList<int>{3, 1, 3}));
    // The order is that of the accounts, 721, 722, 821, which is also the order of the dialog's
    // rows that the answer above addresses by number.
    QCOMPARE(w->checkedAccountIds(), (QStringList{"721", "722", "821"}));
    QTRY_COMPARE_WITH_TIMEOUT(booked(m_cloud1).size(), cloud1 + 1, 10000);
    const sim::BookOrder o = booked(m_cloud1).last();
    QCOMPARE(o.instrumentId, rb);
    QCOMPARE(o.direction, 0);
    QCOMPARE(o.offset, 0);
    QCOMPARE(o.price, 3875.0);
    QCOMPARE(o.volume, 3);
    QCOMPARE(o.hedge, 0);
    QCOMPARE(o.orderType, 0);
    QCOMPARE(MRVOrderInsertTimer::getInstance()->waitingOrderCount(), waiting + 1);
    // An order that must not come cannot be waited for. The pause gives a wrongly sent one time to
    // arrive before the counts are compared.
    QTest::qWait(200);
    QCOMPARE(booked(m_cloud2).size(), cloud2);
    QCOMPARE(counterOrders().size(), local);
    QVERIFY(log.contains(QStringLiteral("1:账号cloud1开始下单。rb2405 买 开仓 3875 3")));
    // The multiplier is kept in the hub, and cleanup() does not restore it. Left at 50 it would
    // halve cloud2's volumes in the tests that follow.
    QVERIFY(hub()->setAccountMultiplier(m_cloud2.id, 100));
}

void TestClickPriceOrderPeer::quickOpenAndMarketOrders()
{
    auto w = open({m_cloud1, m_cloud2, m_local});
    Ui::ClickPriceOrderClass *ui = w->form();
    // In quick mode a row click sends at once to the ticked accounts, without the dialog. The
    // empty list of summaries below confirms that.
    ui->checkBox_quickOrder->setChecked(true);
    ui->checkBox_Hedge->setChecked(true);
    ui->spnVolumeInput->setValue(2);
    const int cloud1 = booked(m_cloud1).size();
    const int cloud2 = booked(m_cloud2).size();
    const int local = counterOrders().size();
    // Two clicks in one second: every account's two numbers differ.
    const QDateTime now = exchangeTimeIn(7);
    // The clock is frozen, so both clicks see the same time and the time part of the order numbers
    // cannot tell them apart. Whatever makes them differ has to come from the sequencer.
    MRVCustomNoSequencer::instance()->setClock([now] { return now; });
    click(w.get(), row(rb, 3874, 0));
    click(w.get(), row(rb, 3874, 0));
    MRVCustomNoSequencer::instance()->setClock({});
    QVERIFY(m_summaries.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(booked(m_cloud1).size(), cloud1 + 2, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(booked(m_cloud2).size(), cloud2 + 2, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(counterOrders().size(), local + 2, 10000);
    for (const MRVHttpAccount &a : {m_cloud1, m_cloud2}) {
        const QList<sim::BookOrder> b = booked(a);
        QCOMPARE(b.at(b.size() - 1).volume, 2);
        // Hedge is coded differently on the two roads: 2 on the trade server, and the character 3
        // in the counter's CombHedgeFlag.
        QCOMPARE(b.at(b.size() - 1).hedge, 2);
        QCOMPARE(b.at(b.size() - 1).price, 3874.0);
        QVERIFY(b.at(b.size() - 1).custom != b.at(b.size() - 2).custom);
    }
    const QList<counterwire::Message> c = counterOrders();
    QCOMPARE(int(c.last().integer("VolumeTotalOriginal")), 2);
    QCOMPARE(c.last().text("CombHedgeFlag"), std::string("3"));
    QVERIFY(c.last().text("OrderRef") != c.at(c.size() - 2).text("OrderRef"));

    // No volume below 1 can be entered; a row price of 0 is refused before anything is sent.
    ui->spnVolumeInput->setValue(0);
    QCOMPARE(ui->spnVolumeInput->value(), 1);
    // Only the price is wrong here, since the volume has already been raised to 1. The single box
    // shows that one click is refused once and not once per account.
    click(w.get(), row(rb, 0, 0));
    QCOMPARE(m_boxes, (QStringList{"价格错误/下单价格无效"}));

    // A market order opens the dialog even in quick mode and goes out at price 0, type 1.
    m_answer = [](OrderConfirmDialog *d) {
        d->form()->btnResetOrderOption->click();
        d->form()->okButton->click();
        return d->result();
    };
    emit w->ladderView()->mainView()->buyOpenOrSellOpenButtonClicked(QStringLiteral("市买"));
    // This caption is neither the market buy nor the market sell, and it must do nothing. There is
    // still only one summary after both signals.
    emit w->ladderView()->mainView()->buyOpenOrSellOpenButtonClicked(QStringLiteral("最新"));
    QCOMPARE(m_summaries, QStringList{QStringLiteral("rb2405，市价，买，开仓")});
    // Two orders came from the quick clicks and this is the third; the refused click at price 0
    // added none. Its volume is 1, the value the input was corrected to above.
    QTRY_COMPARE_WITH_TIMEOUT(booked(m_cloud1).size(), cloud1 + 3, 10000);
    const sim::BookOrder market = booked(m_cloud1).last();
    QCOMPARE(market.price, 0.0);
    QCOMPARE(market.orderType, 1);
    QCOMPARE(market.hedge, 2);
    QCOMPARE(market.volume, 1);

    // Without an instrument the market buttons refuse.
    m_boxes.clear();
    auto bare = open({m_cloud1}, QString());
    emit bare->ladderView()->mainView()->buyOpenOrSellOpenButtonClicked(QStringLiteral("市卖"));
    QCOMPARE(m_boxes, QStringList{QStringLiteral("合约错误/尚未选定合约")});
}

// A double or triple click on a row's buy cell is one order per account, as a single click is; the
// press of a later row serves as the fence behind which no second order of the gesture can hide.
// The clicks go through the window system, which turns the second press into the double click and
// hands the third on as a plain press.
void TestClickPriceOrderPeer::doubleOrTripleClickIsOneGesture()
{
    auto w = open({m_cloud1, m_cloud2, m_local});
    w->form()->checkBox_quickOrder->setChecked(true);
    w->form()->spnVolumeInput->setValue(1);
    MRVClickPriceOrderListView *ladder = w->ladderView();
    MRVClickPriceOrderListMainView *body = ladder->mainView();
    // The clicks use rows around the middle of the visible part, from two above to two below, so
    // that none falls outside the ladder.
    const int middle = body->firstRow() + body->visibleRowCount() / 2;
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // Turns a row index into a point in the window. With the first visible row at 90, a row height
    // of 20 and index 92, the point lies 2 * 20 + 10 = 50 below the top of the rows, in the middle
    // of its row. The x of 3 falls into the buy cell at the left edge.
    auto cellOf = [&w, ladder, body](int index) {
        const QPoint cell(3, body->rowsArea().top() + (index - body->firstRow()) * body->rowHeight() + body->rowHeight() / 2);
        return ladder->mapTo(w.get(), cell);
    };
    // The points are worked out from the first visible row. If the ladder scrolled between the
    // clicks they would hit other rows, so this is compared again afterwards.
    const int firstBefore = body->firstRow();
    // Counts an account's orders at one price on its own road: the counter's messages for the
    // local account, the server's book for the others.
    auto atPrice = [this](const MRVHttpAccount &a, double price) {
        int n = 0;
        if (a.id == m_local.id) {
            for (const counterwire::Message &o : counterOrders())
                n += qFuzzyCompare(o.real("LimitPrice"), price);
            return n;
        }
        for (const sim::BookOrder &o : booked(a))
            n += qFuzzyCompare(o.price, price);
        return n;
    };
    // The prices are read before the clicks. Each gesture has a row of its own, so an order's
    // price tells which gesture sent it.
    const double single = body->rows().at(middle - 2).m_price;
    const double twice = body->rows().at(middle).m_price;
    const double thrice = body->rows().at(middle + 1).m_price;
    const double fence = body->rows().at(middle + 2).m_price;
    // The four counts are stored as single, double, fence, triple. The checks below pick them by
    // position, with the fence at 2 and the triple click at 3. Earlier tests may have left orders
    // at these prices, so zero cannot be assumed.
    QHash<qint64, QList<int>> before;
    for (const MRVHttpAccount &a : {m_cloud1, m_cloud2, m_local})
        before[a.id] = {atPrice(a, single), atPrice(a, twice), atPrice(a, fence), atPrice(a, thrice)};
    QWindow *window = w->windowHandle();
    QTest::mouseClick(window, Qt::LeftButton, {}, cellOf(middle - 2));
    QTest::mouseDClick(window, Qt::LeftButton, {}, cellOf(middle));
    QTest::mouseDClick(window, Qt::LeftButton, {}, cellOf(middle + 1));
    // The third press of a triple click follows the double click at once.
    QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval;
    QTest::mouseClick(window, Qt::LeftButton, {}, cellOf(middle + 1));
    // Clicked last on purpose: once its order has arrived, an extra order from an earlier press
    // would have arrived too.
    QTest::mouseClick(window, Qt::LeftButton, {}, cellOf(middle + 2));
    QCOMPARE(body->firstRow(), firstBefore);
    for (const MRVHttpAccount &a : {m_cloud1, m_cloud2, m_local}) {
        const QList<int> b = before.value(a.id);
        // Only the fence is waited for. The other prices are then compared at once, since waiting
        // for them to reach the right count would let a second order slip in afterwards.
        QTRY_COMPARE_WITH_TIMEOUT(atPrice(a, fence), b.at(2) + 1, 10000);
        QCOMPARE(atPrice(a, single), b.at(0) + 1);
        QCOMPARE(atPrice(a, twice), b.at(1) + 1);
        QCOMPARE(atPrice(a, thrice), b.at(3) + 1);
    }
    QVERIFY(m_boxes.isEmpty());
}

void TestClickPriceOrderPeer::closes()
{
    const auto longHeld = [](const MRVHttpAccount &a, const QString &id, int volume) {
        for (const MRVInvestorPositionModel &p : td(a)->positions) {
            if (p.m_instrumentID == id && p.m_directionType == 0 && p.m_position == volume)
                return true;
        }
        return false;
    };
    // How a close is split depends on the lots the hub knows, so the older and today's lots must
    // all have been reported first. A click made too early would see fewer lots and send other
    // legs.
    QTRY_VERIFY_WITH_TIMEOUT(longHeld(m_closeA, rb, 12) && longHeld(m_closeB, rb, 7) && longHeld(m_closeA, sc, 11)
                                 && longHeld(m_closeA, m, 12) && longHeld(m_closeB, sc, 10) && longHeld(m_closeB, m, 10),
                             15000);
    auto w = open({m_closeA, m_closeB});
    Ui::ClickPriceOrderClass *ui = w->form();
    ui->checkBox_quickOrder->setChecked(true);
    ui->checkBox_Hedge->setChecked(true); // closes carry 0 all the same
    ui->spnVolumeInput->setValue(5);
    // One expected order. Offset 2 closes today's lots and 1 closes the others.
    struct Leg
    {
        QString account;
        int offset;
        int volume;
    };
    // Sells 5 at 500, which trades at once against the 8000 bid, and checks what each account
    // sent. The expected legs must be listed with closeA's first, then closeB's, and within an
    // account close-today before close, because the orders are sorted that way before they are
    // compared.
    const auto sellAt = [&](const QString &id, const QList<Leg> &expected) {
        if (w->currentInstrumentModel().m_instrumentID != id) {
            w->setCurrentInstrumentClikedUserInstrumentUse(id);
            QTRY_VERIFY_WITH_TIMEOUT(w->hasLadder(), 10000);
        }
        // The sizes before the click mark where the new orders begin: booked(m_closeA).mid(a)
        // gives just those this click added.
        const int a = booked(m_closeA).size();
        const int b = booked(m_closeB).size();
        UserLogRecorder log;
        click(w.get(), row(id, 500, 1));
        int legsA = 0;
        int legsB = 0;
        for (const Leg &l : expected)
            (l.account == m_closeA.accountName ? legsA : legsB)++;
        QTRY_COMPARE_WITH_TIMEOUT(booked(m_closeA).size(), a + legsA, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(booked(m_closeB).size(), b + legsB, 10000);
        // Each leg goes on a connection of its own: the server may book an account's two in either
        // order. The start lines give the sending order.
        const auto byOffset = [](const sim::BookOrder &x, const sim::BookOrder &y) { return x.offset > y.offset; };
        // Sorting by falling offset puts the close-today leg (2) before the plain close (1),
        // whichever the server booked first.
        QList<sim::BookOrder> sent = booked(m_closeA).mid(a);
        std::sort(sent.begin(), sent.end(), byOffset);
        QList<sim::BookOrder> sentB = booked(m_closeB).mid(b);
        std::sort(sentB.begin(), sentB.end(), byOffset);
        sent += sentB;
        QCOMPARE(sent.size(), expected.size());
        QStringList lines;
        for (int k = 0; k < sent.size(); ++k) {
            QCOMPARE(sent.at(k).instrumentId, id);
            QCOMPARE(sent.at(k).direction, 1);
            QCOMPARE(sent.at(k).offset, expected.at(k).offset);
            QCOMPARE(sent.at(k).volume, expected.at(k).volume);
            QCOMPARE(sent.at(k).hedge, 0);
            // For closeA's first rb leg this gives "1:账号closeA开始平今仓下单。rb2405 卖 平今 500 2". The
            // volume needs a second arg() call because the first one takes only strings.
            lines << QStringLiteral("1:账号%1开始%2下单。%3 卖 %4 500 %5")
                         .arg(expected.at(k).account,
                              expected.at(k).offset == 2 ? QStringLiteral("平今仓") : QStringLiteral("平仓"), id,
                              expected.at(k).offset == 2 ? QStringLiteral("平今") : QStringLiteral("平仓"))
                         .arg(expected.at(k).volume);
        }
        // One account's legs share the stamp and differ in the flag bit, close-today first.
        if (legsA == 2)
            QCOMPARE(sent.at(0).custom ^ sent.at(1).custom, 1);
        // Only the beginning of the log is compared, as further lines may follow when the replies
        // come in. Here the order does count: close-today is sent before the plain close, and
        // closeA before closeB.
        QTRY_VERIFY_WITH_TIMEOUT(log.lines().size() >= lines.size(), 5000);
        QCOMPARE(log.lines().mid(0, lines.size()), lines);
    };
    // A close on an instrument whose quote has not come yet waits for it (ru2405: nobody follows
    // its quote; the position is the window's copy only, taken without a turn of the event loop).
    w->positionChanged(td(m_closeA), {position(QStringLiteral("ru2405"), 0)}, MRVTraderDataManager::PositionChangeAll);
    w->setCurrentInstrumentClikedUserInstrumentUse(QStringLiteral("ru2405"));
    click(w.get(), row(QStringLiteral("ru2405"), 13000, 1));
    QCOMPARE(m_boxes, QStringList{QStringLiteral("等待行情/尚未收到选定合约的行情，请稍等")});
    // SHFE: 2 today's + 3 older; 7 today's give one close-today of 5.
    sellAt(rb, {{m_closeA.accountName, 2, 2}, {m_closeA.accountName, 1, 3}, {m_closeB.accountName, 2, 5}});
    // INE splits alike; DCE closes in one order.
    sellAt(sc, {{m_closeA.accountName, 2, 1}, {m_closeA.accountName, 1, 4}, {m_closeB.accountName, 1, 5}});
    // closeA holds 2 of today's lots here as well, but its 5 go out as a single order with offset
    // 1.
    sellAt(m, {{m_closeA.accountName, 1, 5}, {m_closeB.accountName, 1, 5}});
}

void TestClickPriceOrderPeer::ordersGoToTheAccountsTickedNow()
{
    // An account may have lost its connection in an earlier test, and an order for one that is not
    // confirmed is refused. All three must be ready before the ticks are changed.
    for (const MRVHttpAccount &a : {m_cloud1, m_cloud2, m_local})
        QTRY_COMPARE_WITH_TIMEOUT(int(td(a)->status), int(TraderStatusConfirmed), 15000);
    auto w = open({m_cloud1, m_cloud2});
    w->form()->checkBox_quickOrder->setChecked(true);
    // cloud2 unticked, the local account ticked, as the account table reports it.
    hub()->setAccountChecked(m_cloud2, false);
    hub()->setAccountChecked(m_local, true);
    // Changing the tick in the hub does not tell the window; this call makes it read the ticks
    // again.
    w->reloadCheckedAccounts();
    QCOMPARE(w->checkedAccountIds(), (QStringList{QString::number(m_cloud1.id), QString::number(m_local.id)}));
    QVERIFY(localRoadSettled(m_local.id));
    const int cloud1 = booked(m_cloud1).size();
    const int cloud2 = booked(m_cloud2).size();
    const int local = counterOrders().size();
    click(w.get(), row(rb, 3871, 0));
    // Both ticked accounts are waited for first. By then an order for cloud2 from the same click
    // would have been sent too, so its unchanged count means something.
    QTRY_COMPARE_WITH_TIMEOUT(booked(m_cloud1).size(), cloud1 + 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(counterOrders().size(), local + 1, 10000);
    QCOMPARE(booked(m_cloud1).last().price, 3871.0);
    QCOMPARE(booked(m_cloud2).size(), cloud2);
}

// Each row names a way for an order to fail and the exact line expected in the user's log. The
// texts for result codes are taken from the program's own lookup, so a reworded message does not
// break the rows.
void TestClickPriceOrderPeer::completions_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("line");
    QTest::newRow("cloud, no trader -1000")
        << "noTrader" << QStringLiteral("3:用户noTrader下单时返回了服务器端错误，%1").arg(MRVStringUtil::getCommandResultText(-1000));
    QTest::newRow("cloud, not ready -999")
        << "stopped" << QStringLiteral("3:用户closeB下单时返回了服务器端错误，%1").arg(MRVStringUtil::getCommandResultText(-999));
    QTest::newRow("cloud, reply -20")
        << "refused" << QStringLiteral("3:用户cloud1下单时返回了错误，%1").arg(MRVStringUtil::getOrderInsertResultText(-20));
    QTest::newRow("cloud, no reply -9999")
        << "noReply" << QStringLiteral("3:用户cloud1下单未收到应答，委托可能已送达，请以委托回报为准");
    QTest::newRow("cloud, confirming") << "confirming" << QStringLiteral("3:账户cloud1当前状态为正在确认，无法下单");
    QTest::newRow("local, not logged in -1") << "notLoggedIn" << QStringLiteral("3:用户880009下单时返回了服务器端错误，账户连接状态错误");
    QTest::newRow("local, no unit -2") << "noUnit" << QStringLiteral("3:用户noUnit下单时返回了服务器端错误，未能找到该账户");
}

void TestClickPriceOrderPeer::completions()
{
    QFETCH(QString, setup);
    QFETCH(QString, line);
    // A connection the server dropped comes back before the next row.
    for (const MRVHttpAccount &a : {m_cloud1, m_cloud2, m_local})
        QTRY_COMPARE_WITH_TIMEOUT(int(td(a)->status), int(TraderStatusConfirmed), 15000);
    // cloud1 is the failing account unless a branch below picks another; the "confirming",
    // "refused" and "noReply" rows keep it.
    MRVHttpAccount bad = m_cloud1;
    // The state the failing account is read in: set with no turn of the event loop before the
    // click, so that no status push of its engine undoes it.
    int forced = -1;
    if (setup == QLatin1String("noTrader") || setup == QLatin1String("noUnit")) {
        bad = setup == QLatin1String("noTrader") ? peerAccount(760, 2, QStringLiteral("noTrader"), cloudPassword)
                                                 : peerAccount(860, 1, QStringLiteral("noUnit"), QStringLiteral("1"));
        hub()->addAccount(bad);
        td(bad)->status = TraderStatusConfirmed; // the hub lets it through; no engine carries it
    } else if (setup == QLatin1String("notLoggedIn")) {
        // A unit the counter refused: it stays, not logged in; its last report of the ended run
        // is 8, and nothing of that run comes after it.
        bad = peerAccount(862, 1, QStringLiteral("880009"), QStringLiteral("wrong"));
        hub()->addAccount(bad);
        hub()->startInitAccounts({bad});
        // Waits for both signs, the unit being present and the hub showing it disconnected. The
        // status can then be forced below without a late report from the failed login changing it
        // back.
        QTRY_VERIFY_WITH_TIMEOUT(LOCTradeProcessManager::getInstance()->getProcessUnit(QString::number(bad.id))
                                     && td(bad)->status == TraderStatusDisconnected,
                                 15000);
        forced = TraderStatusConfirmed;
    } else if (setup == QLatin1String("stopped")) {
        bad = m_closeB; // the last test to need it
        // Nothing starts closeB again, so a test added after this one cannot trade with it.
        MRVTraderManager::getInstance()->stopTrading({bad}, nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(MRVTraderManager::getInstance()->getTraderStatus(QString::number(bad.id))
                                         == TraderStatusDisconnected
                                     && td(bad)->status == TraderStatusDisconnected,
                                 10000);
        // The hub's status is forced to confirmed so that the order gets past the window's own
        // check and is refused by the stopped engine, which is where -999 comes from.
        forced = TraderStatusConfirmed;
    } else if (setup == QLatin1String("confirming")) {
        forced = TraderStatusConfirming;
    } else {
        // The script applies to order inserts on the trade server, not to one account. That is why
        // the second account in these rows is the local one: its order goes to the counter and is
        // not touched by the script.
        m_sim.onPeers([setup](sim::SimPeers &p) {
            sim::TradeReplyScript script;
            if (setup == QLatin1String("refused"))
                script.code = -20;
            else
                script.fault = sim::Fault::CloseWithoutAnswer;
            p.trade().setScript(sim::tradecmd::orderInsert, script);
        });
    }
    // The account after the failing one is served all the same.
    const MRVHttpAccount other = bad.id == m_cloud1.id ? m_local : m_cloud2;
    // The failing account has the lower position in the list, so its failure comes before the
    // other account's turn. For a local failing account the other one is cloud2, so both roads are
    // mixed in these rows too.
    auto w = open({bad, other});
    w->form()->checkBox_quickOrder->setChecked(true);
    const int served = other.id == m_local.id ? counterOrders().size() : booked(other).size();
    UserLogRecorder log;
    // The real status is kept for the "confirming" row: cloud1 is in fact connected, no report
    // would correct the forced value, and the next rows wait for it to be confirmed.
    const int settled = td(bad)->status;
    if (forced >= 0)
        td(bad)->status = MRVTraderStatus(forced);
    click(w.get(), row(rb, 3870, 0));
    if (setup == QLatin1String("confirming"))
        td(bad)->status = MRVTraderStatus(settled);
    QTRY_VERIFY2_WITH_TIMEOUT(log.contains(line), qPrintable(log.lines().join(QLatin1Char('\n'))), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(other.id == m_local.id ? counterOrders().size() : booked(other).size(), served + 1, 10000);
    // The failure must be reported for the failing account only; a line of level 3 that names the
    // other account would mean that the error was given to the wrong one.
    for (const QString &l : log.lines())
        QVERIFY2(!l.startsWith(QStringLiteral("3:用户") + other.accountName), qPrintable(l));
    // Takes away the accounts this row added. The ids 760, 860 and 862 are the ones created above;
    // cloud1 and closeB stay in the hub.
    if (bad.id == 760 || bad.id == 860 || bad.id == 862)
        QVERIFY(hub()->removeAccount(bad));
}

void TestClickPriceOrderPeer::cancels()
{
    for (const MRVHttpAccount &a : {m_cloud1, m_cloud2, m_local})
        QTRY_COMPARE_WITH_TIMEOUT(int(td(a)->status), int(TraderStatusConfirmed), 15000);
    auto w = open({m_cloud1, m_cloud2, m_local});
    Ui::ClickPriceOrderClass *ui = w->form();
    ui->checkBox_quickOrder->setChecked(true);
    ui->spnVolumeInput->setValue(1);
    click(w.get(), row(rb, 3875, 0));
    m_sim.onPeers([this](sim::SimPeers &) {
        m_tradeAccounts->placeOrder(m_cloud1.accountName, rb, 0, 0, sim::TradeAccounts::OrderPrice::Limit, 3876, 1);
        m_tradeAccounts->placeOrder(m_cloud1.accountName, m, 0, 0, sim::TradeAccounts::OrderPrice::Limit, 3000, 1);
    });
    // Orders at 3875 may remain from confirmedOpen(), hence "at least one" there. The orders at
    // 3876 and on m2405 are placed just now at prices no other test uses, so these must be exactly
    // one.
    QTRY_VERIFY_WITH_TIMEOUT(working(m_cloud1, rb, 3875) >= 1 && working(m_cloud2, rb, 3875) >= 1
                                 && working(m_local, rb, 3875) >= 1 && working(m_cloud1, rb, 3876) == 1
                                 && working(m_cloud1, m) == 1,
                             10000);

    // Unticked, a right click does nothing; ticked, the sell side at 3875 has nothing: one box.
    const int actions = cloudRequests(sim::tradecmd::orderAction);
    ui->checkBox_leftButtonOrderCancel->setChecked(false);
    click(w.get(), row(rb, 3875, 0), 1);
    ui->checkBox_leftButtonOrderCancel->setChecked(true);
    click(w.get(), row(rb, 3875, 1), 1);
    QCOMPARE(m_boxes, QStringList{QStringLiteral("是否有可撤报单/合约：rb2405 价格：3875 没有可撤单")});
    // Time for a wrongly sent cancel request to reach the server before the count is compared.
    QTest::qWait(100);
    QCOMPARE(cloudRequests(sim::tradecmd::orderAction), actions);

    // The buy side at 3875: each account's orders on its own road; 3876 stays.
    const int cloudAt3875 = working(m_cloud1, rb, 3875) + working(m_cloud2, rb, 3875);
    click(w.get(), row(rb, 3875, 0), 1);
    QTRY_VERIFY_WITH_TIMEOUT(working(m_cloud1, rb, 3875) == 0 && working(m_cloud2, rb, 3875) == 0
                                 && working(m_local, rb, 3875) == 0,
                             10000);
    // One request for each cloud order at that price. The local account's cancel goes to the
    // counter front and is not in this number.
    QCOMPARE(cloudRequests(sim::tradecmd::orderAction), actions + cloudAt3875);
    QCOMPARE(working(m_cloud1, rb, 3876), 1);

    // "撤全部": one request per working order of the instrument, none for m2405.
    int cloudWorking = working(m_cloud1, rb) + working(m_cloud2, rb);
    // These two are not ticked, but the window tracks their orders as well, so the cancel-all
    // button reaches them and their working orders belong to the expected number.
    for (const MRVHttpAccount &a : {m_closeA, m_closeB})
        cloudWorking += working(a, rb);
    QVERIFY(cloudWorking >= 1);
    const int before = cloudRequests(sim::tradecmd::orderAction);
    ui->removeSellButton->click(); // no sells working: nothing
    ui->removeAllButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(working(m_cloud1, rb) + working(m_cloud2, rb) + working(m_local, rb), 0, 10000);
    QCOMPARE(cloudRequests(sim::tradecmd::orderAction), before + cloudWorking);
    // The order on m2405 survives, so cancelling all is limited to the window's instrument. The
    // box count below is still 1, so neither button raised a box.
    QCOMPARE(working(m_cloud1, m), 1);
    QCOMPARE(m_boxes.size(), 1);
}

void TestClickPriceOrderPeer::removedAccountAndLogout()
{
    const MRVHttpAccount gone = peerAccount(934, 2, QStringLiteral("gone"), cloudPassword);
    hub()->addAccount(gone);
    QTRY_COMPARE_WITH_TIMEOUT(int(td(m_cloud1)->status), int(TraderStatusConfirmed), 15000);
    // The account that will be removed is listed first and cloud1 second, so the window holds a
    // ticked account the hub no longer knows when the click comes.
    auto w = open({gone, m_cloud1}, rb);
    // A working buy of a tracked account shows on the captions.
    m_sim.onPeers([this](sim::SimPeers &) {
        m_tradeAccounts->placeOrder(m_cloud1.accountName, rb, 0, 0, sim::TradeAccounts::OrderPrice::Limit, 3801, 1);
    });
    QTRY_VERIFY_WITH_TIMEOUT(working(m_cloud1, rb, 3801) == 1, 10000);
    QTRY_VERIFY(w->form()->removeBuyButton->text() != QStringLiteral("撤买"));
    QVERIFY(w->form()->removeAllButton->text() != QStringLiteral("撤全部"));
    // Gives the account a position record, so that the check after the removal can fail if the
    // window keeps it.
    w->positionChanged(td(gone), {position(rb, 1)}, MRVTraderDataManager::PositionChangeAll);
    QVERIFY(hub()->removeAccount(gone));
    QVERIFY(!w->accountRecords().findPositionRecord(gone.id));
    w->form()->checkBox_quickOrder->setChecked(true);
    w->form()->checkBox_leftButtonOrderCancel->setChecked(true);
    UserLogRecorder log;
    // The window still has the removed account in its list of ticks. The order is not sent for it;
    // the log says that its login type cannot be found.
    click(w.get(), row(rb, 3860, 0));
    QTRY_VERIFY(log.contains(QStringLiteral("3:账户gone无法确定登录类型，无法下单")));

    // Logout: every hub record goes; clicks and late listener calls find nothing to touch.
    MRVTraderManager::getInstance()->stopAllTradingSync();
    // Comes after the engines have been stopped, so that none of them is still reporting on an
    // account whose record is being cleared. The window stays open throughout, and its records
    // must be empty straight after this call.
    hub()->stopAndClearAllAccounts();
    QVERIFY(w->accountRecords().orderRecords().isEmpty());
    // Nothing of the logged-out accounts stays in view.
    QCOMPARE(w->form()->removeBuyButton->text(), QStringLiteral("撤买"));
    QCOMPARE(w->form()->removeSellButton->text(), QStringLiteral("撤卖"));
    QCOMPARE(w->form()->removeAllButton->text(), QStringLiteral("撤全部"));
    // From here on there is nothing to compare: the test passes if no click reaches for a record
    // that is gone. Opening, selling, cancelling and the market button are each tried once in
    // quick mode.
    click(w.get(), row(rb, 3860, 0));
    click(w.get(), row(rb, 3860, 1));
    click(w.get(), row(rb, 3860, 0), 1);
    w->form()->removeAllButton->click();
    emit w->ladderView()->mainView()->buyOpenOrSellOpenButtonClicked(QStringLiteral("市买"));
    // The same click again without quick mode, to try the way through the confirmation dialog as
    // well. If the dialog opens, it is cancelled.
    w->form()->checkBox_quickOrder->setChecked(false);
    click(w.get(), row(rb, 3860, 0));
    // Runs the event loop while the window still exists, so that calls queued by the clicks or the
    // logout are delivered to it here.
    QTest::qWait(200);
}

// Builds main() with an application object, which the window needs. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestClickPriceOrderPeer)
#include "tst_clickpriceorderpeer.moc"
