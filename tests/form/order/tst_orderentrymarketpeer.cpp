// Order entry against the peers as korvel-sim runs them: the trade server and the counter front
// both trade the quote server's market. A cloud buy of a listed instrument fills, a spread trades as
// its two legs on both roads; the ladder's and
// the positions tab's prices leave on the tick grid whatever single-precision quote they came from,
// a typed price between two ticks never leaves; a refused send marks its row.
#include "custom/mrvframeex.h"
#include "custom/mrvmenurunner.h"
#include "custom/orderview/mrvclickpriceorderlistmainview.h"
#include "custom/orderview/mrvclickpriceorderlistview.h"
#include "form/clickprice/clickpriceorder.h"
#include "form/detail/accountdetailposition.h"
#include "data/mrvinstrumentquotedatacollector.h"
#include "form/account/tabwidgetaccountaccount.h"
#include "form/detail/accountdetailcombinationposition.h"
#include "form/orderpanel/ctpconditionordermainformpanel.h"
#include "form/orderpanel/ordermainformpanel.h"
#include "manager/mrvaccountcommands.h"
#include "quote/mrvquoteregisttype.h"
#include "ui_clickpriceorder.h"
#include "ui_ctpconditionordermainformpanel.h"
#include "ui_ordermainformpanel.h"
#include "util/mrvcustomnosequencer.h"
#include "util/mrvstringutil.h"
#include "form/condition/conditionforminputs.h"
#include "form/condition/ctpconditionorderconfirmdialog.h"
#include "form/condition/ctpconditionorderlist.h"
#include "form/condition/ctpconditionordermainform.h"
#include "custom/mrvmessagebox.h"
#include "form/order/orderconfirmdialog.h"
#include "form/order/ordermainform.h"
#include "form/shell/shellmetatypes.h"
#include "form/shell/singleaccountinfoshow.h"
#include "form/timecondorder/updatetimerangecondorderdialog.h"
#include "db/mrvlocaldbmanager.h"
#include "manager/bothroads.h"
#include "manager/mrvaccountvolumelimits.h"
#include "manager/mrvorderfanout.h"
#include "manager/mrvorderinserttimer.h"
#include "manager/mrvtraderdatamanager.h"
#include "manager/simthread.h"
#include "manager/userlogrecorder.h"
#include "manager/mrvmetatypes.h"
#include "quote/mrvinstrumentquotefollower.h"
#include "quote/mrvinstrumentresolver.h"
#include "quote/mrvquotemanager.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "sim/counterfront.h"
#include "sim/marketinstruments.h"
#include "sim/quotemarket.h"
#include "sim/tradeaccounts.h"
#include "support/orderpeerteardown.h"
#include "support/quotepeerqueries.h"
#include "support/testworkspace.h"
#include "support/typing.h"
#include "ui_ctpconditionordermainform.h"
#include "ui_orderconfirmdialog.h"
#include "ui_ordermainform.h"
#include "util/mrvstartupvalues.h"
#include "util/mrvstringutil.h"

#include "localctp/localmanager/loctradeprocessmanager.h"
#include "localctp/localmanager/loctradeprocessunit.h"
#include "trade/mrvtradermanager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QRegularExpression>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

#include <memory>

namespace {

// The quote manager has the quote server's heartbeat clock at time (to the minute): every push
// the server sent before its clock was set has been read by then.
bool quoteServerClockIs(const QDateTime &time)
{
    const MRVQuoteServerStatusModel s = MRVQuoteManager::getInstance()->lastServerStatus();
    return s.year == time.date().year() && s.month == time.date().month() && s.day == time.date().day()
        && s.hour == time.time().hour() && s.minute == time.time().minute();
}

const QString cloudPassword = QStringLiteral("Cl0ud-Secret!");
// Quoted, traded by neither counter: listed after the counters loaded the market.
const QString combination = QStringLiteral("SP m2401&m2409");

// What one peer holds of an order.
struct PeerOrder
{
    int customNo = 0;
    double price = 0;
    double stopPrice = 0; // a conditional order's trigger
    int volume = 0;
};

} // namespace

class TestOrderEntryMarketPeer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void cloudBuyAtTheAskFills();
    void spreadTradesAsItsLegsOnBothRoads();
    void spreadAverageHoldsAfterANewLogin();
    void optionBuyOpenAtTheNewAskFillsAtBothPeers();
    void optionWindowsFollowTheirPushes_data();
    void optionWindowsFollowTheirPushes();
    void windowsFollowQuotesAcrossMidnight_data();
    void windowsFollowQuotesAcrossMidnight();
    void noPriceFromBeforeAQuoteOutage();
    void nothingShowsANumberAsLiveOnASilentLink();
    void confirmationTakesTheWindowsVolume();
    void pricesLeaveOnTheGrid_data();
    void pricesLeaveOnTheGrid();
    void typedPricesOffTheGridAreRefused_data();
    void typedPricesOffTheGridAreRefused();
    void typedNumbersArriveAsTyped_data();
    void typedNumbersArriveAsTyped();
    void refusedSendsMarkTheirRows();
    void delayedRefusalMarksItsRow();
    void conditionListMarksARefusedRow();
    void localConditionalMarketOrdersAsTheExchangeTakesThem_data();
    void localConditionalMarketOrdersAsTheExchangeTakesThem();
    void unpricedLocalMarketOrdersSayWhy_data();
    void unpricedLocalMarketOrdersSayWhy();

private:
    std::unique_ptr<OrderMainForm> window(const QString &instrumentId, const QList<qint64> &accounts);
    QList<PeerOrder> cloudOrders();
    QList<PeerOrder> counterOrders();
    sim::MarketQuote quoteOf(const QString &instrumentId);
    // Moves the instrument on the quote server's market until its ask changes and pushes the change
    // to the subscribers; returns the new ask.
    double pushNewAsk(const QString &instrumentId);
    // A window that shows an instrument's quote: "order window", "order panel", "conditional
    // form", "rule editor" or "click price", shown on the instrument.
    std::unique_ptr<QWidget> quoteWindow(const QString &kind, const QString &instrumentId);
    // The conditional window ("condition", for both accounts) or panel ("conditionPanel", the
    // accounts ticked), shown on the instrument once its quote is there; *inputs its inputs.
    std::unique_ptr<QWidget> conditionalForm(const QString &kind, const QString &instrumentId,
                                             ConditionFormInputs **inputs);
    // The best ask the window shows: its label, or the click-price window's quote.
    static QString shownAsk(QWidget *w, int decimals);
    // Both accounts buy one lot of the instrument at the market, held once the hub shows it.
    void holdOneLot(const QString &instrumentId);
    // Both accounts buy one lot of the spread above its ask, held once the hub shows its legs.
    void holdOneSpread(const QString &spread);
    // The prices of orders, as sortable texts of their doubles.
    static QStringList arrivedPrices(const QList<PeerOrder> &orders);
    // The counter front's record of the local account's order of a custom number, found through the
    // reference the hub knows it by; empty before it is there.
    counterwire::Message counterOrderOf(int customNo);

    TestWorkspace m_workspace;
    SimThread m_sim;
    sim::QuoteMarket *m_market = nullptr;     // on the peers' thread
    sim::TradeAccounts *m_accounts = nullptr; // on the peers' thread
    sim::CounterFront *m_counter = nullptr;   // on the peers' thread
    MRVHttpAccount m_cloud = peerAccount(721, 2, QStringLiteral("cloudm"), cloudPassword);
    MRVHttpAccount m_local = peerAccount(821, 1, QStringLiteral("880001"), QStringLiteral("123456"));
    QStringList m_boxes;
    std::function<int(OrderConfirmDialog *)> m_answer;
};

void TestOrderEntryMarketPeer::initTestCase()
{
    QVERIFY(m_workspace.isValid());
    registerSharedMetaTypes();
    registerShellMetaTypes();
    qputenv("KORVEL_COUNTER_RECONNECT_MS", "20");
    m_sim.startPeers([this](sim::SimPeers &p) {
        // The market stands still (no push rounds), so the ask the window shows is the one the
        // trade server fills at.
        const sim::MarketFixture traded = sim::MarketFixture::standard();
        sim::MarketFixture fixture = traded;
        sim::FixtureInstrument unlisted;
        unlisted.exchange = QStringLiteral("DCE");
        unlisted.product = QStringLiteral("m");
        unlisted.id = unlisted.name = combination;
        unlisted.multiple = 10;
        unlisted.basePrice = -20;
        unlisted.combination = true;
        unlisted.legs = QStringList{QStringLiteral("m2401"), QStringLiteral("m2409")};
        fixture.instruments.append(unlisted);
        fixture.reindex();
        m_market = new sim::QuoteMarket(p.quote(), fixture, 20240101, &p);
        m_counter = new sim::CounterFront(&p);
        QVERIFY(m_counter->listen(0));
        p.brokerList().setCounterFront(QStringLiteral("tcp://127.0.0.1:%1").arg(m_counter->port()));
        m_accounts = new sim::TradeAccounts(p.trade(), &p);
        // The counters trade the market as it was before the last spread was listed.
        m_accounts->setMarketClock(m_market->marketClock());
        m_counter->setMarketClock(m_market->marketClock());
        m_accounts->followMarket(traded, &m_market->generator(), 20);
        m_counter->followMarket(traded, &m_market->generator(), 20);
        m_accounts->addAccount(m_cloud.accountName, cloudPassword, 1e9);
    });
    QVERIFY(startBothRoads(m_sim.tradePort()));
    QCOMPARE(MRVLocalDBManager::instance()->dbInit(), 1); // the order groups' store
    // Short heartbeats: a silent quote link counts as dropped within seconds.
    MRVQuoteManager *quotes = startProgramQuotes(m_sim.quotePort());
    QTRY_VERIFY_WITH_TIMEOUT(quotes->isInitFinished(), 10000);

    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    hub->addAccountInit({m_cloud, m_local}, {});
    hub->startInitAccounts({m_cloud, m_local});
    for (const MRVHttpAccount &a : {m_cloud, m_local}) {
        hub->setAccountChecked(a, true);
        QTRY_COMPARE_WITH_TIMEOUT(int(hub->findTraderDataByAccountID(a.id)->status), int(TraderStatusConfirmed), 15000);
    }
    MRVMessageBox::setPresenter([this](const MRVMessageBox::Box &box) {
        m_boxes << box.title + QLatin1Char('/') + box.text;
        return QMessageBox::Ok;
    });
    MRVMenuRunner::setChooser([](QMenu *, const QPoint &) -> QAction * { return nullptr; });
    OrderConfirmDialog::setRunner([this](OrderConfirmDialog *d) {
        if (m_answer)
            return m_answer(d);
        d->form()->cancelButton->click();
        return d->result();
    });
}

void TestOrderEntryMarketPeer::init()
{
    m_boxes.clear();
    m_answer = nullptr;
}

void TestOrderEntryMarketPeer::cleanupTestCase()
{
    QVERIFY(tearDownOrderPeerSuite(m_local.id));
}

std::unique_ptr<OrderMainForm> TestOrderEntryMarketPeer::window(const QString &instrumentId,
                                                                const QList<qint64> &accounts)
{
    auto w = std::make_unique<OrderMainForm>(instrumentId, nullptr);
    w->showForm();
    w->resize(700, 560);
    w->volumeLimits()->setAccountIds(accounts);
    return w;
}

QList<PeerOrder> TestOrderEntryMarketPeer::cloudOrders()
{
    QList<PeerOrder> orders;
    m_sim.onPeers([&](sim::SimPeers &) {
        for (const sim::BookOrder &o : m_accounts->book(m_cloud.accountName)->orders())
            orders << PeerOrder{o.custom, o.price, o.stopPrice, o.volume};
    });
    return orders;
}

QList<PeerOrder> TestOrderEntryMarketPeer::counterOrders()
{
    QList<PeerOrder> orders;
    m_sim.onPeers([&](sim::SimPeers &) {
        for (const counterwire::Message &o : m_counter->book(m_local.brokerid, m_local.accountName).orders)
            orders << PeerOrder{QString::fromStdString(o.text("OrderRef")).toInt(), o.real("LimitPrice"),
                                o.real("StopPrice"), int(o.integer("VolumeTotalOriginal"))};
    });
    return orders;
}

sim::MarketQuote TestOrderEntryMarketPeer::quoteOf(const QString &instrumentId)
{
    sim::MarketQuote q;
    m_sim.onPeers([&](sim::SimPeers &) { q = m_market->generator().quote(m_market->generator().indexOf(instrumentId)); });
    return q;
}

double TestOrderEntryMarketPeer::pushNewAsk(const QString &instrumentId)
{
    double ask = 0;
    m_sim.onPeers([&](sim::SimPeers &) {
        sim::MarketGenerator &g = m_market->generator();
        const int index = g.indexOf(instrumentId);
        const double before = g.quote(index).ask();
        while (g.quote(index).ask() == before)
            g.step(index);
        ask = g.quote(index).ask();
        m_market->pushItems(instrumentId, g.fullItems(index));
    });
    return ask;
}

void TestOrderEntryMarketPeer::holdOneLot(const QString &instrumentId)
{
    const MRVInstrumentResolution r = MRVInstrumentResolver::resolve(instrumentId);
    const sim::MarketQuote q = quoteOf(instrumentId);
    // Five ticks over the ask: both counters fill it at once.
    const double price = MRVStringUtil::roundToTick(q.price(q.lastTicks + 6), double(r.product.m_priceTick),
                                                    r.product.m_priceDecimals);
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    const auto held = [hub, &instrumentId](const MRVHttpAccount &a) {
        return hub->getAccountPositionInfo(a.id, instrumentId).first.longTdPosition;
    };
    for (const MRVHttpAccount &a : {m_cloud, m_local}) {
        const int before = held(a);
        MRVAccountCommands::forAccount(a)->insertOrder(QString::number(a.id),
                                                       MRVInstrumentResolver::resolve(instrumentId),
                                                       TradeDirectionBuy, TradeOffsetOpen, price, 1,
                                                       MRVCustomNoSequencer::instance()->next().customNo(false),
                                                       TradeOrderLimitPrice, TradeHedgeSpeculation, nullptr, {});
        QTRY_COMPARE_WITH_TIMEOUT(held(a), before + 1, 15000);
    }
}

QStringList TestOrderEntryMarketPeer::arrivedPrices(const QList<PeerOrder> &orders)
{
    QStringList prices;
    for (const PeerOrder &o : orders)
        prices << QString::number(o.price, 'g', 17);
    prices.sort();
    return prices;
}

counterwire::Message TestOrderEntryMarketPeer::counterOrderOf(int customNo)
{
    std::string ref;
    for (const MRVOrderModel &o : MRVTraderDataManager::getInstance()->findTraderDataByAccountID(m_local.id)->orders) {
        if (o.custom == customNo)
            ref = o.m_orderID.section(QLatin1Char('|'), 2).toStdString();
    }
    counterwire::Message found;
    m_sim.onPeers([&](sim::SimPeers &) {
        for (const counterwire::Message &o : m_counter->book(m_local.brokerid, m_local.accountName).orders) {
            if (!ref.empty() && o.text("OrderRef") == ref)
                found = o;
        }
    });
    return found;
}

void TestOrderEntryMarketPeer::cloudBuyAtTheAskFills()
{
    const QString instrument = QStringLiteral("m2405");
    auto w = window(instrument, {m_cloud.id});
    QTRY_VERIFY_WITH_TIMEOUT(!w->isQuotePending(), 10000);
    w->priceModeMenu()->actions().at(MRVQuotePriceDisplay::Opponent)->trigger();
    const double ask = quoteOf(instrument).ask();
    QTRY_COMPARE(w->form()->lblBuyPrice->text(), QString::number(ask));
    w->form()->fastOrderCheckBox->setChecked(false); // click() turns fast orders on
    w->form()->fastOrderCheckBox->click();
    w->form()->spnVolumeInput->setValue(2);
    QTest::mouseClick(w->form()->frmBuyOuter, Qt::LeftButton);
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join(QLatin1Char('\n'))));

    // The trade server books the trade at the ask and reports it with the position.
    QList<sim::BookTrade> trades;
    QTRY_VERIFY_WITH_TIMEOUT((m_sim.onPeers([&](sim::SimPeers &) { trades = m_accounts->book(m_cloud.accountName)->trades(); }),
                              !trades.isEmpty()),
                             10000);
    QCOMPARE(trades.first().instrumentId, instrument);
    QCOMPARE(trades.first().price, ask);
    QCOMPARE(trades.first().volume, 2);
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    QTRY_COMPARE_WITH_TIMEOUT(hub->getAccountPositionInfo(m_cloud.id, instrument).first.longTdPosition, 2, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(w->orderRows().first().order.orderStatus, 2, 10000); // 全部成交
    QCOMPARE(w->form()->tblOrder->item(0, 3)->text(), QStringLiteral("已成交"));
}

// A spread bought in the order window on both roads fills at both counters as the exchange books
// it: the order in the spread's id filled, a long first leg and a short second leg; the window's
// closable count follows the legs, and a close of the spread closes both legs.
void TestOrderEntryMarketPeer::spreadTradesAsItsLegsOnBothRoads()
{
    const QString spread = QStringLiteral("SPD SR401&SR405");
    const QString leg1 = QStringLiteral("SR401");
    const QString leg2 = QStringLiteral("SR405");
    auto w = window(spread, {m_cloud.id, m_local.id});
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QTRY_VERIFY_WITH_TIMEOUT(!w->isQuotePending(), 10000);
    w->form()->fastOrderCheckBox->setChecked(false);
    w->form()->fastOrderCheckBox->click();
    w->form()->spnVolumeInput->setValue(2);
    const sim::MarketQuote q = quoteOf(spread);
    QLineEdit *price = w->form()->spnPriceInput->findChild<QLineEdit *>();
    const auto typePrice = [price](double value) {
        price->setFocus();
        price->selectAll();
        QTest::keyClicks(price, QString::number(value));
    };
    int cloudTradesBefore = 0;
    int localTradesBefore = 0;
    m_sim.onPeers([&](sim::SimPeers &) {
        cloudTradesBefore = m_accounts->book(m_cloud.accountName)->trades().size();
        localTradesBefore = m_counter->book(m_local.brokerid, m_local.accountName).trades.size();
    });
    typePrice(q.price(q.lastTicks + 5)); // above the spread's ask: both counters fill at once
    QTest::mouseClick(w->form()->frmBuyOuter, Qt::LeftButton);
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join(QLatin1Char('\n'))));

    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    const auto held = [hub](const MRVHttpAccount &a, const QString &leg, bool longSide) {
        const auto d = hub->getAccountPositionInfo(a.id, leg).first;
        return longSide ? d.longTdPosition + d.longYdPosition : d.shortTdPosition + d.shortYdPosition;
    };
    for (const MRVHttpAccount &a : {m_cloud, m_local}) {
        QTRY_COMPARE_WITH_TIMEOUT(held(a, leg1, true), 2, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(held(a, leg2, false), 2, 15000);
        QCOMPARE(held(a, leg1, false), 0);
        QCOMPARE(held(a, leg2, true), 0);
    }
    QCOMPARE(w->orderRows().size(), 2);
    for (int r = 0; r < 2; ++r)
        QTRY_COMPARE_WITH_TIMEOUT(w->orderRows().at(r).order.orderStatus, 2, 10000); // 全部成交

    // Each counter reports the order in the spread's id and one trade per leg of it; leg 1 minus
    // leg 2 is the spread's fill price.
    QList<sim::BookOrder> cloudOrders;
    QList<sim::BookTrade> cloudTrades;
    QList<counterwire::Message> localOrders;
    QList<counterwire::Message> localTrades;
    m_sim.onPeers([&](sim::SimPeers &) {
        cloudOrders = m_accounts->book(m_cloud.accountName)->orders();
        cloudTrades = m_accounts->book(m_cloud.accountName)->trades().mid(cloudTradesBefore);
        const sim::CounterBook &b = m_counter->book(m_local.brokerid, m_local.accountName);
        localOrders = b.orders;
        localTrades = b.trades.mid(localTradesBefore);
    });
    QCOMPARE(cloudOrders.last().instrumentId, spread);
    QCOMPARE(cloudTrades.size(), 2);
    QCOMPARE(cloudTrades.at(0).instrumentId, leg1);
    QCOMPARE(cloudTrades.at(1).instrumentId, leg2);
    QCOMPARE(cloudTrades.at(0).orderId, cloudOrders.last().orderId);
    QCOMPARE(cloudTrades.at(1).orderId, cloudOrders.last().orderId);
    QCOMPARE(cloudTrades.at(0).price - cloudTrades.at(1).price, cloudOrders.last().averagePrice);
    QCOMPARE(QString::fromStdString(localOrders.last().text("InstrumentID")), spread);
    QCOMPARE(localTrades.size(), 2);
    QCOMPARE(QString::fromStdString(localTrades.at(0).text("InstrumentID")), leg1);
    QCOMPARE(localTrades.at(0).text("Direction"), std::string("0"));
    QCOMPARE(QString::fromStdString(localTrades.at(1).text("InstrumentID")), leg2);
    QCOMPARE(localTrades.at(1).text("Direction"), std::string("1"));
    QCOMPARE(localTrades.at(1).text("OrderSysID"), localOrders.last().text("OrderSysID"));
    // The order's average is the spread's fill price on both roads, not a mean of the legs'.
    const double fill[] = {cloudOrders.last().averagePrice,
                           localTrades.at(0).real("Price") - localTrades.at(1).real("Price")};
    for (int r = 0; r < 2; ++r) {
        const bool local = w->orderRows().at(r).accountId.toLongLong() == m_local.id;
        QTRY_COMPARE_WITH_TIMEOUT(w->orderRows().at(r).order.averagePrice, fill[local ? 1 : 0], 10000);
    }

    // Two spreads held per account, long: the close is the long side's.
    QTRY_COMPARE_WITH_TIMEOUT(w->form()->lblLongCloseMax->text(), QStringLiteral("<=4"), 10000);
    QCOMPARE(w->form()->lblShortCloseMax->text(), QStringLiteral("<=0"));
    typePrice(q.price(q.lastTicks - 5)); // below the spread's bid
    QTest::mouseClick(w->form()->frmCloseOuter, Qt::LeftButton);
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join(QLatin1Char('\n'))));
    for (const MRVHttpAccount &a : {m_cloud, m_local}) {
        QTRY_COMPARE_WITH_TIMEOUT(held(a, leg1, true), 0, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(held(a, leg2, false), 0, 15000);
    }
    QCOMPARE(w->orderRows().size(), 4);
    for (int r = 2; r < 4; ++r) {
        QCOMPARE(w->orderRows().at(r).offset, TradeOffsetClose);
        QTRY_COMPARE_WITH_TIMEOUT(w->orderRows().at(r).order.orderStatus, 2, 10000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(w->form()->lblLongCloseMax->text(), QStringLiteral("<=0"), 10000);
    m_sim.onPeers([&](sim::SimPeers &) {
        for (const sim::BookPosition &p : m_accounts->book(m_cloud.accountName)->positions())
            QVERIFY(p.instrumentId != leg1 && p.instrumentId != leg2);
        for (const counterwire::Message &row : m_counter->book(m_local.brokerid, m_local.accountName).positions) {
            if (row.text("InstrumentID") == leg1.toStdString() || row.text("InstrumentID") == leg2.toStdString())
                QCOMPARE(row.integer("Position"), 0LL);
        }
    });
}

// A spread's fills are its legs' trades: after the accounts log out and in again, the day's trades
// the counter answers give a filled spread order the same average as its live fills did, the legs'
// price difference, on both roads.
void TestOrderEntryMarketPeer::spreadAverageHoldsAfterANewLogin()
{
    const QString spread = QStringLiteral("SPD SR401&SR405");
    const QList<MRVHttpAccount> accounts{m_cloud, m_local};
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    const auto orderOf = [hub](const MRVHttpAccount &a, int customNo) {
        for (const MRVOrderModel &o : hub->findTraderDataByAccountID(a.id)->orders) {
            if (o.custom == customNo)
                return o;
        }
        return MRVOrderModel();
    };
    const sim::MarketQuote q = quoteOf(spread);
    const MRVInstrumentResolution r = MRVInstrumentResolver::resolve(spread);
    // Over the spread's ask: both counters fill it at once.
    const double price = MRVStringUtil::roundToTick(q.price(q.lastTicks + 5), double(r.product.m_priceTick),
                                                    r.product.m_priceDecimals);
    QHash<qint64, int> customNos;
    QHash<qint64, double> averages;
    for (const MRVHttpAccount &a : accounts) {
        customNos[a.id] = MRVCustomNoSequencer::instance()->next().customNo(false);
        MRVAccountCommands::forAccount(a)->insertOrder(QString::number(a.id), MRVInstrumentResolver::resolve(spread),
                                                       TradeDirectionBuy,
                                                       TradeOffsetOpen, price, 2, customNos[a.id],
                                                       TradeOrderLimitPrice, TradeHedgeSpeculation, nullptr, {});
        QTRY_COMPARE_WITH_TIMEOUT(orderOf(a, customNos[a.id]).orderStatus, 2, 15000); // 全部成交
        QTRY_VERIFY_WITH_TIMEOUT(orderOf(a, customNos[a.id]).averagePrice != 0.0, 10000);
        averages[a.id] = orderOf(a, customNos[a.id]).averagePrice;
    }

    MRVAccountCommands::forEachRoad(accounts, [](MRVAccountCommands *road, const QList<MRVHttpAccount> &some) {
        road->stopAccounts(some, nullptr, {});
    });
    for (const MRVHttpAccount &a : accounts) {
        QTRY_VERIFY_WITH_TIMEOUT(
            !(QList<int>{1, 2, 3, 5, 7}.contains(hub->findTraderDataByAccountID(a.id)->status)), 15000);
    }
    MRVAccountCommands::forEachRoad(accounts, [](MRVAccountCommands *road, const QList<MRVHttpAccount> &some) {
        road->startAccounts(some, nullptr, {});
    });
    for (const MRVHttpAccount &a : accounts) {
        QTRY_COMPARE_WITH_TIMEOUT(int(hub->findTraderDataByAccountID(a.id)->status), int(TraderStatusConfirmed), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(orderOf(a, customNos[a.id]).orderStatus, 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(orderOf(a, customNos[a.id]).averagePrice, averages[a.id], 10000);
    }

    // The spreads closed again, below the spread's bid.
    const double closePrice = MRVStringUtil::roundToTick(q.price(q.lastTicks - 5), double(r.product.m_priceTick),
                                                         r.product.m_priceDecimals);
    for (const MRVHttpAccount &a : accounts) {
        MRVAccountCommands::forAccount(a)->insertOrder(QString::number(a.id), MRVInstrumentResolver::resolve(spread),
                                                       TradeDirectionSell,
                                                       TradeOffsetClose, closePrice, 2,
                                                       MRVCustomNoSequencer::instance()->next().customNo(false),
                                                       TradeOrderLimitPrice, TradeHedgeSpeculation, nullptr, {});
        QTRY_COMPARE_WITH_TIMEOUT(hub->getAccountPositionInfo(a.id, QStringLiteral("SR401")).first.longTdPosition, 0, 15000);
    }
}

void TestOrderEntryMarketPeer::optionBuyOpenAtTheNewAskFillsAtBothPeers()
{
    // A fast "对手价" buy-open of an option, sent right after a push moved its ask, fills at the
    // new ask on both roads and shows in the positions tab.
    const QString option = QStringLiteral("au2404C480"); // tick 0.02
    auto w = window(option, {m_cloud.id, m_local.id});
    QTRY_VERIFY_WITH_TIMEOUT(!w->isQuotePending(), 10000);
    w->priceModeMenu()->actions().at(MRVQuotePriceDisplay::Opponent)->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(w->form()->lblBuyPrice->text(), QString::number(quoteOf(option).ask(), 'f', 2), 10000);
    // Subscribed: a snapshot answered later than the next push, in its second, no longer replaces it.
    QTRY_VERIFY_WITH_TIMEOUT(w->quoteFollower()->isRegistered(), 10000);
    const double ask = pushNewAsk(option);
    QTRY_COMPARE_WITH_TIMEOUT(w->form()->lblBuyPrice->text(), QString::number(ask, 'f', 2), 10000);
    w->form()->fastOrderCheckBox->setChecked(false); // click() turns fast orders on
    w->form()->fastOrderCheckBox->click();
    QTest::mouseClick(w->form()->frmBuyOuter, Qt::LeftButton);
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join(QLatin1Char('\n'))));

    QList<double> cloudFills;
    QTRY_VERIFY_WITH_TIMEOUT((m_sim.onPeers([&](sim::SimPeers &) {
                                  cloudFills.clear();
                                  for (const sim::BookTrade &t : m_accounts->book(m_cloud.accountName)->trades()) {
                                      if (t.instrumentId == option)
                                          cloudFills << t.price;
                                  }
                              }),
                              !cloudFills.isEmpty()),
                             10000);
    QCOMPARE(cloudFills, QList<double>{ask});
    int counterFills = 0;
    QTRY_VERIFY_WITH_TIMEOUT((m_sim.onPeers([&](sim::SimPeers &) {
                                  counterFills = 0;
                                  for (const counterwire::Message &t : m_counter->book(m_local.brokerid, m_local.accountName).trades)
                                      counterFills += QString::fromStdString(t.text("InstrumentID")) == option;
                              }),
                              counterFills > 0),
                             10000);
    QCOMPARE(counterOrders().last().price, ask); // the front fills at its own last price
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    for (const MRVHttpAccount &a : {m_cloud, m_local})
        QTRY_COMPARE_WITH_TIMEOUT(hub->getAccountPositionInfo(a.id, option).first.longTdPosition, 1, 10000);

    AccountDetailPosition tab;
    tab.setRefreshIntervalMs(50);
    tab.selectedAccountChanged({m_cloud, m_local});
    const auto shown = [&tab, &option] {
        int rows = 0;
        for (const AccountDetailPosition::PositionTableData &r : tab.rows())
            rows += r.m_instrumentID == option && r.m_directionType == 0;
        return rows;
    };
    QTRY_VERIFY_WITH_TIMEOUT(shown() > 0, 15000);
}

void TestOrderEntryMarketPeer::optionWindowsFollowTheirPushes_data()
{
    QTest::addColumn<QString>("kind");
    // The conditional forms take no options.
    for (const char *kind : {"order window", "order panel", "rule editor", "click price"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

void TestOrderEntryMarketPeer::optionWindowsFollowTheirPushes()
{
    // Every window on an option shows its pushes, not only the first snapshot.
    QFETCH(QString, kind);
    const QString option = QStringLiteral("m2405-C-3000"); // tick 0.5
    const std::unique_ptr<QWidget> w = quoteWindow(kind, option);
    QVERIFY(w);
    MRVInstrumentQuoteFollower *follower = w->findChild<MRVInstrumentQuoteFollower *>();
    QTRY_COMPARE_WITH_TIMEOUT(shownAsk(w.get(), 1), QString::number(quoteOf(option).ask(), 'f', 1), 10000);
    // Subscribed: the snapshot carries the market clock's time as the pushes do, and one answered
    // after the next push, in its second, no longer replaces it.
    QTRY_VERIFY_WITH_TIMEOUT(follower->isRegistered(), 10000);
    for (int n = 0; n < 2; ++n) {
        const double ask = pushNewAsk(option);
        QTRY_COMPARE_WITH_TIMEOUT(shownAsk(w.get(), 1), QString::number(ask, 'f', 1), 10000);
    }
}

void TestOrderEntryMarketPeer::windowsFollowQuotesAcrossMidnight_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QDateTime>("before");
    QTest::addColumn<QDateTime>("after");
    // Each row a week after the one before, and later in the trading day than the previous row
    // ended: the market's clock only moves on, so a push of the previous row still on its way is
    // older than anything of this one, as in a real market.
    int week = 0;
    const auto friday = [&week] { return QDate(2024, 3, 1).addDays(7 * week++); };
    for (const char *kind : {"order window", "order panel", "conditional form", "rule editor", "click price"}) {
        QDate f = friday();
        QTest::addRow("%s, past midnight", kind)
            << QString::fromLatin1(kind) << QDateTime(f, QTime(23, 59, 59)) << QDateTime(f.addDays(1), QTime(0, 0, 1));
        f = friday();
        QTest::addRow("%s, next morning", kind)
            << QString::fromLatin1(kind) << QDateTime(f.addDays(1), QTime(1, 59, 59)) << QDateTime(f.addDays(3), QTime(9, 0, 0));
        // Left open from the day session's close into the next trading day's night session.
        f = friday();
        QTest::addRow("%s, next night", kind)
            << QString::fromLatin1(kind) << QDateTime(f, QTime(15, 0, 0)) << QDateTime(f.addDays(3), QTime(21, 0, 0));
    }
}

void TestOrderEntryMarketPeer::windowsFollowQuotesAcrossMidnight()
{
    // A night session runs past midnight: the pushes after it are later, and so is the next
    // morning's first push after the night, in every window and for a quick "对手价" order.
    QFETCH(QString, kind);
    QFETCH(QDateTime, before);
    QFETCH(QDateTime, after);
    const QString instrument = QStringLiteral("au2404"); // tick 0.02, a night session to 02:30
    const auto setClock = [this](const QDateTime &time) {
        m_sim.onPeers([&](sim::SimPeers &) {
            m_market->setClockRunning(false);
            m_market->setClock(time);
            // The trade server enters a new trading day now, not under the order the test counts.
            m_accounts->rollDay();
        });
    };
    setClock(before.addSecs(-5));
    const auto restore = qScopeGuard([&] { m_sim.onPeers([&](sim::SimPeers &) { m_market->setClockRunning(true); }); });
    // The instrument's last quote is stamped with this row's clock, and the pushes of the previous
    // row still on their way are in before the window opens: a time of day carries no date, and a
    // 00:00 push of the last row would lie ahead of this row's 23:00 in the trading day.
    pushNewAsk(instrument);
    const QDateTime start = before.addSecs(-5);
    QTRY_VERIFY_WITH_TIMEOUT(quoteServerClockIs(start), 10000);
    QCoreApplication::sendPostedEvents();
    const std::unique_ptr<QWidget> w = quoteWindow(kind, instrument);
    QVERIFY(w);
    QTRY_COMPARE_WITH_TIMEOUT(shownAsk(w.get(), 2), QString::number(quoteOf(instrument).ask(), 'f', 2), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(w->findChild<MRVInstrumentQuoteFollower *>()->isRegistered(), 10000);
    // Each push comes once the server's clock, which judges it, has reached the terminal.
    setClock(before);
    QTRY_VERIFY_WITH_TIMEOUT(quoteServerClockIs(before), 10000);
    double ask = pushNewAsk(instrument);
    QTRY_COMPARE_WITH_TIMEOUT(shownAsk(w.get(), 2), QString::number(ask, 'f', 2), 10000);
    // The same instrument chosen again in between changes nothing.
    if (auto *order = qobject_cast<OrderFormBase *>(w.get()))
        order->setCurrentInstrument(instrument);
    setClock(after);
    QTRY_VERIFY_WITH_TIMEOUT(quoteServerClockIs(after), 10000);
    QCoreApplication::sendPostedEvents();
    ask = pushNewAsk(instrument);
    QTRY_COMPARE_WITH_TIMEOUT(shownAsk(w.get(), 2), QString::number(ask, 'f', 2), 10000);
    auto *order = qobject_cast<OrderMainForm *>(w.get());
    if (!order)
        return;
    order->volumeLimits()->setAccountIds({m_cloud.id});
    order->priceModeMenu()->actions().at(MRVQuotePriceDisplay::Opponent)->trigger();
    QCOMPARE(order->form()->lblBuyPrice->text(), QString::number(ask, 'f', 2));
    order->form()->fastOrderCheckBox->setChecked(false); // click() turns fast orders on
    order->form()->fastOrderCheckBox->click();
    const int sent = cloudOrders().size();
    QTest::mouseClick(order->form()->frmBuyOuter, Qt::LeftButton);
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join(QLatin1Char('\n'))));
    QTRY_COMPARE_WITH_TIMEOUT(cloudOrders().size(), sent + 1, 10000);
    QCOMPARE(cloudOrders().last().price, ask);
}

void TestOrderEntryMarketPeer::noPriceFromBeforeAQuoteOutage()
{
    // The quote server stalls (no push, no heartbeat answer): the windows blank their prices and a
    // fast click sends nothing; after the reconnect they show the server's current price.
    const QString instrument = QStringLiteral("m2409");
    auto order = window(instrument, {m_cloud.id});
    const std::unique_ptr<QWidget> condition = quoteWindow(QStringLiteral("conditional form"), instrument);
    const std::unique_ptr<QWidget> ruleEditor = quoteWindow(QStringLiteral("rule editor"), instrument);
    const QList<QWidget *> windows{order.get(), condition.get(), ruleEditor.get()};
    const QString before = QString::number(quoteOf(instrument).ask());
    for (QWidget *w : windows)
        QTRY_COMPARE_WITH_TIMEOUT(shownAsk(w, 0), before, 10000);
    order->priceModeMenu()->actions().at(MRVQuotePriceDisplay::Opponent)->trigger();
    order->form()->fastOrderCheckBox->setChecked(false); // click() turns fast orders on
    order->form()->fastOrderCheckBox->click();

    // Silent past the doubt limit, long before the link is given up: nothing shows or sends the
    // frozen ask meanwhile.
    MRVQuoteManager *quotes = MRVQuoteManager::getInstance();
    quotes->setLinkDoubtMs(400);
    quotes->setHeartbeatSilenceLimit(100000);
    const auto limits = qScopeGuard([quotes] {
        quotes->setLinkDoubtMs(8000);
        quotes->setHeartbeatSilenceLimit(60);
    });
    m_sim.onPeers([](sim::SimPeers &p) { p.quoteServer().setFault(sim::Fault::NeverAnswer); });
    const auto restore = qScopeGuard([this] { m_sim.onPeers([](sim::SimPeers &p) { p.quoteServer().clearFault(); }); });
    for (QWidget *w : windows)
        QTRY_COMPARE_WITH_TIMEOUT(shownAsk(w, 0), QStringLiteral("——"), 20000);
    QCOMPARE(int(quotes->getStatus()), int(MRVQuoteManager::QuoteManagerStatus_LongConnected));
    QVERIFY(order->form()->lblBuyPrice->text() != before);
    const int sent = cloudOrders().size();
    QTest::mouseClick(order->form()->frmBuyOuter, Qt::LeftButton);
    QTest::qWait(200);
    QCOMPARE(cloudOrders().size(), sent);
    m_boxes.clear();
    quotes->setHeartbeatSilenceLimit(60); // now given up
    QTRY_VERIFY_WITH_TIMEOUT(quotes->getStatus() != MRVQuoteManager::QuoteManagerStatus_LongConnected, 20000);
    QCOMPARE(shownAsk(order.get(), 0), QStringLiteral("——"));

    // The market moves while the link is silent; nothing of it is pushed.
    double ask = 0;
    m_sim.onPeers([&](sim::SimPeers &) {
        sim::MarketGenerator &g = m_market->generator();
        const int index = g.indexOf(instrument);
        while (QString::number(g.quote(index).ask()) == before)
            g.step(index);
        ask = g.quote(index).ask();
    });
    m_sim.onPeers([](sim::SimPeers &p) { p.quoteServer().clearFault(); });
    for (QWidget *w : windows)
        QTRY_COMPARE_WITH_TIMEOUT(shownAsk(w, 0), QString::number(ask), 15000);
    QCOMPARE(order->form()->lblBuyPrice->text(), QString::number(ask));
}

void TestOrderEntryMarketPeer::holdOneSpread(const QString &spread)
{
    const auto legs = MRVQuoteInstrumentManager::getInstance()->getInstrumentModelOfCombination(spread);
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    const auto held = [hub, &legs](const MRVHttpAccount &a) {
        return hub->getAccountPositionInfo(a.id, legs.first.m_instrumentID).first.longTdPosition;
    };
    QList<int> before;
    for (const MRVHttpAccount &a : {m_cloud, m_local})
        before << held(a);
    auto w = window(spread, {m_cloud.id, m_local.id});
    QTRY_VERIFY_WITH_TIMEOUT(!w->isQuotePending(), 10000);
    w->form()->fastOrderCheckBox->setChecked(false);
    w->form()->fastOrderCheckBox->click();
    const sim::MarketQuote q = quoteOf(spread);
    QLineEdit *price = w->form()->spnPriceInput->findChild<QLineEdit *>();
    price->setFocus();
    price->selectAll();
    QTest::keyClicks(price, QString::number(q.price(q.lastTicks + 5)));
    QTest::mouseClick(w->form()->frmBuyOuter, Qt::LeftButton);
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join(QLatin1Char('\n'))));
    for (int i = 0; i < 2; ++i)
        QTRY_COMPARE_WITH_TIMEOUT(held(i == 0 ? m_cloud : m_local), before.at(i) + 1, 15000);
}

void TestOrderEntryMarketPeer::nothingShowsANumberAsLiveOnASilentLink()
{
    // Every window, tab and column that shows a price or a figure worked out from one: while the
    // quote link is silent past its limit, none shows a number as live.
    const QString instrument = QStringLiteral("m2409");
    const QString spread = QStringLiteral("SPD SR401&SR405");
    holdOneLot(instrument);
    holdOneSpread(spread);
    auto order = window(instrument, {m_cloud.id, m_local.id});
    const std::unique_ptr<QWidget> panel = quoteWindow(QStringLiteral("order panel"), instrument);
    static_cast<OrderFormBase *>(panel.get())->reloadCheckedAccounts();
    const std::unique_ptr<QWidget> ladder = quoteWindow(QStringLiteral("click price"), instrument);
    const std::unique_ptr<QWidget> condition = quoteWindow(QStringLiteral("conditional form"), instrument);
    const std::unique_ptr<QWidget> ruleEditor = quoteWindow(QStringLiteral("rule editor"), instrument);
    const std::unique_ptr<QWidget> conditionPanel = quoteWindow(QStringLiteral("conditional panel"), instrument);
    QVERIFY(ladder);
    AccountDetailPosition positions;
    positions.setRefreshIntervalMs(50);
    positions.selectedAccountChanged({m_cloud, m_local});
    AccountDetailCombinationPosition combinations;
    combinations.selectedAccountChanged({m_cloud, m_local});
    TabWidgetAccountAccount accounts(nullptr, nullptr);
    accounts.accountChangedSlot(MRVTraderDataManager::getInstance()->getAllAccounts(), true);
    SingleAccountInfoShow strip;
    strip.showAccountInfo(m_cloud, MRVTraderDataManager::getInstance()->findTraderDataByAccountID(m_cloud.id));

    // One reader per shown figure: its text now.
    using Reader = std::function<QString()>;
    QList<QPair<QString, Reader>> readers;
    const auto label = [](QWidget *w, const char *name) -> Reader {
        return [w, name] { return w->findChild<QLabel *>(QLatin1String(name))->text(); };
    };
    for (const char *name : {"lblSellOne", "lblBuyOne", "lblBuyPrice", "lblSellPrice", "lblMaxPrice", "lblMinPrice",
                             "lblBuyOpenMax", "lblSellOpenMax"}) {
        readers << qMakePair(QStringLiteral("order window ") + name, label(order.get(), name));
        readers << qMakePair(QStringLiteral("order panel ") + name, label(panel.get(), name));
    }
    readers << qMakePair(QStringLiteral("order panel labelMargin"), label(panel.get(), "labelMargin"))
            << qMakePair(QStringLiteral("order panel labelCommission"), label(panel.get(), "labelCommission"));
    for (const char *name : {"lblSellOne", "lblBuyOne", "lblMaxPrice", "lblMinPrice"}) {
        readers << qMakePair(QStringLiteral("conditional form ") + name, label(condition.get(), name));
        readers << qMakePair(QStringLiteral("conditional panel ") + name, label(conditionPanel.get(), name));
        readers << qMakePair(QStringLiteral("rule editor ") + name, label(ruleEditor.get(), name));
    }
    for (const char *name : {"lblBuyPrice", "lblSellPrice"})
        readers << qMakePair(QStringLiteral("rule editor ") + name, label(ruleEditor.get(), name));
    // The single-account strip's funds: each is valued at the held quotes (权益 adds the profit, the
    // usage ratio divides by 权益, the option value prices the options).
    for (const char *name : {"quanYi", "keyongZijin", "zijinShiyonglu", "dingshiFuying", "qiquanshizhi"})
        readers << qMakePair(QStringLiteral("account strip ") + name, label(&strip, name));
    auto *ladderWindow = static_cast<ClickPriceOrder *>(ladder.get());
    readers << qMakePair(QStringLiteral("ladder quote"), Reader([ladderWindow] {
                             const MRVInstrumentQuoteModel &q = ladderWindow->quoteFollower()->lastQuote();
                             return q.m_instrumentCode.isEmpty() ? QString() : QString::number(double(q.sell1Price));
                         }));
    readers << qMakePair(QStringLiteral("quote table"), Reader([instrument] {
                             MRVQuoteDataFields fields;
                             if (!MRVInstrumentQuoteDataCollector::getInstance()->readInstrumentQuoteData(instrument, &fields))
                                 return QString();
                             const float last = fields[1].floatValue(); // 最新
                             return MRVStringUtil::isValidPrice(last) ? QString::number(double(last)) : QString();
                         }));
    // The cells of a table's rows whose first cells name the instrument, under a header text.
    const auto cells = [](QTableWidget *table, const QString &header, const QString &rowKey) -> Reader {
        return [table, header, rowKey] {
            int column = -1;
            for (int c = 0; c < table->columnCount(); ++c) {
                if (table->horizontalHeaderItem(c) && table->horizontalHeaderItem(c)->text() == header)
                    column = c;
            }
            QStringList texts;
            for (int r = 0; r < table->rowCount() && column >= 0; ++r) {
                bool named = false;
                for (int c = 0; c < 2; ++c)
                    named = named || (table->item(r, c) && table->item(r, c)->text() == rowKey);
                if (named && table->item(r, column))
                    texts << table->item(r, column)->text();
            }
            return texts.join(QLatin1Char('|'));
        };
    };
    for (const char *header : {"盈利价差", "逐笔浮盈", "浮盈比例", "盯市浮盈", "资金占比"}) {
        readers << qMakePair(QStringLiteral("positions ") + header,
                             cells(positions.table(), QString::fromUtf8(header), instrument));
        readers << qMakePair(QStringLiteral("positions total ") + header,
                             cells(positions.table(), QString::fromUtf8(header), QStringLiteral("总计")));
    }
    readers << qMakePair(QStringLiteral("combination positions 实时盈亏"),
                         cells(combinations.table(), QStringLiteral("实时盈亏"), spread))
            << qMakePair(QStringLiteral("combination positions total 实时盈亏"),
                         cells(combinations.table(), QStringLiteral("实时盈亏"), QStringLiteral("总计")));
    for (const char *header : {"权益", "期权市值", "可用资金", "资金使用率", "盯市浮盈"})
        readers << qMakePair(QStringLiteral("account table ") + header,
                             cells(accounts.table(), QString::fromUtf8(header), m_cloud.accountName));

    // A text holding a number: a price, a volume maximum ("<=12"), a profit or a share ("1.5%").
    const auto numberIn = [](QString text) {
        for (const QString &part : text.split(QLatin1Char('|'))) {
            QString t = part.section(QLatin1Char(' '), -1).remove(QStringLiteral("<=")).remove(QLatin1Char('%'));
            bool ok = false;
            t.toDouble(&ok);
            if (ok)
                return true;
        }
        return false;
    };
    const auto showingNumbers = [&] {
        QStringList shown;
        for (const auto &r : qAsConst(readers)) {
            if (numberIn(r.second()))
                shown << r.first + QStringLiteral(": ") + r.second();
        }
        return shown;
    };
    // Live: every figure that has a value shows it (the estimates and the maxima need rates).
    const QStringList alwaysLive{QStringLiteral("order window lblSellOne"), QStringLiteral("order panel lblBuyPrice"),
                                 QStringLiteral("ladder quote"), QStringLiteral("conditional form lblSellOne"),
                                 QStringLiteral("rule editor lblBuyOne"), QStringLiteral("conditional panel lblSellOne"),
                                 QStringLiteral("account strip keyongZijin"), QStringLiteral("account strip quanYi"),
                                 QStringLiteral("account strip zijinShiyonglu"), QStringLiteral("quote table"),
                                 QStringLiteral("positions 逐笔浮盈"), QStringLiteral("positions 盯市浮盈"),
                                 QStringLiteral("positions 资金占比"),
                                 QStringLiteral("combination positions 实时盈亏"), QStringLiteral("account table 可用资金"),
                                 QStringLiteral("account table 盯市浮盈"), QStringLiteral("account table 权益"),
                                 QStringLiteral("account table 资金使用率")};
    const auto liveShown = [&] {
        QStringList missing;
        for (const auto &r : qAsConst(readers)) {
            if (alwaysLive.contains(r.first) && !numberIn(r.second()))
                missing << r.first + QStringLiteral(": ") + r.second();
        }
        return missing;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(liveShown().isEmpty(), qPrintable(liveShown().join(QLatin1Char('\n'))), 20000);

    // Silent past the doubt limit, long before the link is given up.
    MRVQuoteManager *quotes = MRVQuoteManager::getInstance();
    quotes->setLinkDoubtMs(400);
    quotes->setHeartbeatSilenceLimit(100000);
    const auto limits = qScopeGuard([quotes] {
        quotes->setLinkDoubtMs(8000);
        quotes->setHeartbeatSilenceLimit(60);
    });
    m_sim.onPeers([](sim::SimPeers &p) { p.quoteServer().setFault(sim::Fault::NeverAnswer); });
    auto restore = qScopeGuard([this] { m_sim.onPeers([](sim::SimPeers &p) { p.quoteServer().clearFault(); }); });
    QTRY_VERIFY2_WITH_TIMEOUT(showingNumbers().isEmpty(), qPrintable(showingNumbers().join(QLatin1Char('\n'))), 15000);
    QCOMPARE(int(quotes->getStatus()), int(MRVQuoteManager::QuoteManagerStatus_LongConnected));

    // Frames come again: the figures are back.
    restore.dismiss();
    m_sim.onPeers([](sim::SimPeers &p) { p.quoteServer().clearFault(); });
    QTRY_VERIFY_WITH_TIMEOUT(quotes->isLinkLive(), 15000);
    m_sim.onPeers([&](sim::SimPeers &) {
        m_market->pushFull(instrument);
        for (const QString &id : {spread, QStringLiteral("SR401"), QStringLiteral("SR405")})
            m_market->pushFull(id);
    });
    QTRY_VERIFY2_WITH_TIMEOUT(liveShown().isEmpty(), qPrintable(liveShown().join(QLatin1Char('\n'))), 20000);
}

std::unique_ptr<QWidget> TestOrderEntryMarketPeer::quoteWindow(const QString &kind, const QString &instrumentId)
{
    std::unique_ptr<QWidget> w;
    if (kind == QLatin1String("order window")) {
        w = window(instrumentId, {});
    } else if (kind == QLatin1String("order panel")) {
        w = std::make_unique<OrderMainFormPanel>(instrumentId, nullptr);
    } else if (kind == QLatin1String("conditional form")) {
        w = std::make_unique<CTPConditionOrderMainForm>(instrumentId);
    } else if (kind == QLatin1String("conditional panel")) {
        w = std::make_unique<CTPConditionOrderMainFormPanel>(instrumentId, nullptr);
    } else if (kind == QLatin1String("rule editor")) {
        MRVTimeCondOrderRule rule;
        rule.instrumentId = instrumentId;
        rule.volume = 1;
        w = std::make_unique<UpdateTimeRangeCondOrderDialog>(rule);
    } else {
        auto ladder = std::make_unique<ClickPriceOrder>(nullptr);
        if (!ladder->setCurrentInstrumentClikedUserInstrumentUse(instrumentId))
            return nullptr;
        w = std::move(ladder);
    }
    w->show();
    return w;
}

std::unique_ptr<QWidget> TestOrderEntryMarketPeer::conditionalForm(const QString &kind, const QString &instrumentId,
                                                                   ConditionFormInputs **inputs)
{
    std::unique_ptr<QWidget> w;
    if (kind == QLatin1String("condition")) {
        auto *form = new CTPConditionOrderMainForm(instrumentId);
        w.reset(form);
        form->show();
        *inputs = form->inputs();
        form->inputs()->accountLimits()->setAccountIds({m_cloud.id, m_local.id});
    } else {
        auto *form = new CTPConditionOrderMainFormPanel(instrumentId, nullptr);
        w.reset(form);
        form->show();
        *inputs = form->inputs();
    }
    if (!QTest::qWaitFor([inputs] { return !(*inputs)->follower()->isQuotePending(); }, 10000))
        return nullptr;
    return w;
}

QString TestOrderEntryMarketPeer::shownAsk(QWidget *w, int decimals)
{
    // The ladder's rows stay where they were built: the window's quote is what it follows.
    if (auto *ladder = qobject_cast<ClickPriceOrder *>(w)) {
        const MRVInstrumentQuoteModel &quote = ladder->quoteFollower()->lastQuote();
        return quote.m_instrumentCode.isEmpty() ? QString() : QString::number(double(quote.sell1Price), 'f', decimals);
    }
    // "卖一   <price>"
    return w->findChild<QLabel *>(QStringLiteral("lblSellOne"))->text().section(QLatin1Char(' '), -1);
}

void TestOrderEntryMarketPeer::confirmationTakesTheWindowsVolume()
{
    auto w = window(QStringLiteral("m2405"), {m_cloud.id, m_local.id});
    QTRY_VERIFY_WITH_TIMEOUT(!w->isQuotePending(), 10000);
    w->form()->fastOrderCheckBox->setChecked(true); // click() turns fast orders off
    w->form()->fastOrderCheckBox->click();
    w->form()->spnVolumeInput->setValue(5000);
    QCOMPARE(w->form()->spnVolumeInput->value(), 5000);
    QList<int> offered;
    m_answer = [&offered](OrderConfirmDialog *d) {
        for (int j = 0; j < d->rowCount(); ++j)
            offered << d->volumeBox(j)->value();
        d->form()->cancelButton->click();
        return d->result();
    };
    QTest::mouseClick(w->form()->frmBuyOuter, Qt::LeftButton);
    QCOMPARE(offered, (QList<int>{5000, 5000}));
}

void TestOrderEntryMarketPeer::pricesLeaveOnTheGrid_data()
{
    // The ladder's rows and the positions tab's quotes hold their prices as 4-byte floats, which
    // as doubles lie off the grid: the ladder buys a few rows under the last price (resting), the
    // positions tab closes a lot both accounts hold at the bid.
    QTest::addColumn<bool>("ladder");
    QTest::addColumn<QString>("instrument");
    QTest::newRow("ladder, tick 0.2") << true << "IC2401";
    QTest::newRow("ladder, tick 0.02") << true << "au2402";
    QTest::newRow("positions tab, tick 0.2") << false << "IF2401";
    QTest::newRow("positions tab, tick 0.1") << false << "sc2403";
}

void TestOrderEntryMarketPeer::pricesLeaveOnTheGrid()
{
    QFETCH(bool, ladder);
    QFETCH(QString, instrument);
    const int decimals = MRVInstrumentResolver::resolve(instrument).product.m_priceDecimals;
    // The price meant, as its decimal text reads.
    const auto meant = [decimals](float price) {
        return QString::number(double(price), 'f', decimals).toDouble();
    };
    int cloudBefore = cloudOrders().size();
    int counterBefore = counterOrders().size();
    QList<double> grid;
    if (ladder) {
        ClickPriceOrder w(nullptr);
        w.showForm();
        QVERIFY(w.setCurrentInstrumentClikedUserInstrumentUse(instrument));
        QTRY_VERIFY_WITH_TIMEOUT(w.hasLadder(), 10000);
        w.form()->checkBox_quickOrder->setChecked(true);
        MRVClickPriceOrderListMainView *body = w.ladderView()->mainView();
        const int lastRow = body->rows().size() / 2;
        for (int k = 2; k <= 4; ++k) {
            CilckPriceOrderModel row = body->rows().at(lastRow + k);
            grid << meant(row.m_price);
            row.m_clickSide = 0;
            emit body->buyOpenOrSellOpenClicked(row, MousePressBttonType(0));
        }
    } else {
        // The tab prices its orders from the quote manager's snapshot of the instrument.
        MRVQuoteManager *quotes = MRVQuoteManager::getInstance();
        QVERIFY(quotes->registQuote(MRVQuoteRegistType_RegistSimple, true, {instrument}, {}));
        QTRY_VERIFY_WITH_TIMEOUT(MRVStringUtil::isValidPrice(quotes->getInstrumentQuoteSnapshot(instrument).buy1Price),
                                 10000);
        holdOneLot(instrument);
        cloudBefore = cloudOrders().size();
        counterBefore = counterOrders().size();
        AccountDetailPosition tab;
        tab.setRefreshIntervalMs(50);
        tab.findChild<QRadioButton *>(QStringLiteral("rdoCombinePosition"))->click();
        tab.selectedAccountChanged({m_cloud, m_local});
        const auto combined = [&tab, &instrument] {
            for (int i = 0; i < tab.rows().size(); ++i) {
                const AccountDetailPosition::PositionTableData &r = tab.rows().at(i);
                if (r.m_instrumentID == instrument && r.m_directionType == 0 && r.m_accountItems.size() == 2)
                    return i;
            }
            return -1;
        };
        QTRY_VERIFY_WITH_TIMEOUT(combined() >= 0, 15000);
        QTRY_VERIFY(tab.table()->rowCount() > combined());
        tab.table()->setCurrentCell(combined(), 1);
        QCOMPARE(tab.getSelectedPositionRow(), combined());
        const float bid = MRVQuoteManager::getInstance()->getInstrumentQuoteSnapshot(instrument).buy1Price;
        grid << meant(bid);
        tab.findChild<QPushButton *>(QStringLiteral("btnClose100"))->click();
        QCOMPARE(m_boxes.size(), 1);
        QVERIFY2(m_boxes.first().startsWith(QStringLiteral("确认平仓/")), qPrintable(m_boxes.first()));
    }
    QTRY_COMPARE_WITH_TIMEOUT(cloudOrders().size(), cloudBefore + grid.size(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(counterOrders().size(), counterBefore + grid.size(), 10000);
    // Exactly the grid's doubles, in whatever order the roads delivered them.
    QStringList expected;
    for (double p : qAsConst(grid))
        expected << QString::number(p, 'g', 17);
    expected.sort();
    QCOMPARE(arrivedPrices(cloudOrders().mid(cloudBefore)), expected);
    QCOMPARE(arrivedPrices(counterOrders().mid(counterBefore)), expected);
}

void TestOrderEntryMarketPeer::typedPricesOffTheGridAreRefused_data()
{
    // A price typed between two ticks of IF (0.2) is refused in every window that sends typed
    // prices; the price typed next, on the grid, is the only one that arrives.
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("field"); // "buy", "sell", or the conditional forms' "price" and "trigger"
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("valid");
    QTest::addColumn<QString>("box");
    const QString windowBox = QStringLiteral("价格错误/下单价格无效");
    const QString conditionBox = QStringLiteral("下单价格错误/请输入正确的下单价格");
    const QString triggerBox = QStringLiteral("价格条件错误/请输入正确的触发条件价格");
    QTest::newRow("order window, buy") << "window" << "buy" << "3500.3" << "3500.2" << windowBox;
    QTest::newRow("order window, sell") << "window" << "sell" << "3500.7" << "3500.8" << windowBox;
    QTest::newRow("order panel, buy") << "panel" << "buy" << "3500.3" << "3500.2" << windowBox;
    QTest::newRow("conditional window, price") << "condition" << "price" << "3500.3" << "3500.2" << conditionBox;
    QTest::newRow("conditional window, trigger") << "condition" << "trigger" << "3500.3" << "3500.2" << triggerBox;
    QTest::newRow("conditional panel, price") << "conditionPanel" << "price" << "3500.3" << "3500.2" << conditionBox;
}

void TestOrderEntryMarketPeer::typedPricesOffTheGridAreRefused()
{
    QFETCH(QString, window);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, valid);
    QFETCH(QString, box);
    const QString instrument = QStringLiteral("IF2401");
    const int cloudBefore = cloudOrders().size();
    const int counterBefore = counterOrders().size();
    std::function<void(const QString &)> send;
    std::unique_ptr<QWidget> shown;
    if (window == QLatin1String("window") || window == QLatin1String("panel")) {
        std::unique_ptr<OrderFormBase> w;
        QLineEdit *price = nullptr;
        QCheckBox *fast = nullptr;
        MRVFrameEx *frame = nullptr;
        const auto take = [&](auto *form) { // both forms name their widgets alike
            form->show();
            price = form->form()->spnPriceInput->template findChild<QLineEdit *>();
            fast = form->form()->fastOrderCheckBox;
            frame = field == QLatin1String("buy") ? form->form()->frmBuyOuter : form->form()->frmSellOuter;
            w.reset(form);
        };
        if (window == QLatin1String("window")) {
            auto *form = new OrderMainForm(instrument, nullptr);
            form->showForm();
            take(form);
        } else {
            take(new OrderMainFormPanel(instrument, nullptr));
        }
        w->volumeLimits()->setAccountIds({m_cloud.id, m_local.id});
        QTRY_VERIFY_WITH_TIMEOUT(!w->isQuotePending(), 10000);
        fast->setChecked(false); // click() turns fast orders on
        fast->click();
        send = [price, frame](const QString &text) {
            price->setText(text);
            QTest::mouseClick(frame, Qt::LeftButton);
        };
        shown = std::move(w);
    } else {
        ConditionFormInputs *inputs = nullptr;
        shown = conditionalForm(window, instrument, &inputs);
        QVERIFY(shown);
        auto *trigger = shown->findChild<QDoubleSpinBox *>(QStringLiteral("spnPriceConditionInput"));
        QLineEdit *price = shown->findChild<QWidget *>(QStringLiteral("spnPriceOrderInput"))->findChild<QLineEdit *>();
        auto *order = shown->findChild<QPushButton *>(QStringLiteral("btnOrder"));
        QTRY_VERIFY(!trigger->cleanText().isEmpty()); // the snapshot's last price
        const MRVHttpAccount cloud = m_cloud;
        const MRVHttpAccount local = m_local;
        CTPConditionOrderConfirmDialog::setRunner([cloud, local](CTPConditionOrderConfirmDialog *d) {
            d->accountResults = {{QString::number(cloud.id), cloud.accountName, 1, 0, 0},
                                 {QString::number(local.id), local.accountName, 1, 0, 0}};
            return int(QDialog::Accepted);
        });
        const bool typedTrigger = field == QLatin1String("trigger");
        send = [trigger, price, order, typedTrigger](const QString &text) {
            if (typedTrigger) {
                trigger->setValue(text.toDouble());
                price->setText(QStringLiteral("3500.4"));
            } else {
                price->setText(text);
            }
            order->click();
        };
    }
    auto runnerBack = qScopeGuard([] { CTPConditionOrderConfirmDialog::setRunner({}); });
    send(typed);
    QCOMPARE(m_boxes, QStringList{box});
    m_boxes.clear();
    send(valid);
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join(QLatin1Char('\n'))));
    // The order sent next is all that arrives at either peer.
    QTRY_COMPARE_WITH_TIMEOUT(cloudOrders().size(), cloudBefore + 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(counterOrders().size(), counterBefore + 1, 10000);
    const double sent = field == QLatin1String("trigger") ? 3500.4 : valid.toDouble();
    const QStringList one{QString::number(sent, 'g', 17)};
    QCOMPARE(arrivedPrices(cloudOrders().mid(cloudBefore)), one);
    QCOMPARE(arrivedPrices(counterOrders().mid(counterBefore)), one);
}

void TestOrderEntryMarketPeer::typedNumbersArriveAsTyped_data()
{
    // Typed by keys into the conditional window and panel on IF2401 (tick 0.2, far below 3600): a
    // text that is not the number it seems is refused and nothing reaches either peer; a proper one
    // arrives as typed. The other boxes hold "大于" 3600.2, price 3600.4 and 1 lot, typed the same way.
    QTest::addColumn<QString>("window"); // "condition" or "conditionPanel"
    QTest::addColumn<QString>("field");  // "trigger", "price" or "volume"
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("box");     // the refusal; empty when the order goes
    QTest::addColumn<QString>("arrives"); // "price|trigger|volume" at both peers: the order typed,
                                          // or after the refusal the box typed again as the others
    const QString trigger = QStringLiteral("价格条件错误/请输入正确的触发条件价格");
    const QString price = QStringLiteral("下单价格错误/请输入正确的下单价格");
    const QString volume = QStringLiteral("手数错误/尚未选定下单手数");
    const QString defaults = QStringLiteral("3600.4|3600.2|1");
    for (const char *window : {"condition", "conditionPanel"}) {
        const auto row = [window](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(window), QLatin1String(name))))
                << QString(QLatin1String(window));
        };
        row("trigger 1e3") << "trigger" << "1e3" << trigger << defaults;
        row("trigger 3,600.2") << "trigger" << "3,600.2" << trigger << defaults;
        row("trigger full width") << "trigger" << QString::fromUtf8("３６１０．２") << QString() << "3600.4|3610.2|1";
        row("trigger 3620,4") << "trigger" << "3620,4" << QString() << "3600.4|3620.4|1";
        row("price 1e3") << "price" << "1e3" << price << defaults;
        row("price 3,600.4") << "price" << "3,600.4" << price << defaults;
        row("price full width") << "price" << QString::fromUtf8("３６００．６") << QString() << "3600.6|3600.2|1";
        row("volume 1e3") << "volume" << "1e3" << volume << defaults;
        row("volume 1,000") << "volume" << "1,000" << volume << defaults;
        row("volume full width") << "volume" << QString::fromUtf8("２") << QString() << "3600.4|3600.2|2";
    }
}

void TestOrderEntryMarketPeer::typedNumbersArriveAsTyped()
{
    QFETCH(QString, window);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, box);
    QFETCH(QString, arrives);
    const QString instrument = QStringLiteral("IF2401");
    const int cloudBefore = cloudOrders().size();
    const int counterBefore = counterOrders().size();
    ConditionFormInputs *inputs = nullptr;
    const std::unique_ptr<QWidget> shown = conditionalForm(window, instrument, &inputs);
    QVERIFY(shown);
    QApplication::setActiveWindow(shown.get());
    QHash<QString, QAbstractSpinBox *> boxes;
    const QHash<QString, QString> names{{QStringLiteral("trigger"), QStringLiteral("spnPriceConditionInput")},
                                        {QStringLiteral("price"), QStringLiteral("spnPriceOrderInput")},
                                        {QStringLiteral("volume"), QStringLiteral("spnVolumeInput")}};
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        boxes.insert(it.key(), shown->findChild<QAbstractSpinBox *>(it.value()));
    auto *order = shown->findChild<QPushButton *>(QStringLiteral("btnOrder"));
    QTRY_VERIFY(!boxes.value(QStringLiteral("trigger"))->text().isEmpty()); // the snapshot's last price
    shown->findChild<QComboBox *>(QStringLiteral("cbxPriceCondition"))->setCurrentIndex(ConditionTriggerGreater);
    // The volumes the dialog shows, each sent at once.
    CTPConditionOrderConfirmDialog::setRunner([](CTPConditionOrderConfirmDialog *d) {
        d->resetButtonClicked(false);
        d->okButtonClicked(false);
        return d->result();
    });
    auto runnerBack = qScopeGuard([] { CTPConditionOrderConfirmDialog::setRunner({}); });
    const auto type = [&boxes](const QString &name, const QString &text) {
        QLineEdit *edit = boxes.value(name)->findChild<QLineEdit *>();
        edit->setFocus(Qt::MouseFocusReason);
        edit->selectAll();
        typeAsAUser(edit, text);
    };
    const QHash<QString, QString> defaults{{QStringLiteral("trigger"), QStringLiteral("3600.2")},
                                           {QStringLiteral("price"), QStringLiteral("3600.4")},
                                           {QStringLiteral("volume"), QStringLiteral("1")}};
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        type(it.key(), it.key() == field ? typed : it.value());
    QCOMPARE(inputs->priceMode(), int(ConditionFormInputs::Typed));
    QTest::mouseClick(order, Qt::LeftButton);
    if (!box.isEmpty()) {
        QCOMPARE(m_boxes, QStringList{box});
        m_boxes.clear();
        type(field, defaults.value(field));
        QTest::mouseClick(order, Qt::LeftButton);
    }
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join(QLatin1Char('\n'))));
    // The order sent last is all that arrives at either peer.
    QTRY_COMPARE_WITH_TIMEOUT(cloudOrders().size(), cloudBefore + 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(counterOrders().size(), counterBefore + 1, 10000);
    // Exactly the decimal prices typed, as doubles.
    const auto text = [](double price, double stop, int volume) {
        return QStringLiteral("%1|%2|%3").arg(QString::number(price, 'g', 17), QString::number(stop, 'g', 17)).arg(volume);
    };
    const QStringList expected = arrives.split(QLatin1Char('|'));
    const QString meant = text(expected.at(0).toDouble(), expected.at(1).toDouble(), expected.at(2).toInt());
    for (const PeerOrder &o : {cloudOrders().value(cloudBefore), counterOrders().value(counterBefore)})
        QCOMPARE(text(o.price, o.stopPrice, o.volume), meant);
}

void TestOrderEntryMarketPeer::refusedSendsMarkTheirRows()
{
    // Neither counter trades this combination: the trade server answers its insert with a reply code
    // and no push, the counter front refuses it with its own text.
    auto w = window(combination, {m_cloud.id, m_local.id});
    QTRY_VERIFY_WITH_TIMEOUT(!w->isQuotePending(), 10000);
    w->form()->fastOrderCheckBox->setChecked(false);
    w->form()->fastOrderCheckBox->click();
    QTest::mouseClick(w->form()->frmBuyOuter, Qt::LeftButton);
    QCOMPARE(w->orderRows().size(), 2);
    QTableWidget *table = w->form()->tblOrder;
    const auto status = [table](const MRVHttpAccount &a) {
        for (int r = 0; r < table->rowCount(); ++r) {
            if (table->item(r, 1)->text() == a.accountName)
                return table->item(r, 3)->text();
        }
        return QString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(status(m_cloud), QStringLiteral("发生了CTP通用错误"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(status(m_local), QStringLiteral("CTP:找不到合约"), 10000);
    for (int r = 0; r < table->rowCount(); ++r)
        QCOMPARE(table->item(r, 2)->background().color(), QColor(220, 100, 100));
    // Nothing is working or waiting: the withdrawal finds nothing to take back.
    for (const OrderMainForm::ProcessedOrderTableInfo &row : w->orderRows())
        QVERIFY(!row.refusal.isEmpty());
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QVERIFY(w->grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/orderentry-refused.png")));
}

void TestOrderEntryMarketPeer::delayedRefusalMarksItsRow()
{
    auto w = window(combination, {m_cloud.id});
    QTRY_VERIFY_WITH_TIMEOUT(!w->isQuotePending(), 10000);
    w->form()->fastOrderCheckBox->setChecked(true); // click() turns fast orders off
    w->form()->fastOrderCheckBox->click();
    MRVOrderInsertTimer::getInstance()->setTickInterval(10);
    m_answer = [](OrderConfirmDialog *d) {
        d->form()->btnResetOrderOption->click();
        d->timingBox(0)->setCurrentIndex(1);
        d->delayBox(0)->setValue(1);
        d->form()->okButton->click();
        return d->result();
    };
    QTest::mouseClick(w->form()->frmBuyOuter, Qt::LeftButton);
    QCOMPARE(w->form()->tblOrder->item(0, 3)->text(), QStringLiteral("延时中"));
    QTRY_COMPARE_WITH_TIMEOUT(w->form()->tblOrder->item(0, 3)->text(), QStringLiteral("发生了CTP通用错误"), 10000);
    QCOMPARE(w->form()->tblOrder->item(0, 1)->background().color(), QColor(220, 100, 100));
    MRVOrderInsertTimer::getInstance()->setTickInterval(MRVOrderInsertTimer::defaultTickIntervalMs);
}

void TestOrderEntryMarketPeer::conditionListMarksARefusedRow()
{
    CTPConditionOrderMainForm w(combination);
    w.resize(700, 560);
    w.show();
    w.inputs()->accountLimits()->setAccountIds({m_cloud.id});
    QTRY_VERIFY_WITH_TIMEOUT(!w.inputs()->follower()->isQuotePending(), 10000);
    const MRVHttpAccount cloud = m_cloud;
    CTPConditionOrderConfirmDialog::setRunner([cloud](CTPConditionOrderConfirmDialog *d) {
        d->accountResults = {{QString::number(cloud.id), cloud.accountName, 1, 0, 0}};
        return int(QDialog::Accepted);
    });
    // A combination's quotes come as pushes, which leave both prices to the user.
    w.form()->spnPriceConditionInput->setValue(-20);
    w.form()->spnPriceOrderInput->findChild<QLineEdit *>()->setText(QStringLiteral("-20"));
    w.form()->btnOrder->click();
    CTPConditionOrderConfirmDialog::setRunner({});
    QCOMPARE(w.orderList()->rows().size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(w.form()->tblOrder->item(0, 3)->text(), QStringLiteral("发生了CTP通用错误"), 10000);
    QCOMPARE(w.form()->tblOrder->item(0, 1)->background().color(), QColor(220, 100, 100));
    QVERIFY(!w.orderList()->cancelOrderListRow(0)); // nothing left to take back
}

void TestOrderEntryMarketPeer::localConditionalMarketOrdersAsTheExchangeTakesThem_data()
{
    QTest::addColumn<QString>("instrument");
    QTest::addColumn<bool>("atTheLimit");
    QTest::newRow("DCE takes market orders") << "m2405" << false;
    QTest::newRow("SHFE takes none") << "rb2405" << true;
}

// A conditional order at "市价" for a local account goes as a plain market order does: immediate-
// or-cancel, and where the exchange takes no market orders as a limit order at the day's limit on
// its side. The counter front takes it and holds it for its trigger.
void TestOrderEntryMarketPeer::localConditionalMarketOrdersAsTheExchangeTakesThem()
{
    QFETCH(QString, instrument);
    QFETCH(bool, atTheLimit);
    CTPConditionOrderMainForm w(instrument);
    w.resize(700, 560);
    w.show();
    w.inputs()->accountLimits()->setAccountIds({m_local.id});
    QTRY_VERIFY_WITH_TIMEOUT(!w.inputs()->follower()->isQuotePending(), 10000);
    const sim::MarketQuote q = quoteOf(instrument);
    const double upper = q.price(q.upperLimitTicks);
    // The day's limit as the quotes of the form's instrument bring it.
    QTRY_COMPARE_WITH_TIMEOUT(double(MRVQuoteManager::getInstance()->getInstrumentQuoteSnapshot(instrument).m_pushField91),
                              upper, 10000);
    w.inputs()->priceModeMenu()->actions().at(ConditionFormInputs::Market)->trigger();
    w.form()->cbxPriceCondition->setCurrentIndex(ConditionTriggerGreater); // above the limit: never met
    w.form()->spnPriceConditionInput->setValue(upper);
    QCOMPARE(w.form()->spnPriceConditionInput->value(), upper);
    QCOMPARE(w.inputs()->priceMode(), int(ConditionFormInputs::Market));
    const MRVHttpAccount local = m_local;
    CTPConditionOrderConfirmDialog::setRunner([local](CTPConditionOrderConfirmDialog *d) {
        d->accountResults = {{QString::number(local.id), local.accountName, 1, 0, 0}};
        return int(QDialog::Accepted);
    });
    UserLogRecorder log;
    w.form()->btnOrder->click();
    CTPConditionOrderConfirmDialog::setRunner({});
    QCOMPARE(w.orderList()->rows().size(), 1);
    const int customNo = w.orderList()->rows().first().customNo;
    QTRY_VERIFY2_WITH_TIMEOUT(!counterOrderOf(customNo).text("OrderRef").empty(), qPrintable(log.lines().join('\n')),
                              10000);
    const counterwire::Message held = counterOrderOf(customNo);
    QCOMPARE(held.text("OrderPriceType"), std::string(atTheLimit ? "2" : "1"));
    QCOMPARE(held.text("TimeCondition"), std::string("1"));
    if (atTheLimit)
        QCOMPARE(held.real("LimitPrice"), upper);
    QTRY_COMPARE_WITH_TIMEOUT(w.form()->tblOrder->item(0, 1)->background().color(), QColor(255, 255, 255), 10000);
    QVERIFY2(log.lines().filter(QRegularExpression(QStringLiteral("^3:"))).isEmpty(), qPrintable(log.lines().join('\n')));
}

void TestOrderEntryMarketPeer::unpricedLocalMarketOrdersSayWhy_data()
{
    QTest::addColumn<bool>("conditional");
    QTest::addColumn<QString>("line");
    const QString reason = QStringLiteral("合约ru2409没有当日涨跌停价，无法下市价单");
    QTest::newRow("plain") << false << QStringLiteral("3:用户880001下单时返回了服务器端错误，") + reason;
    QTest::newRow("conditional") << true << QStringLiteral("3:用户880001在CTP条件单下单时返回了服务器端错误，") + reason;
}

// A market order on SHFE needs the day's limit, which nobody here has asked the quotes of ru2409
// for: the local engine refuses it and the log view's line says why.
void TestOrderEntryMarketPeer::unpricedLocalMarketOrdersSayWhy()
{
    QFETCH(bool, conditional);
    QFETCH(QString, line);
    const QString instrument = QStringLiteral("ru2409");
    const MRVInstrumentResolution r = MRVInstrumentResolver::resolve(instrument);
    QVERIFY(r.ok);
    QVERIFY(!MRVStringUtil::isValidPrice(MRVQuoteManager::getInstance()->getInstrumentQuoteSnapshot(instrument).m_pushField91));
    const QList<MRVTraderDataManager::TraderData *> accounts{
        MRVTraderDataManager::getInstance()->findTraderDataByAccountID(m_local.id)};
    UserLogRecorder log;
    if (conditional) {
        MRVOrderFanOut::Params params = MRVOrderFanOut::conditionFormParams();
        params.confirmCondition = [](const CTPConditionOrderConfirmInfo &info,
                                     QList<CTPConditionOrderConfirmAccountResult> *rows) {
            for (const OrderConfirmAccountInfo &a : info.accounts)
                rows->append({a.accountId, a.accountName, a.volume, 0, 0});
            return true;
        };
        MRVOrderFanOut fanOut(params);
        MRVOrderFanOut::ConditionOrder order;
        order.instrument = r;
        order.triggerMode = ConditionTriggerGreater;
        order.triggerPrice = 99995; // on the grid of a 5-point tick
        order.priceInputMode = ConditionPriceMarket;
        order.priceText = QStringLiteral("市价");
        order.volume = 1;
        QVERIFY(fanOut.sendCondition(order, accounts));
        QTRY_VERIFY2_WITH_TIMEOUT(log.contains(line), qPrintable(log.lines().join('\n')), 10000);
    } else {
        MRVOrderFanOut fanOut(MRVOrderFanOut::orderWindowParams());
        MRVOrderFanOut::Order order;
        order.instrument = r;
        order.orderType = TradeOrderMarketPrice;
        order.priceChecked = false;
        order.volume = 1;
        QVERIFY(fanOut.send(order, accounts, false));
        QTRY_VERIFY2_WITH_TIMEOUT(log.contains(line), qPrintable(log.lines().join('\n')), 10000);
    }
}

QTEST_MAIN(TestOrderEntryMarketPeer)
#include "tst_orderentrymarketpeer.moc"
