// The order panel trading against the simulated peers: two cloud accounts on the trade server and
// one local account on the counter front, ratios 100 / 50 / 30, available 100000 each, margin 0.1
// and commission 0.0001 by money answered by both peers. The panel's quotes come from the test
// (rb2405 at 3856), so every figure is fixed: totals, estimates, maxima, what each frame sends.
#include "connector/mrvcommandconnectorbase.h"
#include "custom/mrvdoublespinboxpriceex.h"
#include "custom/mrvmenurunner.h"
#include "custom/mrvquotepricedisplay.h"
#include "custom/mrvmessagebox.h"
#include "form/order/orderconfirmdialog.h"
#include "form/orderpanel/ordermainformpanel.h"
#include "form/shell/shellmetatypes.h"
#include "manager/bothroads.h"
#include "manager/mrvaccountvolumelimits.h"
#include "manager/mrvorderinserttimer.h"
#include "manager/mrvtraderdatamanager.h"
#include "manager/simthread.h"
#include "manager/userlogrecorder.h"
#include "manager/mrvmetatypes.h"
#include "quote/mrvinstrumentquotefollower.h"
#include "quote/mrvquotemanager.h"
#include "sim/counterfront.h"
#include "sim/quotemarket.h"
#include "sim/tradeaccounts.h"
#include "sim/trademessages.h"
#include "support/exchangeclock.h"
#include "support/orderpeerteardown.h"
#include "support/quotepeerqueries.h"
#include "support/testworkspace.h"
#include "ui_orderconfirmdialog.h"
#include "ui_ordermainformpanel.h"
#include "util/mrvcustomnosequencer.h"
#include "util/mrvstartupvalues.h"
#include "util/mrvstringutil.h"

#include "localctp/localmanager/loctradeprocessmanager.h"
#include "localctp/localmanager/loctradeprocessunit.h"
#include "trade/mrvtradermanager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QSpinBox>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

const QString instrument = QStringLiteral("rb2405"); // SHFE, multiple 10
// The close and the reverse trade their own months, so that resting orders of other tests never
// claim their positions.
const QString closeMonth = QStringLiteral("rb2410");
const QString reverseMonth = QStringLiteral("rb2401");
const QString combination = QStringLiteral("SP m2401&m2405");
const QString cloudPassword = QStringLiteral("Cl0ud-Secret!");

struct Box
{
    QString title;
    QString text;
};

MRVInstrumentQuoteModel quoteAt(const QString &id, float bid, float ask, float last)
{
    MRVInstrumentQuoteModel q;
    q.m_instrumentCode = id;
    q.buy1Price = bid;
    q.sell1Price = ask;
    q.buy1Volume = 5;
    q.sell1Volume = 5;
    q.m_lastPrice = last;
    q.m_pushField91 = 4200;
    q.m_pushField92 = 3500;
    q.m_updateTime = 1;
    return q;
}

// The panel's margin entry of an account was refused.
bool refusedMarginRate(OrderMainFormPanel *p, qint64 accountId)
{
    for (const MRVAccountVolumeLimits::MarginRateEntry &e : p->volumeLimits()->marginRates()) {
        if (e.accountId == accountId && e.state == 2)
            return true;
    }
    return false;
}

struct Insert
{
    qint32 session = 0;
    sim::OrderInsertRequest request;
};

} // namespace

class TestOrderMainFormPanelPeer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void figuresFromTheAccountsRates();
    void refusedMarginRateLeavesItsAccountOutUntilTheAccountTab();
    void quickBuyReachesEachPeerWithDistinctNumbers();
    void ordersGoToTheAccountsTickedNow();
    void confirmFlowPresetsSkipsDelaysAndSends();
    void closeFrameChoosesAndSplitsTodayFirst();
    void reverseGoesThroughTheDialogEvenInQuickMode();
    void refusals_data();
    void refusals();
    void keysBetweenQuotesEndTheWord_data();
    void keysBetweenQuotesEndTheWord();
    void volumeTheEstimatesUse();
    void accountGoneWhileCompletionsPending();
    void tradeBurstRefreshesOnceItsTurnEnds();
    void screenshot();
    void logoutWhileCompletionsPending();

private:
    // A panel on rb2405 whose quotes come only from push().
    std::unique_ptr<OrderMainFormPanel> panel(const QString &id = instrument);
    void push(OrderMainFormPanel *p, float bid = 3856, float ask = 3856, float last = 3856);
    int cloudRequests(quint8 command);
    QList<Insert> cloudInserts(int from);
    int counterRequests(quint16 type);
    int booked(const MRVHttpAccount &a);
    QList<MRVTraderDataManager::TraderData *> all() const;
    QString bookPosition(const QString &account, const QString &id, int direction, int volume);

    TestWorkspace m_workspace;
    sim::CounterFront m_counter;
    SimThread m_sim;
    sim::TradeAccounts *m_tradeAccounts = nullptr; // on the peers' thread
    MRVHttpAccount m_cloud1 = peerAccount(721, 2, QStringLiteral("cloud1"), cloudPassword);
    MRVHttpAccount m_cloud2 = peerAccount(722, 2, QStringLiteral("cloud2"), cloudPassword);
    MRVHttpAccount m_local = peerAccount(821, 1, QStringLiteral("880001"), QStringLiteral("123456"));
    QList<Box> m_boxes;
    std::function<QAction *(QMenu *)> m_pick;
    QStringList m_menus;
    std::function<int(OrderConfirmDialog *)> m_answer;
    QString m_lastSummary;
};

void TestOrderMainFormPanelPeer::initTestCase()
{
    QVERIFY(m_workspace.isValid());
    registerSharedMetaTypes();
    registerShellMetaTypes();
    qputenv("KORVEL_COUNTER_RECONNECT_MS", "20");
    QVERIFY(m_counter.listen(0));
    for (const QString &id : {instrument, closeMonth, reverseMonth})
        m_counter.setInstrument(id, QStringLiteral("SHFE"), 10); // no price: its orders rest
    m_counter.setRefuseOverCloses(false);
    sim::CounterBook &book = m_counter.book(QStringLiteral("9999"), m_local.accountName);
    for (const char *field : {"PreBalance", "Balance", "Available"})
        book.funds.setDouble(field, 100000.0);
    const QString front = QStringLiteral("tcp://127.0.0.1:%1").arg(m_counter.port());
    m_sim.startPeers([this, front](sim::SimPeers &p) {
        p.brokerList().setCounterFront(front);
        new sim::QuoteMarket(p.quote(), sim::MarketFixture::standard(), 20240101, &p);
        auto *accounts = new sim::TradeAccounts(p.trade(), &p);
        m_tradeAccounts = accounts;
        for (const QString &id : {instrument, closeMonth, reverseMonth}) {
            sim::InstrumentTerms rb;
            rb.instrumentId = id;
            rb.productId = QStringLiteral("rb");
            rb.multiple = 10;
            rb.marginRatioByMoney = 0.1;
            rb.openCommissionByMoney = 0.0001;
            accounts->setInstrument(rb);
        }
        accounts->addAccount(m_cloud1.accountName, cloudPassword, 100000.0);
        accounts->addAccount(m_cloud2.accountName, cloudPassword, 100000.0);
        // The months held: positions are opened at this market; the panel's closes at 3856 rest.
        // rb2405 has no market, so nothing the panel sends there fills.
        for (const QString &id : {closeMonth, reverseMonth})
            accounts->setMarket(id, 3000, 100, 3002, 100, 3001);
    });
    QVERIFY(startBothRoads(m_sim.tradePort()));
    // A rate query is asked once and never again: on a loaded machine its answer may take long.
    MRVTrader::setDefaultCommandTimeoutMs(10000);
    MRVQuoteManager *quotes = startProgramQuotes(m_sim.quotePort());
    QTRY_VERIFY_WITH_TIMEOUT(quotes->isInitFinished(), 10000);
    // The instrument lists are in; the long connection goes, so that only the test's pushes reach
    // the panels and every price is fixed.
    quotes->shutdown();

    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    hub->addAccountInit({m_cloud1, m_cloud2, m_local}, {});
    hub->startInitAccounts({m_cloud1, m_cloud2, m_local});
    const QList<int> ratios{100, 50, 30};
    int i = 0;
    for (const MRVHttpAccount &a : {m_cloud1, m_cloud2, m_local}) {
        hub->setAccountChecked(a, true);
        MRVTraderDataManager::TraderData *td = hub->findTraderDataByAccountID(a.id);
        QTRY_COMPARE_WITH_TIMEOUT(int(td->status), int(TraderStatusConfirmed), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(td->funds.available, 100000.0, 10000);
        td->multiplier = ratios.at(i++);
    }
    MRVMessageBox::setPresenter([this](const MRVMessageBox::Box &box) {
        m_boxes << Box{box.title, box.text};
        return QMessageBox::Ok;
    });
    MRVMenuRunner::setChooser([this](QMenu *menu, const QPoint &) -> QAction * {
        QStringList shown;
        for (QAction *a : menu->actions())
            shown << a->text();
        m_menus << shown.join(QLatin1Char('/'));
        return m_pick ? m_pick(menu) : nullptr;
    });
    OrderConfirmDialog::setRunner([this](OrderConfirmDialog *d) {
        m_lastSummary = d->form()->lblOrderDetail->text();
        if (!m_answer) {
            d->form()->cancelButton->click();
            return d->result();
        }
        return m_answer(d);
    });
}

void TestOrderMainFormPanelPeer::init()
{
    m_boxes.clear();
    m_menus.clear();
    m_pick = nullptr;
    m_answer = nullptr;
    m_lastSummary.clear();
}

void TestOrderMainFormPanelPeer::cleanup()
{
    MRVCustomNoSequencer::instance()->setClock({});
    MRVOrderInsertTimer::getInstance()->setTickInterval(MRVOrderInsertTimer::defaultTickIntervalMs);
    m_counter.clearFaults();
}

void TestOrderMainFormPanelPeer::cleanupTestCase()
{
    QVERIFY(tearDownOrderPeerSuite(m_local.id));
}

std::unique_ptr<OrderMainFormPanel> TestOrderMainFormPanelPeer::panel(const QString &id)
{
    auto p = std::make_unique<OrderMainFormPanel>(QString(), nullptr);
    // Before the panel takes an instrument: its follower believes the quote connection is down,
    // so only the test's pushes reach it.
    p->quoteFollower()->slotQuoteManagerStatusChanged(MRVQuoteManager::QuoteManagerStatus_LongDisconnected);
    p->resize(420, 560);
    p->show();
    if (!p->setCurrentInstrument(id))
        return nullptr;
    return p;
}

void TestOrderMainFormPanelPeer::push(OrderMainFormPanel *p, float bid, float ask, float last)
{
    p->quoteFollower()->slotInstrumentSimpleQuoteReceived(
        quoteAt(p->currentInstrumentModel().m_instrumentID, bid, ask, last));
}

int TestOrderMainFormPanelPeer::cloudRequests(quint8 command)
{
    int n = 0;
    m_sim.onPeers([&n, command](sim::SimPeers &p) {
        for (const sim::RequestFrame &r : p.tradeServer().receivedRequests())
            n += r.commandId == command;
    });
    return n;
}

QList<Insert> TestOrderMainFormPanelPeer::cloudInserts(int from)
{
    QList<Insert> out;
    m_sim.onPeers([&out, from](sim::SimPeers &p) {
        int seen = 0;
        for (const sim::RequestFrame &r : p.tradeServer().receivedRequests()) {
            if (r.commandId != sim::tradecmd::orderInsert || seen++ < from)
                continue;
            Insert i;
            i.session = r.sessionId;
            if (sim::decodeOrderInsert(r.body, i.request))
                out << i;
        }
    });
    return out;
}

int TestOrderMainFormPanelPeer::counterRequests(quint16 type)
{
    int n = 0;
    for (const sim::CounterRequest &r : m_counter.requests())
        n += r.type == type;
    return n;
}

int TestOrderMainFormPanelPeer::booked(const MRVHttpAccount &a)
{
    int n = 0;
    m_sim.onPeers([&](sim::SimPeers &) { n = m_tradeAccounts->book(a.accountName)->orders().size(); });
    return n;
}

QList<MRVTraderDataManager::TraderData *> TestOrderMainFormPanelPeer::all() const
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    return {hub->findTraderDataByAccountID(m_cloud1.id), hub->findTraderDataByAccountID(m_cloud2.id),
            hub->findTraderDataByAccountID(m_local.id)};
}

// Opens a position for a cloud account at the trade server's market, as if from elsewhere.
QString TestOrderMainFormPanelPeer::bookPosition(const QString &account, const QString &id, int direction, int volume)
{
    int code = -1;
    m_sim.onPeers([&](sim::SimPeers &) {
        code = m_tradeAccounts->placeOrder(account, id, direction, 0, sim::TradeAccounts::OrderPrice::Opposite, 0,
                                           volume);
    });
    return code == 0 ? QString() : QStringLiteral("refused %1").arg(code);
}

void TestOrderMainFormPanelPeer::figuresFromTheAccountsRates()
{
    const int cloudMargin = cloudRequests(sim::tradecmd::marginRate);
    const int cloudCommission = cloudRequests(sim::tradecmd::commissionRate);
    const int localMargin = counterRequests(counterwire::QryInstrumentMarginRate);
    const int localCommission = counterRequests(counterwire::QryInstrumentCommissionRate);
    auto p = panel();
    QVERIFY(p);
    Ui::OrderMainFormPanelClass *ui = p->form();
    ui->spnVolumeInput->setValue(3);
    QTRY_COMPARE(ui->lblVolumeTotal->text(), QStringLiteral("共4手")); // 3 + 1 + 0
    // Unknown until the rates answer.
    QCOMPARE(ui->lblBuyOpenMax->text(), QStringLiteral("<=——"));
    push(p.get());
    ui->spnVolumeInput->setValue(2);
    // Every account counts trunc(100000 / (3856 x 10 x 0.1)) = 25.
    if (!QTest::qWaitFor([ui] { return ui->lblBuyOpenMax->text() == QStringLiteral("<=75"); }, 10000)) {
        QString why;
        for (const auto &e : p->volumeLimits()->marginRates())
            why += QStringLiteral(" %1:%2").arg(e.accountId).arg(e.state);
        for (MRVTraderDataManager::TraderData *td : all())
            why += QStringLiteral(" %1=%2").arg(td->account.id).arg(td->funds.available);
        QFAIL(qPrintable(why));
    }
    QTRY_COMPARE(ui->lblSellOpenMax->text(), QStringLiteral("<=75"));
    QTRY_COMPARE(ui->labelMargin->text(), QStringLiteral("7712.00"));
    QTRY_COMPARE(ui->labelCommission->text(), QStringLiteral("7.71"));
    QVERIFY(ui->labelMargin->isVisible() && ui->labelCommissionText->isVisible());
    // The quote link turns doubtful: nothing worked out from its last price stays, and all of it
    // comes back with the link.
    p->quoteFollower()->slotLinkDoubtChanged(true);
    const QStringList unpriced{"<=——", "<=——", "——", "——"};
    const auto figures = [ui] {
        return QStringList{ui->lblBuyOpenMax->text(), ui->lblSellOpenMax->text(), ui->labelMargin->text(),
                           ui->labelCommission->text()};
    };
    QCOMPARE(figures(), unpriced);
    p->quoteFollower()->slotLinkDoubtChanged(false);
    QCOMPARE(figures(), (QStringList{"<=75", "<=75", "7712.00", "7.71"}));
    // One query per account and product (margin) or instrument (commission), whatever the pushes.
    for (int i = 0; i < 3; ++i)
        push(p.get());
    QTest::qWait(100);
    QCOMPARE(cloudRequests(sim::tradecmd::marginRate), cloudMargin + 2);
    QCOMPARE(cloudRequests(sim::tradecmd::commissionRate), cloudCommission + 2);
    QCOMPARE(counterRequests(counterwire::QryInstrumentMarginRate), localMargin + 1);
    QCOMPARE(counterRequests(counterwire::QryInstrumentCommissionRate), localCommission + 1);

    // A price of 0 counts no account.
    ui->spnPriceInput->findChild<QLineEdit *>()->setText(QStringLiteral("0"));
    QTRY_COMPARE(ui->lblBuyPrice->text().toDouble(), 0.0);
    push(p.get());
    QTRY_COMPARE(ui->lblBuyOpenMax->text(), QStringLiteral("<=——"));

    // A combination: both open maxima unknown at once, the estimates hidden, and a release on a
    // maximum leaves the volume.
    QVERIFY(p->setCurrentInstrument(combination));
    QCOMPARE(ui->lblBuyOpenMax->text(), QStringLiteral("<=——"));
    QCOMPARE(ui->lblSellOpenMax->text(), QStringLiteral("<=——"));
    p->triggerRateQuery(combination, TradeHedgeSpeculation);
    QVERIFY(!ui->labelMargin->isVisible() && !ui->labelCommissionText->isVisible());
    ui->spnVolumeInput->setValue(4);
    QTest::mouseClick(ui->lblBuyOpenMax, Qt::LeftButton);
    QCOMPARE(ui->spnVolumeInput->value(), 4);
}

void TestOrderMainFormPanelPeer::refusedMarginRateLeavesItsAccountOutUntilTheAccountTab()
{
    sim::CounterFront::Fault fault;
    fault.kind = sim::CounterFront::FaultKind::ErrorAnswer;
    fault.errorId = 31;
    m_counter.setFault(counterwire::QryInstrumentMarginRate, fault);
    auto p = panel();
    QVERIFY(p);
    push(p.get());
    // The local account's refusal leaves the two cloud accounts (its query on the way leaves them
    // too: the fault is lifted only once the refusal came).
    QTRY_VERIFY_WITH_TIMEOUT(refusedMarginRate(p.get(), m_local.id), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(p->form()->lblBuyOpenMax->text(), QStringLiteral("<=50"), 10000);
    m_counter.clearFaults();
    push(p.get());
    QTest::qWait(100);
    QCOMPARE(p->form()->lblBuyOpenMax->text(), QStringLiteral("<=50"));
    // "账号" empties the margin cache: the next quote asks again.
    p->slotOrderTabBarClicked(0);
    QVERIFY(p->setCurrentInstrument(instrument));
    push(p.get());
    QTRY_COMPARE_WITH_TIMEOUT(p->form()->lblBuyOpenMax->text(), QStringLiteral("<=75"), 10000);
}

void TestOrderMainFormPanelPeer::quickBuyReachesEachPeerWithDistinctNumbers()
{
    auto p = panel();
    QVERIFY(p);
    push(p.get());
    QTRY_VERIFY(!p->isQuotePending());
    p->form()->fastOrderCheckBox->click();
    QCOMPARE(p->confirmMode(), 0);
    p->form()->spnVolumeInput->setValue(2);
    const QDateTime now = exchangeTimeIn(7);
    MRVCustomNoSequencer::instance()->setClock([now] { return now; });
    const int from = cloudRequests(sim::tradecmd::orderInsert);
    const int local = m_counter.book(QStringLiteral("9999"), m_local.accountName).orders.size();
    UserLogRecorder log;
    QTest::mouseClick(p->form()->frmBuyOuter, Qt::LeftButton);
    QTest::mouseClick(p->form()->frmBuyOuter, Qt::LeftButton);
    QVERIFY(m_lastSummary.isEmpty()); // no dialog
    QVERIFY(m_boxes.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(cloudInserts(from).size(), 4, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_counter.book(QStringLiteral("9999"), m_local.accountName).orders.size(), local + 2,
                              10000);
    QHash<qint32, QSet<qint32>> numbersBySession;
    for (const Insert &i : cloudInserts(from)) {
        QCOMPARE(i.request.instrumentId, instrument);
        QCOMPARE(int(i.request.direction), 0);
        QCOMPARE(int(i.request.offset), 0);
        QCOMPARE(i.request.price(), 3856.0);
        QCOMPARE(i.request.volume, 2);
        QCOMPARE(int(i.request.hedge), 0);
        QCOMPARE(int(i.request.orderType), 0);
        numbersBySession[i.session].insert(i.request.custom);
    }
    QCOMPARE(numbersBySession.size(), 2);
    for (const QSet<qint32> &numbers : numbersBySession)
        QCOMPARE(numbers.size(), 2);
    const auto &orders = m_counter.book(QStringLiteral("9999"), m_local.accountName).orders;
    QVERIFY(orders.at(local).text("OrderRef") != orders.at(local + 1).text("OrderRef"));
    QTRY_VERIFY(log.contains(QStringLiteral("1:账号cloud1开始下单。rb2405 买 开仓 3856 2")));
    QTRY_VERIFY(log.contains(QStringLiteral("1:账号880001开始下单。rb2405 买 开仓 3856 2")));
}

void TestOrderMainFormPanelPeer::ordersGoToTheAccountsTickedNow()
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    const auto ticked = tickOnly({m_cloud1, m_cloud2, m_local}, {m_cloud1, m_cloud2});
    auto p = panel(); // built for cloud1 and cloud2
    QVERIFY(p);
    push(p.get());
    QTRY_VERIFY(!p->isQuotePending());
    p->form()->spnVolumeInput->setValue(10);
    QTRY_COMPARE(p->form()->lblVolumeTotal->text(), QStringLiteral("共15手")); // ratios 100 + 50

    // cloud2 unticked, the local account ticked, as the account table reports it.
    hub->setAccountChecked(m_cloud2, false);
    hub->setAccountChecked(m_local, true);
    p->reloadCheckedAccounts();
    QCOMPARE(p->form()->lblVolumeTotal->text(), QStringLiteral("共13手")); // ratios 100 + 30
    // "快捷下单" sends the entered 10 lots to each account, whatever its ratio.
    p->form()->fastOrderCheckBox->click();
    QCOMPARE(p->form()->lblVolumeTotal->text(), QStringLiteral("共20手"));
    QVERIFY(localRoadSettled(m_local.id));
    const int from = cloudRequests(sim::tradecmd::orderInsert);
    const int local = counterRequests(counterwire::OrderInsert);
    const int cloud1 = booked(m_cloud1);
    const int cloud2 = booked(m_cloud2);
    QTest::mouseClick(p->form()->frmBuyOuter, Qt::LeftButton);
    QVERIFY(m_boxes.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(counterRequests(counterwire::OrderInsert), local + 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(cloudInserts(from).size(), 1, 10000);
    QCOMPARE(cloudInserts(from).first().request.volume, 10);
    // The one cloud order is cloud1's: the trade server booked it, cloud2's book did not grow.
    QTRY_COMPARE_WITH_TIMEOUT(booked(m_cloud1), cloud1 + 1, 10000);
    QCOMPARE(booked(m_cloud2), cloud2);

    // A ticked account that is still confirming is named in the user log and gets no order.
    UserLogRecorder log;
    whileConfirming(m_cloud1, [&] { QTest::mouseClick(p->form()->frmBuyOuter, Qt::LeftButton); });
    QTRY_VERIFY(log.contains(QStringLiteral("3:账户cloud1当前状态为正在确认，无法下单")));
    QTRY_COMPARE_WITH_TIMEOUT(counterRequests(counterwire::OrderInsert), local + 2, 10000);
    QCOMPARE(cloudInserts(from).size(), 1);
}

void TestOrderMainFormPanelPeer::confirmFlowPresetsSkipsDelaysAndSends()
{
    MRVOrderInsertTimer *timer = MRVOrderInsertTimer::getInstance();
    timer->setTickInterval(0); // delayed rows wait for the test
    auto p = panel();
    QVERIFY(p);
    push(p.get());
    QTRY_VERIFY(!p->isQuotePending());
    p->form()->spnVolumeInput->setValue(3);
    QList<int> presets;
    // cloud1 at once with mode 1 and no delay, cloud2 set to 0, the local account after 5 s.
    m_answer = [&presets](OrderConfirmDialog *d) {
        d->form()->btnResetOrderOption->click();
        for (int r = 0; r < 3; ++r)
            presets << d->volumeBox(r)->value();
        d->timingBox(0)->setCurrentIndex(1);
        d->delayBox(0)->setValue(0);
        d->volumeBox(1)->setValue(0);
        d->volumeBox(2)->setValue(1);
        d->timingBox(2)->setCurrentIndex(1);
        d->delayBox(2)->setValue(5);
        d->form()->okButton->click();
        return d->result();
    };
    const int from = cloudRequests(sim::tradecmd::orderInsert);
    const int waiting = timer->waitingOrderCount();
    const int local = counterRequests(counterwire::OrderInsert);
    QTest::mouseClick(p->form()->frmSellOuter, Qt::LeftButton);
    QCOMPARE(presets, (QList<int>{3, 1, 0}));
    QCOMPARE(m_lastSummary, QStringLiteral("%1，%2，卖，开仓").arg(instrument, p->form()->lblSellPrice->text()));
    QTRY_COMPARE_WITH_TIMEOUT(cloudInserts(from).size(), 1, 10000);
    QCOMPARE(int(cloudInserts(from).first().request.direction), 1);
    QCOMPARE(cloudInserts(from).first().request.volume, 3);
    QCOMPARE(timer->waitingOrderCount(), waiting + 1);
    QTest::qWait(100);
    QCOMPARE(cloudInserts(from).size(), 1);
    QCOMPARE(counterRequests(counterwire::OrderInsert), local);
    // Due after 2 x 5 ticks: then it reaches the counter.
    for (int i = 0; i < 10; ++i)
        timer->timerTriggered();
    QCOMPARE(timer->waitingOrderCount(), waiting);
    QTRY_COMPARE_WITH_TIMEOUT(counterRequests(counterwire::OrderInsert), local + 1, 10000);
}

void TestOrderMainFormPanelPeer::closeFrameChoosesAndSplitsTodayFirst()
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    QCOMPARE(bookPosition(m_cloud1.accountName, closeMonth, 0, 3), QString());
    QTRY_COMPARE_WITH_TIMEOUT(hub->getAccountPositionInfo(m_cloud1.id, closeMonth).first.longTdPosition, 3, 10000);
    auto p = panel(closeMonth);
    QVERIFY(p);
    QCOMPARE(p->form()->lblLongCloseMax->text(), QStringLiteral("<=3"));
    QCOMPARE(p->form()->lblLongBackhandMax->text(), QStringLiteral("<=3"));
    QCOMPARE(p->form()->lblShortCloseMax->text(), QStringLiteral("<=0"));

    // Long only: the long close runs without the menu, and refuses while the quote is awaited.
    QTest::mouseClick(p->form()->frmCloseOuter, Qt::LeftButton);
    QVERIFY(m_menus.isEmpty());
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().title + m_boxes.first().text, QStringLiteral("等待行情尚未收到选定合约的行情，请稍等"));

    // A trade of another account refreshes the maxima: both sides now, so the menu decides.
    QCOMPARE(bookPosition(m_cloud2.accountName, closeMonth, 1, 2), QString());
    QTRY_COMPARE_WITH_TIMEOUT(p->form()->lblShortCloseMax->text(), QStringLiteral("<=2"), 10000);
    QCOMPARE(p->form()->lblShortBackhandMax->text(), QStringLiteral("<=2"));
    const int from = cloudRequests(sim::tradecmd::orderInsert);
    const int localFrom = counterRequests(counterwire::OrderInsert);
    m_boxes.clear();
    QTest::mouseClick(p->form()->frmCloseOuter, Qt::LeftButton); // dismissed: nothing
    QCOMPARE(m_menus, QStringList{QStringLiteral("平多仓/平空仓")});
    QVERIFY(m_boxes.isEmpty());
    m_pick = [](QMenu *menu) { return menu->actions().at(0); };
    QTest::mouseClick(p->form()->frmCloseOuter, Qt::LeftButton); // "平多仓", still no quote
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().title, QStringLiteral("等待行情"));
    QTest::qWait(50);
    QCOMPARE(cloudRequests(sim::tradecmd::orderInsert), from);

    push(p.get());
    QTRY_VERIFY(!p->isQuotePending());
    p->form()->fastOrderCheckBox->click();
    p->form()->spnVolumeInput->setValue(5);
    UserLogRecorder log;
    QTest::mouseClick(p->form()->frmCloseOuter, Qt::LeftButton);
    // cloud1: close-today 3 and close 2, one stamp, the flag bit apart; cloud2 holds no long lots
    // of today: one close of 5 (quick mode does not compare with positions).
    QTRY_COMPARE_WITH_TIMEOUT(cloudInserts(from).size(), 3, 10000);
    QHash<qint32, QList<sim::OrderInsertRequest>> bySession;
    for (const Insert &i : cloudInserts(from)) {
        QCOMPARE(int(i.request.direction), 1);
        QCOMPARE(i.request.price(), 3856.0);
        bySession[i.session] << i.request;
    }
    QCOMPARE(bySession.size(), 2);
    for (QList<sim::OrderInsertRequest> legs : bySession) {
        std::sort(legs.begin(), legs.end(), [](const auto &a, const auto &b) { return a.offset > b.offset; });
        if (legs.size() == 1) {
            QCOMPARE(int(legs.first().offset), 1);
            QCOMPARE(legs.first().volume, 5);
            continue;
        }
        QCOMPARE(int(legs.at(0).offset), 2);
        QCOMPARE(legs.at(0).volume, 3);
        QCOMPARE(int(legs.at(1).offset), 1);
        QCOMPARE(legs.at(1).volume, 2);
        const qint32 bits = legs.at(0).custom ^ legs.at(1).custom;
        QVERIFY(bits != 0 && (bits & (bits - 1)) == 0);
    }
    const QString today = QStringLiteral("1:账号cloud1开始平今仓下单。rb2410 卖 平今 3856 3");
    const QString older = QStringLiteral("1:账号cloud1开始平仓下单。rb2410 卖 平仓 3856 2");
    QTRY_VERIFY(log.contains(older));
    QVERIFY(log.lines().indexOf(today) >= 0 && log.lines().indexOf(today) < log.lines().indexOf(older));
    // The local account's close reaches the counter too (and not during a later case).
    QTRY_COMPARE_WITH_TIMEOUT(counterRequests(counterwire::OrderInsert), localFrom + 1, 10000);

    // Nothing closable on an instrument nobody holds.
    QVERIFY(p->setCurrentInstrument(instrument));
    m_boxes.clear();
    QTest::mouseClick(p->form()->frmCloseOuter, Qt::LeftButton);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().title + m_boxes.first().text, QStringLiteral("平仓错误选定合约没有可平仓位"));
}

void TestOrderMainFormPanelPeer::reverseGoesThroughTheDialogEvenInQuickMode()
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    QCOMPARE(bookPosition(m_cloud1.accountName, reverseMonth, 0, 2), QString());
    QCOMPARE(bookPosition(m_cloud2.accountName, reverseMonth, 1, 2), QString());
    QTRY_COMPARE_WITH_TIMEOUT(hub->getAccountPositionInfo(m_cloud1.id, reverseMonth).first.longTdPosition, 2, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(hub->getAccountPositionInfo(m_cloud2.id, reverseMonth).first.shortTdPosition, 2, 10000);
    MRVOrderInsertTimer *timer = MRVOrderInsertTimer::getInstance();
    timer->setTickInterval(0);
    auto p = panel(reverseMonth);
    QVERIFY(p);
    push(p.get(), 3855, 3857, 3856);
    QTRY_VERIFY(!p->isQuotePending());
    p->form()->fastOrderCheckBox->click();
    p->form()->spnVolumeInput->setValue(7);
    QList<int> volumes;
    // The long reverse of cloud1 after 10 s; the others hold no long lots and are passed over.
    m_answer = [&volumes](OrderConfirmDialog *d) {
        d->form()->btnResetOrderOption->click();
        for (int r = 0; r < 3; ++r)
            volumes << d->volumeBox(r)->value();
        d->timingBox(0)->setCurrentIndex(1);
        d->delayBox(0)->setValue(10);
        d->form()->okButton->click();
        return d->result();
    };
    const int from = cloudRequests(sim::tradecmd::closeAndBackhand);
    const int waiting = timer->waitingBackhandCount();
    p->backhandLongActionTriggered(false);
    // Shown in quick mode, every row fixed at its closable lots whatever the volume and ratios.
    QCOMPARE(m_lastSummary.section(QStringLiteral("，"), 1), QStringLiteral("3855，卖，反手"));
    QCOMPARE(volumes, (QList<int>{2, 0, 0}));
    QCOMPARE(timer->waitingBackhandCount(), waiting + 1);
    QTest::qWait(50);
    QCOMPARE(cloudRequests(sim::tradecmd::closeAndBackhand), from);
    for (int i = 0; i < 20; ++i)
        timer->timerTriggered();
    QTRY_COMPARE_WITH_TIMEOUT(cloudRequests(sim::tradecmd::closeAndBackhand), from + 1, 10000);

    // The short reverse of cloud2 at once (cloud1 may hold a short position by now: left out):
    // command 75 with the short side and the reverse flag, and its own side in the start line.
    m_answer = [](OrderConfirmDialog *d) {
        d->form()->btnResetOrderOption->click();
        d->setRowChecked(0, false);
        d->form()->okButton->click();
        return d->result();
    };
    UserLogRecorder log;
    p->backhandShortActionTriggered(false);
    QTRY_COMPARE_WITH_TIMEOUT(cloudRequests(sim::tradecmd::closeAndBackhand), from + 2, 10000);
    sim::CloseAndBackhandRequest req;
    m_sim.onPeers([&req](sim::SimPeers &peers) {
        for (const sim::RequestFrame &r : peers.tradeServer().receivedRequests()) {
            if (r.commandId == sim::tradecmd::closeAndBackhand)
                sim::decodeCloseAndBackhand(r.body, req);
        }
    });
    QCOMPARE(req.instrumentId, reverseMonth);
    QCOMPARE(int(req.direction), 1);
    QVERIFY(req.backhand);
    QTRY_VERIFY(log.contains(QStringLiteral("1:账号cloud2开始平空仓反手下单。rb2401 反手")));
}

void TestOrderMainFormPanelPeer::refusals_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("box");
    QTest::newRow("no instrument") << "none" << "合约错误/尚未选定合约";
    QTest::newRow("total 0") << "unchecked" << "手数错误/尚未选定下单手数";
    QTest::newRow("waiting quote") << "pending" << "等待行情/尚未收到选定合约的行情，请稍等";
    QTest::newRow("no ask") << "noask" << "价格错误/下单价格无效";
    QTest::newRow("typed -5") << "typed" << "价格错误/下单价格无效";
}

void TestOrderMainFormPanelPeer::refusals()
{
    QFETCH(QString, setup);
    std::unique_ptr<OrderMainFormPanel> p;
    if (setup == QLatin1String("none")) {
        p = std::make_unique<OrderMainFormPanel>(QString(), nullptr);
    } else {
        p = panel();
        QVERIFY(p);
    }
    if (setup == QLatin1String("unchecked")) {
        p->form()->spnVolumeInput->setValue(1);
        // No account: nothing goes out in either flow (a ratio share of 0 lots still sends the
        // entered volume with "快捷下单").
        p->volumeLimits()->setAccountIds({});
    }
    if (setup == QLatin1String("noask") || setup == QLatin1String("typed")) {
        // The buy price is the ask in the opponent mode.
        p->priceModeMenu()->actions().at(MRVQuotePriceDisplay::Opponent - MRVQuotePriceDisplay::Queue)->trigger();
        push(p.get(), 3855, 0, 3856);
        QCOMPARE(p->priceMode(), int(MRVQuotePriceDisplay::Opponent));
    }
    if (setup == QLatin1String("typed")) {
        p->form()->spnPriceInput->findChild<QLineEdit *>()->setText(QStringLiteral("-5"));
        QTRY_COMPARE(p->form()->lblBuyPrice->text().toDouble(), -5.0);
    }
    const int cloud = cloudRequests(sim::tradecmd::orderInsert);
    // Orders of earlier tests may still wait in the local unit, paced.
    QVERIFY(localRoadSettled(m_local.id));
    const int local = counterRequests(counterwire::OrderInsert);
    m_answer = [](OrderConfirmDialog *d) {
        d->form()->okButton->click();
        return d->result();
    };
    for (bool fast : {false, true}) {
        m_boxes.clear();
        p->form()->fastOrderCheckBox->setChecked(!fast);
        p->form()->fastOrderCheckBox->click();
        QTest::mouseClick(p->form()->frmBuyOuter, Qt::LeftButton);
        QCOMPARE(m_boxes.size(), 1);
        QTEST(m_boxes.first().title + QLatin1Char('/') + m_boxes.first().text, "box");
    }
    QTest::qWait(100);
    QCOMPARE(cloudRequests(sim::tradecmd::orderInsert), cloud);
    QCOMPARE(counterRequests(counterwire::OrderInsert), local);
}

void TestOrderMainFormPanelPeer::keysBetweenQuotesEndTheWord_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("sent");
    QTest::newRow("-12") << "-12" << true;
    QTest::newRow(".5, off the grid") << ".5" << false;
}

// The first key ends the word's mode: quotes drawn between the keys write nothing over them, and
// the order reaches the trade server at the typed price or not at all, never at the word's.
void TestOrderMainFormPanelPeer::keysBetweenQuotesEndTheWord()
{
    QFETCH(QString, typed);
    QFETCH(bool, sent);
    auto p = panel();
    QVERIFY(p);
    QVERIFY(p->setCurrentInstrument(combination));
    QTRY_COMPARE_WITH_TIMEOUT(MRVCommandConnectorBase::liveConnectors(), 0, 10000); // the snapshot is in
    push(p.get(), -10, -9, -9);
    QTRY_VERIFY(!p->isQuotePending());
    p->form()->fastOrderCheckBox->click();
    QLineEdit *edit = p->form()->spnPriceInput->findChild<QLineEdit *>();
    QVERIFY2(MRVDoubleSpinBoxPriceEx::priceWords().contains(edit->text()), qPrintable(edit->text()));
    edit->setFocus();
    edit->selectAll();
    for (const QChar c : typed) {
        QTest::keyClick(edit, c.toLatin1());
        push(p.get(), -10, -9, -9);
    }
    QCOMPARE(edit->text(), typed);
    const int from = cloudRequests(sim::tradecmd::orderInsert);
    QTest::mouseClick(p->form()->frmBuyOuter, Qt::LeftButton);
    double price = typed.toDouble();
    if (!sent) {
        QCOMPARE(m_boxes.size(), 1);
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("-3"));
        QTest::mouseClick(p->form()->frmBuyOuter, Qt::LeftButton);
        price = -3;
    }
    QTRY_COMPARE_WITH_TIMEOUT(cloudInserts(from).size(), 2, 10000);
    for (const Insert &i : cloudInserts(from)) {
        QCOMPARE(i.request.instrumentId, combination);
        QCOMPARE(i.request.price(), price);
    }
}

// The estimates use a real last price and the volume the order would take: a volume text that is no
// volume sends nothing, and the estimates say so.
void TestOrderMainFormPanelPeer::volumeTheEstimatesUse()
{
    {
        // Not traded yet today: the quote server's snapshot has bid and ask, and the no-value mark
        // as the last price.
        const auto untraded = [this](bool on) {
            m_sim.onPeers([on](sim::SimPeers &peers) {
                peers.findChild<sim::QuoteMarket *>()->setUntraded(instrument, on);
            });
        };
        untraded(true);
        auto traded = qScopeGuard([&untraded] { untraded(false); });
        auto p = panel();
        QVERIFY(p);
        // The quote connection up: the panel subscribes and takes the snapshot. It estimates
        // nothing, once the rates are known as before: never a margin or fee of the mark.
        p->quoteFollower()->slotQuoteManagerStatusChanged(MRVQuoteManager::QuoteManagerStatus_LongConnected);
        QTRY_COMPARE_WITH_TIMEOUT(p->quoteFollower()->lastQuote().m_instrumentCode, instrument, 10000);
        QVERIFY(MRVStringUtil::isValidPrice(p->quoteFollower()->lastQuote().sell1Price));
        QCOMPARE(p->quoteFollower()->lastQuote().m_lastPrice, MRVInstrumentQuoteModel::NoPrice);
        QTRY_COMPARE_WITH_TIMEOUT(p->form()->labelMargin->text(), QStringLiteral("——"), 10000);
        QTRY_COMPARE(p->form()->labelCommission->text(), QStringLiteral("——"));
    }
    auto p = panel();
    QVERIFY(p);
    Ui::OrderMainFormPanelClass *ui = p->form();
    push(p.get());
    QTRY_COMPARE_WITH_TIMEOUT(ui->labelMargin->text(), QStringLiteral("3856.00"), 10000);
    QTRY_COMPARE(ui->labelCommission->text(), QStringLiteral("3.86"));
    ui->fastOrderCheckBox->click();
    QLineEdit *volume = ui->spnVolumeInput->findChild<QLineEdit *>();
    const int from = cloudRequests(sim::tradecmd::orderInsert);
    for (const QString &typed : {QStringLiteral("1,000"), QStringLiteral("1e3")}) {
        volume->setFocus();
        volume->selectAll();
        QTest::keyClicks(volume, typed);
        QCOMPARE(volume->text(), typed == QLatin1String("1,000") ? QStringLiteral("1.000") : typed);
        QTRY_COMPARE(ui->labelMargin->text(), QStringLiteral("——"));
        QCOMPARE(ui->labelCommission->text(), QStringLiteral("——"));
        QCOMPARE(ui->lblVolumeTotal->text(), MRVAccountVolumeLimits::totalVolumeText(0));
        QVERIFY(p->grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/ordermainformpanel-no-volume.png")));
        m_boxes.clear();
        QTest::mouseClick(ui->frmBuyOuter, Qt::LeftButton);
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes.first().text, QStringLiteral("尚未选定下单手数"));
    }
    volume->selectAll();
    QTest::keyClicks(volume, QStringLiteral("2"));
    QTRY_COMPARE(ui->labelMargin->text(), QStringLiteral("7712.00"));
    QCOMPARE(cloudInserts(from).size(), 0);
}

void TestOrderMainFormPanelPeer::accountGoneWhileCompletionsPending()
{
    // An account the hub knows but no trader serves: its order is answered -1000 later.
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    const MRVHttpAccount gone = peerAccount(729, 2, QStringLiteral("gone"), cloudPassword);
    MRVTraderDataManager::TraderData *td = hub->addAccount(gone);
    hub->setAccountChecked(gone, true);
    hub->slotTraderStatusChanged(td->id, TraderStatusConfirmed);
    auto p = panel();
    QVERIFY(p);
    QCOMPARE(p->volumeLimits()->accountIds().size(), 4);
    push(p.get());
    QTRY_VERIFY(!p->isQuotePending());
    p->form()->fastOrderCheckBox->click();
    const int from = cloudRequests(sim::tradecmd::orderInsert);
    UserLogRecorder log;
    QTest::mouseClick(p->form()->frmBuyOuter, Qt::LeftButton);
    // Gone before its answer, while quotes keep coming.
    QVERIFY(hub->removeAccount(gone));
    for (int i = 0; i < 5; ++i)
        push(p.get(), 3855 + i, 3857 + i, 3856);
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("3:用户gone下单时返回了服务器端错误，%1")
                                              .arg(MRVStringUtil::getCommandResultText(-1000))),
                             10000);
    QTRY_COMPARE_WITH_TIMEOUT(cloudInserts(from).size(), 2, 10000);
    // The hub's list changed: the panel reads its ids again.
    QCOMPARE(p->volumeLimits()->accountIds().size(), 3);
}

void TestOrderMainFormPanelPeer::tradeBurstRefreshesOnceItsTurnEnds()
{
    auto p = panel();
    QVERIFY(p);
    MRVTraderDataManager::TraderData *td = MRVTraderDataManager::getInstance()->findTraderDataByAccountID(m_cloud1.id);
    p->form()->lblLongCloseMax->setText(QStringLiteral("x"));
    for (int i = 0; i < 100; ++i)
        p->tradeChanged(td, {}, MRVTraderDataManager::TradeChangeType(0));
    QCOMPARE(p->form()->lblLongCloseMax->text(), QStringLiteral("x"));
    QTRY_VERIFY(p->form()->lblLongCloseMax->text().startsWith(QStringLiteral("<=")));
}

void TestOrderMainFormPanelPeer::screenshot()
{
    auto p = panel();
    QVERIFY(p);
    push(p.get());
    p->form()->spnVolumeInput->setValue(2);
    QTRY_COMPARE_WITH_TIMEOUT(p->form()->labelCommission->text(), QStringLiteral("7.71"), 10000);
    QVERIFY(QTest::qWaitForWindowExposed(p.get()));
    QVERIFY(p->grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/ordermainformpanel-figures.png")));
}

// Last: the hub lets go of every account while orders are on their way and quotes keep coming.
void TestOrderMainFormPanelPeer::logoutWhileCompletionsPending()
{
    auto p = panel();
    QVERIFY(p);
    push(p.get());
    QTRY_VERIFY(!p->isQuotePending());
    p->form()->fastOrderCheckBox->click();
    QTest::mouseClick(p->form()->frmBuyOuter, Qt::LeftButton);
    MRVTraderDataManager::getInstance()->stopAndClearAllAccounts();
    for (int i = 0; i < 5; ++i)
        push(p.get(), 3855 + i, 3857 + i, 3856);
    QTest::mouseClick(p->form()->frmBuyOuter, Qt::LeftButton);
    QTest::qWait(300);
    QCOMPARE(p->form()->lblVolumeTotal->text(), QStringLiteral("共0手"));
}

QTEST_MAIN(TestOrderMainFormPanelPeer)
#include "tst_ordermainformpanelpeer.moc"
