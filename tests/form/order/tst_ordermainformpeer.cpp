// The order window trading against the simulated peers: two cloud accounts on the trade server,
// one local account on the counter front, the quote server feeding the window's prices. Orders go
// out through the confirmation dialog (answered by its runner) or at once, the table follows the
// pushes, and its rows are withdrawn singly and by batch.
#include "custom/mrvfittedlabel.h"
#include "custom/mrvmenurunner.h"
#include "custom/mrvmessagebox.h"
#include "form/order/orderconfirmdialog.h"
#include "form/order/ordermainform.h"
#include "form/shell/shellmetatypes.h"
#include "db/mrvlocaldbmanager.h"
#include "manager/bothroads.h"
#include "manager/mrvaccountcommands.h"
#include "manager/mrvaccountvolumelimits.h"
#include "manager/mrvorderfanout.h"
#include "manager/mrvorderinserttimer.h"
#include "manager/mrvtraderdatamanager.h"
#include "service/mrvordergroupmanager.h"
#include "service/mrvusermanager.h"
#include "manager/simthread.h"
#include "manager/userlogrecorder.h"
#include "manager/mrvmetatypes.h"
#include "quote/mrvinstrumentquotefollower.h"
#include "quote/mrvinstrumentresolver.h"
#include "quote/mrvquotemanager.h"
#include "sim/counterfront.h"
#include "sim/quotemarket.h"
#include "sim/tradeaccounts.h"
#include "sim/trademessages.h"
#include "support/exchangeclock.h"
#include "support/orderpeerteardown.h"
#include "support/quotepeerqueries.h"
#include "support/testworkspace.h"
#include "support/userpeer.h"
#include "support/typing.h"
#include "ui_ordermainform.h"
#include "ui_orderconfirmdialog.h"
#include "custom/mrvquotepricedisplay.h"
#include "connector/mrvcommandconnectorbase.h"
#include "util/mrvstringutil.h"
#include "sim/counterwire.h"
#include "util/mrvstartupvalues.h"

#include "localctp/localmanager/loctradeprocessmanager.h"
#include "localctp/localmanager/loctradeprocessunit.h"
#include "trade/mrvtradermanager.h"

#include <QCheckBox>
#include <QCompleter>
#include <QScopeGuard>
#include <QWindow>
#include <QLineEdit>
#include <QComboBox>
#include <QMenu>
#include <QSpinBox>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

const QString instrument = QStringLiteral("rb2405"); // SHFE, 0 decimals, on the quote server's list
// A product name of 150 characters, markup among them, on the quote server's list for "lc".
const QString longProductName = QStringLiteral("<b>碳酸锂</b>") + QString(140, QChar(0x957F));
const QString cloudPassword = QStringLiteral("Cl0ud-Secret!");

struct Box
{
    MRVMessageBox::Kind kind;
    QString title;
    QString text;
};

} // namespace

class TestOrderMainFormPeer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void refusals_data();
    void refusals();
    void confirmedOpenFollowsItsRowsAndTakesBackTheDelayedOne();
    void fastOpenSendsTheEnteredVolumeToEach();
    void oneClickSendsOneOrder_data();
    void oneClickSendsOneOrder();
    void typedPriceEndsWithItsInstrument_data();
    void typedPriceEndsWithItsInstrument();
    void typedDigitsOutlastPushes();
    void typedPriceArrivesAsTyped_data();
    void typedInstrumentIsTakenOrRefused_data();
    void typedInstrumentIsTakenOrRefused();
    void typedPriceArrivesAsTyped();
    void snapshotKeepsAPriceTypedAfterTheSwitch();
    void keysBetweenQuotesEndTheWord_data();
    void keysBetweenQuotesEndTheWord();
    void screenshot();
    void aLongProductNameKeepsTheWindowsSize();
    void sendsInOneSecondKeepTheirOwnRowsAndBatches();
    void idsTheServerGivesAgainKeepToTheirBatches();
    void reverseGoesToTheRoadsWithoutRows();
    void orderErrorBoxAfterTheListenerReturns();
    void removedAccountCancelsSafely();
    void ordersGoToTheAccountsTickedNow();
    void secondOpenAndNewDayKeepTheDelayedRow();
    void reopenedWindowStillWithdrawsItsDelayedOrder();
    void noAnswerIsNoRefusal_data();
    void noAnswerIsNoRefusal();
    void lostOrderComesBackWithTheReconnectsList();
    void accountTheServerHoldsConfirmingGetsNoOrder();
    void aLocalRowSaysWhatIsKnownBeforeItsFirstReturn();
    // Two terminals of one user: these run last, the other terminal's order stays booked.
    void anotherTerminalsOrderOfTheSameNumberNeverTakesARow();
    void aLoginTakenOverElsewhereRefusesCloudOrders();

private:
    std::unique_ptr<OrderMainForm> window();
    QString cell(OrderMainForm *w, int row, int column) const;
    void doubleClickRow(OrderMainForm *w, int row);
    int cloudRequests(quint8 command);
    // The order inserts the trade server received after the first `from`.
    QList<sim::OrderInsertRequest> cloudInserts(int from);
    int counterOrders() { return m_counter.book(QStringLiteral("9999"), m_local.accountName).orders.size(); }
    int booked(const MRVHttpAccount &a);
    QList<MRVTraderDataManager::TraderData *> all() const;
    MRVTraderStatus status(const MRVHttpAccount &a) const;
    // The trade server holds the account's settlement confirmation unanswered, the long connection
    // drops, and the account logs in again into state 3 ("正在确认"), where it stays.
    void holdConfirmingOnLogin(const MRVHttpAccount &a);
    // Lets the held confirmation fail (and every other held answer end unanswered), runs
    // whileFailed, then the account logs in again to state 5.
    void releaseConfirming(const MRVHttpAccount &a, const std::function<void()> &whileFailed = {});
    // The first row shows a working order, white; its cancel reaches the trade server.
    void cancelWorkingRowAtTheServer(OrderMainForm *w);

    TestWorkspace m_workspace;
    sim::CounterFront m_counter;
    SimThread m_sim;
    sim::TradeAccounts *m_tradeAccounts = nullptr; // on the peers' thread
    sim::QuoteMarket *m_quoteMarket = nullptr;     // on the peers' thread
    MRVHttpAccount m_cloud1 = peerAccount(711, 2, QStringLiteral("cloud1"), cloudPassword);
    MRVHttpAccount m_cloud2 = peerAccount(712, 2, QStringLiteral("cloud2"), cloudPassword);
    MRVHttpAccount m_local = peerAccount(811, 1, QStringLiteral("880001"), QStringLiteral("123456"));
    QList<Box> m_boxes;
    std::function<int(OrderConfirmDialog *)> m_answer;
    OrderConfirmDialog *m_lastDialog = nullptr;
    QString m_lastSummary;
};

void TestOrderMainFormPeer::initTestCase()
{
    QVERIFY(m_workspace.isValid());
    registerSharedMetaTypes();
    registerShellMetaTypes();
    qputenv("KORVEL_COUNTER_RECONNECT_MS", "20");
    QVERIFY(m_counter.listen(0));
    m_counter.setInstrument(instrument, QStringLiteral("SHFE"), 10); // no price: its orders rest
    const QString front = QStringLiteral("tcp://127.0.0.1:%1").arg(m_counter.port());
    m_sim.startPeers([this, front](sim::SimPeers &p) {
        p.brokerList().setCounterFront(front);
        sim::MarketFixture fixture = sim::MarketFixture::standard();
        for (sim::FixtureProduct &product : fixture.products) {
            if (product.id == QLatin1String("lc"))
                product.name = longProductName;
        }
        m_quoteMarket = new sim::QuoteMarket(p.quote(), fixture, 20240101, &p);
        auto *accounts = new sim::TradeAccounts(p.trade(), &p);
        m_tradeAccounts = accounts;
        sim::InstrumentTerms rb;
        rb.instrumentId = instrument;
        rb.productId = QStringLiteral("rb");
        rb.multiple = 10;
        accounts->setInstrument(rb);
        accounts->addAccount(m_cloud1.accountName, cloudPassword);
        accounts->addAccount(m_cloud2.accountName, cloudPassword);
        // Far above the quote server's prices: the window's buys rest.
        accounts->setMarket(instrument, 8000, 100, 8002, 100, 8001);
    });
    QVERIFY(startBothRoads(m_sim.tradePort()));
    // An answer the trade server holds ends when a test closes it, never by the terminal's timeout.
    MRVTrader::setDefaultCommandTimeoutMs(60000);
    QCOMPARE(MRVLocalDBManager::instance()->dbInit(), 1); // the order groups' store
    MRVQuoteManager *quotes = startProgramQuotes(m_sim.quotePort());
    QTRY_VERIFY_WITH_TIMEOUT(quotes->isInitFinished(), 10000);
    QTRY_COMPARE(int(quotes->getStatus()), int(MRVQuoteManager::QuoteManagerStatus_LongConnected));

    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    hub->addAccountInit({m_cloud1, m_cloud2, m_local}, {});
    hub->startInitAccounts({m_cloud1, m_cloud2, m_local});
    for (const MRVHttpAccount &a : {m_cloud1, m_cloud2, m_local}) {
        hub->setAccountChecked(a, true);
        QTRY_COMPARE_WITH_TIMEOUT(int(hub->findTraderDataByAccountID(a.id)->status), int(TraderStatusConfirmed), 15000);
    }
    MRVMessageBox::setPresenter([this](const MRVMessageBox::Box &box) {
        m_boxes << Box{box.kind, box.title, box.text};
        return QMessageBox::Ok;
    });
    MRVMenuRunner::setChooser([](QMenu *, const QPoint &) -> QAction * { return nullptr; });
    OrderConfirmDialog::setRunner([this](OrderConfirmDialog *d) {
        m_lastSummary = d->form()->lblOrderDetail->text();
        if (!m_answer) {
            d->form()->cancelButton->click();
            return d->result();
        }
        return m_answer(d);
    });
}

void TestOrderMainFormPeer::init()
{
    m_boxes.clear();
    m_answer = nullptr;
    m_lastSummary.clear();
}

void TestOrderMainFormPeer::cleanup()
{
    MRVCustomNoSequencer::instance()->setClock({});
    MRVOrderInsertTimer::getInstance()->setTickInterval(MRVOrderInsertTimer::defaultTickIntervalMs);
    // Every order a test sent reaches the counter within the test: the local unit paces its
    // orders, and one still on its way would land in the next test's count.
    QVERIFY(localRoadSettled(m_local.id));
}

void TestOrderMainFormPeer::cleanupTestCase()
{
    QVERIFY(tearDownOrderPeerSuite(m_local.id));
}

std::unique_ptr<OrderMainForm> TestOrderMainFormPeer::window()
{
    auto w = std::make_unique<OrderMainForm>(instrument, nullptr);
    w->showForm();
    w->resize(700, 560);
    return w;
}

QString TestOrderMainFormPeer::cell(OrderMainForm *w, int row, int column) const
{
    const QTableWidgetItem *item = w->form()->tblOrder->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
}

void TestOrderMainFormPeer::doubleClickRow(OrderMainForm *w, int row)
{
    QTableWidget *table = w->form()->tblOrder;
    const QPoint at = table->visualItemRect(table->item(row, 2)).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

int TestOrderMainFormPeer::cloudRequests(quint8 command)
{
    int n = 0;
    m_sim.onPeers([&n, command](sim::SimPeers &p) {
        for (const sim::RequestFrame &r : p.tradeServer().receivedRequests())
            n += r.commandId == command;
    });
    return n;
}

int TestOrderMainFormPeer::booked(const MRVHttpAccount &a)
{
    int n = 0;
    m_sim.onPeers([&](sim::SimPeers &) { n = m_tradeAccounts->book(a.accountName)->orders().size(); });
    return n;
}

QList<MRVTraderDataManager::TraderData *> TestOrderMainFormPeer::all() const
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    return {hub->findTraderDataByAccountID(m_cloud1.id), hub->findTraderDataByAccountID(m_cloud2.id),
            hub->findTraderDataByAccountID(m_local.id)};
}

MRVTraderStatus TestOrderMainFormPeer::status(const MRVHttpAccount &a) const
{
    return MRVTraderDataManager::getInstance()->findTraderDataByAccountID(a.id)->status;
}

QList<sim::OrderInsertRequest> TestOrderMainFormPeer::cloudInserts(int from)
{
    QList<sim::OrderInsertRequest> inserts;
    m_sim.onPeers([&inserts](sim::SimPeers &p) {
        for (const sim::RequestFrame &r : p.tradeServer().receivedRequests()) {
            sim::OrderInsertRequest i;
            if (r.commandId == sim::tradecmd::orderInsert && sim::decodeOrderInsert(r.body, i))
                inserts << i;
        }
    });
    return inserts.mid(from);
}

void TestOrderMainFormPeer::holdConfirmingOnLogin(const MRVHttpAccount &a)
{
    const int confirmations = cloudRequests(sim::tradecmd::settlementConfirm);
    m_sim.onPeers([this, a](sim::SimPeers &p) {
        sim::TradeReplyScript held;
        held.holdAnswer = true;
        p.trade().setScript(sim::tradecmd::settlementConfirm, held);
        m_tradeAccounts->dropLongConnection(a.accountName);
    });
    QTRY_COMPARE_WITH_TIMEOUT(int(status(a)), int(TraderStatusConfirming), 15000);
    // The confirmation is held at the server, where the release finds it.
    QTRY_COMPARE_WITH_TIMEOUT(cloudRequests(sim::tradecmd::settlementConfirm), confirmations + 1, 10000);
}

void TestOrderMainFormPeer::releaseConfirming(const MRVHttpAccount &a, const std::function<void()> &whileFailed)
{
    m_sim.onPeers([](sim::SimPeers &p) {
        p.trade().clearScripts();
        p.trade().closeUnanswered();
    });
    // A confirmation that failed ends the login; the next one, after a drop, goes through.
    QTRY_COMPARE_WITH_TIMEOUT(int(status(a)), int(TraderStatusConfirmFailed), 10000);
    if (whileFailed)
        whileFailed();
    m_sim.onPeers([this, a](sim::SimPeers &) { m_tradeAccounts->dropLongConnection(a.accountName); });
    QTRY_COMPARE_WITH_TIMEOUT(int(status(a)), int(TraderStatusConfirmed), 15000);
}

void TestOrderMainFormPeer::cancelWorkingRowAtTheServer(OrderMainForm *w)
{
    QCOMPARE(cell(w, 0, 3), QStringLiteral("未成交"));
    QCOMPARE(w->form()->tblOrder->item(0, 1)->background().color(), QColor(255, 255, 255));
    const int cancels = cloudRequests(sim::tradecmd::orderAction);
    w->form()->tblOrder->selectRow(0);
    w->cancelOrderActionTriggeredSlot(false);
    QVERIFY(m_boxes.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(cell(w, 0, 3), MRVStringUtil::getOrderStatusText(3), 10000);
    QCOMPARE(cloudRequests(sim::tradecmd::orderAction), cancels + 1);
}

void TestOrderMainFormPeer::refusals_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("box");
    QTest::newRow("no instrument") << "none" << "合约错误/尚未选定合约";
    QTest::newRow("total 0") << "unchecked" << "手数错误/尚未选定下单手数";
    QTest::newRow("typed 0") << "typed0" << "价格错误/下单价格无效";
}

void TestOrderMainFormPeer::refusals()
{
    QFETCH(QString, setup);
    std::unique_ptr<OrderMainForm> w;
    if (setup == QLatin1String("none")) {
        w = std::make_unique<OrderMainForm>(QString(), nullptr);
        w->showForm();
    } else {
        w = window();
        QTRY_VERIFY_WITH_TIMEOUT(!w->isQuotePending(), 10000);
    }
    if (setup == QLatin1String("unchecked"))
        w->volumeLimits()->setAccountIds({});
    if (setup == QLatin1String("typed0")) {
        w->form()->spnPriceInput->findChild<QLineEdit *>()->setText(QStringLiteral("0"));
        QTRY_COMPARE(w->priceMode(), int(MRVQuotePriceDisplay::Typed));
    }
    const int cloud = cloudRequests(sim::tradecmd::orderInsert);
    const int local = counterOrders();
    m_answer = [](OrderConfirmDialog *d) {
        d->form()->okButton->click();
        return d->result();
    };
    for (bool fast : {false, true}) {
        m_boxes.clear();
        w->form()->fastOrderCheckBox->setChecked(!fast); // click() toggles it to the wanted state
        w->form()->fastOrderCheckBox->click();
        QTest::mouseClick(w->form()->frmBuyOuter, Qt::LeftButton);
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes.first().kind, MRVMessageBox::Critical);
        QTEST(m_boxes.first().title + QLatin1Char('/') + m_boxes.first().text, "box");
    }
    QCOMPARE(w->orderRows().size(), 0);
    QTest::qWait(100);
    QCOMPARE(cloudRequests(sim::tradecmd::orderInsert), cloud);
    QCOMPARE(counterOrders(), local);
}

void TestOrderMainFormPeer::confirmedOpenFollowsItsRowsAndTakesBackTheDelayedOne()
{
    MRVOrderInsertTimer::getInstance()->setTickInterval(0); // the delayed row waits for the test
    auto w = window();
    QTRY_VERIFY_WITH_TIMEOUT(!w->isQuotePending(), 10000);
    QTRY_VERIFY(!w->form()->lblBuyPrice->text().isEmpty());
    w->form()->spnVolumeInput->setValue(2);
    // cloud1 as offered, cloud2 at 0 (skipped), the local account after 5 s.
    m_answer = [](OrderConfirmDialog *d) {
        d->volumeBox(1)->setValue(0);
        d->timingBox(2)->setCurrentIndex(1);
        d->delayBox(2)->setValue(5);
        d->form()->okButton->click();
        return d->result();
    };
    const int local = counterOrders();
    QTest::mouseClick(w->form()->frmBuyOuter, Qt::LeftButton);
    const QString price = w->form()->lblBuyPrice->text();
    QCOMPARE(m_lastSummary, QStringLiteral("%1，%2，买，开仓").arg(instrument, price));
    QCOMPARE(w->orderRows().size(), 2);
    QCOMPARE(cell(w.get(), 0, 1), m_cloud1.accountName);
    QCOMPARE(cell(w.get(), 1, 1), m_local.accountName);
    QCOMPARE(cell(w.get(), 1, 3), QStringLiteral("延时中"));
    QCOMPARE(w->form()->tblOrder->item(1, 0)->background().color(), QColor(220, 220, 220));
    // The sent row turns white with the pushed status, the number of lots and the exchange's id.
    QTRY_COMPARE_WITH_TIMEOUT(cell(w.get(), 0, 3), QStringLiteral("未成交"), 10000);
    QCOMPARE(w->form()->tblOrder->item(0, 5)->background().color(), QColor(255, 255, 255));
    QCOMPARE(cell(w.get(), 0, 7), QStringLiteral("2"));
    QCOMPARE(cell(w.get(), 0, 8), QStringLiteral("2"));
    QVERIFY(!cell(w.get(), 0, 13).isEmpty());
    // What the trade server booked: every field of the order.
    sim::BookOrder booked;
    m_sim.onPeers([&](sim::SimPeers &) { booked = m_tradeAccounts->book(m_cloud1.accountName)->orders().last(); });
    QCOMPARE(booked.instrumentId, instrument);
    QCOMPARE(booked.direction, 0);
    QCOMPARE(booked.offset, 0);
    QCOMPARE(booked.price, price.toDouble());
    QCOMPARE(booked.volume, 2);
    QCOMPARE(booked.custom, w->orderRows().at(0).customNo);
    QCOMPARE(booked.hedge, 0);
    QCOMPARE(booked.orderType, 0);

    // The delayed row is taken back in time and never reaches the counter; a second try warns.
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->form()->tblOrder->selectRow(1);
    doubleClickRow(w.get(), 1);
    QCOMPARE(cell(w.get(), 1, 3), QStringLiteral("延时取消"));
    QCOMPARE(w->form()->tblOrder->item(1, 4)->background().color(), QColor(120, 120, 120));
    QVERIFY(m_boxes.isEmpty());
    UserLogRecorder log;
    w->form()->tblOrder->selectRow(1);
    doubleClickRow(w.get(), 1);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().title + m_boxes.first().text, QStringLiteral("无法撤单选中的挂单无法撤销"));
    MRVOrderInsertTimer::getInstance()->setTickInterval(MRVOrderInsertTimer::defaultTickIntervalMs);
    QTest::qWait(200);
    QCOMPARE(counterOrders(), local);

    m_boxes.clear();
    // The menu offers both entries for the working row and none for the taken-back one; the
    // entry withdraws the working row and the cancel push redraws it.
    w->form()->tblOrder->selectRow(1);
    w->orderTableMenuRequestedSlot(QPoint());
    QVERIFY(!w->orderTableMenu()->actions().at(0)->isEnabled());
    w->form()->tblOrder->selectRow(0);
    w->orderTableMenuRequestedSlot(QPoint());
    QVERIFY(w->orderTableMenu()->actions().at(0)->isEnabled() && w->orderTableMenu()->actions().at(1)->isEnabled());
    w->cancelOrderActionTriggeredSlot(false);
    QTRY_COMPARE_WITH_TIMEOUT(cell(w.get(), 0, 3), MRVStringUtil::getOrderStatusText(3), 10000);
    QCOMPARE(cell(w.get(), 0, 8), QStringLiteral("——"));
    QVERIFY(m_boxes.isEmpty());
}

void TestOrderMainFormPeer::fastOpenSendsTheEnteredVolumeToEach()
{
    auto w = window();
    QTRY_VERIFY_WITH_TIMEOUT(!w->isQuotePending(), 10000);
    QTRY_VERIFY(!w->form()->lblBuyPrice->text().isEmpty());
    w->form()->fastOrderCheckBox->click();
    QCOMPARE(w->confirmMode(), 0);
    w->form()->spnVolumeInput->setValue(3);
    const int local = counterOrders();
    QTest::mouseClick(w->form()->frmBuyOuter, Qt::LeftButton);
    QVERIFY(m_lastSummary.isEmpty()); // no dialog
    QCOMPARE(w->orderRows().size(), 3);
    for (const OrderMainForm::ProcessedOrderTableInfo &row : w->orderRows())
        QCOMPARE(row.volume, 3);
    for (int r = 0; r < 3; ++r)
        QTRY_COMPARE_WITH_TIMEOUT(cell(w.get(), r, 3), QStringLiteral("未成交"), 10000);
    QCOMPARE(counterOrders(), local + 1);
    const counterwire::Message o = m_counter.book(QStringLiteral("9999"), m_local.accountName).orders.last();
    QCOMPARE(int(o.integer("VolumeTotalOriginal")), 3);
    // The counter knows it by its reference; the hub's row by the row's custom number.
    const MRVTraderDataManager::TraderData *td = MRVTraderDataManager::getInstance()->findTraderDataByAccountID(m_local.id);
    const QString key = QStringLiteral("|") + QString::fromStdString(o.text("OrderRef"));
    QTRY_VERIFY(std::any_of(td->orders.cbegin(), td->orders.cend(), [&](const MRVOrderModel &row) {
        return row.m_orderID.endsWith(key) && row.custom == w->orderRows().at(2).customNo;
    }));
}

void TestOrderMainFormPeer::oneClickSendsOneOrder_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<int>("orders"); // per account
    QTest::newRow("double click") << "double" << 1;
    QTest::newRow("triple click") << "triple" << 1;
    QTest::newRow("right click") << "right" << 0;
    QTest::newRow("press released outside") << "outside" << 0;
}

// In fast mode each click on "买开" is an order, a double or triple click one: the gestures go
// through the window system as a user makes them, and the peers count what arrived. A single click
// after each gesture marks the end of what it sent, since each road delivers in order.
void TestOrderMainFormPeer::oneClickSendsOneOrder()
{
    QFETCH(QString, gesture);
    QFETCH(int, orders);
    auto w = window();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QTRY_VERIFY_WITH_TIMEOUT(!w->isQuotePending(), 10000);
    QTRY_VERIFY(!w->form()->lblBuyPrice->text().isEmpty());
    w->form()->fastOrderCheckBox->click();
    QCOMPARE(w->confirmMode(), 0);
    const int cloud = cloudRequests(sim::tradecmd::orderInsert);
    const int local = counterOrders();
    QWindow *window = w->windowHandle();
    QWidget *frame = w->form()->frmBuyOuter;
    const QPoint inside = frame->mapTo(w.get(), frame->rect().center());
    const QPoint outside = frame->mapTo(w.get(), QPoint(frame->width() / 2, frame->height() + 20));
    QVERIFY(w->rect().contains(outside) && !frame->rect().contains(frame->mapFrom(w.get(), outside)));
    if (gesture == QLatin1String("double")) {
        QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, inside);
    } else if (gesture == QLatin1String("triple")) {
        QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, inside);
        // The third press of a triple click follows the double click at once.
        QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval;
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, inside);
    } else if (gesture == QLatin1String("right")) {
        QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier, inside);
    } else {
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, inside);
        QTest::mouseMove(window, outside);
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, outside);
    }
    QCOMPARE(w->orderRows().size(), 3 * orders);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, inside);
    QCOMPARE(w->orderRows().size(), 3 * (orders + 1));
    QTRY_COMPARE_WITH_TIMEOUT(cloudRequests(sim::tradecmd::orderInsert), cloud + 2 * (orders + 1), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(counterOrders(), local + orders + 1, 10000);
    for (int r = 0; r < w->orderRows().size(); ++r)
        QTRY_COMPARE_WITH_TIMEOUT(cell(w.get(), r, 3), QStringLiteral("未成交"), 10000);
    QCOMPARE(cloudRequests(sim::tradecmd::orderInsert), cloud + 2 * (orders + 1));
    QCOMPARE(counterOrders(), local + orders + 1);
    QVERIFY(m_boxes.isEmpty());
}

void TestOrderMainFormPeer::typedPriceEndsWithItsInstrument_data()
{
    QTest::addColumn<QString>("taken");
    QTest::newRow("combination") << "SP m2401&m2405";
    QTest::newRow("plain instrument") << "ag2402";
}

// A price typed for one instrument, the quote connection gone (the labels blank and the typed
// price ends), another instrument taken: its labels are blank and a click is refused; once the connection is back, the price offered is the
// one its label shows, never the blank label read as 0.
void TestOrderMainFormPeer::typedPriceEndsWithItsInstrument()
{
    QFETCH(QString, taken);
    auto w = window();
    QTRY_VERIFY_WITH_TIMEOUT(!w->isQuotePending(), 10000);
    QTRY_COMPARE(MRVCommandConnectorBase::liveConnectors(), 0); // the snapshot, which sets the mode, is in
    w->form()->fastOrderCheckBox->click();
    QLineEdit *price = w->form()->spnPriceInput->findChild<QLineEdit *>();
    price->setText(QStringLiteral("8001"));
    QCOMPARE(w->priceMode(), int(MRVQuotePriceDisplay::Typed));
    MRVQuoteManager *quotes = MRVQuoteManager::getInstance();
    // Logins are refused until the test lets the connection come back.
    m_sim.onPeers([this](sim::SimPeers &) {
        m_quoteMarket->setCommandError(sim::QuoteCommand::Login, 5);
        m_quoteMarket->dropLongConnections();
    });
    auto restore = qScopeGuard([this, quotes] {
        m_sim.onPeers([this](sim::SimPeers &) { m_quoteMarket->clearFaults(); });
        QTRY_COMPARE_WITH_TIMEOUT(int(quotes->getStatus()), int(MRVQuoteManager::QuoteManagerStatus_LongConnected),
                                  10000);
    });
    QTRY_VERIFY(w->quoteFollower()->isRegistrationPending());
    // No price of the lost link stays: the labels blank, and the typed price ends with them.
    QCOMPARE(w->form()->lblSellOne->text(), QStringLiteral("——"));
    QCOMPARE(w->priceMode(), int(MRVQuotePriceDisplay::Opponent));
    const int cloud = cloudRequests(sim::tradecmd::orderInsert);
    const int local = counterOrders();
    QVERIFY(w->setCurrentInstrument(taken));
    QCOMPARE(w->form()->lblBuyPrice->text(), QStringLiteral("——"));
    QTest::mouseClick(w->form()->frmBuyOuter, Qt::LeftButton);
    QCOMPARE(w->orderRows().size(), 0);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().kind, MRVMessageBox::Critical);
    QCOMPARE(price->text(), QString());

    // Back: the new instrument's quote shows, and the confirmation offers the price its label
    // shows (cancelled: nothing is sent).
    restore.dismiss();
    m_sim.onPeers([this](sim::SimPeers &) { m_quoteMarket->clearFaults(); });
    QTRY_VERIFY_WITH_TIMEOUT(w->quoteFollower()->isRegistered(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!w->isQuotePending(), 10000);
    QTRY_VERIFY(w->form()->lblBuyPrice->text() != QStringLiteral("——"));
    w->form()->fastOrderCheckBox->click();
    QCOMPARE(w->confirmMode(), 1);
    m_boxes.clear();
    QTest::mouseClick(w->form()->frmBuyOuter, Qt::LeftButton);
    QVERIFY(m_boxes.isEmpty());
    QCOMPARE(m_lastSummary, QStringLiteral("%1，%2，买，开仓").arg(taken, w->form()->lblBuyPrice->text()));
    QCOMPARE(price->text(), MRVQuotePriceDisplay::priceModeText(w->priceMode()));
    QCOMPARE(w->orderRows().size(), 0);
    QCOMPARE(cloudRequests(sim::tradecmd::orderInsert), cloud);
    QCOMPARE(counterOrders(), local);
}

// Every keystroke lands while a quote push is on its way to the window: the push redraws first,
// and the digits typed so far stay.
void TestOrderMainFormPeer::typedDigitsOutlastPushes()
{
    auto w = window();
    QTRY_VERIFY_WITH_TIMEOUT(!w->isQuotePending(), 10000);
    QLineEdit *price = w->form()->spnPriceInput->findChild<QLineEdit *>();
    QTRY_COMPARE(MRVCommandConnectorBase::liveConnectors(), 0); // the snapshot, which sets the mode, is in
    QTRY_COMPARE(price->text(), MRVQuotePriceDisplay::priceModeText(MRVQuotePriceDisplay::Opponent));
    MRVQuoteManager *quotes = MRVQuoteManager::getInstance();
    std::atomic<int> pushes{0};
    // On the quote manager's thread, after the window's own queued delivery was posted.
    const QMetaObject::Connection counting = connect(
        quotes, &MRVQuoteManager::signalOutInstrumentSimpleQuoteChanged, quotes,
        [&pushes](const MRVInstrumentQuoteModel &q) {
            if (q.m_instrumentCode == instrument)
                ++pushes;
        },
        Qt::DirectConnection);
    m_sim.onPeers([this](sim::SimPeers &) {
        m_quoteMarket->setPushIntervalMs(10);
        m_quoteMarket->start();
    });
    auto stop = qScopeGuard([this, counting] {
        disconnect(counting);
        m_sim.onPeers([this](sim::SimPeers &) { m_quoteMarket->stop(); });
    });
    // Waits, without running the event loop, until a push is posted to the window.
    auto pushPosted = [&pushes] {
        const int seen = pushes;
        QElapsedTimer waited;
        waited.start();
        while (pushes == seen && waited.elapsed() < 10000)
            QThread::yieldCurrentThread();
        return pushes != seen;
    };
    const QString digits = QStringLiteral("8123");
    for (int i = 0; i < digits.size(); ++i) {
        QVERIFY(pushPosted());
        if (i == 0)
            price->clear();
        QTest::keyClick(price, digits.at(i).toLatin1());
        QCoreApplication::processEvents();
        QCOMPARE(price->text(), digits.left(i + 1));
    }
    QVERIFY(pushPosted());
    QCoreApplication::processEvents();
    QCOMPARE(price->text(), digits);
    QCOMPARE(w->priceMode(), int(MRVQuotePriceDisplay::Typed));
    QCOMPARE(w->form()->lblBuyPrice->text(), digits);
}

void TestOrderMainFormPeer::typedPriceArrivesAsTyped_data()
{
    QTest::addColumn<QString>("taken");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("pressReturn"); // Return over the word, and again after the keys
    QTest::addColumn<bool>("sent");
    QTest::addColumn<double>("price");
    QTest::newRow("on the grid") << instrument << "8000" << false << true << 8000.0;
    QTest::newRow("a thousandth of a tick off") << instrument << "7999.996" << false << false << 0.0;
    QTest::newRow("a hundredth of a tick off") << instrument << "8000.01" << false << false << 0.0;
    QTest::newRow("negative spread") << "SP m2401&m2405" << "-12" << false << true << -12.0;
    QTest::newRow("negative spread, comma") << "SP m2401&m2405" << "-3,0" << false << true << -3.0;
    QTest::newRow("on the grid, Return") << instrument << "8000" << true << true << 8000.0;
    QTest::newRow("a tenth of a tick off, Return") << instrument << "7999.6" << true << false << 0.0;
    QTest::newRow("no number yet, Return") << "SP m2401&m2405" << "-" << true << false << 0.0;
}

// A price typed with keystrokes reaches the trade server as typed, sign and point included, or
// not at all when it is not on the tick grid (no float noise to forgive in typed text).
void TestOrderMainFormPeer::typedPriceArrivesAsTyped()
{
    QFETCH(QString, taken);
    QFETCH(QString, typed);
    QFETCH(bool, pressReturn);
    QFETCH(bool, sent);
    QFETCH(double, price);
    auto w = window();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QVERIFY(w->setCurrentInstrument(taken));
    QTRY_VERIFY_WITH_TIMEOUT(!w->isQuotePending(), 10000);
    QTRY_COMPARE(MRVCommandConnectorBase::liveConnectors(), 0); // the snapshot, which sets the mode, is in
    w->form()->fastOrderCheckBox->click();
    QLineEdit *edit = w->form()->spnPriceInput->findChild<QLineEdit *>();
    edit->setFocus();
    if (pressReturn) {
        // Return writes nothing over what the box shows: the word keeps its mode.
        const QString word = edit->text();
        QCOMPARE(word, MRVQuotePriceDisplay::priceModeText(MRVQuotePriceDisplay::Opponent));
        QTest::keyClick(w->form()->spnPriceInput, Qt::Key_Return);
        QCOMPARE(edit->text(), word);
        QCOMPARE(w->priceMode(), int(MRVQuotePriceDisplay::Opponent));
    }
    edit->selectAll();
    QTest::keyClicks(edit, typed);
    if (pressReturn) {
        QTest::keyClick(w->form()->spnPriceInput, Qt::Key_Return);
        QCOMPARE(edit->text(), typed);
    }
    QCOMPARE(w->priceMode(), int(MRVQuotePriceDisplay::Typed));
    const int from = cloudRequests(sim::tradecmd::orderInsert);
    QTest::mouseClick(w->form()->frmBuyOuter, Qt::LeftButton);
    if (!sent) {
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(w->orderRows().size(), 0);
        // The next order reaching the server shows that none went before it.
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("8000"));
        QTest::mouseClick(w->form()->frmBuyOuter, Qt::LeftButton);
        price = 8000;
    }
    QTRY_COMPARE_WITH_TIMEOUT(cloudRequests(sim::tradecmd::orderInsert), from + 2, 10000);
    for (const sim::OrderInsertRequest &r : cloudInserts(from)) {
        QCOMPARE(r.instrumentId, taken);
        QCOMPARE(r.price(), price);
    }
}

void TestOrderMainFormPeer::keysBetweenQuotesEndTheWord_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("sent");
    QTest::newRow("-12") << "-12" << true;
    QTest::newRow(".5, off the grid") << ".5" << false;
}

// The first key ends the word's mode: quotes drawn between the keys write nothing over them, and
// the order reaches the trade server at the typed price or not at all, never at the word's.
void TestOrderMainFormPeer::keysBetweenQuotesEndTheWord()
{
    QFETCH(QString, typed);
    QFETCH(bool, sent);
    const QString spread = QStringLiteral("SP m2401&m2405");
    auto w = window();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QVERIFY(w->setCurrentInstrument(spread));
    QTRY_VERIFY_WITH_TIMEOUT(!w->isQuotePending(), 10000);
    QTRY_COMPARE(MRVCommandConnectorBase::liveConnectors(), 0); // the snapshot, which sets the mode, is in
    w->form()->fastOrderCheckBox->click();
    QLineEdit *edit = w->form()->spnPriceInput->findChild<QLineEdit *>();
    QTRY_COMPARE(edit->text(), MRVQuotePriceDisplay::priceModeText(MRVQuotePriceDisplay::Opponent));
    m_sim.onPeers([this](sim::SimPeers &) {
        m_quoteMarket->setPushIntervalMs(10);
        m_quoteMarket->start();
    });
    auto stop = qScopeGuard([this] { m_sim.onPeers([this](sim::SimPeers &) { m_quoteMarket->stop(); }); });
    // The word's draw queued the box's deselect: it runs now, not in the first wait below, where it
    // would undo the selection and leave the keys behind the word.
    QCoreApplication::sendPostedEvents();
    edit->setFocus();
    edit->selectAll();
    QVERIFY(typeBetweenQuotes(edit, typed, w->findChild<MRVInstrumentQuoteFollower *>()));
    QCOMPARE(edit->text(), typed);
    QCOMPARE(w->priceMode(), int(MRVQuotePriceDisplay::Typed));
    const int from = cloudRequests(sim::tradecmd::orderInsert);
    QTest::mouseClick(w->form()->frmBuyOuter, Qt::LeftButton);
    double price = typed.toDouble();
    if (!sent) {
        QCOMPARE(m_boxes.size(), 1);
        // The next order reaching the server shows that none went before it.
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("-3"));
        QTest::mouseClick(w->form()->frmBuyOuter, Qt::LeftButton);
        price = -3;
    }
    QTRY_COMPARE_WITH_TIMEOUT(cloudRequests(sim::tradecmd::orderInsert), from + 2, 10000);
    for (const sim::OrderInsertRequest &r : cloudInserts(from)) {
        QCOMPARE(r.instrumentId, spread);
        QCOMPARE(r.price(), price);
    }
}

void TestOrderMainFormPeer::typedInstrumentIsTakenOrRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("finish"); // "return", "focus" (another box), "click" (the buy frame)
    QTest::addColumn<QString>("followed");
    QTest::addColumn<bool>("refused");
    QTest::newRow("upper case, Return") << "AG2402" << "return" << "ag2402" << false;
    QTest::newRow("trailing space, focus loss") << "ag2402 " << "focus" << "ag2402" << false;
    QTest::newRow("upper case, straight to the frame") << "AG2402" << "click" << "ag2402" << false;
    QTest::newRow("typo, Return") << "ag24o2" << "return" << instrument << true;
    QTest::newRow("typo, focus loss") << "ag24o2" << "focus" << instrument << true;
    QTest::newRow("typo, straight to the frame") << "zz9999" << "click" << instrument << true;
}

// A typed instrument id is taken (case and blanks aside) or refused with the window's box and the
// current instrument shown again, however the edit ends; the field always names the instrument
// the next order reaches the trade server with, and a click while it named another sends nothing.
void TestOrderMainFormPeer::typedInstrumentIsTakenOrRefused()
{
    QFETCH(QString, typed);
    QFETCH(QString, finish);
    QFETCH(QString, followed);
    QFETCH(bool, refused);
    auto w = window();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QTRY_VERIFY_WITH_TIMEOUT(!w->isQuotePending(), 10000);
    w->form()->fastOrderCheckBox->click();
    QLineEdit *edit = w->form()->edtInstrumentID;
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    edit->selectAll();
    QTest::keyClicks(edit, typed);
    const int from = cloudRequests(sim::tradecmd::orderInsert);
    // The completer's list, open while the text fits an id: keys reach it first, and a click
    // elsewhere closes it before the focus moves.
    QWidget *list = edit->completer()->popup();
    if (finish == QLatin1String("return")) {
        QTest::keyClick(list->isVisible() ? list : static_cast<QWidget *>(edit), Qt::Key_Return);
    } else if (finish == QLatin1String("focus")) {
        list->hide();
        w->form()->spnVolumeInput->setFocus();
    } else {
        QTest::mouseClick(w->form()->frmBuyOuter, Qt::LeftButton);
    }
    QCOMPARE(edit->text(), followed);
    QCOMPARE(w->currentInstrumentModel().m_instrumentID, followed);
    QCOMPARE(m_boxes.size(), refused ? 1 : 0);
    if (refused)
        QCOMPARE(m_boxes.first().text, QStringLiteral("输入的合约不存在"));
    QCOMPARE(w->orderRows().size(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!w->isQuotePending(), 10000);
    QTest::mouseClick(w->form()->frmBuyOuter, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(cloudRequests(sim::tradecmd::orderInsert), from + 2, 10000);
    for (const sim::OrderInsertRequest &r : cloudInserts(from))
        QCOMPARE(r.instrumentId, edit->text());
}

// A price typed once the instrument was taken, before its snapshot came (a push came first): the
// snapshot keeps it, and the next fast click sends it, not the ask.
void TestOrderMainFormPeer::snapshotKeepsAPriceTypedAfterTheSwitch()
{
    auto w = window();
    QTRY_VERIFY_WITH_TIMEOUT(!w->isQuotePending(), 10000);
    QTRY_COMPARE(MRVCommandConnectorBase::liveConnectors(), 0); // the window's own snapshot is in
    w->form()->fastOrderCheckBox->setChecked(false);
    w->form()->fastOrderCheckBox->click();
    QCOMPARE(w->confirmMode(), 0);
    w->form()->spnPriceInput->findChild<QLineEdit *>()->setText(QStringLiteral("3870"));
    QCOMPARE(w->priceMode(), int(MRVQuotePriceDisplay::Typed));
    emit w->quoteFollower()->snapshotApplied();
    QCOMPARE(w->priceMode(), int(MRVQuotePriceDisplay::Typed));
    QCOMPARE(w->form()->lblBuyPrice->text(), QStringLiteral("3870"));
    const int cloud = booked(m_cloud1);
    const int local = counterOrders();
    QTest::mouseClick(w->form()->frmBuyOuter, Qt::LeftButton);
    QVERIFY(m_boxes.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(booked(m_cloud1), cloud + 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(counterOrders(), local + 1, 10000);
    double cloudPrice = 0;
    m_sim.onPeers([&](sim::SimPeers &) { cloudPrice = m_tradeAccounts->book(m_cloud1.accountName)->orders().last().price; });
    QCOMPARE(cloudPrice, 3870.0);
    QCOMPARE(m_counter.book(QStringLiteral("9999"), m_local.accountName).orders.last().real("LimitPrice"), 3870.0);
}

void TestOrderMainFormPeer::sendsInOneSecondKeepTheirOwnRowsAndBatches()
{
    auto w = window();
    QTRY_VERIFY_WITH_TIMEOUT(!w->isQuotePending(), 10000);
    QTRY_VERIFY(!w->form()->lblBuyPrice->text().isEmpty());
    w->form()->fastOrderCheckBox->click();
    const QDateTime now = exchangeTimeIn(5);
    MRVCustomNoSequencer::instance()->setClock([now] { return now; });
    const int local = counterOrders();
    QTest::mouseClick(w->form()->frmBuyOuter, Qt::LeftButton);
    QTest::mouseClick(w->form()->frmBuyOuter, Qt::LeftButton);
    // Another window's send in the same second, to the same accounts.
    MRVOrderFanOut::Params p = MRVOrderFanOut::orderWindowParams();
    MRVOrderFanOut other(p);
    MRVOrderFanOut::Order order;
    order.instrument = MRVInstrumentResolver::resolve(w->currentInstrumentModel().m_instrumentID);
    order.price = w->form()->lblBuyPrice->text().toDouble();
    order.volume = 1;
    QVERIFY(other.send(order, all(), false));
    MRVCustomNoSequencer::instance()->setClock({});
    QCOMPARE(w->orderRows().size(), 6);
    // Every row gets its own first push; the counter refused no repeated reference.
    for (int r = 0; r < 6; ++r)
        QTRY_COMPARE_WITH_TIMEOUT(cell(w.get(), r, 3), QStringLiteral("未成交"), 10000);
    QTRY_COMPARE(counterOrders(), local + 3);
    QSet<QString> orderKeys;
    for (const OrderMainForm::ProcessedOrderTableInfo &row : w->orderRows())
        orderKeys.insert(row.accountId + QLatin1Char('/') + row.order.m_orderID);
    QCOMPARE(orderKeys.size(), 6);

    // The cloud accounts number their orders alike: the first send's rows share order ids with
    // other accounts' rows. "同批次撤单" on the first row withdraws its own send's three only.
    QCOMPARE(w->orderRows().at(0).batchId, w->orderRows().at(2).batchId);
    QVERIFY(w->orderRows().at(0).batchId != w->orderRows().at(3).batchId);
    QTRY_VERIFY(!w->orderRows().at(2).order.m_orderID.isEmpty());
    w->form()->tblOrder->selectRow(0);
    w->cancelSameProductPriceOrderActionTriggeredSlot(false);
    for (int r = 0; r < 3; ++r)
        QTRY_COMPARE_WITH_TIMEOUT(cell(w.get(), r, 3), MRVStringUtil::getOrderStatusText(3), 10000);
    QTest::qWait(200);
    for (int r = 3; r < 6; ++r)
        QCOMPARE(cell(w.get(), r, 3), QStringLiteral("未成交"));
}

void TestOrderMainFormPeer::idsTheServerGivesAgainKeepToTheirBatches()
{
    auto w = window();
    QTRY_VERIFY_WITH_TIMEOUT(!w->isQuotePending(), 10000);
    QTRY_VERIFY(!w->form()->lblBuyPrice->text().isEmpty());
    w->form()->fastOrderCheckBox->click();
    QVERIFY(localRoadSettled(m_local.id));
    auto rowOf = [&w](const MRVHttpAccount &a, int from) {
        for (int r = from; r < w->orderRows().size(); ++r) {
            if (w->orderRows().at(r).accountId == QString::number(a.id))
                return r;
        }
        return -1;
    };
    // The peers' order states: the trade server's last order of an account, the counter's n-th.
    auto cloudStatus = [this](const MRVHttpAccount &a) {
        int status = -1;
        m_sim.onPeers([&](sim::SimPeers &) { status = m_tradeAccounts->book(a.accountName)->orders().last().status; });
        return status;
    };
    auto counterStatus = [this](int n) {
        return QString::fromStdString(
            m_counter.book(QStringLiteral("9999"), m_local.accountName).orders.at(n).text("OrderStatus"));
    };
    const QString resting = QStringLiteral("3");
    const QString cancelled = QStringLiteral("5");
    // cloud2's server restarts within the day and numbers its orders from 1 again.
    auto restartCloud2 = [&] {
        const int confirmations = cloudRequests(sim::tradecmd::settlementConfirm);
        m_sim.onPeers([this](sim::SimPeers &) { m_tradeAccounts->restartNumbering(m_cloud2.accountName); });
        QTRY_VERIFY_WITH_TIMEOUT(cloudRequests(sim::tradecmd::settlementConfirm) > confirmations, 15000);
        // The states the trader posted before its new login's confirmation reach the hub first.
        QCoreApplication::sendPostedEvents();
        QTRY_COMPARE_WITH_TIMEOUT(int(status(m_cloud2)), int(TraderStatusConfirmed), 15000);
    };
    restartCloud2();

    // The first send, to cloud1, cloud2 and the local account.
    const int firstLocal = counterOrders();
    QTest::mouseClick(w->form()->frmBuyOuter, Qt::LeftButton);
    QCOMPARE(w->orderRows().size(), 3);
    for (int r = 0; r < 3; ++r)
        QTRY_COMPARE_WITH_TIMEOUT(cell(w.get(), r, 3), QStringLiteral("未成交"), 10000);
    const int oldCloud1 = rowOf(m_cloud1, 0);
    const int oldCloud2 = rowOf(m_cloud2, 0);
    const QString reusedId = w->orderRows().at(oldCloud2).order.m_orderID;
    // cloud2's order is withdrawn, then its server restarts again.
    w->form()->tblOrder->selectRow(oldCloud2);
    w->cancelOrderActionTriggeredSlot(false);
    QTRY_COMPARE_WITH_TIMEOUT(cell(w.get(), oldCloud2, 3), MRVStringUtil::getOrderStatusText(3), 10000);
    restartCloud2();

    // The second send, to cloud2 and the local account: cloud2's order takes the withdrawn one's id.
    {
        const auto ticked = tickOnly({m_cloud1, m_cloud2, m_local}, {m_cloud2, m_local});
        w->reloadCheckedAccounts();
        QTest::mouseClick(w->form()->frmBuyOuter, Qt::LeftButton);
    }
    w->reloadCheckedAccounts();
    QCOMPARE(w->orderRows().size(), 5);
    for (int r = 3; r < 5; ++r)
        QTRY_COMPARE_WITH_TIMEOUT(cell(w.get(), r, 3), QStringLiteral("未成交"), 10000);
    const int newCloud2 = rowOf(m_cloud2, 3);
    QCOMPARE(w->orderRows().at(newCloud2).order.m_orderID, reusedId);
    QTRY_COMPARE(counterOrders(), firstLocal + 2);

    // "同批次撤单" on the new order withdraws its own send's two. The old send's local order would
    // be withdrawn first on the same counter connection, so it is seen before the new one is.
    w->form()->tblOrder->selectRow(newCloud2);
    w->cancelSameProductPriceOrderActionTriggeredSlot(false);
    QTRY_COMPARE_WITH_TIMEOUT(cloudStatus(m_cloud2), 3, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(counterStatus(firstLocal + 1), cancelled, 10000);
    QCOMPARE(counterStatus(firstLocal), resting);
    QCOMPARE(cloudStatus(m_cloud1), 0);
    QCOMPARE(cell(w.get(), oldCloud1, 3), QStringLiteral("未成交"));

    // On the old send's order: the old send's working ones.
    const int cancels = cloudRequests(sim::tradecmd::orderAction);
    w->form()->tblOrder->selectRow(oldCloud1);
    w->cancelSameProductPriceOrderActionTriggeredSlot(false);
    QTRY_COMPARE_WITH_TIMEOUT(cloudStatus(m_cloud1), 3, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(counterStatus(firstLocal), cancelled, 10000);
    QCOMPARE(cloudRequests(sim::tradecmd::orderAction), cancels + 1);
}

void TestOrderMainFormPeer::reverseGoesToTheRoadsWithoutRows()
{
    auto w = window();
    QTRY_VERIFY_WITH_TIMEOUT(!w->isQuotePending(), 10000);
    UserLogRecorder log;
    m_answer = [](OrderConfirmDialog *d) {
        d->form()->okButton->click();
        return d->result();
    };
    // A close long sells at the sell price; nothing held caps every row at 0 and nothing goes out.
    w->closeLongActionTriggered(false);
    QCOMPARE(m_lastSummary, QStringLiteral("%1，%2，卖，平仓").arg(instrument, w->form()->lblSellPrice->text()));
    QCOMPARE(w->orderRows().size(), 0);
    // The same for a reverse: the dialog fixes every row at the closable 0.
    const int before = cloudRequests(sim::tradecmd::closeAndBackhand);
    w->backhandShortActionTriggered(false);
    QCOMPARE(m_lastSummary.section(QStringLiteral("，"), 2), QStringLiteral("买，反手"));
    QCOMPARE(w->orderRows().size(), 0);
    QTest::qWait(100);
    QCOMPARE(cloudRequests(sim::tradecmd::closeAndBackhand), before);
}

void TestOrderMainFormPeer::orderErrorBoxAfterTheListenerReturns()
{
    auto w = window();
    QTRY_VERIFY_WITH_TIMEOUT(!w->isQuotePending(), 10000);
    MRVUserManager::instance()->emitCustomLogin(SingleOrMultipleAccountLoginType(0));
    const QString id = QString::number(m_cloud2.id);
    QVERIFY(w->addOrderListTableRow(77, id, m_cloud2.accountName, MRVInstrumentResolver::resolve(instrument), TradeDirectionBuy, TradeOffsetOpen, 3900,
                                    1, TradeOrderLimitPrice, TradeHedgeSpeculation, QStringLiteral("b")));
    MRVOrderModel o;
    o.custom = 77;
    o.orderStatus = 4;
    o.volumn = 1;
    MRVTraderDataManager::TraderData *td = MRVTraderDataManager::getInstance()->findTraderDataByAccountID(m_cloud2.id);
    // Another account's push with the same number leaves the row alone.
    w->orderError(MRVTraderDataManager::getInstance()->findTraderDataByAccountID(m_cloud1.id),
                  OrderErrorSourceCounterOrder, 1, QStringLiteral("other"), o);
    QCOMPARE(cell(w.get(), 0, 3), QStringLiteral("延时中"));
    w->orderError(td, OrderErrorSourceCounterOrder, 1, QStringLiteral("<b>x</b>"), o);
    QVERIFY(m_boxes.isEmpty()); // not inside the hub's call
    QCOMPARE(w->form()->tblOrder->item(0, 1)->background().color(), QColor(220, 100, 100));
    w->orderError(td, OrderErrorSourceCounterAction, 1, QStringLiteral("ignored"), o);
    QTRY_COMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().title, QStringLiteral("消息提示"));
    QCOMPARE(m_boxes.first().text, QStringLiteral("<font color=red>&lt;b&gt;x&lt;/b&gt;"));
    // Under the user-centre login the row turns red without a box.
    MRVUserManager::instance()->emitCustomLogin(SingleOrMultipleAccountLoginType(1));
    m_boxes.clear();
    w->orderError(td, OrderErrorSourceCounterOrder, 1, QStringLiteral("y"), o);
    QTest::qWait(50);
    QVERIFY(m_boxes.isEmpty());
}

void TestOrderMainFormPeer::removedAccountCancelsSafely()
{
    auto w = window();
    const MRVHttpAccount gone = peerAccount(799, 2, QStringLiteral("gone"), cloudPassword);
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    MRVTraderDataManager::TraderData *td = hub->addAccount(gone);
    QVERIFY(w->addOrderListTableRow(88, td->id, gone.accountName, MRVInstrumentResolver::resolve(instrument), TradeDirectionBuy, TradeOffsetOpen, 3900,
                                    1, TradeOrderLimitPrice, TradeHedgeSpeculation, QStringLiteral("b")));
    MRVOrderModel o;
    o.custom = 88;
    o.m_orderID = QStringLiteral("5");
    o.orderStatus = 0;
    o.volumn = 1;
    o.volumnLeft = 1;
    w->orderChanged(td, {o}, MRVTraderDataManager::OrderChangeAdded);
    QCOMPARE(cell(w.get(), 0, 3), MRVStringUtil::getOrderStatusText(0));
    QVERIFY(hub->removeAccount(gone));
    UserLogRecorder log;
    w->form()->tblOrder->selectRow(0);
    w->cancelOrderActionTriggeredSlot(false);
    QTRY_VERIFY(log.contains(QStringLiteral("3:用户gone撤单时无法判断用户类型，停止撤单")));
    QVERIFY(m_boxes.isEmpty());
}

void TestOrderMainFormPeer::ordersGoToTheAccountsTickedNow()
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    const auto ticked = tickOnly({m_cloud1, m_cloud2, m_local}, {m_cloud1, m_cloud2});
    // A ratio of 2 on the local account: a total over the stale accounts shows.
    MRVTraderDataManager::TraderData *localData = hub->findTraderDataByAccountID(m_local.id);
    const int ratio = localData->multiplier;
    localData->multiplier = 200;
    const auto restored = qScopeGuard([this, ratio] {
        if (MRVTraderDataManager::TraderData *td = MRVTraderDataManager::getInstance()->findTraderDataByAccountID(m_local.id))
            td->multiplier = ratio;
    });
    auto w = window(); // shown for cloud1 and cloud2
    QTRY_VERIFY_WITH_TIMEOUT(!w->isQuotePending(), 10000);
    QTRY_VERIFY(!w->form()->lblBuyPrice->text().isEmpty());
    w->form()->spnVolumeInput->setValue(3);
    QTRY_COMPARE(w->form()->lblVolumeTotal->text(), QStringLiteral("共6手"));

    // cloud2 unticked, the local account ticked, as the account table reports it.
    hub->setAccountChecked(m_cloud2, false);
    hub->setAccountChecked(m_local, true);
    w->reloadCheckedAccounts();
    QCOMPARE(w->form()->lblVolumeTotal->text(), QStringLiteral("共9手"));
    // "快捷下单" sends the entered 3 lots to each account, whatever its ratio.
    w->form()->fastOrderCheckBox->click();
    QCOMPARE(w->form()->lblVolumeTotal->text(), QStringLiteral("共6手"));
    QVERIFY(localRoadSettled(m_local.id));
    const int cloud1 = booked(m_cloud1);
    const int cloud2 = booked(m_cloud2);
    const int local = counterOrders();
    QTest::mouseClick(w->form()->frmBuyOuter, Qt::LeftButton);
    QCOMPARE(w->orderRows().size(), 2);
    for (int r = 0; r < 2; ++r)
        QTRY_COMPARE_WITH_TIMEOUT(cell(w.get(), r, 3), QStringLiteral("未成交"), 10000);
    QCOMPARE(booked(m_cloud1), cloud1 + 1);
    QCOMPARE(counterOrders(), local + 1);
    QCOMPARE(booked(m_cloud2), cloud2);

    // A ticked account that is still confirming is named in the user log and gets no order.
    UserLogRecorder log;
    whileConfirming(m_cloud1, [&] { QTest::mouseClick(w->form()->frmBuyOuter, Qt::LeftButton); });
    QTRY_VERIFY(log.contains(QStringLiteral("3:账户cloud1当前状态为正在确认，无法下单")));
    QCOMPARE(w->orderRows().size(), 3);
    QCOMPARE(w->orderRows().last().accountName, m_local.accountName);
    QTRY_COMPARE_WITH_TIMEOUT(counterOrders(), local + 2, 10000);
    QCOMPARE(booked(m_cloud1), cloud1 + 1);
}

void TestOrderMainFormPeer::secondOpenAndNewDayKeepTheDelayedRow()
{
    MRVOrderInsertTimer *timer = MRVOrderInsertTimer::getInstance();
    timer->setTickInterval(0); // the test drives the ticks
    auto w = window();
    QTRY_VERIFY_WITH_TIMEOUT(!w->isQuotePending(), 10000);
    QTRY_VERIFY(!w->form()->lblBuyPrice->text().isEmpty());
    // The local account only, one second later.
    m_answer = [](OrderConfirmDialog *d) {
        d->form()->btnResetOrderOption->click();
        d->volumeBox(0)->setValue(0);
        d->volumeBox(1)->setValue(0);
        d->timingBox(2)->setCurrentIndex(1);
        d->delayBox(2)->setValue(1);
        d->form()->okButton->click();
        return d->result();
    };
    QVERIFY(localRoadSettled(m_local.id));
    const int local = counterOrders();
    QTest::mouseClick(w->form()->frmBuyOuter, Qt::LeftButton);
    QCOMPARE(w->orderRows().size(), 1);
    QCOMPARE(timer->waitingOrderCount(), 1);

    // Another request to show the window while it is up, and a new trading day: the row stays and
    // withdraws the order.
    w->showForm();
    QCOMPARE(w->orderRows().size(), 1);
    emit MRVOrderGroupManager::instance()->tradingDayChanged(20991231);
    QCOMPARE(w->orderRows().size(), 1);
    QCOMPARE(w->form()->tblOrder->rowCount(), 1);
    QCOMPARE(cell(w.get(), 0, 3), QStringLiteral("延时中"));
    w->form()->tblOrder->selectRow(0);
    w->cancelOrderActionTriggeredSlot(false);
    QCOMPARE(cell(w.get(), 0, 3), QStringLiteral("延时取消"));
    QVERIFY(m_boxes.isEmpty());
    QCOMPARE(timer->waitingOrderCount(), 0);
    // Past its moment nothing goes out; a fast order sent afterwards is the counter's only new one.
    for (int tick = 0; tick < 4; ++tick)
        QMetaObject::invokeMethod(timer, "timerTriggered", Qt::BlockingQueuedConnection);
    w->form()->fastOrderCheckBox->click();
    QTest::mouseClick(w->form()->frmBuyOuter, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(cell(w.get(), 3, 3), QStringLiteral("未成交"), 10000);
    QCOMPARE(counterOrders(), local + 1);

    // The next trading day keeps none of these rows.
    emit MRVOrderGroupManager::instance()->tradingDayChanged(20991231);
    QCOMPARE(w->form()->tblOrder->rowCount(), 0);
    // Hidden and shown again, the window starts with an empty table.
    w->close();
    w->showForm();
    QCOMPARE(w->orderRows().size(), 0);
    QCOMPARE(w->form()->tblOrder->rowCount(), 0);
}

void TestOrderMainFormPeer::screenshot()
{
    auto w = window();
    QTRY_VERIFY_WITH_TIMEOUT(!w->isQuotePending(), 10000);
    QTRY_VERIFY(!w->form()->lblBuyPrice->text().isEmpty());
    MRVOrderInsertTimer::getInstance()->setTickInterval(0);
    m_answer = [](OrderConfirmDialog *d) {
        d->form()->btnResetOrderOption->click(); // earlier tests' remembered timings
        d->timingBox(1)->setCurrentIndex(1);
        d->delayBox(1)->setValue(30);
        d->form()->okButton->click();
        return d->result();
    };
    QTest::mouseClick(w->form()->frmBuyOuter, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(cell(w.get(), 0, 3), QStringLiteral("未成交"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(cell(w.get(), 2, 3), QStringLiteral("未成交"), 10000);
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->form()->tblOrder->selectRow(0); // the selection shows in green over the white row
    QVERIFY(w->grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/ordermainform-orders.png")));
    // Leave nothing waiting in the timer.
    w->form()->tblOrder->selectRow(1);
    w->cancelOrderActionTriggeredSlot(false);
    QCOMPARE(cell(w.get(), 1, 3), QStringLiteral("延时取消"));
}

void TestOrderMainFormPeer::aLongProductNameKeepsTheWindowsSize()
{
    QCOMPARE(longProductName.size(), 150);
    auto w = window();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const QSize size = w->size();
    QVERIFY(w->setCurrentInstrument(QStringLiteral("lc2402")));
    auto *label = qobject_cast<MRVFittedLabel *>(w->form()->lblProductDetail);
    QVERIFY(label);
    QVERIFY(label->text().startsWith(longProductName));
    QTRY_VERIFY(label->shownText().endsWith(QChar(0x2026)));
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCoreApplication::processEvents();
    QCOMPARE(w->size(), size);
    QVERIFY(w->minimumSizeHint().width() <= size.width());
    for (QWidget *button : {static_cast<QWidget *>(w->form()->btnCancelOrder), static_cast<QWidget *>(w->form()->btnFollowAsOppoPrice),
                            static_cast<QWidget *>(w->form()->frmBackhandOuter)})
        QVERIFY(w->rect().contains(QRect(button->mapTo(w.get(), QPoint()), button->size())));
    QVERIFY(w->setCurrentInstrument(instrument));
}

// The main window shows the closed window again for an instrument double-clicked in the quote list:
// the delayed order it still holds can be withdrawn there, and never reaches the trade server.
void TestOrderMainFormPeer::reopenedWindowStillWithdrawsItsDelayedOrder()
{
    MRVOrderInsertTimer *timer = MRVOrderInsertTimer::getInstance();
    timer->setTickInterval(0); // the test drives the ticks
    const auto ticked = tickOnly({m_cloud1, m_cloud2, m_local}, {m_cloud1});
    auto w = window();
    QTRY_VERIFY_WITH_TIMEOUT(!w->isQuotePending(), 10000);
    QTRY_VERIFY(!w->form()->lblBuyPrice->text().isEmpty());
    m_answer = [](OrderConfirmDialog *d) {
        d->form()->btnResetOrderOption->click();
        d->timingBox(0)->setCurrentIndex(1);
        d->delayBox(0)->setValue(30);
        d->form()->okButton->click();
        return d->result();
    };
    const int waiting = timer->waitingOrderCount();
    const int inserts = cloudRequests(sim::tradecmd::orderInsert);
    QTest::mouseClick(w->form()->frmBuyOuter, Qt::LeftButton);
    QCOMPARE(timer->waitingOrderCount(), waiting + 1);
    // Sent before the window closes: its row goes with the close.
    w->form()->fastOrderCheckBox->click();
    QTest::mouseClick(w->form()->frmBuyOuter, Qt::LeftButton);
    QCOMPARE(w->orderRows().size(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(cloudRequests(sim::tradecmd::orderInsert), inserts + 1, 10000);

    w->close();
    QVERIFY(w->setCurrentInstrument(QStringLiteral("ag2402")));
    w->showForm();
    QCOMPARE(w->orderRows().size(), 1);
    QCOMPARE(cell(w.get(), 0, 3), QStringLiteral("延时中"));
    QCOMPARE(cell(w.get(), 0, 2), instrument);
    w->form()->tblOrder->selectRow(0);
    w->cancelOrderActionTriggeredSlot(false);
    QVERIFY(m_boxes.isEmpty());
    QCOMPARE(cell(w.get(), 0, 3), QStringLiteral("延时取消"));
    QCOMPARE(timer->waitingOrderCount(), waiting);
    // Past its 30 seconds (60 ticks) nothing more reaches the trade server.
    for (int tick = 0; tick <= 60; ++tick)
        QMetaObject::invokeMethod(timer, "timerTriggered", Qt::BlockingQueuedConnection);
    QCOMPARE(cloudRequests(sim::tradecmd::orderInsert), inserts + 1);
}

void TestOrderMainFormPeer::noAnswerIsNoRefusal_data()
{
    QTest::addColumn<bool>("delayed");
    QTest::newRow("sent at once") << false;
    QTest::newRow("sent by the delayed-order timer") << true;
}

// The trade server books the order and pushes it, and then its answer is lost: the row stays the
// working order the push showed, and its cancel reaches the server.
void TestOrderMainFormPeer::noAnswerIsNoRefusal()
{
    QFETCH(bool, delayed);
    MRVOrderInsertTimer *timer = MRVOrderInsertTimer::getInstance();
    timer->setTickInterval(0); // the test drives the ticks
    const auto ticked = tickOnly({m_cloud1, m_cloud2, m_local}, {m_cloud1});
    auto w = window();
    QTRY_VERIFY_WITH_TIMEOUT(!w->isQuotePending(), 10000);
    QTRY_VERIFY(!w->form()->lblBuyPrice->text().isEmpty());
    m_sim.onPeers([](sim::SimPeers &p) {
        sim::TradeReplyScript held;
        held.holdAnswer = true;
        p.trade().setScript(sim::tradecmd::orderInsert, held);
    });
    auto clear = qScopeGuard([this] { m_sim.onPeers([](sim::SimPeers &p) { p.trade().clearScripts(); }); });
    // What the delayed-order timer tells the windows, counted on its thread after the window's
    // queued call was posted.
    std::atomic<int> told{0};
    const auto count = [&told] { ++told; };
    const QMetaObject::Connection refused
        = connect(timer, &MRVOrderInsertTimer::delayedOrderRefused, timer, count, Qt::DirectConnection);
    const QMetaObject::Connection unanswered
        = connect(timer, &MRVOrderInsertTimer::delayedOrderUnanswered, timer, count, Qt::DirectConnection);
    auto disconnectCounts = qScopeGuard([refused, unanswered] {
        disconnect(refused);
        disconnect(unanswered);
    });
    m_answer = [delayed](OrderConfirmDialog *d) {
        d->form()->btnResetOrderOption->click();
        d->timingBox(0)->setCurrentIndex(delayed ? 1 : 0);
        d->delayBox(0)->setValue(1);
        d->form()->okButton->click();
        return d->result();
    };
    QTest::mouseClick(w->form()->frmBuyOuter, Qt::LeftButton);
    QCOMPARE(w->orderRows().size(), 1);
    for (int tick = 0; delayed && tick < 2; ++tick)
        QMetaObject::invokeMethod(timer, "timerTriggered", Qt::BlockingQueuedConnection);
    QTRY_COMPARE_WITH_TIMEOUT(cell(w.get(), 0, 3), QStringLiteral("未成交"), 10000);

    UserLogRecorder log;
    int closed = 0;
    m_sim.onPeers([&closed](sim::SimPeers &p) { closed = p.trade().closeUnanswered(); });
    QCOMPARE(closed, 1);
    QTRY_VERIFY2_WITH_TIMEOUT(log.contains(QStringLiteral("3:用户cloud1下单未收到应答，委托可能已送达，请以委托回报为准")),
                              qPrintable(log.lines().join(QLatin1Char('\n'))), 10000);
    if (delayed) {
        QTRY_COMPARE(told.load(), 1);
        QCoreApplication::processEvents();
    }
    cancelWorkingRowAtTheServer(w.get());
}

// The connection drops after the server booked the order: its push and its answer are lost. The
// row shows that nothing answered, and the list of the next login brings the order to it.
void TestOrderMainFormPeer::lostOrderComesBackWithTheReconnectsList()
{
    const auto ticked = tickOnly({m_cloud1, m_cloud2, m_local}, {m_cloud1});
    auto w = window();
    QTRY_VERIFY_WITH_TIMEOUT(!w->isQuotePending(), 10000);
    QTRY_VERIFY(!w->form()->lblBuyPrice->text().isEmpty());
    w->form()->fastOrderCheckBox->click();
    // The insert is booked and its answer held; the long connection drops before the push goes
    // out (the drop is queued ahead of it), and the next login stays in confirming until released.
    const QString name = m_cloud1.accountName;
    QMetaObject::Connection hook;
    m_sim.onPeers([this, name, &hook](sim::SimPeers &p) {
        sim::TradeReplyScript held;
        held.holdAnswer = true;
        p.trade().setScript(sim::tradecmd::orderInsert, held);
        sim::TradeServer *server = &p.trade();
        hook = connect(server, &sim::TradeServer::requestDecoded, m_tradeAccounts, [this, server, name](quint8 command) {
            if (command != sim::tradecmd::orderInsert)
                return;
            QMetaObject::invokeMethod(m_tradeAccounts, [this, server, name] {
                sim::TradeReplyScript confirmHeld;
                confirmHeld.holdAnswer = true;
                server->setScript(sim::tradecmd::settlementConfirm, confirmHeld);
                m_tradeAccounts->dropLongConnection(name);
            }, Qt::QueuedConnection);
        }, Qt::DirectConnection);
    });
    auto unhook = qScopeGuard([this, &hook] {
        m_sim.onPeers([&hook](sim::SimPeers &p) {
            disconnect(hook);
            p.trade().clearScripts();
        });
    });
    const int before = booked(m_cloud1);
    const int confirmations = cloudRequests(sim::tradecmd::settlementConfirm);
    QTest::mouseClick(w->form()->frmBuyOuter, Qt::LeftButton);
    QCOMPARE(w->orderRows().size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(booked(m_cloud1), before + 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(int(status(m_cloud1)), int(TraderStatusConfirming), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(cloudRequests(sim::tradecmd::settlementConfirm), confirmations + 1, 10000);
    // No push came, and the link dropped before one could: the row says its state is unknown.
    QCOMPARE(cell(w.get(), 0, 3), QStringLiteral("连接断开，状态未知"));

    // Nothing answers the insert (nor the confirmation): the row stays grey and unknown, no refusal.
    m_sim.onPeers([&hook](sim::SimPeers &) { disconnect(hook); });
    UserLogRecorder log;
    QString unanswered;
    QColor colour;
    releaseConfirming(m_cloud1, [&] {
        QTRY_VERIFY_WITH_TIMEOUT(!log.lines().filter(QStringLiteral("用户cloud1下单")).isEmpty(), 10000);
        unanswered = cell(w.get(), 0, 3);
        colour = w->form()->tblOrder->item(0, 1)->background().color();
    });
    QCOMPARE(unanswered, QStringLiteral("连接断开，状态未知"));
    QCOMPARE(colour, QColor(220, 220, 220));

    // The next login's order list shows the order working; its cancel reaches the server.
    QTRY_COMPARE_WITH_TIMEOUT(cell(w.get(), 0, 3), QStringLiteral("未成交"), 10000);
    cancelWorkingRowAtTheServer(w.get());
}

// The trade server itself keeps the account in "正在确认" (its settlement confirmation unanswered
// after a new login): the click sends to the ready account only.
void TestOrderMainFormPeer::accountTheServerHoldsConfirmingGetsNoOrder()
{
    const auto ticked = tickOnly({m_cloud1, m_cloud2, m_local}, {m_cloud1, m_local});
    auto w = window();
    QTRY_VERIFY_WITH_TIMEOUT(!w->isQuotePending(), 10000);
    QTRY_VERIFY(!w->form()->lblBuyPrice->text().isEmpty());
    w->form()->fastOrderCheckBox->click();
    QVERIFY(localRoadSettled(m_local.id));
    holdConfirmingOnLogin(m_cloud1);
    auto release = qScopeGuard([this] { releaseConfirming(m_cloud1); });
    const int cloud = booked(m_cloud1);
    const int inserts = cloudRequests(sim::tradecmd::orderInsert);
    const int local = counterOrders();
    UserLogRecorder log;
    QTest::mouseClick(w->form()->frmBuyOuter, Qt::LeftButton);
    QTRY_VERIFY(log.contains(QStringLiteral("3:账户cloud1当前状态为正在确认，无法下单")));
    QCOMPARE(w->orderRows().size(), 1);
    QCOMPARE(w->orderRows().first().accountName, m_local.accountName);
    QTRY_COMPARE_WITH_TIMEOUT(counterOrders(), local + 1, 10000);
    QCOMPARE(cloudRequests(sim::tradecmd::orderInsert), inserts);
    QCOMPARE(booked(m_cloud1), cloud);
}

// A local order the counter reads and holds: the row is no delayed order but one sent with no
// report yet; when the engine's bound passes it says its state is unknown, and the late return
// still shows. A second one is out when the link drops: the row says the link ended before its
// return.
void TestOrderMainFormPeer::aLocalRowSaysWhatIsKnownBeforeItsFirstReturn()
{
    const auto ticked = tickOnly({m_cloud1, m_cloud2, m_local}, {m_local});
    auto w = window();
    QTRY_VERIFY_WITH_TIMEOUT(!w->isQuotePending(), 10000);
    QTRY_VERIFY(!w->form()->lblBuyPrice->text().isEmpty());
    w->form()->fastOrderCheckBox->click();
    QVERIFY(localRoadSettled(m_local.id));
    m_counter.holdAnswers(counterwire::OrderInsert, true);
    auto release = qScopeGuard([this] {
        m_counter.holdAnswers(counterwire::OrderInsert, false);
        m_counter.releaseHeldAnswers();
    });
    const int inserts = m_counter.requests().size();
    const auto insertsRead = [this, inserts] {
        int n = 0;
        for (int i = inserts; i < m_counter.requests().size(); ++i)
            n += m_counter.requests().at(i).type == counterwire::OrderInsert ? 1 : 0;
        return n;
    };

    QTest::mouseClick(w->form()->frmBuyOuter, Qt::LeftButton);
    QCOMPARE(w->orderRows().size(), 1);
    QCOMPARE(cell(w.get(), 0, 3), QStringLiteral("已发送，未收到回报"));
    QTRY_COMPARE_WITH_TIMEOUT(insertsRead(), 1, 10000);
    QCOMPARE(cell(w.get(), 0, 3), QStringLiteral("已发送，未收到回报"));
    // The engine's bound passes (its own test runs it): the row says what the log view says.
    const QString id = QString::number(m_local.id);
    emit LOCTradeProcessManager::getInstance()->signalLOCTraderOrderUnanswered(id, w->orderRows().at(0).customNo);
    QCOMPARE(cell(w.get(), 0, 3), QStringLiteral("未收到应答，状态未知，请核对"));
    QCOMPARE(w->form()->tblOrder->item(0, 1)->background().color(), QColor(220, 220, 220));
    m_counter.releaseHeldAnswers();
    QTRY_COMPARE_WITH_TIMEOUT(cell(w.get(), 0, 3), QStringLiteral("未成交"), 10000);

    // The link drops with the next one out; the engine logs the account in again.
    QTest::mouseClick(w->form()->frmBuyOuter, Qt::LeftButton);
    QCOMPARE(w->orderRows().size(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(insertsRead(), 2, 10000);
    LOCTradeProcessManager::getInstance()->setReloginIntervalMs(50);
    auto pace = qScopeGuard([] { LOCTradeProcessManager::getInstance()->setReloginIntervalMs(3000); });
    m_counter.disconnectAll();
    QTRY_COMPARE_WITH_TIMEOUT(cell(w.get(), 1, 3), QStringLiteral("连接断开，状态未知"), 10000);
    QCOMPARE(cell(w.get(), 0, 3), QStringLiteral("未成交"));
    QTRY_COMPARE_WITH_TIMEOUT(int(status(m_local)), int(TraderStatusConfirmed), 20000);
    // The counter never booked what it held for the dropped session: nothing settles the row.
    QCOMPARE(cell(w.get(), 1, 3), QStringLiteral("连接断开，状态未知"));
    QCOMPARE(cell(w.get(), 0, 3), QStringLiteral("未成交"));
}

QTEST_MAIN(TestOrderMainFormPeer)
#include "tst_ordermainformpeer.moc"

// The other terminal of the same user sends the same order to the same cloud account in the same
// second, with the same custom number; this terminal, the account's newest session, hears its
// pushes. Its order fills at once, this one rests: the row keeps showing, and cancels, its own.
void TestOrderMainFormPeer::anotherTerminalsOrderOfTheSameNumberNeverTakesARow()
{
    auto w = window();
    QTRY_VERIFY_WITH_TIMEOUT(!w->isQuotePending(), 10000);
    QTRY_VERIFY(!w->form()->lblBuyPrice->text().isEmpty());
    w->form()->fastOrderCheckBox->click();
    QTest::mouseClick(w->form()->frmBuyOuter, Qt::LeftButton);
    QCOMPARE(w->orderRows().size(), 3);
    for (int r = 0; r < 3; ++r)
        QTRY_COMPARE_WITH_TIMEOUT(cell(w.get(), r, 3), QStringLiteral("未成交"), 10000);
    int row = -1;
    for (int r = 0; r < 3; ++r) {
        if (w->orderRows().at(r).accountId == QString::number(m_cloud1.id))
            row = r;
    }
    QVERIFY(row >= 0);
    const OrderMainForm::ProcessedOrderTableInfo own = w->orderRows().at(row);
    QVERIFY(!own.order.m_orderID.isEmpty());

    int code = -1;
    m_sim.onPeers([&](sim::SimPeers &) {
        code = m_tradeAccounts->placeOrder(m_cloud1.accountName, instrument, 0, 0, sim::TradeAccounts::OrderPrice::Opposite,
                                           0.0, own.volume, own.customNo);
        m_tradeAccounts->flushPushes();
    });
    QCOMPARE(code, int(sim::TradeBook::Accepted));
    MRVTraderDataManager::TraderData *cloud1 = all().at(0);
    const auto otherOrder = [&]() -> const MRVOrderModel * {
        for (const MRVOrderModel &o : cloud1->orders) {
            if (o.custom == own.customNo && o.m_orderID != own.order.m_orderID)
                return &o;
        }
        return nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(otherOrder() && otherOrder()->orderStatus == 2, 10000);
    QCOMPARE(w->orderRows().at(row).order.m_orderID, own.order.m_orderID);
    QCOMPARE(cell(w.get(), row, 3), QStringLiteral("未成交"));

    // The row's cancel reaches its own order only.
    doubleClickRow(w.get(), row);
    QTRY_COMPARE_WITH_TIMEOUT(cell(w.get(), row, 3), MRVStringUtil::getOrderStatusText(3), 10000);
    QCOMPARE(w->orderRows().at(row).order.m_orderID, own.order.m_orderID);
    QVERIFY(m_boxes.isEmpty());
    QCOMPARE(otherOrder()->orderStatus, 2);
}

// The same user logs in on another terminal: the user centre refuses this login's refresh. From
// then on the cloud accounts' reports go to the other terminal; this one marks them not live and
// sends them no order, while the local account trades on.
void TestOrderMainFormPeer::aLoginTakenOverElsewhereRefusesCloudOrders()
{
    UserPeer centre;
    QVERIFY(centre.start());
    UserPeerLogin login(centre);
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    QVERIFY(MRVTraderDataManager::isLive(*all().at(0)));
    QSignalSpy liveChanges(hub, &MRVTraderDataManager::liveChanged);

    QVERIFY(login.takeOver());
    QCOMPARE(liveChanges.size(), 1);
    for (MRVTraderDataManager::TraderData *td : all()) {
        const bool cloud = td->account.road() == MRVAccountRoad::Cloud;
        QCOMPARE(MRVTraderDataManager::isLive(*td), !cloud);
        QCOMPARE(MRVTraderDataManager::statusText(*td),
                 cloud ? QStringLiteral("已确认（非实时）") : QStringLiteral("已确认"));
    }

    auto w = window();
    QTRY_VERIFY_WITH_TIMEOUT(!w->isQuotePending(), 10000);
    QTRY_VERIFY(!w->form()->lblBuyPrice->text().isEmpty());
    w->form()->fastOrderCheckBox->click();
    const int inserts = cloudInserts(0).size();
    const int local = counterOrders();
    QTest::mouseClick(w->form()->frmBuyOuter, Qt::LeftButton);
    QCOMPARE(w->orderRows().size(), 3);
    for (int r = 0; r < 3; ++r) {
        const bool cloud = w->orderRows().at(r).accountId != QString::number(m_local.id);
        QTRY_COMPARE_WITH_TIMEOUT(cell(w.get(), r, 3),
                                  cloud ? MRVTraderDataManager::notLiveRefusal() : QStringLiteral("未成交"), 10000);
    }
    QTRY_COMPARE(counterOrders(), local + 1);
    QCOMPARE(cloudInserts(0).size(), inserts);
}
