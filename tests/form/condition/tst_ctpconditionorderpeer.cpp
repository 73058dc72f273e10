// Counter-side conditional orders against the simulated peers: a cloud account on the trade server
// (command 86), a local account on the counter front, both on the maker's counter. The send goes
// through the fan-out with the confirmation dialog answered by its runner, the order list follows
// the pushes, and its menu cancels, withdraws and cancels by batch.
#include "custom/mrvmenurunner.h"
#include "db/mrvlocaldbmanager.h"
#include "form/condition/ctpconditionorderconfirmdialog.h"
#include "form/condition/ctpconditionorderlist.h"
#include "form/clickprice/clickpriceaccountrecords.h"
#include "form/detail/accountdetailorder.h"
#include "custom/mrvmessagebox.h"
#include "form/shell/shellmetatypes.h"
#include "manager/bothroads.h"
#include "manager/mrvaccountcommands.h"
#include "manager/mrvorderfanout.h"
#include "manager/mrvorderinserttimer.h"
#include "manager/mrvtraderdatamanager.h"
#include "service/mrvordergroupmanager.h"
#include "service/mrvusermanager.h"
#include "manager/simthread.h"
#include "manager/userlogrecorder.h"
#include "message/quote/instrumentexdata.h"
#include "manager/mrvmetatypes.h"
#include "quote/mrvinstrumentresolver.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "sim/counterfront.h"
#include "sim/counterwire.h"
#include "sim/tradeaccounts.h"
#include "sim/trademessages.h"
#include "support/orderpeerteardown.h"
#include "support/testworkspace.h"
#include "util/mrvcustomnosequencer.h"
#include "util/mrvcustomnoutil.h"
#include "util/mrvstringutil.h"

#include "localctp/localmanager/loctradeprocessmanager.h"
#include "localctp/localmanager/loctradeprocessunit.h"
#include "localctp/quanshang/locquanshangctpobject.h"
#include "trade/mrvtradermanager.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

const QString instrument = QStringLiteral("rb2105"); // SHFE on both peers
const QString cloudPassword = QStringLiteral("Cl0ud-Secret!");

using TD = MRVTraderDataManager::TraderData;

// An account record the eligibility reads: local (1) or cloud (2), broker or custom broker.
TD fakeAccount(qint64 id, int road, const QString &name, const QString &broker, qint64 customBroker = 0)
{
    TD td;
    td.id = QString::number(id);
    td.account.id = id;
    td.account.localRemoteType = qint8(road);
    td.account.accountName = name;
    td.account.brokerid = broker;
    td.account.customBrokerId = customBroker;
    td.multiplier = 100;
    return td;
}

// The program's counter adapter, whose object the test can take away while its unit stays
// confirmed (a unit that lost its counter object).
class DroppableAdapter : public LOCCTPAdapterHandle
{
public:
    explicit DroppableAdapter(std::unique_ptr<LOCCTPAdapterHandle> adapter)
        : m_adapter(std::move(adapter))
    {
    }
    LOCCTPObjectBase *object() override { return gone ? nullptr : m_adapter->object(); }
    bool waitLogin(int msecs) override { return m_adapter->waitLogin(msecs); }
    void setAnswerSliceMs(int msecs) override { m_adapter->setAnswerSliceMs(msecs); }

    std::atomic<bool> gone{false};

private:
    std::unique_ptr<LOCCTPAdapterHandle> m_adapter;
};

} // namespace

class TestCTPConditionOrderPeer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void eligibility_data();
    void eligibility();
    void refusals_data();
    void refusals();
    void ineligibleAccountsAreNamedThenLeftOut();
    void oneSendOnBothRoadsFollowsTheTrigger();
    void delayedRowIsWithdrawnAndNeverSent();
    void sendsInOneSecondKeepTheirRowsAndBatches();
    void idsTheServerGivesAgainKeepToTheirBatches();
    void accountOfNoRoadCancelsOnTheCloud();
    void aNumberBackAfterAWeekKeepsItsOwnRow();
    void longTermOrderStaysInViewAcrossLogoutAndDay();
    void longTermOrdersComeBackAfterARestart();
    void completions_data();
    void completions();
    void noAnswerIsNoRefusal();
    void accountsNotReadyOrGone();
    void confirmationCountsOnlyWhatGoesOut();
    void manyRowsGoOutASlicePerTurn();
    void triggeredLocalOrderIsCancelledFromTheListAndTheOrdersTab();
    void triggeredLocalOrdersAreWorkingInTheLadderAndTheOrdersTab();
    void screenshot();

private:
    MRVOrderFanOut::ConditionOrder order(int volume = 2) const;
    // One lot on a trigger the market never meets.
    MRVOrderFanOut::ConditionOrder neverMet() const;
    QList<TD *> both() const;
    QString cell(int row, int column) const { return m_table->item(row, column)->text(); }
    QColor colour(int row) const { return m_table->item(row, 5)->background().color(); }
    sim::BookOrder cloudOrder(int custom);
    const counterwire::Message *localOrder(int custom);
    void confirmAll(int timing = 0, int seconds = 0);
    bool started(const MRVHttpAccount &account);
    bool qsUnitStarted();
    // Two buys of one lot when the last price is at least 3500, at 3490, on the local account; the
    // market then reaches 3505: both are triggered and rest at 3490.
    void sendTwoTriggeredLocalOrders(TD *local);

    TestWorkspace m_workspace;
    sim::CounterFront m_counter;
    SimThread m_sim;
    sim::TradeAccounts *m_tradeAccounts = nullptr; // on the peers' thread
    MRVHttpAccount m_cloud = peerAccount(721, 2, QStringLiteral("A001"), cloudPassword);
    MRVHttpAccount m_local = peerAccount(821, 1, QStringLiteral("880001"), QStringLiteral("123456"));
    // Started by the completion rows that need them.
    MRVHttpAccount m_cloudStopping = peerAccount(722, 2, QStringLiteral("A002"), cloudPassword);
    MRVHttpAccount m_localStopping = peerAccount(824, 1, QStringLiteral("880002"), QStringLiteral("123456"));
    MRVHttpAccount m_localQs = peerAccount(825, 1, QStringLiteral("880003"), QStringLiteral("123456"));
    DroppableAdapter *m_qsAdapter = nullptr; // of m_localQs's unit, owned by it
    QStringList m_boxes;
    std::function<bool(const CTPConditionOrderConfirmInfo &, QList<CTPConditionOrderConfirmAccountResult> *)> m_confirm;
    CTPConditionOrderConfirmInfo m_shown;
    std::unique_ptr<QTableWidget> m_table;
    std::unique_ptr<MRVOrderFanOut> m_fanOut;
    std::unique_ptr<CTPConditionOrderList> m_list;
    QList<MRVFanOutLeg> m_legs;
};

void TestCTPConditionOrderPeer::initTestCase()
{
    QVERIFY(m_workspace.isValid());
    registerSharedMetaTypes();
    registerShellMetaTypes();
    qputenv("KORVEL_COUNTER_RECONNECT_MS", "20");
    QVERIFY(m_counter.listen(0));
    const QString appId = QStringLiteral("korvel_terminal_1.0");
    const QString authCode = QStringLiteral("0000000000000000");
    m_localQs.brokerid = QStringLiteral("8888"); // the "QS" counter: no conditional orders
    m_localQs.appid = appId;
    m_localQs.authcode = authCode;
    m_localQs.productinfo = QStringLiteral("korvel");
    for (const MRVHttpAccount &a : {m_localStopping, m_localQs})
        m_counter.addAccount(
            sim::CounterFront::account(a.brokerid, a.accountName, a.accountPassword, a.appid, a.authcode));
    m_counter.setInstrument(instrument, QStringLiteral("SHFE"), 10); // no price: nothing triggers yet
    const QString front = QStringLiteral("tcp://127.0.0.1:%1").arg(m_counter.port());
    m_sim.startPeers([this, front](sim::SimPeers &p) {
        p.brokerList().setCounterFront(front);
        auto *accounts = new sim::TradeAccounts(p.trade(), &p);
        m_tradeAccounts = accounts;
        sim::InstrumentTerms rb;
        rb.instrumentId = instrument;
        rb.productId = QStringLiteral("rb");
        rb.priceTick = 1;
        accounts->setInstrument(rb);
        accounts->addAccount(m_cloud.accountName, cloudPassword);
        accounts->addAccount(m_cloudStopping.accountName, cloudPassword);
        accounts->setMarket(instrument, 3400, 1000, 3402, 1000, 3401);
    });
    QVERIFY(startBothRoads(m_sim.tradePort()));
    QCOMPARE(MRVLocalDBManager::instance()->dbInit(), 1); // the order groups' store
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    hub->addAccountInit({m_cloud, m_local}, {});
    hub->startInitAccounts({m_cloud, m_local});
    for (const MRVHttpAccount &a : {m_cloud, m_local})
        QTRY_COMPARE_WITH_TIMEOUT(int(hub->findTraderDataByAccountID(a.id)->status), int(TraderStatusConfirmed), 15000);
    InstrumentExData rb;
    rb.exchangeID = QStringLiteral("SHFE");
    rb.productID = QStringLiteral("rb");
    rb.instrumentID = instrument;
    rb.volumeMultiple = 10;
    MRVQuoteInstrumentManager::getInstance()->setInstrumentModel({rb});

    MRVMessageBox::setPresenter([this](const MRVMessageBox::Box &box) {
        m_boxes << box.title + QLatin1Char('/') + box.text;
        return QMessageBox::Ok;
    });
    MRVMenuRunner::setChooser([](QMenu *, const QPoint &) -> QAction * { return nullptr; });
    MRVHttpCustomBroker dez;
    dez.id = 51;
    dez.serverType = QStringLiteral("DEZ");
    MRVHttpCustomBroker qs;
    qs.id = 53;
    qs.serverType = QStringLiteral("QS");
    MRVUserManager::instance()->addCustomBroker(dez);
    MRVUserManager::instance()->addCustomBroker(qs);
}

void TestCTPConditionOrderPeer::init()
{
    m_boxes.clear();
    m_legs.clear();
    m_confirm = nullptr;
    m_table = std::make_unique<QTableWidget>();
    MRVOrderFanOut::Params p = MRVOrderFanOut::conditionFormParams();
    p.refuse = [this](const QString &title, const QString &text) { m_boxes << title + QLatin1Char('/') + text; };
    p.confirmCondition = [this](const CTPConditionOrderConfirmInfo &info,
                                QList<CTPConditionOrderConfirmAccountResult> *rows) {
        m_shown = info;
        return CTPConditionOrderConfirmDialog::confirm(nullptr, info, rows);
    };
    p.beforeRequest = [this](const MRVFanOutLeg &leg) {
        m_legs << leg;
        m_list->addOrderListTableRow(leg);
    };
    // As the window wires its list.
    p.answered = [this](const MRVFanOutLeg &leg, const MRVAccountCommandResult &r) { m_list->sendAnswered(leg, r); };
    m_fanOut = std::make_unique<MRVOrderFanOut>(p);
    m_list = std::make_unique<CTPConditionOrderList>(m_table.get(), m_fanOut.get(), nullptr);
    CTPConditionOrderConfirmDialog::setRunner([this](CTPConditionOrderConfirmDialog *d) {
        if (!m_confirm)
            return int(QDialog::Rejected);
        QList<CTPConditionOrderConfirmAccountResult> rows;
        if (!m_confirm(m_shown, &rows))
            return int(QDialog::Rejected);
        d->accountResults = rows;
        return int(QDialog::Accepted);
    });
}

void TestCTPConditionOrderPeer::cleanup()
{
    m_list.reset();
    m_fanOut.reset();
    m_table.reset();
    CTPConditionOrderConfirmDialog::setRunner({});
    MRVCustomNoSequencer::instance()->setClock({});
    MRVOrderInsertTimer::getInstance()->setTickInterval(MRVOrderInsertTimer::defaultTickIntervalMs);
    m_sim.onPeers([](sim::SimPeers &p) { p.trade().clearScripts(); });
}

void TestCTPConditionOrderPeer::cleanupTestCase()
{
    QVERIFY(tearDownOrderPeerSuite(m_local.id));
}

MRVOrderFanOut::ConditionOrder TestCTPConditionOrderPeer::order(int volume) const
{
    MRVOrderFanOut::ConditionOrder o;
    o.instrument = MRVInstrumentResolver::resolve(instrument);
    // Whole-number rows; a grid fine enough for every trigger the cases try.
    o.instrument.product.m_productID = QStringLiteral("rb");
    o.instrument.product.m_priceTick = 0.01f;
    o.triggerMode = ConditionTriggerGreaterEqual;
    o.triggerPrice = 3500;
    o.priceText = QStringLiteral("对手价");
    o.volume = volume;
    return o;
}

MRVOrderFanOut::ConditionOrder TestCTPConditionOrderPeer::neverMet() const
{
    MRVOrderFanOut::ConditionOrder o = order(1);
    o.triggerMode = ConditionTriggerGreater;
    o.triggerPrice = 9000;
    return o;
}

QList<TD *> TestCTPConditionOrderPeer::both() const
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    return {hub->findTraderDataByAccountID(m_cloud.id), hub->findTraderDataByAccountID(m_local.id)};
}

void TestCTPConditionOrderPeer::confirmAll(int timing, int seconds)
{
    m_confirm = [timing, seconds](const CTPConditionOrderConfirmInfo &info,
                                  QList<CTPConditionOrderConfirmAccountResult> *rows) {
        for (const OrderConfirmAccountInfo &a : info.accounts)
            rows->append({a.accountId, a.accountName, a.volume, timing, seconds});
        return true;
    };
}

bool TestCTPConditionOrderPeer::started(const MRVHttpAccount &account)
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    if (!hub->findTraderDataByAccountID(account.id)) {
        hub->addAccount(account);
        hub->startInitAccounts({account});
    }
    return QTest::qWaitFor([&] { return hub->findTraderDataByAccountID(account.id)->status == TraderStatusConfirmed; },
                           15000);
}

// m_localQs's unit, built once with a droppable adapter, confirmed.
bool TestCTPConditionOrderPeer::qsUnitStarted()
{
    LOCTradeProcessManager *units = LOCTradeProcessManager::getInstance();
    if (!m_qsAdapter) {
        LOCUnitEnvironment environment = peerUnitEnvironment();
        const auto make = environment.createAdapter;
        environment.createAdapter = [this, make](int variant, LOCTraderCallbackBase *owner) {
            std::unique_ptr<LOCCTPAdapterHandle> adapter = make(variant, owner);
            if (!adapter)
                return adapter;
            if (auto *qs = dynamic_cast<LOCQuanShangCTPObject *>(adapter->object()))
                qs->setQueryIntervalMs(100); // the login's queries, 1.2 s apart on this counter
            auto droppable = std::make_unique<DroppableAdapter>(std::move(adapter));
            m_qsAdapter = droppable.get();
            return std::unique_ptr<LOCCTPAdapterHandle>(std::move(droppable));
        };
        units->setUnitEnvironment(environment);
        const auto restore = qScopeGuard([units] { units->setUnitEnvironment(peerUnitEnvironment()); });
        MRVTraderDataManager::getInstance()->addAccount(m_localQs);
        MRVTraderDataManager::getInstance()->startInitAccounts({m_localQs});
        // The unit takes its surroundings when it is built.
        if (!QTest::qWaitFor([&] { return units->getProcessUnit(QString::number(m_localQs.id)) != nullptr; }, 15000))
            return false;
    }
    return m_qsAdapter && started(m_localQs);
}

sim::BookOrder TestCTPConditionOrderPeer::cloudOrder(int custom)
{
    sim::BookOrder found;
    found.custom = -1;
    m_sim.onPeers([&](sim::SimPeers &) {
        for (const sim::BookOrder &o : m_tradeAccounts->book(m_cloud.accountName)->orders()) {
            if (o.custom == custom)
                found = o;
        }
    });
    return found;
}

const counterwire::Message *TestCTPConditionOrderPeer::localOrder(int custom)
{
    // The counter knows the order by its reference, the hub's row by the custom number.
    const MRVTraderDataManager::TraderData *td = MRVTraderDataManager::getInstance()->findTraderDataByAccountID(m_local.id);
    std::string ref;
    for (const MRVOrderModel &o : td->orders) {
        if (o.custom == custom)
            ref = o.m_orderID.section(QLatin1Char('|'), 2).toStdString();
    }
    for (const counterwire::Message &o : m_counter.book(QStringLiteral("9999"), m_local.accountName).orders) {
        if (!ref.empty() && o.text("OrderRef") == ref)
            return &o;
    }
    return nullptr;
}

void TestCTPConditionOrderPeer::eligibility_data()
{
    QTest::addColumn<int>("road");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("broker");
    QTest::addColumn<qint64>("customBroker");
    QTest::addColumn<int>("expected"); // 0 eligible, 1 ineligible, 2 not listed
    QTest::newRow("local, maker's counter") << 1 << qint64(821) << "9999" << qint64(0) << 0;
    QTest::newRow("local, never started") << 1 << qint64(823) << "9999" << qint64(0) << 2;
    QTest::newRow("cloud, custom broker DEZ") << 2 << qint64(901) << "8888" << qint64(51) << 0;
    QTest::newRow("cloud, custom broker deleted") << 2 << qint64(902) << "9999" << qint64(52) << 1;
    QTest::newRow("cloud, custom broker QS") << 2 << qint64(903) << "9999" << qint64(53) << 1;
    QTest::newRow("cloud, broker list VAVUDU") << 2 << qint64(904) << "4040" << qint64(0) << 0;
    QTest::newRow("cloud, broker list RH") << 2 << qint64(905) << "7070" << qint64(0) << 1;
    QTest::newRow("cloud, unknown broker") << 2 << qint64(906) << "1234" << qint64(0) << 1;
}

void TestCTPConditionOrderPeer::eligibility()
{
    QFETCH(int, road);
    QFETCH(qint64, id);
    QFETCH(QString, broker);
    QFETCH(qint64, customBroker);
    QFETCH(int, expected);
    TD td = fakeAccount(id, road, QStringLiteral("X"), broker, customBroker);
    QStringList names;
    const QList<TD *> eligible = MRVOrderFanOut::conditionEligible({&td}, &names);
    QCOMPARE(int(MRVAccountCommands::conditionOrderEligibility(td.account)), expected);
    QCOMPARE(eligible.size(), expected == 0 ? 1 : 0);
    QCOMPARE(names.size(), expected == 1 ? 1 : 0);
}

void TestCTPConditionOrderPeer::refusals_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("box"); // empty: the dialog opens
    QTest::newRow("no instrument") << "noInstrument" << "合约错误/尚未选定合约";
    // A trigger is refused only where the instrument cannot trade at it: options trade below 1,
    // spreads at and below 0.
    QTest::newRow("trigger 1.0") << "trigger1" << "";
    QTest::newRow("trigger 1.01") << "trigger101" << "";
    QTest::newRow("trigger 0") << "trigger0" << "价格条件错误/请输入正确的触发条件价格";
    QTest::newRow("trigger -2") << "triggerNegative" << "价格条件错误/请输入正确的触发条件价格";
    QTest::newRow("option trigger 0.04") << "optionCheap" << "";
    QTest::newRow("option trigger 0") << "optionZero" << "价格条件错误/请输入正确的触发条件价格";
    QTest::newRow("combination -5 / -3") << "combination" << "";
    QTest::newRow("combination 0 / 0") << "combinationZero" << "";
    QTest::newRow("word left in mode 3") << "wordInMode3" << "下单价格错误/请输入正确的下单价格";
    QTest::newRow("typed 0") << "typed0" << "下单价格错误/请输入正确的下单价格";
    QTest::newRow("queue word passes") << "queueWord" << "";
    QTest::newRow("total 0") << "total0" << "手数错误/尚未选定下单手数";
    QTest::newRow("offset 1") << "offset1" << "开平错误/开平设定错误";
    // One order takes at most 1000 lots: a ratio of 150 on 700 is refused, not cut to 1000.
    QTest::newRow("share above the maximum") << "shareAbove" << "手数错误/下列账户按倍率计算的手数超过单笔上限1000手：A001";
    QTest::newRow("share at the maximum") << "shareAtMaximum" << "";
}

void TestCTPConditionOrderPeer::refusals()
{
    QFETCH(QString, change);
    MRVOrderFanOut::ConditionOrder o = order(1);
    if (change == QLatin1String("noInstrument"))
        o.instrument = MRVInstrumentResolution();
    if (change == QLatin1String("trigger1"))
        o.triggerPrice = 1.0;
    if (change == QLatin1String("trigger101"))
        o.triggerPrice = 1.01;
    if (change == QLatin1String("trigger0"))
        o.triggerPrice = 0;
    if (change == QLatin1String("triggerNegative"))
        o.triggerPrice = -2;
    if (change.startsWith(QLatin1String("option"))) {
        o.instrument = MRVInstrumentResolution();
        o.instrument.instrument.m_instrumentID = QStringLiteral("au2404C480"); // tick 0.02
        o.triggerPrice = change == QLatin1String("optionCheap") ? 0.04 : 0;
    }
    if (change == QLatin1String("combinationZero")) {
        o.instrument.kind = MRVInstrumentResolution::Combination;
        o.triggerPrice = 0;
        o.priceInputMode = ConditionPriceCustom;
        o.priceText = QStringLiteral("0");
    }
    if (change == QLatin1String("combination")) {
        o.instrument.kind = MRVInstrumentResolution::Combination;
        o.triggerPrice = -5;
        o.priceInputMode = ConditionPriceCustom;
        o.priceText = QStringLiteral("-3");
    }
    if (change == QLatin1String("wordInMode3"))
        o.priceInputMode = ConditionPriceCustom; // the text still reads "对手价"
    if (change == QLatin1String("typed0")) {
        o.priceInputMode = ConditionPriceCustom;
        o.priceText = QStringLiteral("0");
    }
    if (change == QLatin1String("queueWord"))
        o.priceText = QStringLiteral("排队价");
    if (change == QLatin1String("offset1"))
        o.offset = 1;
    TD half = fakeAccount(721, 2, QStringLiteral("A001"), QStringLiteral("9999"));
    half.multiplier = 50;
    QList<TD *> accounts = both();
    if (change == QLatin1String("total0"))
        accounts = {&half};
    TD large = fakeAccount(721, 2, QStringLiteral("A001"), QStringLiteral("9999"));
    large.multiplier = 150;
    if (change == QLatin1String("shareAbove")) {
        o.volume = 700;
        accounts = {&large};
    }
    if (change == QLatin1String("shareAtMaximum"))
        o.volume = 1000;
    bool asked = false;
    m_confirm = [&asked](const CTPConditionOrderConfirmInfo &, QList<CTPConditionOrderConfirmAccountResult> *) {
        asked = true;
        return false;
    };
    QVERIFY(!m_fanOut->sendCondition(o, accounts));
    QFETCH(QString, box);
    QCOMPARE(m_boxes, box.isEmpty() ? QStringList() : QStringList{box});
    QCOMPARE(asked, box.isEmpty());
    if (change == QLatin1String("combination"))
        QCOMPARE(m_shown.orderPrice, -3.0);
    if (change == QLatin1String("shareAtMaximum"))
        QCOMPARE(m_shown.accounts.first().volume, 1000);
    QVERIFY(m_legs.isEmpty());
}

void TestCTPConditionOrderPeer::ineligibleAccountsAreNamedThenLeftOut()
{
    TD a = fakeAccount(721, 2, QStringLiteral("A001"), QStringLiteral("9999"));
    TD b = fakeAccount(731, 2, QStringLiteral("B002"), QStringLiteral("8888"));
    TD c = fakeAccount(732, 2, QStringLiteral("C003"), QStringLiteral("7070"));
    TD never = fakeAccount(823, 1, QStringLiteral("D004"), QStringLiteral("9999"));
    a.multiplier = 100;
    b.multiplier = 50;
    m_confirm = [](const CTPConditionOrderConfirmInfo &, QList<CTPConditionOrderConfirmAccountResult> *) {
        return false;
    };
    QVERIFY(!m_fanOut->sendCondition(order(3), {&a, &b, &never, &c}));
    QCOMPARE(m_boxes, QStringList{QStringLiteral("无法下条件单/下列账户无法下CTP条件单：B002 C003")});
    QCOMPARE(m_shown.accounts.size(), 1);
    QCOMPARE(m_shown.accounts.first().accountName, QStringLiteral("A001"));
    QCOMPARE(m_shown.accounts.first().volume, 3);

    m_boxes.clear();
    QVERIFY(!m_fanOut->sendCondition(order(3), {&b, &c}));
    QCOMPARE(m_boxes, (QStringList{QStringLiteral("无法下条件单/下列账户无法下CTP条件单：B002 C003"),
                                   QStringLiteral("无法下条件单/没有账户可以下CTP条件单")}));

    // Shares of 100/50/30 on 3 are 3/1/0: all listed, the 0 skipped silently when confirmed.
    TD a2 = fakeAccount(741, 2, QStringLiteral("E005"), QStringLiteral("9999"));
    TD a3 = fakeAccount(742, 2, QStringLiteral("F006"), QStringLiteral("9999"));
    a2.multiplier = 50;
    a3.multiplier = 30;
    m_boxes.clear();
    QVERIFY(!m_fanOut->sendCondition(order(3), {&a, &a2, &a3}));
    QCOMPARE(m_shown.accounts.size(), 3);
    QCOMPARE(m_shown.accounts.at(1).volume, 1);
    QCOMPARE(m_shown.accounts.at(2).volume, 0);
    QVERIFY(m_boxes.isEmpty());
}

void TestCTPConditionOrderPeer::oneSendOnBothRoadsFollowsTheTrigger()
{
    UserLogRecorder log;
    confirmAll();
    QVERIFY(m_fanOut->sendCondition(order(2), both()));
    QCOMPARE(m_shown.accounts.size(), 2);
    QCOMPARE(m_legs.size(), 2);
    QCOMPARE(m_table->rowCount(), 2);
    // Sent, not held by the delayed-order timer: no report yet.
    QCOMPARE(cell(0, 3), QStringLiteral("已发送，未收到回报"));
    QCOMPARE(colour(0), QColor(220, 220, 220));
    // The local engine's bound for the first return passes before a report: the row says so.
    emit LOCTradeProcessManager::getInstance()->signalLOCTraderOrderUnanswered(QString::number(m_local.id),
                                                                               m_legs.at(1).customNo);
    QCOMPARE(cell(1, 3), QStringLiteral("未收到应答，状态未知，请核对"));
    QCOMPARE(colour(1), QColor(220, 220, 220));
    QCOMPARE(cell(0, 6), QStringLiteral("大于等于 3500"));
    QCOMPARE(cell(0, 7), QStringLiteral("对手价"));
    QCOMPARE(cell(0, 9), QStringLiteral("当日有效"));
    QTRY_VERIFY(log.contains(QStringLiteral("1:账号A001开始条件单下单。rb2105 大于等于 3500 买 开 对手价/-1 2 当日有效")));

    // The trade server holds it as a working order with its custom number; the counter with its
    // contingent condition, stop price, price type and time condition.
    const int cloudNo = m_legs.at(0).customNo;
    const int localNo = m_legs.at(1).customNo;
    QTRY_COMPARE_WITH_TIMEOUT(cloudOrder(cloudNo).custom, cloudNo, 10000);
    const sim::BookOrder held = cloudOrder(cloudNo);
    QVERIFY(held.held);
    QCOMPARE(held.priceCode, 1);
    QCOMPARE(held.stopPrice, 3500.0);
    QCOMPARE(held.conditionType, int('6'));
    QCOMPARE(held.validity, 0);
    QCOMPARE(held.volume, 2);
    QTRY_VERIFY_WITH_TIMEOUT(localOrder(localNo), 10000);
    const counterwire::Message *counter = localOrder(localNo);
    QCOMPARE(counter->text("ContingentCondition"), std::string("6"));
    QCOMPARE(counter->real("StopPrice"), 3500.0);
    QCOMPARE(counter->text("OrderPriceType"), std::string("8"));
    QCOMPARE(counter->text("TimeCondition"), std::string("3"));
    // Each row follows its own reports: held, each waits for its trigger.
    QTRY_COMPARE_WITH_TIMEOUT(colour(0), QColor(255, 255, 255), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(colour(1), QColor(255, 255, 255), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(cell(0, 3), QStringLiteral("未触发"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(cell(1, 3), QStringLiteral("未触发"), 10000);

    // The market meets the trigger: both orders are placed and fill.
    m_sim.onPeers([this](sim::SimPeers &) { m_tradeAccounts->setMarket(instrument, 3500, 1000, 3501, 1000, 3500); });
    m_counter.setPrice(instrument, 3500);
    QTRY_COMPARE_WITH_TIMEOUT(cell(0, 3), MRVStringUtil::getOrderStatusText(2), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(cell(1, 3), MRVStringUtil::getOrderStatusText(2), 10000);
    QVERIFY(!cell(0, 10).isEmpty());
    QVERIFY(!cell(0, 0).isEmpty());
    // Filled: nothing left to cancel.
    QList<bool> enabled;
    MRVMenuRunner::setChooser([this, &enabled](QMenu *, const QPoint &) -> QAction * {
        enabled << m_list->cancelAction()->isEnabled() << m_list->cancelBatchAction()->isEnabled();
        return nullptr;
    });
    m_table->selectRow(0);
    m_list->orderTableMenuRequestedSlot(QPoint());
    QCOMPARE(enabled, (QList<bool>{false, false}));
    MRVMenuRunner::setChooser([](QMenu *, const QPoint &) -> QAction * { return nullptr; });

    // A rejection turns a row red, a later report white again.
    TD *cloud = both().first();
    MRVOrderModel rejected = m_list->rows().at(0).orderModel;
    rejected.orderStatus = 4;
    m_list->orderError(cloud, OrderErrorSourceCounterOrder, 30, QStringLiteral("x"), rejected);
    QCOMPARE(colour(0), QColor(220, 100, 100));
    m_list->orderError(cloud, OrderErrorSourceCounterAction, 30, QStringLiteral("y"), rejected); // ignored
    QCOMPARE(cell(0, 3), QStringLiteral("x")); // the counter's text
    MRVOrderModel later = rejected;
    later.orderStatus = 3;
    // A whole list that shows the order as the row does leaves the counter's text.
    m_list->orderChanged(cloud, {rejected}, MRVTraderDataManager::OrderChangeAll);
    QCOMPARE(colour(0), QColor(220, 100, 100));
    QCOMPARE(cell(0, 3), QStringLiteral("x"));
    m_list->orderAction(cloud, later);
    QCOMPARE(colour(0), QColor(255, 255, 255));
    QCOMPARE(cell(0, 3), MRVStringUtil::getOrderStatusText(3));
    // A whole list showing another state (a reconnect's) updates the row as a report does.
    MRVOrderModel listed = later;
    listed.orderStatus = 2;
    listed.volumnLeft = 0;
    m_list->orderChanged(cloud, {listed}, MRVTraderDataManager::OrderChangeAll);
    QCOMPARE(cell(0, 3), MRVStringUtil::getOrderStatusText(2));
}

void TestCTPConditionOrderPeer::delayedRowIsWithdrawnAndNeverSent()
{
    MRVOrderInsertTimer *timer = MRVOrderInsertTimer::getInstance();
    timer->setTickInterval(0); // the delayed row waits for the test
    const int waiting = timer->waitingOrderCount();
    confirmAll(1, 5);
    QVERIFY(m_fanOut->sendCondition(order(1), {both().first()}));
    QCOMPARE(m_legs.size(), 1);
    QVERIFY(m_legs.first().delayed);
    QCOMPARE(m_legs.first().customNo & 1, 1); // the flag bit of a delayed order
    QCOMPARE(timer->waitingOrderCount(), waiting + 1);
    QCOMPARE(cell(0, 3), QStringLiteral("延时中"));
    // A new trading day keeps the row: the order goes out on that day, and only its row withdraws it.
    emit MRVOrderGroupManager::instance()->tradingDayChanged(20991231);
    QCOMPARE(m_table->rowCount(), 1);
    QCOMPARE(cell(0, 3), QStringLiteral("延时中"));

    m_table->selectRow(0);
    m_list->cancelOrderActionTriggeredSlot(false);
    QCOMPARE(cell(0, 3), QStringLiteral("延时取消"));
    QCOMPARE(colour(0), QColor(120, 120, 120));
    QCOMPARE(timer->waitingOrderCount(), waiting);
    QVERIFY(m_boxes.isEmpty());
    m_list->cancelOrderActionTriggeredSlot(false);
    QCOMPARE(m_boxes, QStringList{QStringLiteral("无法撤单/选中的挂单无法撤销")});
    QCOMPARE(cloudOrder(m_legs.first().customNo).custom, -1);

    // Timing 1 with 0 seconds goes at once; a waiting row sent at once cannot be withdrawn.
    m_boxes.clear();
    m_legs.clear();
    confirmAll(1, 0);
    QVERIFY(m_fanOut->sendCondition(order(1), {both().first()}));
    QVERIFY(!m_legs.first().delayed);
    QCOMPARE(m_legs.first().customNo & 1, 0);
    QTRY_COMPARE_WITH_TIMEOUT(cloudOrder(m_legs.first().customNo).custom, m_legs.first().customNo, 10000);
}

void TestCTPConditionOrderPeer::sendsInOneSecondKeepTheirRowsAndBatches()
{
    MRVCustomNoSequencer::instance()->setClock([] { return QDateTime(QDate(2026, 12, 14), QTime(21, 0, 0)); });
    confirmAll();
    MRVOrderFanOut::ConditionOrder o = neverMet();
    QVERIFY(m_fanOut->sendCondition(o, both()));
    QVERIFY(m_fanOut->sendCondition(o, both()));
    // An order window's send in the same second.
    MRVOrderFanOut::Params p = MRVOrderFanOut::orderWindowParams();
    QList<int> others;
    p.beforeRequest = [&others](const MRVFanOutLeg &leg) { others << leg.customNo; };
    MRVOrderFanOut orders(p);
    MRVOrderFanOut::Order plain;
    plain.instrument = order().instrument;
    plain.price = 3000;
    plain.volume = 1;
    QVERIFY(orders.send(plain, {both().first()}, false));
    QSet<QPair<QString, int>> keys;
    for (const MRVFanOutLeg &leg : qAsConst(m_legs))
        keys.insert({leg.accountId, leg.customNo});
    keys.insert({QString::number(m_cloud.id), others.first()});
    QCOMPARE(keys.size(), 5);
    QCOMPARE(m_table->rowCount(), 4);
    for (int row = 0; row < 4; ++row)
        QTRY_COMPARE_WITH_TIMEOUT(cell(row, 3), QStringLiteral("未触发"), 10000);

    // "同批次撤单" on the first send's cloud row cancels that send's two orders only.
    m_table->selectRow(0);
    m_list->cancelSameProductPriceOrderActionTriggeredSlot(false);
    QTRY_COMPARE_WITH_TIMEOUT(cell(0, 3), MRVStringUtil::getOrderStatusText(3), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(cell(1, 3), MRVStringUtil::getOrderStatusText(3), 10000);
    // A later order on both connections: once both servers hold it, a cancel of rows 2 and 3 sent
    // by the batch would have been carried out before it.
    others.clear();
    QVERIFY(orders.send(plain, both(), false));
    QCOMPARE(others.size(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(cloudOrder(others.at(0)).custom, others.at(0), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(localOrder(others.at(1)), 10000);
    QCOMPARE(cloudOrder(m_legs.at(2).customNo).status, 0);
    QVERIFY(localOrder(m_legs.at(3).customNo)->text("OrderStatus") != "5");
    QCOMPARE(cell(2, 3), QStringLiteral("未触发"));
    QCOMPARE(cell(3, 3), QStringLiteral("未触发"));
    // A working row: both actions offered.
    QList<bool> enabled;
    MRVMenuRunner::setChooser([this, &enabled](QMenu *, const QPoint &) -> QAction * {
        enabled << m_list->cancelAction()->isEnabled();
        return nullptr;
    });
    m_table->selectRow(2);
    m_list->orderTableMenuRequestedSlot(QPoint());
    QCOMPARE(enabled, QList<bool>{true});
    MRVMenuRunner::setChooser([](QMenu *, const QPoint &) -> QAction * { return nullptr; });
    m_table->selectRow(2);
    m_list->cancelOrderActionTriggeredSlot(false);
    m_table->selectRow(3);
    m_list->cancelOrderActionTriggeredSlot(false);
    QTRY_COMPARE_WITH_TIMEOUT(cell(3, 3), MRVStringUtil::getOrderStatusText(3), 10000);
}

void TestCTPConditionOrderPeer::idsTheServerGivesAgainKeepToTheirBatches()
{
    // The cloud account's server restarts within the day and numbers its orders from 1 again.
    auto restartCloud = [this] {
        auto confirmations = [this] {
            int n = 0;
            m_sim.onPeers([&n](sim::SimPeers &p) {
                for (const sim::RequestFrame &r : p.tradeServer().receivedRequests())
                    n += r.commandId == sim::tradecmd::settlementConfirm;
            });
            return n;
        };
        const int before = confirmations();
        m_sim.onPeers([this](sim::SimPeers &) { m_tradeAccounts->restartNumbering(m_cloud.accountName); });
        QTRY_VERIFY_WITH_TIMEOUT(confirmations() > before, 15000);
        // The states the trader posted before its new login's confirmation reach the hub first.
        QCoreApplication::sendPostedEvents();
        QTRY_COMPARE_WITH_TIMEOUT(int(both().first()->status), int(TraderStatusConfirmed), 15000);
    };
    confirmAll();
    MRVOrderFanOut::ConditionOrder o = neverMet();
    restartCloud();
    QVERIFY(m_fanOut->sendCondition(o, both()));
    for (int row = 0; row < 2; ++row)
        QTRY_COMPARE_WITH_TIMEOUT(cell(row, 3), QStringLiteral("未触发"), 10000);
    // The first send's cloud order is withdrawn, then the server restarts again.
    m_table->selectRow(0);
    m_list->cancelOrderActionTriggeredSlot(false);
    QTRY_COMPARE_WITH_TIMEOUT(cell(0, 3), MRVStringUtil::getOrderStatusText(3), 10000);
    restartCloud();
    QVERIFY(m_fanOut->sendCondition(o, both()));
    for (int row = 2; row < 4; ++row)
        QTRY_COMPARE_WITH_TIMEOUT(cell(row, 3), QStringLiteral("未触发"), 10000);
    QCOMPARE(m_list->rows().at(2).orderModel.m_orderID, m_list->rows().at(0).orderModel.m_orderID);

    // "同批次撤单" on the new cloud order withdraws its own send's two. The first send's local
    // order would be withdrawn first on the same counter connection, so it is seen before the new one.
    m_table->selectRow(2);
    m_list->cancelSameProductPriceOrderActionTriggeredSlot(false);
    QTRY_COMPARE_WITH_TIMEOUT(cloudOrder(m_legs.at(2).customNo).status, 3, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(localOrder(m_legs.at(3).customNo)
                                 && localOrder(m_legs.at(3).customNo)->text("OrderStatus") == "5",
                             10000);
    QVERIFY(localOrder(m_legs.at(1).customNo)->text("OrderStatus") != "5");
    QCOMPARE(cell(1, 3), QStringLiteral("未触发"));
    // On the first send's local order: that send's working one.
    m_table->selectRow(1);
    m_list->cancelSameProductPriceOrderActionTriggeredSlot(false);
    QTRY_COMPARE_WITH_TIMEOUT(cell(1, 3), MRVStringUtil::getOrderStatusText(3), 10000);
    QVERIFY(localOrder(m_legs.at(1).customNo)->text("OrderStatus") == "5");
}

void TestCTPConditionOrderPeer::aNumberBackAfterAWeekKeepsItsOwnRow()
{
    // The same weekday and time a week apart, each the first send of its second: one number.
    QDateTime at(QDate(2099, 1, 5), QTime(21, 30, 0));
    MRVCustomNoSequencer::instance()->setClock([&at] { return at; });
    confirmAll();
    MRVOrderFanOut::ConditionOrder o = neverMet();
    TD *cloud = both().first();
    QVERIFY(m_fanOut->sendCondition(o, {cloud}));
    QTRY_COMPARE_WITH_TIMEOUT(cell(0, 3), QStringLiteral("未触发"), 10000);
    at = at.addDays(7);
    o.triggerPrice = 9100;
    QVERIFY(m_fanOut->sendCondition(o, {cloud}));
    QCOMPARE(m_legs.size(), 2);
    QCOMPARE(m_legs.at(1).customNo, m_legs.at(0).customNo);
    QCOMPARE(m_table->rowCount(), 2);
    QCOMPARE(m_list->rows().at(1).triggerPrice, 9100.0);
    QTRY_COMPARE_WITH_TIMEOUT(cell(1, 3), QStringLiteral("未触发"), 10000);

    // A cancel from the new row reaches the new order, and its report only the new row.
    m_table->selectRow(1);
    m_list->cancelOrderActionTriggeredSlot(false);
    QTRY_COMPARE_WITH_TIMEOUT(cell(1, 3), MRVStringUtil::getOrderStatusText(3), 10000);
    QCOMPARE(cell(0, 3), QStringLiteral("未触发"));

    // The next user finds the list empty.
    emit MRVUserManager::instance()->signalLoggedOut();
    QCOMPARE(m_table->rowCount(), 0);
    QVERIFY(m_list->rows().isEmpty());
}

// A "永久有效" order still working at the trade server lives on past the logout and the trading
// day: its row stays, and its later reports still find it.
void TestCTPConditionOrderPeer::longTermOrderStaysInViewAcrossLogoutAndDay()
{
    QDateTime at(QDate(2099, 2, 3), QTime(10, 0, 0));
    MRVCustomNoSequencer::instance()->setClock([&at] { return at; });
    confirmAll();
    MRVOrderFanOut::ConditionOrder o = neverMet();
    TD *cloud = both().first();
    QVERIFY(m_fanOut->sendCondition(o, {cloud})); // today only
    o.validTimeRange = ConditionValidLongTerm;
    QVERIFY(m_fanOut->sendCondition(o, {cloud}));
    QVERIFY(m_fanOut->sendCondition(o, {cloud})); // cancelled before the logout
    QCOMPARE(m_legs.size(), 3);
    for (int row = 0; row < 3; ++row)
        QTRY_COMPARE_WITH_TIMEOUT(cell(row, 3), QStringLiteral("未触发"), 10000);
    m_table->selectRow(2);
    m_list->cancelOrderActionTriggeredSlot(false);
    QTRY_COMPARE_WITH_TIMEOUT(cell(2, 3), MRVStringUtil::getOrderStatusText(3), 10000);
    // The cancel's push carries no trigger: the order keeps its own, in the list and in the data
    // hub ("预止损" of "委托").
    QCOMPARE(m_list->rows().at(2).orderModel.stopPrice, o.triggerPrice);
    const auto cancelled = std::find_if(cloud->orders.cbegin(), cloud->orders.cend(),
                                        [this](const MRVOrderModel &x) { return x.custom == m_legs.at(2).customNo; });
    QVERIFY(cancelled != cloud->orders.cend());
    QCOMPARE(cancelled->orderStatus, 3);
    QCOMPARE(cancelled->stopPrice, o.triggerPrice);
    const int longTerm = m_legs.at(1).customNo;

    emit MRVUserManager::instance()->signalLoggedOut();
    QCOMPARE(m_table->rowCount(), 1);
    QCOMPARE(m_list->rows().size(), 1);
    QCOMPARE(m_list->rows().first().customNo, longTerm);
    QCOMPARE(cell(0, 3), QStringLiteral("未触发"));

    // The next trading day: still there, and its cancel's report reaches it.
    at = at.addDays(1);
    emit MRVOrderGroupManager::instance()->tradingDayChanged(20990204);
    QCOMPARE(m_table->rowCount(), 1);
    m_table->selectRow(0);
    m_list->cancelOrderActionTriggeredSlot(false);
    QTRY_COMPARE_WITH_TIMEOUT(cell(0, 3), MRVStringUtil::getOrderStatusText(3), 10000);
    QCOMPARE(cloudOrder(longTerm).status, 3);

    // Ended, it goes with the next logout.
    emit MRVUserManager::instance()->signalLoggedOut();
    QCOMPARE(m_table->rowCount(), 0);
}

// A new start of the terminal over the same peers: the accounts stop (the process ends), start again
// and a new list is made. The long-term orders held at both peers come back into it, waiting for
// their trigger, and cancel from there; the day's orders do not. "委托" shows the held ones with
// their trigger.
void TestCTPConditionOrderPeer::longTermOrdersComeBackAfterARestart()
{
    MRVUserManager *users = MRVUserManager::instance();
    const auto restore = qScopeGuard([users] {
        users->logout();
        users->setLoginType(NobodyLoggedIn);
    });
    users->login(44, QStringLiteral("fourth"), QStringLiteral("t4"), QStringLiteral("r4"));
    users->stopRefreshTimer();
    users->setLoginType(MultipleAccountLogin);
    confirmAll();
    MRVOrderFanOut::ConditionOrder o = neverMet();
    QVERIFY(m_fanOut->sendCondition(o, both())); // the day's
    o.validTimeRange = ConditionValidLongTerm;
    o.triggerPrice = 9100;
    QVERIFY(m_fanOut->sendCondition(o, both()));
    QCOMPARE(m_legs.size(), 4);
    for (int row = 0; row < 4; ++row)
        QTRY_COMPARE_WITH_TIMEOUT(cell(row, 3), QStringLiteral("未触发"), 10000);
    const int cloudNo = m_legs.at(2).customNo;
    const int localNo = m_legs.at(3).customNo;
    // A long-term cloud order whose trigger the market already meets: placed at once at its price,
    // below the market, where it rests. It waits for no trigger any more, in "委托" either.
    MRVOrderFanOut::ConditionOrder met = o;
    met.triggerMode = ConditionTriggerGreater;
    met.triggerPrice = 1;
    met.priceInputMode = ConditionPriceCustom;
    met.priceText = QStringLiteral("3000");
    QVERIFY(m_fanOut->sendCondition(met, {both().first()}));
    const int metNo = m_legs.last().customNo;
    QTRY_COMPARE_WITH_TIMEOUT(cloudOrder(metNo).held, false, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(cell(4, 3), MRVStringUtil::getOrderStatusText(0), 10000);
    const auto detailStatus = [](const TD *td, int custom) {
        for (const MRVOrderModel &x : td->orders) {
            if (x.custom == custom)
                return AccountDetailOrder::orderCells(x, td->account.accountName, td->account.id).at(3);
        }
        return QString();
    };
    QCOMPARE(detailStatus(both().first(), metNo), MRVStringUtil::getOrderStatusText(0));

    // The process ends: its fan-out (with the answers it still waits for) and list with it, its
    // sessions with the accounts' stop.
    const QList<MRVFanOutLeg> legs = m_legs;
    m_fanOut.reset();
    m_list.reset();
    m_table.reset();
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    for (const MRVHttpAccount &a : {m_cloud, m_local}) {
        MRVAccountCommands::forRoad(a.road())->stopAccounts({a}, nullptr, {});
        QTRY_VERIFY_WITH_TIMEOUT(hub->findTraderDataByAccountID(a.id)->status != TraderStatusConfirmed, 10000);
    }
    for (const MRVHttpAccount &a : {m_cloud, m_local}) {
        MRVAccountCommands::forRoad(a.road())->startAccounts({a}, nullptr, {});
        QTRY_COMPARE_WITH_TIMEOUT(int(hub->findTraderDataByAccountID(a.id)->status), int(TraderStatusConfirmed), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(hub->findTraderDataByAccountID(a.id)->ordersListed, 10000);
    }
    init(); // the new process's fan-out and list
    QCOMPARE(m_list->rows().size(), 2);
    QSet<QString> accounts;
    for (int row = 0; row < 2; ++row) {
        const CTPConditionOrderList::ProcessedConditionOrderTableInfo &r = m_list->rows().at(row);
        accounts.insert(r.accountId);
        QCOMPARE(r.customNo, r.accountId == QString::number(m_cloud.id) ? cloudNo : localNo);
        QCOMPARE(cell(row, 3), QStringLiteral("未触发"));
        // Priced by the instrument's product, of which this suite loads none: three decimals.
        QCOMPARE(cell(row, 6), QStringLiteral("大于 9100.000"));
        QCOMPARE(cell(row, 7), QStringLiteral("对手价"));
        QCOMPARE(cell(row, 9), MRVStringUtil::getValidTimeRangeText(ConditionValidLongTerm));
    }
    QCOMPARE(accounts, (QSet<QString>{QString::number(m_cloud.id), QString::number(m_local.id)}));

    // "委托" of both accounts: the held orders wait for their trigger, shown with it.
    QSet<int> sent;
    for (const MRVFanOutLeg &leg : legs)
        sent.insert(leg.customNo);
    sent.remove(metNo);
    int heldRows = 0;
    for (const TD *td : both()) {
        for (const MRVOrderModel &x : td->orders) {
            if (!sent.contains(x.custom) || x.orderStatus != 0)
                continue;
            const QStringList cells = AccountDetailOrder::orderCells(x, td->account.accountName, td->account.id);
            QCOMPARE(cells.at(3), QStringLiteral("未触发"));
            QCOMPARE(cells.at(6), QStringLiteral("对手价"));
            const double stop = cells.at(13).toDouble();
            QVERIFY2(stop == 9000 || stop == 9100, qPrintable(cells.at(13)));
            ++heldRows;
        }
    }
    QCOMPARE(heldRows, 4);

    // Cancelled from the rows that came back.
    for (int row = 0; row < 2; ++row) {
        m_table->selectRow(row);
        m_list->cancelOrderActionTriggeredSlot(false);
    }
    for (int row = 0; row < 2; ++row)
        QTRY_COMPARE_WITH_TIMEOUT(cell(row, 3), MRVStringUtil::getOrderStatusText(3), 10000);
    QCOMPARE(cloudOrder(cloudNo).status, 3);
    QVERIFY(m_boxes.isEmpty());
}

void TestCTPConditionOrderPeer::accountOfNoRoadCancelsOnTheCloud()
{
    // An account that is neither local nor cloud sends on the cloud; the list cancels it there.
    TD *account = both().first();
    const qint8 road = account->account.localRemoteType;
    account->account.localRemoteType = 0;
    confirmAll();
    MRVOrderFanOut::ConditionOrder o = neverMet();
    const bool sent = m_fanOut->sendCondition(o, {account});
    account->account.localRemoteType = road;
    QVERIFY(sent);
    QTRY_COMPARE_WITH_TIMEOUT(cell(0, 3), QStringLiteral("未触发"), 10000);
    account->account.localRemoteType = 0;
    m_table->selectRow(0);
    m_list->cancelOrderActionTriggeredSlot(false);
    account->account.localRemoteType = road;
    QVERIFY(m_boxes.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(cell(0, 3), MRVStringUtil::getOrderStatusText(3), 10000);
    QCOMPARE(cloudOrder(m_legs.first().customNo).status, 3);
}

void TestCTPConditionOrderPeer::completions_data()
{
    // Who answers the row's request, and in which state its account is:
    // - "server": the trade server, its reply code scripted;
    // - "noTrader", "noUnit": the cloud or local engine for an account the hub holds as confirmed
    //   but the engine does not carry;
    // - "stopping": the cloud engine for a trader whose stop reached it just before the request
    //   (the hub has not heard of it yet);
    // - "silent": nobody in time (the server reads the request and never answers);
    // - "unitStopped": the local engine for a unit stopped just before the send (the hub has not
    //   heard of it yet);
    // - "qsCounter": the counter adapter of a "QS" unit, which has no conditional orders;
    // - "objectGone": the local engine for a confirmed unit whose counter object is gone.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("reply");
    QTest::addColumn<QString>("line");
    const QString replyError = QStringLiteral("3:用户A001在CTP条件单下单时返回了错误，%1");
    for (int code : {-1, -10, -20, -21, -100}) {
        QTest::newRow(qPrintable(QStringLiteral("server %1").arg(code)))
            << QStringLiteral("server") << code << replyError.arg(MRVStringUtil::getOrderInsertResultText(code));
    }
    const QString serverError = QStringLiteral("3:用户%1在CTP条件单下单时返回了服务器端错误，%2");
    QTest::newRow("cloud -1000") << QStringLiteral("noTrader") << 0
                                 << serverError.arg(QStringLiteral("noTrader"), QStringLiteral("未能找到该账户"));
    QTest::newRow("cloud -999") << QStringLiteral("stopping") << 0
                                << serverError.arg(QStringLiteral("A002"), QStringLiteral("账户连接状态错误"));
    // Nothing answered: no refusal, the order may have reached the server.
    QTest::newRow("cloud -9999") << QStringLiteral("silent") << 0
                                 << QStringLiteral("3:用户A001条件单下单未收到应答，条件单可能已送达，请以条件单回报为准");
    QTest::newRow("local -1") << QStringLiteral("unitStopped") << 0
                              << serverError.arg(QStringLiteral("880002"), QStringLiteral("账户连接状态错误"));
    QTest::newRow("local -2") << QStringLiteral("noUnit") << 0
                              << serverError.arg(QStringLiteral("noUnit"), QStringLiteral("未能找到该账户"));
    // The counter adapter's reason, not the code's text.
    QTest::newRow("local -3") << QStringLiteral("qsCounter") << 0
                              << serverError.arg(QStringLiteral("880003"), QStringLiteral("该柜台不提供CTP条件单"));
    QTest::newRow("local -4") << QStringLiteral("objectGone") << 0
                              << serverError.arg(QStringLiteral("880003"), QStringLiteral("未能找到该账户的CTP对象"));
}

void TestCTPConditionOrderPeer::completions()
{
    QFETCH(QString, answer);
    QFETCH(int, reply);
    QFETCH(QString, line);
    sim::TradeReplyScript script;
    if (answer == QLatin1String("server"))
        script.code = reply;
    if (answer == QLatin1String("silent"))
        script.fault = sim::Fault::NeverAnswer;
    m_sim.onPeers([script](sim::SimPeers &p) { p.trade().setScript(sim::tradecmd::conditionOrder, script); });
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    MRVHttpAccount account = m_cloud; // the account of the one confirmed row
    std::function<void()> beforeSend;
    std::function<void()> afterAnswer;
    if (answer.startsWith(QLatin1String("no"))) {
        account = answer == QLatin1String("noTrader")
                      ? peerAccount(760, 2, QStringLiteral("noTrader"), cloudPassword)
                      : peerAccount(860, 1, QStringLiteral("noUnit"), QStringLiteral("1"));
        hub->addAccount(account)->status = TraderStatusConfirmed;
        afterAnswer = [hub, account] { hub->removeAccount(account); };
    } else if (answer == QLatin1String("stopping")) {
        account = m_cloudStopping;
        QVERIFY(started(account));
        // Queued to the trader manager ahead of the request, which finds the trader stopped.
        beforeSend = [account] { MRVTraderManager::getInstance()->stopTrading({account}, nullptr); };
    } else if (answer == QLatin1String("unitStopped")) {
        account = m_localStopping;
        QVERIFY(started(account));
        // The unit's own stop, with which the manager's stop begins (the manager's wait that follows
        // lets the hub hear of it).
        LOCTradeProcessUnit *unit = LOCTradeProcessManager::getInstance()->getProcessUnit(QString::number(account.id));
        QVERIFY(unit);
        beforeSend = [unit] { QVERIFY(unit->stopProcessUnit()); };
    } else if (answer == QLatin1String("qsCounter") || answer == QLatin1String("objectGone")) {
        account = m_localQs;
        QVERIFY(qsUnitStarted());
        if (answer == QLatin1String("objectGone")) {
            m_qsAdapter->gone = true;
            afterAnswer = [this] { m_qsAdapter->gone = false; }; // before the unit's stop releases it
        }
    }
    const auto cleanUp = qScopeGuard([&] {
        if (afterAnswer)
            afterAnswer();
    });
    UserLogRecorder log;
    m_confirm = [account](const CTPConditionOrderConfirmInfo &, QList<CTPConditionOrderConfirmAccountResult> *rows) {
        rows->append({QString::number(account.id), account.accountName, 1, 0, 0});
        return true;
    };
    if (beforeSend)
        beforeSend();
    QVERIFY(m_fanOut->sendCondition(order(1), {both().first()}));
    QTRY_VERIFY2_WITH_TIMEOUT(log.contains(line), qPrintable(log.lines().join('\n')), 10000);
}

// The trade server holds the conditional order and reports it, then its answer is lost: the row
// stays the working order its report showed, and its cancel reaches the server.
void TestCTPConditionOrderPeer::noAnswerIsNoRefusal()
{
    m_sim.onPeers([](sim::SimPeers &p) {
        sim::TradeReplyScript held;
        held.holdAnswer = true;
        p.trade().setScript(sim::tradecmd::conditionOrder, held);
    });
    confirmAll();
    MRVOrderFanOut::ConditionOrder o = neverMet();
    QVERIFY(m_fanOut->sendCondition(o, {both().first()}));
    QTRY_COMPARE_WITH_TIMEOUT(cell(0, 3), QStringLiteral("未触发"), 10000);
    UserLogRecorder log;
    m_sim.onPeers([](sim::SimPeers &p) { p.trade().closeUnanswered(); });
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("3:用户A001条件单下单未收到应答，条件单可能已送达，请以条件单回报为准")),
                             10000);
    QCOMPARE(cell(0, 3), QStringLiteral("未触发"));
    QCOMPARE(colour(0), QColor(255, 255, 255));
    m_table->selectRow(0);
    m_list->cancelOrderActionTriggeredSlot(false);
    QVERIFY(m_boxes.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(cell(0, 3), MRVStringUtil::getOrderStatusText(3), 10000);
    QCOMPARE(cloudOrder(m_legs.first().customNo).status, 3);
}

void TestCTPConditionOrderPeer::accountsNotReadyOrGone()
{
    UserLogRecorder log;
    TD *cloud = both().first();
    const MRVTraderStatus status = cloud->status;
    cloud->status = MRVTraderStatus(3);
    confirmAll();
    QVERIFY(!m_fanOut->sendCondition(order(1), {cloud}));
    cloud->status = status;
    QTRY_VERIFY(log.contains(QStringLiteral("3:账户A001当前状态为正在确认，无法下单")));
    QCOMPARE(m_table->rowCount(), 0);

    // A confirmed row whose account the hub no longer has is skipped, on both roads.
    for (int seconds : {0, 5}) {
        m_confirm = [seconds](const CTPConditionOrderConfirmInfo &, QList<CTPConditionOrderConfirmAccountResult> *rows) {
            rows->append({QStringLiteral("999999"), QStringLiteral("Z009"), 1, 1, seconds});
            return true;
        };
        log.clear();
        QVERIFY(!m_fanOut->sendCondition(order(1), {cloud}));
        QTRY_VERIFY(log.contains(QStringLiteral("3:账户Z009的状态数据无法取得")));
    }
    QCOMPARE(m_table->rowCount(), 0);
}

void TestCTPConditionOrderPeer::confirmationCountsOnlyWhatGoesOut()
{
    // A stopped cloud account can take conditional orders, so it keeps its row; its order is
    // refused, so "共N手" leaves it out, as the window's total does.
    TD *cloud = both().first();
    TD *local = both().last();
    const MRVTraderStatus status = cloud->status;
    cloud->status = TraderStatusDisconnected;
    const auto restore = qScopeGuard([cloud, status] { cloud->status = status; });
    QString total;
    QStringList names;
    CTPConditionOrderConfirmDialog::setRunner([&](CTPConditionOrderConfirmDialog *d) {
        d->show();
        total = d->findChild<QLabel *>(QStringLiteral("lblOrderVolumeTotal"))->text();
        for (const QLabel *label : d->findChildren<QLabel *>())
            names << label->text();
        QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("okButton")), Qt::LeftButton);
        return d->result();
    });
    UserLogRecorder log;
    MRVOrderFanOut::ConditionOrder o = neverMet();
    o.volume = 2;
    QVERIFY(m_fanOut->sendCondition(o, {cloud, local}));
    QVERIFY(names.contains(QStringLiteral("A001")) && names.contains(QStringLiteral("880001")));
    QCOMPARE(total, QStringLiteral("共2手"));
    QTRY_VERIFY(log.contains(QStringLiteral("3:账户A001当前状态为已断开，无法下单")));
    QCOMPARE(m_legs.size(), 1);
    QCOMPARE(m_legs.first().accountId, local->id);
    QTRY_VERIFY_WITH_TIMEOUT(localOrder(m_legs.first().customNo), 10000);
    QCOMPARE(localOrder(m_legs.first().customNo)->integer("VolumeTotalOriginal"), 2);
}

void TestCTPConditionOrderPeer::manyRowsGoOutASlicePerTurn()
{
    // Confirmed rows of accounts the hub does not hold: each is refused with its line, so the lines
    // show which rows ran and in which order.
    const int count = MRVOrderFanOut::accountsPerTurn + 5;
    m_confirm = [count](const CTPConditionOrderConfirmInfo &, QList<CTPConditionOrderConfirmAccountResult> *rows) {
        for (int i = 0; i < count; ++i)
            rows->append({QString::number(990000 + i), QStringLiteral("Z%1").arg(i), 1, 0, 0});
        return true;
    };
    UserLogRecorder log;
    QVERIFY(m_fanOut->sendCondition(order(1), {both().first()})); // rows still wait to go out
    QCOMPARE(m_fanOut->waitingAccounts(), 5);
    QTRY_COMPARE(m_fanOut->waitingAccounts(), 0);
    QStringList expected;
    for (int i = 0; i < count; ++i)
        expected << QStringLiteral("3:账户Z%1的状态数据无法取得").arg(i);
    QTRY_COMPARE(log.lines(), expected);
    QCOMPARE(m_table->rowCount(), 0);
}

void TestCTPConditionOrderPeer::sendTwoTriggeredLocalOrders(TD *local)
{
    m_counter.setPrice(instrument, 3480);
    confirmAll();
    MRVOrderFanOut::ConditionOrder o = order(1);
    o.priceInputMode = ConditionPriceCustom;
    o.priceText = QStringLiteral("3490");
    QVERIFY(m_fanOut->sendCondition(o, {local}));
    QVERIFY(m_fanOut->sendCondition(o, {local}));
    QCOMPARE(m_legs.size(), 2);
    for (const MRVFanOutLeg &leg : qAsConst(m_legs))
        QTRY_VERIFY_WITH_TIMEOUT(localOrder(leg.customNo), 10000);
    m_counter.setPrice(instrument, 3505);
}

// On the local road a triggered order that rests unfilled keeps the triggered state: the list and
// the orders tab cancel it all the same, and the cancel reaches the counter.
void TestCTPConditionOrderPeer::triggeredLocalOrderIsCancelledFromTheListAndTheOrdersTab()
{
    AccountDetailOrder ordersTab;
    TD *local = both().last();
    ordersTab.selectedAccountChanged({local->account});
    // Twice, one for each place to cancel from.
    sendTwoTriggeredLocalOrders(local);
    if (QTest::currentTestFailed())
        return;
    const QString triggered = MRVStringUtil::getOrderStatusText(5);
    QTRY_COMPARE_WITH_TIMEOUT(cell(0, 3), triggered, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(cell(1, 3), triggered, 10000);
    for (const MRVFanOutLeg &leg : qAsConst(m_legs))
        QCOMPARE(localOrder(leg.customNo)->text("OrderStatus"), std::string("3"));

    // From the list: the menu offers the cancel, and it reaches the counter.
    QList<bool> enabled;
    MRVMenuRunner::setChooser([this, &enabled](QMenu *, const QPoint &) -> QAction * {
        enabled << m_list->cancelAction()->isEnabled();
        return nullptr;
    });
    auto restoreChooser = qScopeGuard([] { MRVMenuRunner::setChooser([](QMenu *, const QPoint &) -> QAction * { return nullptr; }); });
    m_table->selectRow(0);
    m_list->orderTableMenuRequestedSlot(QPoint());
    QCOMPARE(enabled, QList<bool>{true});
    m_list->cancelOrderActionTriggeredSlot(false);
    QTRY_COMPARE_WITH_TIMEOUT(localOrder(m_legs.at(0).customNo)->text("OrderStatus"), std::string("5"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(cell(0, 3), MRVStringUtil::getOrderStatusText(3), 10000);

    // From the orders tab: its row offers the cancel, and it reaches the counter.
    const int custom = m_legs.at(1).customNo;
    const auto tabRow = [&ordersTab, local, custom] {
        for (int i = 0; i < ordersTab.rows().size(); ++i) {
            const AccountDetailOrder::OrderTableData &r = ordersTab.rows().at(i);
            if (r.accountId == local->account.id && r.order.custom == custom && r.order.orderStatus == 5)
                return i;
        }
        return -1;
    };
    QTRY_VERIFY_WITH_TIMEOUT(tabRow() >= 0, 10000);
    QVERIFY(ordersTab.canCancelOrder(tabRow()));
    const QString sysId = ordersTab.rows().at(tabRow()).order.sysID;
    QTableWidget *table = ordersTab.table();
    const auto selectShown = [table, sysId] {
        for (int r = 0; r < table->rowCount(); ++r) {
            if (table->item(r, 14) && table->item(r, 14)->text() == sysId) {
                table->selectRow(r);
                return true;
            }
        }
        return false;
    };
    QVERIFY(!sysId.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(selectShown(), 10000);
    ordersTab.cancelAction()->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(localOrder(custom)->text("OrderStatus"), std::string("5"), 10000);
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join(',')));
    m_counter.setPrice(instrument, 3480);
}

// Two triggered local orders resting at the counter are working wherever working orders are counted,
// listed or cancelled: the ladder's records count them and "撤全部" cancels them at the counter; the
// orders tab's "挂单" lists them with what is left to cancel.
void TestCTPConditionOrderPeer::triggeredLocalOrdersAreWorkingInTheLadderAndTheOrdersTab()
{
    TD *local = both().last();
    // A tab made after the login: the account's state as the hub's replay gives it once the tab
    // holds the account.
    AccountDetailOrder ordersTab;
    ordersTab.selectedAccountChanged({local->account});
    ordersTab.statusChanged(local, local->status);
    sendTwoTriggeredLocalOrders(local);
    if (QTest::currentTestFailed())
        return;
    const auto triggeredInHub = [this, local] {
        int n = 0;
        for (const MRVOrderModel &kept : local->orders) {
            for (const MRVFanOutLeg &leg : qAsConst(m_legs))
                n += kept.custom == leg.customNo && kept.orderStatus == 5;
        }
        return n;
    };
    QTRY_COMPARE_WITH_TIMEOUT(triggeredInHub(), 2, 10000);

    // The orders tab: "挂单" lists both, each with its lot left to cancel.
    ordersTab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ordersTab));
    auto *workingFilter = ordersTab.findChild<QRadioButton *>(QStringLiteral("rdoActiveOrder"));
    QVERIFY(workingFilter);
    QTest::mouseClick(workingFilter, Qt::LeftButton, Qt::NoModifier, QPoint(8, workingFilter->height() / 2));
    QCOMPARE(ordersTab.orderFilter(), int(AccountDetailOrder::WorkingOrders));
    const auto listed = [this, &ordersTab] {
        QStringList left;
        for (const AccountDetailOrder::OrderTableData &r : ordersTab.rows()) {
            for (const MRVFanOutLeg &leg : qAsConst(m_legs)) {
                if (r.order.custom == leg.customNo)
                    left << AccountDetailOrder::orderCells(r.order, r.accountName, r.accountId).at(8);
            }
        }
        return left;
    };
    QTRY_COMPARE(listed(), QStringList({"1", "1"}));

    // The ladder's copy of the account: both count as working buys and are its cancels' targets.
    ClickPriceAccountRecords records;
    records.replayAccount(*local);
    QVERIFY(records.workingVolumes(instrument).first >= 2);
    const QList<ClickPriceAccountRecords::CancelTarget> targets =
        records.cancelTargets(instrument, ClickPriceAccountRecords::anyDirection);
    QSet<QString> ids;
    for (const ClickPriceAccountRecords::CancelTarget &t : targets)
        ids << t.orderId;
    for (const MRVOrderModel &kept : local->orders) {
        if (kept.orderStatus == 5)
            QVERIFY2(ids.contains(kept.m_orderID), qPrintable(kept.m_orderID));
    }
    // "撤全部" sends those targets through the fan-out: the counter cancels both.
    m_fanOut->cancelOrders(targets);
    for (const MRVFanOutLeg &leg : qAsConst(m_legs))
        QTRY_COMPARE_WITH_TIMEOUT(localOrder(leg.customNo)->text("OrderStatus"), std::string("5"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(triggeredInHub(), 0, 10000);
}

void TestCTPConditionOrderPeer::screenshot()
{
    confirmAll();
    MRVOrderFanOut::ConditionOrder o = order(2);
    o.triggerPrice = 9100;
    QVERIFY(m_fanOut->sendCondition(o, both()));
    MRVOrderInsertTimer::getInstance()->setTickInterval(0);
    confirmAll(1, 30);
    QVERIFY(m_fanOut->sendCondition(o, both()));
    QTRY_COMPARE_WITH_TIMEOUT(colour(1), QColor(255, 255, 255), 10000);
    m_table->resize(1000, 220);
    m_table->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_table.get()));
    QVERIFY(m_table->grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/ctpconditionorderlist.png")));
    // Leave nothing waiting for the next test.
    for (int row = 2; row < 4; ++row) {
        m_table->selectRow(row);
        m_list->cancelOrderActionTriggeredSlot(false);
    }
}

QTEST_MAIN(TestCTPConditionOrderPeer)
#include "tst_ctpconditionorderpeer.moc"
