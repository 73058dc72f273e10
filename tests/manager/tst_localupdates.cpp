/*
 * Checks how the hub turns the signals of the local trade process into stored records and listener
 * calls. The tests emit those signals for account "5", then compare the account's TraderData and
 * the texts that Recorder noted, so one list shows which calls came, in what order and with what
 * content. The hub is connected once for the run, while each test and data row starts with an
 * emptied hub, a new account and a reset recorder. Except for positions, results are read right
 * after the emit, so they rely on direct delivery. The converter functions are also checked on
 * their own.
 */
#include "localctp/localmanager/loctradeprocessmanager.h"
#include "manager/itraderdatasingleaccountlistener.h"
#include "manager/mrvlocalrecordconverter.h"
#include "manager/mrvtraderdatamanager.h"
#include "manager/mrvmetatypes.h"
#include "support/logcapture.h"
#include "support/testworkspace.h"
#include "trade/mrvtradermanager.h"

#include <QtTest>

// Notes each listener call as a short text: a word, then for lists the change kind as a number and
// the count of records passed. For example "orders 2 1" is change kind 2 with one order. init()
// resets it by assignment, so it has to stay copyable.
class Recorder : public ITraderDataSingleAccountListener
{
public:
    QStringList calls;
    // Holds the first order of the last non-empty list, or the order of the last error or action,
    // whichever came later.
    MRVOrderModel lastOrder;
    QList<MRVInvestorPositionModel> lastPositions;

    void statusChanged(MRVTraderDataManager::TraderData *, MRVTraderStatus s) override
    {
        calls << QStringLiteral("status %1").arg(int(s));
    }
    void accountChanged(MRVTraderDataManager::TraderData *, const MRVAccountModel &f,
                        MRVTraderDataManager::AccountChangeType k) override
    {
        // The amount is formatted as a double without trailing zeros, so 8.0 is noted as "8".
        calls << QStringLiteral("funds %1 %2").arg(int(k)).arg(f.available);
    }
    void positionChanged(MRVTraderDataManager::TraderData *, const QList<MRVInvestorPositionModel> &p,
                         MRVTraderDataManager::PositionChangeType k) override
    {
        calls << QStringLiteral("positions %1 %2").arg(int(k)).arg(p.size());
        lastPositions = p;
    }
    void orderChanged(MRVTraderDataManager::TraderData *, const QList<MRVOrderModel> &o,
                      MRVTraderDataManager::OrderChangeType k) override
    {
        calls << QStringLiteral("orders %1 %2").arg(int(k)).arg(o.size());
        if (!o.isEmpty())
            lastOrder = o.first();
    }
    void orderError(MRVTraderDataManager::TraderData *, TradeOrderErrorSourceType s, int id, QString,
                    const MRVOrderModel &o) override
    {
        // Source, error id and order id in this sequence: "orderError 1 8 o1" is source 1, error
        // 8, order o1.
        calls << QStringLiteral("orderError %1 %2 %3").arg(int(s)).arg(id).arg(o.m_orderID);
        lastOrder = o;
    }
    void orderAction(MRVTraderDataManager::TraderData *, const MRVOrderModel &o) override
    {
        calls << QStringLiteral("orderAction %1").arg(o.m_orderID);
        lastOrder = o;
    }
    void orderActionError(MRVTraderDataManager::TraderData *, TradeOrderErrorSourceType, int, QString,
                          const MRVOrderModel &) override
    {
        // Noted without details, so a refused cancel and a cancel error give the same text.
        calls << QStringLiteral("actionError");
    }
    void tradeChanged(MRVTraderDataManager::TraderData *, const QList<MRVTradeModel> &t,
                      MRVTraderDataManager::TradeChangeType k) override
    {
        calls << QStringLiteral("trades %1 %2").arg(int(k)).arg(t.size());
    }
    void settlementInfoReceived(MRVTraderDataManager::TraderData *, const LOCSettlementInfo &s) override
    {
        calls << QStringLiteral("settlement %1").arg(s.m_content);
    }
};

// Builds an order whose direction, offset and hedge all convert to values other than 0, so a field
// left at zero is noticed. The status is a character code, '0' unless given.
static LOCOrderModel locOrder(const QString &id, char status = '0')
{
    LOCOrderModel o;
    o.m_orderID = id;
    o.m_instrumentID = "cu2410";
    o.m_directionType = LOC_D_Sell;
    o.m_offsetType = LOC_OF_CloseToday;
    o.m_hedgeType = LOC_HF_Hedge;
    o.m_orderStatus = LOCOrderStatusType(status);
    o.m_price = 3456.7;
    o.m_volume = 5;
    o.m_volumeLeft = 5;
    o.m_custom = 347875376;
    o.m_isLocal = true;
    return o;
}

// The direction is a character: '0' for long, '1' for short. The market value 9.5 is there to show
// whether a path takes it over as option value or leaves that at 0.
static LOCInvestorPositionModel locPosition(const QString &instrument, char direction, int volume)
{
    LOCInvestorPositionModel p;
    p.m_instrumentID = instrument;
    p.m_directionType = LOCTradeDirectionType(direction);
    p.m_position = volume;
    p.m_tdPosition = volume;
    p.m_marketValue = 9.5;
    return p;
}

class TestLocalUpdates : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void codeTables_data();
    void codeTables();
    void conversions();
    void statusAndFunds();
    void initialListsAppend();
    void orders();
    void orderErrors_data();
    void orderErrors();
    void trades();
    void positions();
    void settlementIsPassedOnNotKept();

private:
    MRVTraderDataManager *hub() { return MRVTraderDataManager::getInstance(); }
    LOCTradeProcessManager *local() { return LOCTradeProcessManager::getInstance(); }
    // Handles the events pending in this thread. positions() calls it after each emit, so a change
    // passed on through the event loop has arrived before the checks.
    void deliver() { QCoreApplication::processEvents(); }

    TestWorkspace m_workspace;
    Recorder m_listener;
    // Belongs to the hub and is valid for one test only: init() clears the accounts and fetches a
    // new entry.
    MRVTraderDataManager::TraderData *m_td = nullptr;
};

void TestLocalUpdates::initTestCase()
{
    registerSharedMetaTypes();
    MRVTraderManager::getInstance()->init();
    // Done once and not in init(), as repeating a plain Qt connect would deliver each signal
    // several times.
    hub()->initConnections();
}

void TestLocalUpdates::init()
{
    // Drops the account of the previous test. The expected 0 means that no account was still
    // running, so a test that sets the status to confirmed has to bring it down again, as
    // statusAndFunds does.
    QCOMPARE(hub()->stopAndClearAllAccounts(), 0);
    MRVHttpAccount a;
    // The signals name this account by the text "5", so the id and the emits have to agree.
    a.id = 5;
    a.localRemoteType = 1;
    m_td = hub()->addAccount(a);
    m_listener = Recorder();
    hub()->addListener(&m_listener);
    // Drops whatever addListener itself reported, so the lists compared later hold the test's own
    // calls only.
    m_listener.calls.clear();
}

void TestLocalUpdates::cleanup()
{
    // Must happen before the next init() overwrites the recorder, and before it is destroyed,
    // since the hub holds its address.
    hub()->removeListener(&m_listener);
}

// D, O, H and S rows pass character codes, so '0' is 48, while E rows pass plain numbers. Only S
// and E can refuse a code, marked -1; D and H fall back to a value instead.
void TestLocalUpdates::codeTables_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("expected"); // -1: not converted

    QTest::newRow("D buy") << "D" << int('0') << 0;
    QTest::newRow("D sell") << "D" << int('1') << 1;
    // Whatever is not '0' counts as sell, so an unknown direction is not reported.
    QTest::newRow("D other") << "D" << int('x') << 1;
    QTest::newRow("O open") << "O" << int('0') << 0;
    QTest::newRow("O close") << "O" << int('1') << 1;
    QTest::newRow("O close today") << "O" << int('3') << 2;
    // Close today and close yesterday both become 2, so the difference is lost after the
    // conversion.
    QTest::newRow("O close yesterday") << "O" << int('4') << 2;
    QTest::newRow("H speculation") << "H" << int('1') << 0;
    QTest::newRow("H arbitrage") << "H" << int('2') << 1;
    QTest::newRow("H hedge") << "H" << int('3') << 2;
    QTest::newRow("H market maker") << "H" << int('5') << 5;
    // An unknown hedge code gives the same 5 as market maker.
    QTest::newRow("H unknown") << "H" << int('9') << 5;
    QTest::newRow("S none") << "S" << int('0') << 0;
    QTest::newRow("S cancelled") << "S" << int('3') << 3;
    QTest::newRow("S triggered") << "S" << int('5') << 5;
    QTest::newRow("S unknown") << "S" << int('a') << -1;
    // The two sides number the exchanges differently: 0, 1 and 2 become 2, 0 and 1, while 3 and 4
    // keep their value.
    QTest::newRow("E SHFE") << "E" << 0 << 2;
    QTest::newRow("E DCE") << "E" << 1 << 0;
    QTest::newRow("E CZCE") << "E" << 2 << 1;
    QTest::newRow("E CFFEX") << "E" << 3 << 3;
    QTest::newRow("E INE") << "E" << 4 << 4;
    QTest::newRow("E unknown") << "E" << 7 << -1;
}

void TestLocalUpdates::codeTables()
{
    QFETCH(QString, table);
    QFETCH(int, code);
    QFETCH(int, expected);
    int out = -1;
    // D, O and H return the value itself. S and E return whether the code is known and write the
    // value through the pointer.
    if (table == "D")
        out = MRVLocalRecordConverter::direction(code);
    else if (table == "O")
        out = MRVLocalRecordConverter::offset(code);
    else if (table == "H")
        out = MRVLocalRecordConverter::hedge(code);
    else if (table == "S")
        QCOMPARE(MRVLocalRecordConverter::orderStatus(code, &out), expected >= 0);
    else
        QCOMPARE(MRVLocalRecordConverter::exchange(code, &out), expected >= 0);
    // After a refused code the output is not looked at, so callers must go by the returned flag.
    if (expected >= 0)
        QCOMPARE(out, expected);
}

void TestLocalUpdates::conversions()
{
    LOCTradingAccountModel f;
    f.m_accountID = "x";
    f.m_tradingDay = "20261213";
    f.m_currencyID = "CNY";
    // Same order as got[] below, with a different number in each field, so two swapped fields
    // cannot pass. The risk, for instance, is entry 13 and must come out as 13; the option market
    // value is entry 15 and comes out as extraAmount.
    double *amounts[] = {&f.m_deposit,   &f.m_withdraw,     &f.m_preBalance,   &f.m_positionProfit,
                         &f.m_closeProfit, &f.m_commission, &f.m_fund,         &f.m_currentMargin,
                         &f.m_frozenMargin, &f.m_frozenCash, &f.m_frozenCommission, &f.m_available,
                         &f.m_risk,       &f.m_cashIn,       &f.m_optionMarketValue};
    for (int i = 0; i < 15; ++i)
        *amounts[i] = i + 1;
    const MRVAccountModel m = MRVLocalRecordConverter::funds(f);
    const double got[] = {m.deposit,       m.withdraw,   m.preBalance, m.positionProfit, m.closeProfit,
                          m.commission,    m.fund,       m.currentMargin, m.frozenMargin, m.frozenCash,
                          m.frozenCommission, m.available, m.risk,      m.cashin,       m.extraAmount};
    for (int i = 0; i < 15; ++i)
        QCOMPARE(got[i], double(i + 1));
    QCOMPARE(m.tradingDay, QStringLiteral("20261213"));
    QCOMPARE(m.currencyID, QStringLiteral("CNY"));

    const MRVOrderModel o = MRVLocalRecordConverter::order(locOrder("1|2|3", '5'));
    // The id with its separators has to come through whole, as orders are found again by it.
    QCOMPARE(o.m_orderID, QStringLiteral("1|2|3"));
    QCOMPARE(o.m_instrumentCode, QStringLiteral("cu2410"));
    QCOMPARE(o.m_directionType, 1);
    QCOMPARE(o.m_offsetType, 2);
    QCOMPARE(o.hedgeType, 2);
    QCOMPARE(o.orderStatus, 5);
    QCOMPARE(o.m_price, 3456.7);
    QCOMPARE(o.custom, 347875376);
    QVERIFY(o.isLocal);
    QVERIFY(o.tradeTime.isEmpty());
    // The local order sets no price type here, yet the result carries the character code of '2',
    // which is 50.
    QCOMPARE(o.priceType, int('2'));

    LOCTradeModel t;
    t.m_tradeID = "T";
    // 7 is no known exchange: the conversion logs it and leaves -1, but still fills the other
    // fields.
    t.m_exchangeType = 7;
    LogCapture log;
    const MRVTradeModel mt = MRVLocalRecordConverter::trade(t);
    QCOMPARE(mt.m_tradeID, QStringLiteral("T"));
    QCOMPARE(mt.m_exchangeType, -1);
    QVERIFY(log.contains(QStringLiteral("在设定local tradeunit exchangetype时出现了错误，原有的type为7")));

    LOCInvestorPositionModel p = locPosition("a", '1', 3);
    p.m_floatProfit = 4.5;
    p.m_hedgeType = LOC_HF_Arbitrage;
    // The second argument becomes the sequence number. The third decides whether the market value
    // is taken as option value: 9.5 with true, 0 with false.
    const MRVInvestorPositionModel mp = MRVLocalRecordConverter::position(p, 4, true);
    QCOMPARE(mp.m_sequence, 4);
    QCOMPARE(mp.m_directionType, 1);
    QCOMPARE(mp.m_hedgeType, 1);
    QCOMPARE(mp.m_openCostProfit, 4.5);
    QCOMPARE(mp.m_optionMarketValue, 9.5);
    QCOMPARE(MRVLocalRecordConverter::position(p, 4, false).m_optionMarketValue, 0.0);
}

void TestLocalUpdates::statusAndFunds()
{
    LOCTradingAccountModel f;
    f.m_available = 8;
    emit local()->signalLOCTraderStatusChanged("5", TraderStatusConfirmed);
    emit local()->signalLOCTraderAccountChanged("5", f, true);
    emit local()->signalLOCTraderOrderInit("5", {locOrder("o1")});
    // Repeats the current status and must not reach the listener, so "status 5" appears once in
    // the expected list.
    emit local()->signalLOCTraderStatusChanged("5", TraderStatusConfirmed);
    emit local()->signalLOCTraderStatusChanged("5", TraderStatusDisconnecting);
    // The order list survives the disconnecting state and is emptied on disconnected, while the
    // funds stay readable after that.
    QCOMPARE(m_td->orders.size(), 1);
    emit local()->signalLOCTraderStatusChanged("5", TraderStatusDisconnected);
    QVERIFY(m_td->orders.isEmpty());
    QCOMPARE(m_td->funds.available, 8.0);
    QCOMPARE(m_listener.calls, QStringList({"status 5", "funds 0 8", "orders 0 1", "status 7", "status 8"}));
}

// Initial lists may arrive in several parts, so each part is appended to what is stored. The
// listener gets the whole list so far: 2 positions, then 3.
void TestLocalUpdates::initialListsAppend()
{
    emit local()->signalLOCTraderPositionInit("5", {locPosition("a", '0', 1), locPosition("b", '1', 2)});
    emit local()->signalLOCTraderPositionInit("5", {locPosition("c", '0', 1)});
    QCOMPARE(m_td->positions.size(), 3);
    QCOMPARE(m_td->positions.at(1).m_sequence, 2);
    QCOMPARE(m_td->positions.at(2).m_sequence, 1); // each call numbers from 1
    QCOMPARE(m_td->positions.at(0).m_optionMarketValue, 9.5);
    LOCTradeModel t;
    t.m_tradeID = "t1";
    emit local()->signalLOCTraderTradeInit("5", {t});
    QCOMPARE(m_td->trades.size(), 1);
    QCOMPARE(m_listener.calls, QStringList({"positions 0 2", "positions 0 3", "trades 0 1"}));
}

void TestLocalUpdates::orders()
{
    emit local()->signalLOCTraderOrderInit("5", {locOrder("o1")});
    m_listener.calls.clear();
    LogCapture log;
    // Update type 1 refreshes a stored order, found by its id. Only part of the fields is taken
    // over, among them the volume left.
    LOCOrderModel changed = locOrder("o1", '1');
    changed.m_instrumentID = "other"; // not refreshed
    changed.m_volumeLeft = 2;
    changed.m_orderStatus = LOCOrderStatusType('z'); // outside '0'..'5': status kept
    emit local()->signalLOCTraderOrderUpdate("5", changed, 1);
    QCOMPARE(m_td->orders.first().m_instrumentCode, QStringLiteral("cu2410"));
    QCOMPARE(m_td->orders.first().volumnLeft, 2);
    QCOMPARE(m_td->orders.first().orderStatus, 0);
    QCOMPARE(m_listener.lastOrder.volumnLeft, 2);

    // Type 2 adds without looking for the id, so o1 is now stored twice. The next two calls, an
    // unknown id and an unknown type, are logged and change nothing.
    emit local()->signalLOCTraderOrderUpdate("5", locOrder("o1"), 2);
    emit local()->signalLOCTraderOrderUpdate("5", locOrder("zz"), 1);
    emit local()->signalLOCTraderOrderUpdate("5", locOrder("o1"), 3);
    QCOMPARE(m_td->orders.size(), 2);
    QVERIFY(log.contains(QStringLiteral("未能找到对应的local tradeunit ordermodel，orderID:zz")));
    QVERIFY(log.contains(QStringLiteral("无法识别的local tradeunit ordermodel更新，ID:5, updateType:3")));

    // The action writes its status into the first matching order. For an unknown id there is a log
    // line but no listener call.
    emit local()->signalLOCTraderOrderAction("5", locOrder("o1", '3'));
    emit local()->signalLOCTraderOrderAction("5", locOrder("zz", '3'));
    QCOMPARE(m_td->orders.first().orderStatus, 3);
    QVERIFY(log.contains(QStringLiteral("在local tradeunit order action回调时无法找到对应的order,orderid=zz")));
    // The hub's change kinds are not the local update types: type 1 is reported as kind 2 and type
    // 2 as kind 1.
    QCOMPARE(m_listener.calls, QStringList({"orders 2 1", "orders 1 1", "orderAction o1"}));
}

// storedAfter counts from the one order o1 stored before the error, so 2 means the refused order
// was added. Types 0 to 2 are reported with source type + 1, and the 8 is the error id the test
// passes in.
void TestLocalUpdates::orderErrors_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("orderId");
    QTest::addColumn<int>("storedAfter");
    QTest::addColumn<QStringList>("calls");

    QTest::newRow("0 exchange, stored: refreshed, source 1") << 0 << "o1" << 1 << QStringList({"orderError 1 8 o1"});
    QTest::newRow("0 exchange, not stored: no listener") << 0 << "zz" << 1 << QStringList();
    QTest::newRow("1 counter: source 2, not stored") << 1 << "zz" << 1 << QStringList({"orderError 2 8 zz"});
    QTest::newRow("2 exchange check: source 3, added") << 2 << "zz" << 2 << QStringList({"orderError 3 8 zz"});
    // A refused cancel changes no order; the rows that hold it say it, also of an order the list
    // no longer holds (a row kept from an earlier session).
    QTest::newRow("3 cancel refused: said, order unchanged") << 3 << "o1" << 1 << QStringList({"actionError"});
    QTest::newRow("3 cancel refused, not stored: said") << 3 << "zz" << 1 << QStringList({"actionError"});
    QTest::newRow("4 cancel error: said") << 4 << "o1" << 1 << QStringList({"actionError"});
}

void TestLocalUpdates::orderErrors()
{
    QFETCH(int, type);
    QFETCH(QString, orderId);
    QFETCH(int, storedAfter);
    QFETCH(QStringList, calls);
    emit local()->signalLOCTraderOrderInit("5", {locOrder("o1")});
    m_listener.calls.clear();
    // The incoming order has status '4' and the stored one '0', so the status afterwards shows
    // whether the error refreshed the stored order.
    emit local()->signalLOCTraderOrderError("5", LOCRtnErrOrderType(type), 8, "no", locOrder(orderId, '4'));
    QCOMPARE(m_td->orders.size(), storedAfter);
    QCOMPARE(m_listener.calls, calls);
    if (type == 0 && orderId == "o1")
        QCOMPARE(m_td->orders.first().orderStatus, 4);
    // A refused cancel leaves the order as it was, although the error brought another status.
    if (type == 3)
        QCOMPARE(m_td->orders.first().orderStatus, 0);
}

void TestLocalUpdates::trades()
{
    LogCapture log;
    LOCTradeModel t;
    t.m_tradeID = "t1";
    t.m_exchangeType = 0;
    emit local()->signalLOCTraderTrade("5", t);
    t.m_tradeID = "t2";
    t.m_exchangeType = 7;
    emit local()->signalLOCTraderTrade("5", t);
    QCOMPARE(m_td->trades.size(), 2);
    // New trades go to the front of the list, so t2 is first and t1 last. The unknown exchange 7
    // is logged, but its trade is kept.
    QCOMPARE(m_td->trades.first().m_tradeID, QStringLiteral("t2"));
    QCOMPARE(m_td->trades.last().m_exchangeType, 2);
    QVERIFY(log.contains(QStringLiteral("原有的type为7")));
    QCOMPARE(m_listener.calls, QStringList({"trades 1 1", "trades 1 1"}));
}

void TestLocalUpdates::positions()
{
    emit local()->signalLOCTraderPositionInit("5", {locPosition("a", '0', 1), locPosition("b", '1', 2)});
    m_listener.calls.clear();
    LogCapture log;
    // Emits one change and then lets pending events run, so the checks after it see the result.
    const auto send = [this](QList<LOCInvestorPositionModel> list, int type) {
        emit local()->signalLOCTraderPositionChanged("5", list, type);
        deliver();
    };

    // 1: a different count is logged, the list replaced and numbered from 1.
    send({locPosition("a", '0', 1), locPosition("b", '1', 2), locPosition("c", '0', 3)}, 1);
    QCOMPARE(m_td->positions.size(), 3);
    QCOMPARE(m_td->positions.at(2).m_sequence, 3);
    // The records carry 9.5, but this path does not take it over; in initialListsAppend the
    // initial list does.
    QCOMPARE(m_td->positions.at(2).m_optionMarketValue, 0.0);
    QVERIFY(log.contains(QStringLiteral("slotLOCTraderPositionChanged,updateType:1。前后持仓数量不符")));

    // 2: only the first of three, numbered above the highest.
    send({locPosition("d", '0', 4), locPosition("e", '0', 5), locPosition("f", '0', 6)}, 2);
    QCOMPARE(m_td->positions.size(), 4);
    QCOMPARE(m_td->positions.last().m_instrumentID, QStringLiteral("d"));
    // The highest number in use is 3, so the new position gets 4.
    QCOMPARE(m_td->positions.last().m_sequence, 4);

    // 3: refreshed in place, sequence and option value kept; several positions each applied.
    LOCInvestorPositionModel a = locPosition("a", '0', 7);
    a.m_hedgeType = LOC_HF_Hedge;
    send({a, locPosition("b", '1', 8)}, 3);
    QCOMPARE(m_td->positions.at(0).m_position, 7);
    QCOMPARE(m_td->positions.at(0).m_sequence, 1);
    // The refresh brought a hedge type that converts to 2, but the stored 0 stays: an update does
    // not change it.
    QCOMPARE(m_td->positions.at(0).m_hedgeType, 0);
    QCOMPARE(m_td->positions.at(1).m_position, 8);

    // 3 for the short side of a long-only instrument: logged with the direction code 49.
    send({locPosition("a", '1', 1)}, 3);
    QVERIFY(log.contains(QStringLiteral("slotLOCTraderPositionChanged, update.未能找到对应的现有持仓:a-49")));
    // An empty type-3 answer changes nothing.
    send({}, 3);
    QCOMPARE(m_td->positions.size(), 4);

    // 4: removed; a miss is logged.
    send({locPosition("c", '0', 0)}, 4);
    // The second removal finds nothing. Its log line ends in 48, the character code of '0', the
    // long side.
    send({locPosition("c", '0', 0)}, 4);
    QCOMPARE(m_td->positions.size(), 3);
    QVERIFY(log.contains(QStringLiteral("slotLOCTraderPositionChanged, delete.未能找到对应的现有持仓:c-48")));
    send({locPosition("a", '0', 0)}, 5);
    QVERIFY(log.contains(QStringLiteral("无法识别slotLOCTraderPositionChanged中的updateType，值5")));

    // Update types 1, 2, 3 and 4 arrive as kinds 4, 1, 2 and 3. The refresh of two positions gives
    // two calls with one position each; misses, the empty list and the unknown type 5 give none.
    QCOMPARE(m_listener.calls, QStringList({"positions 4 3", "positions 1 1", "positions 2 1", "positions 2 1",
                                            "positions 3 1"}));
}

void TestLocalUpdates::settlementIsPassedOnNotKept()
{
    LOCSettlementInfo s;
    s.m_content = "statement";
    emit local()->signalLOCSettlementInfoQuery("5", s);
    QCOMPARE(m_listener.calls, QStringList({"settlement statement"}));
    Recorder late;
    // Registered after the statement was passed on. Other calls may come on registering, but the
    // settlement must not be among them.
    hub()->addListener(&late);
    QVERIFY(!late.calls.join(",").contains("settlement"));
    // late is a local variable, so it has to leave the hub before the function ends, or the hub
    // would keep a dangling pointer.
    hub()->removeListener(&late);
}

QTEST_GUILESS_MAIN(TestLocalUpdates)
#include "tst_localupdates.moc"
