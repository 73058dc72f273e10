// The callback object's order and trade returns without the network: each return must update the
// order it names, however orders were added (new returns in front, refusals at the end) and after
// the order list was replaced by a snapshot.
#include "localctp/halvard/locdravoctpobject.h"
#include "localctp/halvard/locdravospiobject.h"
#include "localctp/jieyisi/locjieyisictpobject.h"
#include "localctp/jieyisi/locjieyisispiobject.h"
#include "message/quote/instrumentexdata.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "support/logcapture.h"

#include <QtTest>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <memory>
#include <mutex>
#include <type_traits>

namespace {

using OrderField = LOCZovarVariant::OrderField;
using TradeField = LOCZovarVariant::TradeField;

class Probe : public LOCZovarCTPObject
{
public:
    using LOCZovarCTPObject::LOCZovarCTPObject;
    void forceState(int state) { m_state = state; }
    bool loginThreadEnded() const { return m_loginThreadEnded; }
    std::atomic<bool> &exitRequested() { return m_exitRequested; }
};

class JieYiSiProbe : public LOCJieYiSiCTPObject
{
public:
    using LOCJieYiSiCTPObject::LOCJieYiSiCTPObject;
    void forceState(int state) { m_state = state; }
};

class Owner : public LOCTraderCallbackBase
{
public:
    struct Rejection
    {
        QString orderID;
        int kind;
        int errorID;
        QString message;
    };
    void onRtnErrOrder(LOCCTPObjectBase *, LOCOrderModel order, LOCRtnErrOrderType kind, int errorID,
                       QString message) override
    {
        rejections << Rejection{order.m_orderID, int(kind), errorID, message};
    }
    void onRtnOrderCancel(LOCCTPObjectBase *, LOCOrderModel order) override { cancels << order; }
    QList<Rejection> rejections;
    QList<LOCOrderModel> cancels;
    void onRtnOrder(LOCCTPObjectBase *, LOCOrderModel order, int) override
    {
        orders << order;
        calls << QStringLiteral("order");
    }
    void onRtnTrade(LOCCTPObjectBase *, LOCTradeModel trade) override
    {
        trades << trade;
        calls << QStringLiteral("trade");
    }
    void onRtnPosition(LOCCTPObjectBase *, LOCInvestorPositionModel position, int) override
    {
        positions << position;
        calls << QStringLiteral("position");
    }
    void onRspUserLogin(LOCCTPObjectBase *, int, int, int, LOCLoginAccountInfo info, int) override
    {
        loginResult = info.m_loginResult;
    }
    std::atomic<int> loginResult{0};
    QStringList calls;
    QList<LOCOrderModel> orders;
    QList<LOCTradeModel> trades;
    QList<LOCInvestorPositionModel> positions;
};

OrderField orderRecord(int ref, int traded, const char *sysId = "")
{
    OrderField r;
    std::memset(&r, 0, sizeof r);
    std::strcpy(r.InstrumentID, "rb2505");
    std::strcpy(r.ExchangeID, "SHFE");
    std::snprintf(r.OrderRef, sizeof r.OrderRef, "%d", ref);
    std::strcpy(r.OrderSysID, sysId);
    r.SessionID = 5;
    r.FrontID = 1;
    r.Direction = '0';
    r.CombOffsetFlag[0] = '0';
    r.CombHedgeFlag[0] = '1';
    r.LimitPrice = 100.0;
    r.VolumeTotalOriginal = 10;
    r.VolumeTraded = traded;
    r.VolumeTotal = 10 - traded;
    r.OrderSubmitStatus = '3';
    r.OrderStatus = '3';
    std::strcpy(r.InsertTime, "21:00:00");
    return r;
}

QString key(int ref)
{
    return QStringLiteral("5|1|%1").arg(ref);
}

TradeField tradeRecord(const char *exchange, const char *tradeId, const char *sysId, double price)
{
    TradeField r;
    std::memset(&r, 0, sizeof r);
    std::strcpy(r.InstrumentID, "rb2505");
    std::strcpy(r.ExchangeID, exchange);
    std::strcpy(r.TradeID, tradeId);
    std::strcpy(r.OrderSysID, sysId);
    r.Direction = '0';
    r.OffsetFlag = '0';
    r.HedgeFlag = '1';
    r.Price = price;
    r.Volume = 1;
    return r;
}

} // namespace

class TestCounterReturns : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void returnsUpdateTheOrderTheyName();
    void fillsFindTheirOrderByExchangeAndNumber();
    void snapshotTradesFindTheirOrderByExchangeAndNumber();
    void refusedInsertsReachTheOwnerOrTheLog();
    void exchangeRejectionAndTouchedReturnsInEachLayout();
    void snapshotSortStatusAndNumberingInEachLayout();
    void loginStepCodeWhenAStopMeetsItsAnswer_data();
    void loginStepCodeWhenAStopMeetsItsAnswer();

private:
    template <class Adapter, class Spi>
    void exchangeRejectionAndTouchedReturns();
    template <class Adapter, class Spi>
    void snapshotSortStatusAndNumbering(bool touched);
};

void TestCounterReturns::initTestCase()
{
    InstrumentExData i;
    i.exchangeID = QStringLiteral("SHFE");
    i.instrumentID = QStringLiteral("rb2505");
    i.volumeMultiple = 10;
    MRVQuoteInstrumentManager::getInstance()->setInstrumentModel({i});
}

void TestCounterReturns::returnsUpdateTheOrderTheyName()
{
    Owner owner;
    Probe adapter(&owner);
    adapter.forceState(2);
    LOCZovarSpiObject spi(&adapter);
    spi.sessionID = 5;
    spi.frontID = 1;

    // New orders go in front, a refused one at the end: 4, 3 (refused), then 1 and 2 around it.
    for (int ref : {1, 2}) {
        OrderField r = orderRecord(ref, 0);
        spi.OnRtnOrder(&r);
    }
    LOCZovarVariant::InputOrderField refused;
    std::memset(&refused, 0, sizeof refused);
    std::strcpy(refused.InstrumentID, "rb2505");
    std::strcpy(refused.OrderRef, "3");
    refused.VolumeTotalOriginal = 10;
    LOCZovarVariant::RspInfoField error;
    std::memset(&error, 0, sizeof error);
    error.ErrorID = 31;
    spi.OnRspOrderInsert(&refused, &error, 0, true);
    OrderField fourth = orderRecord(4, 0);
    spi.OnRtnOrder(&fourth);
    QCOMPARE(spi.book.orders().size(), 4);

    // A return for each, in another order, with its own traded volume.
    owner.orders.clear();
    for (int ref : {3, 1, 4, 2}) {
        OrderField r = orderRecord(ref, ref);
        spi.OnRtnOrder(&r);
    }
    QCOMPARE(spi.book.orders().size(), 4); // updated, none added
    QCOMPARE(owner.orders.size(), 4);
    for (const LOCOrderModel &reported : owner.orders)
        QCOMPARE(reported.m_tradeVolume, reported.m_orderID.section(QLatin1Char('|'), 2).toInt());
    for (const LOCOrderModel &held : spi.book.orders())
        QCOMPARE(held.m_tradeVolume, held.m_orderID.section(QLatin1Char('|'), 2).toInt());

    // A later return with another insert time and a first exchange number: both are taken.
    OrderField moved = orderRecord(2, 2, "  9002");
    std::strcpy(moved.InsertTime, "21:00:05");
    spi.OnRtnOrder(&moved);
    QCOMPARE(owner.orders.last().m_insertTime, QStringLiteral("21:00:05"));
    QCOMPARE(owner.orders.last().m_sysID, QStringLiteral("  9002"));

    // A snapshot of the same size in another order replaces the list: returns still find theirs.
    for (int ref : {2, 1, 3, 4}) {
        OrderField r = orderRecord(ref, 0, ref == 1 ? "  9001" : "");
        spi.OnRspQryOrder(&r, nullptr, 0, ref == 4);
    }
    QCOMPARE(spi.book.orders().size(), 4);
    owner.orders.clear();
    OrderField again = orderRecord(1, 6, "  9001");
    spi.OnRtnOrder(&again);
    QCOMPARE(owner.orders.size(), 1);
    QCOMPARE(owner.orders.constFirst().m_orderID, key(1));
    QCOMPARE(owner.orders.constFirst().m_tradeVolume, 6);
    int updated = 0;
    for (const LOCOrderModel &held : spi.book.orders())
        updated += held.m_tradeVolume == 6 ? 1 : 0;
    QCOMPARE(updated, 1);

    // A fill of that order reaches the owner with the order it belongs to.
    TradeField trade;
    std::memset(&trade, 0, sizeof trade);
    std::strcpy(trade.InstrumentID, "rb2505");
    std::strcpy(trade.ExchangeID, "SHFE");
    std::strcpy(trade.TradeID, "  7001");
    std::strcpy(trade.OrderSysID, "  9001");
    trade.Direction = '0';
    trade.OffsetFlag = '0';
    trade.HedgeFlag = '1';
    trade.Price = 101.0;
    trade.Volume = 1;
    spi.OnRtnTrade(&trade);
    spi.OnRtnTrade(&trade); // a duplicate is dropped
    QCOMPARE(owner.trades.size(), 1);
    QCOMPARE(owner.trades.constFirst().m_orderID, key(1));
    QCOMPARE(owner.orders.size(), 2);
    QCOMPARE(owner.orders.last().m_orderID, key(1));
    QCOMPARE(owner.orders.last().m_averagePrice, 101.0);
}

// Many orders, numbers repeated across exchanges, a replaced order list and an unknown instrument:
// every fill reaches the owner with its own order, once.
void TestCounterReturns::fillsFindTheirOrderByExchangeAndNumber()
{
    Owner owner;
    Probe adapter(&owner);
    adapter.forceState(2);
    LOCZovarSpiObject spi(&adapter);
    const int count = 300;
    char number[21];
    const auto sys = [&number](int n) {
        std::snprintf(number, sizeof number, "%8d", n);
        return number;
    };
    for (int ref = 1; ref <= count; ++ref) {
        OrderField r = orderRecord(ref, 0, sys(ref));
        spi.OnRtnOrder(&r);
    }
    OrderField ine = orderRecord(count + 1, 0, sys(1)); // the same number on another exchange
    std::strcpy(ine.ExchangeID, "INE");
    spi.OnRtnOrder(&ine);
    OrderField unknown = orderRecord(count + 2, 0, sys(count + 2));
    std::strcpy(unknown.InstrumentID, "zz9999");
    spi.OnRtnOrder(&unknown);

    owner.orders.clear();
    for (int k = 0; k < count; ++k) {
        const int ref = 1 + (k * 7) % count;
        TradeField t = tradeRecord("SHFE", sys(ref), sys(ref), 100.0 + ref);
        spi.OnRtnTrade(&t);
    }
    TradeField duplicate = tradeRecord("SHFE", sys(1), sys(1), 101.0);
    spi.OnRtnTrade(&duplicate);
    TradeField ineFill = tradeRecord("INE", sys(1), sys(1), 555.0); // same trade number, not a duplicate
    spi.OnRtnTrade(&ineFill);
    QCOMPARE(owner.trades.size(), count + 1);
    QCOMPARE(owner.orders.size(), count + 1);
    for (int k = 0; k < owner.trades.size(); ++k) {
        const LOCTradeModel &trade = owner.trades.at(k);
        const LOCOrderModel &order = owner.orders.at(k);
        const int ref = k < count ? 1 + (k * 7) % count : count + 1;
        QCOMPARE(trade.m_orderID, key(ref));
        QCOMPARE(trade.m_sysID, QString::fromLatin1(sys(ref == count + 1 ? 1 : ref)));
        QCOMPARE(order.m_orderID, key(ref));
        QCOMPARE(order.m_averagePrice, trade.m_price);
    }
    QCOMPARE(owner.positions.last().m_position, count + 1);

    // A fill of an instrument without its details reaches the owner, and is held: its volume
    // counts, its price is unknown. A close of it takes the volume back.
    const int positionsBefore = owner.positions.size();
    TradeField odd = tradeRecord("SHFE", "     odd", sys(count + 2), 10.0);
    std::strcpy(odd.InstrumentID, "zz9999");
    spi.OnRtnTrade(&odd);
    QCOMPARE(owner.trades.last().m_orderID, key(count + 2));
    QCOMPARE(owner.orders.last().m_orderID, key(count + 2));
    QCOMPARE(owner.positions.size(), positionsBefore + 1);
    QCOMPARE(owner.positions.last().m_instrumentID, QStringLiteral("zz9999"));
    QCOMPARE(owner.positions.last().m_position, 1);
    QCOMPARE(owner.positions.last().m_tdPosition, 1);
    QVERIFY(std::isnan(owner.positions.last().m_price));
    TradeField again = tradeRecord("SHFE", "   again", sys(count + 2), 11.0);
    std::strcpy(again.InstrumentID, "zz9999");
    spi.OnRtnTrade(&again);
    QCOMPARE(owner.positions.last().m_position, 2);
    TradeField closing = tradeRecord("SHFE", " closing", sys(count + 2), 12.0);
    std::strcpy(closing.InstrumentID, "zz9999");
    closing.Direction = '1';
    closing.OffsetFlag = '3'; // today's lots on SHFE close with close-today
    spi.OnRtnTrade(&closing);
    QCOMPARE(owner.positions.last().m_position, 1);
    QCOMPARE(owner.positions.last().m_tdPosition, 1);
    QCOMPARE(spi.book.positions().last().m_instrumentID, QStringLiteral("zz9999"));
    QCOMPARE(spi.book.positions().last().m_position, 1);

    // A snapshot replaces the list in another order: a later fill still updates the held order.
    for (int ref = count; ref >= 1; --ref) {
        OrderField r = orderRecord(ref, 0, sys(ref));
        spi.OnRspQryOrder(&r, nullptr, 0, ref == 1);
    }
    TradeField later = tradeRecord("SHFE", "   later", sys(50), 200.0);
    spi.OnRtnTrade(&later);
    QCOMPARE(owner.orders.last().m_orderID, key(50));
    for (const LOCOrderModel &held : spi.book.orders())
        QCOMPARE(held.m_averagePrice, held.m_orderID == key(50) ? 200.0 : 0.0);

    // A fill whose order the list no longer holds (the snapshot left it out) still hands the owner
    // position, order and trade, in that order, the order as an empty record.
    OrderField gone = orderRecord(count + 3, 0, sys(count + 3));
    spi.OnRtnOrder(&gone);
    OrderField only = orderRecord(1, 0, sys(1));
    spi.OnRspQryOrder(&only, nullptr, 0, true);
    owner.calls.clear();
    TradeField orphan = tradeRecord("SHFE", "  orphan", sys(count + 3), 150.0);
    spi.OnRtnTrade(&orphan);
    QCOMPARE(owner.calls, (QStringList{"position", "order", "trade"}));
    QVERIFY(owner.orders.last().m_orderID.isEmpty());
    QVERIFY(owner.trades.last().m_orderID.isEmpty());
    QCOMPARE(owner.trades.last().m_tradeID, QStringLiteral("  orphan"));
}

// The login snapshot links its trades to their orders by exchange and number, as the returns do:
// one number on two exchanges names two orders.
void TestCounterReturns::snapshotTradesFindTheirOrderByExchangeAndNumber()
{
    Owner owner;
    Probe adapter(&owner);
    adapter.forceState(1);
    LOCZovarSpiObject spi(&adapter);
    OrderField shfe = orderRecord(1, 2, "  9001");
    OrderField dce = orderRecord(2, 1, "  9001");
    std::strcpy(dce.ExchangeID, "DCE");
    spi.OnRspQryOrder(&shfe, nullptr, 0, false);
    spi.OnRspQryOrder(&dce, nullptr, 0, true);
    QVERIFY(spi.orderQuerySucceeded);
    // The DCE fill comes first, so a match by number alone would give it the SHFE order.
    TradeField onDce = tradeRecord("DCE", "  7001", "  9001", 300.0);
    TradeField firstOnShfe = tradeRecord("SHFE", "  7001", "  9001", 100.0);
    TradeField secondOnShfe = tradeRecord("SHFE", "  7002", "  9001", 110.0);
    std::strcpy(onDce.TradeTime, "21:00:03");
    std::strcpy(firstOnShfe.TradeTime, "21:00:01");
    std::strcpy(secondOnShfe.TradeTime, "21:00:02");
    spi.OnRspQryTrade(&onDce, nullptr, 0, false);
    spi.OnRspQryTrade(&firstOnShfe, nullptr, 0, false);
    spi.OnRspQryTrade(&secondOnShfe, nullptr, 0, true);
    QVERIFY(spi.tradeQuerySucceeded);
    QCOMPARE(spi.book.trades().size(), 3);
    QMap<QString, QString> orderOfTrade;
    for (const LOCTradeModel &t : spi.book.trades())
        orderOfTrade.insert(QString::number(t.m_exchangeType) + t.m_tradeID, t.m_orderID);
    QCOMPARE(orderOfTrade.value(QStringLiteral("1  7001")), key(2)); // DCE
    QCOMPARE(orderOfTrade.value(QStringLiteral("0  7001")), key(1)); // SHFE
    QCOMPARE(orderOfTrade.value(QStringLiteral("0  7002")), key(1));
    for (const LOCOrderModel &o : spi.book.orders())
        QCOMPARE(o.m_averagePrice, o.m_orderID == key(1) ? 105.0 : 300.0);
}

// An insert refused by the counter's answer (kind 1) or by its error return alone (kind 2) reaches
// the owner with the counter's error; one without its record is logged, never silent.
void TestCounterReturns::refusedInsertsReachTheOwnerOrTheLog()
{
    Owner owner;
    Probe adapter(&owner);
    adapter.forceState(2);
    LOCZovarSpiObject spi(&adapter);
    spi.sessionID = 5;
    spi.frontID = 1;
    LOCZovarVariant::RspInfoField error;
    std::memset(&error, 0, sizeof error);
    error.ErrorID = 31;
    std::strcpy(error.ErrorMsg, "CTP: no money");
    LOCZovarVariant::InputOrderField refused;
    std::memset(&refused, 0, sizeof refused);
    std::strcpy(refused.InstrumentID, "rb2505");
    std::strcpy(refused.OrderRef, "8");
    refused.VolumeTotalOriginal = 2;
    spi.OnErrRtnOrderInsert(&refused, &error);
    QCOMPARE(owner.rejections.size(), 1);
    QCOMPARE(owner.rejections.constFirst().orderID, key(8));
    QCOMPARE(owner.rejections.constFirst().kind, int(LOC_REO_InsertErrorReturn));
    QCOMPARE(owner.rejections.constFirst().errorID, 31);
    QCOMPARE(owner.rejections.constFirst().message, QStringLiteral("CTP: no money"));
    QCOMPARE(spi.book.orders().constLast().m_orderStatus, LOC_OST_Rejected);
    // The counter's answer to the same insert finds it held: reported once.
    spi.OnRspOrderInsert(&refused, &error, 0, true);
    QCOMPARE(owner.rejections.size(), 1);

    LogCapture log;
    spi.OnRspOrderInsert(nullptr, &error, 0, true);
    spi.OnErrRtnOrderInsert(nullptr, &error);
    QCOMPARE(owner.rejections.size(), 1);
    QVERIFY(log.contains(QStringLiteral("OnRspOrderInsert中的报单记录为空，错误:31 CTP: no money")));
    QVERIFY(log.contains(QStringLiteral("OnErrRtnOrderInsert中的报单记录为空，错误:31 CTP: no money")));
}

// Returns read 'c' as touched in every variant, and an exchange rejection of a known order is
// stored as cancelled: only the owner call tells it from a cancel.
template <class Adapter, class Spi>
void TestCounterReturns::exchangeRejectionAndTouchedReturns()
{
    Owner owner;
    Adapter adapter(&owner);
    adapter.forceState(2);
    Spi spi(&adapter);
    using Order = typename std::remove_reference<decltype(*spi.orderFieldList.begin())>::type;
    const auto record = [](int ref, char submit, char status) {
        Order r;
        std::memset(&r, 0, sizeof r);
        std::strcpy(r.InstrumentID, "rb2505");
        std::strcpy(r.ExchangeID, "SHFE");
        std::snprintf(r.OrderRef, sizeof r.OrderRef, "%d", ref);
        r.SessionID = 5;
        r.FrontID = 1;
        r.VolumeTotalOriginal = 1;
        r.VolumeTotal = 1;
        r.OrderSubmitStatus = submit;
        r.OrderStatus = status;
        return r;
    };
    Order touched = record(1, '3', 'a');
    spi.OnRtnOrder(&touched);
    touched = record(1, '3', 'c');
    spi.OnRtnOrder(&touched);
    QCOMPARE(owner.orders.last().m_orderStatus, LOC_OST_Triggered);

    Order rejected = record(2, '0', 'a');
    spi.OnRtnOrder(&rejected);
    rejected = record(2, '4', '5');
    std::strcpy(rejected.StatusMsg, "rejected");
    spi.OnRtnOrder(&rejected);
    QCOMPARE(owner.rejections.size(), 1);
    QCOMPARE(owner.rejections.constFirst().kind, int(LOC_REO_InsertRejectedByExchange));
    QCOMPARE(owner.rejections.constFirst().errorID, -1);
    QCOMPARE(owner.cancels.size(), 0);
    for (const LOCOrderModel &held : spi.book.orders())
        if (held.m_orderID == key(2))
            QCOMPARE(held.m_orderStatus, LOC_OST_Canceled);
}

void TestCounterReturns::exchangeRejectionAndTouchedReturnsInEachLayout()
{
    exchangeRejectionAndTouchedReturns<Probe, LOCZovarSpiObject>();
    exchangeRejectionAndTouchedReturns<JieYiSiProbe, LOCJieYiSiSpiObject>();
}

// The login snapshot: orders numbered from 1 in arrival order and then sorted latest first within
// the trading day (its night session first in time), each status by the first rule that applies;
// trades sorted first and then numbered from 0.
template <class Adapter, class Spi>
void TestCounterReturns::snapshotSortStatusAndNumbering(bool touched)
{
    Owner owner;
    Adapter adapter(&owner);
    adapter.forceState(1);
    Spi spi(&adapter);
    using Order = typename std::remove_reference<decltype(*spi.orderFieldList.begin())>::type;
    using Trade = typename std::remove_reference<decltype(*spi.tradeFieldList.begin())>::type;
    struct Row
    {
        const char *time;
        char submit;
        char status;
        int left;
    };
    // Arrival order; ref = arrival number.
    const Row rows[] = {
        {"21:05:00", '3', '3', 5}, // no fill
        {"09:30:00", '4', '5', 5}, // rejected and cancelled: rejected
        {"14:00:00", '3', '5', 5}, // cancelled
        {"23:30:00", '3', 'c', 5}, // touched
        {"10:00:00", '3', '1', 2}, // part filled
        {"13:00:00", '3', '0', 0}, // all filled
    };
    for (int i = 0; i < 6; ++i) {
        Order r;
        std::memset(&r, 0, sizeof r);
        std::strcpy(r.InstrumentID, "rb2505");
        std::snprintf(r.OrderRef, sizeof r.OrderRef, "%d", i + 1);
        r.SessionID = 5;
        r.FrontID = 1;
        r.VolumeTotalOriginal = 5;
        r.VolumeTotal = rows[i].left;
        r.OrderSubmitStatus = rows[i].submit;
        r.OrderStatus = rows[i].status;
        std::strcpy(r.InsertTime, rows[i].time);
        spi.OnRspQryOrder(&r, nullptr, 0, false);
    }
    spi.OnRspQryOrder(nullptr, nullptr, 0, true);
    QVERIFY(spi.orderQuerySucceeded);
    QStringList got;
    for (const LOCOrderModel &o : spi.book.orders())
        got << QStringLiteral("%1 %2 %3").arg(o.m_insertTime).arg(o.m_sequence).arg(QChar(char(o.m_orderStatus)));
    const QString touchedStatus = touched ? QStringLiteral("5") : QStringLiteral("0");
    QCOMPARE(got, (QStringList{"14:00:00 3 3", "13:00:00 6 2", "10:00:00 5 1", "09:30:00 2 4",
                               "23:30:00 4 " + touchedStatus, "21:05:00 1 0"}));
    QCOMPARE(spi.book.orders().at(2).m_volumeLeft, 2);
    QCOMPARE(spi.book.orders().at(2).m_tradeVolume, 3); // what is not left has traded, as a return would say

    for (const char *time : {"21:00:01", "14:59:59", "09:00:00", "23:30:00"}) {
        Trade t;
        std::memset(&t, 0, sizeof t);
        std::strcpy(t.InstrumentID, "rb2505");
        std::strcpy(t.TradeID, time);
        std::strcpy(t.TradeTime, time);
        spi.OnRspQryTrade(&t, nullptr, 0, false);
    }
    spi.OnRspQryTrade(nullptr, nullptr, 0, true);
    QVERIFY(spi.tradeQuerySucceeded);
    got.clear();
    for (const LOCTradeModel &t : spi.book.trades())
        got << QStringLiteral("%1 %2").arg(t.m_tradeTime).arg(t.m_sequence);
    QCOMPARE(got, (QStringList{"14:59:59 0", "09:00:00 1", "23:30:00 2", "21:00:01 3"}));
}

void TestCounterReturns::snapshotSortStatusAndNumberingInEachLayout()
{
    snapshotSortStatusAndNumbering<Probe, LOCZovarSpiObject>(true);
    snapshotSortStatusAndNumbering<JieYiSiProbe, LOCJieYiSiSpiObject>(false);
}

void TestCounterReturns::loginStepCodeWhenAStopMeetsItsAnswer_data()
{
    QTest::addColumn<bool>("answered");
    QTest::addColumn<int>("result");
    QTest::newRow("the orders answer came back failed") << true << 8;
    QTest::newRow("the stop cut the wait short") << false << 10;
}

// The login thread with the counter's answers given by hand: a stop that meets the working-orders
// step reports that step's failure when its answer came back failed, 10 only when the stop ended
// the wait.
void TestCounterReturns::loginStepCodeWhenAStopMeetsItsAnswer()
{
    QFETCH(bool, answered);
    QFETCH(int, result);
    Owner owner;
    Probe adapter(&owner);
    adapter.setQueryIntervalMs(100);
    adapter.setAnswerSliceMs(1000); // each answer is given by hand within its six slices
    adapter.forceState(1);
    auto spi = std::make_unique<LOCZovarSpiObject>(&adapter);
    LogCapture log;
    // No interface: each query is refused and logged, which tells the step the thread is in.
    const auto asked = [&log](const char *text) { return log.contains(QString::fromUtf8(text)); };
    spi->startLoginThread();
    QTRY_VERIFY(asked("发送账户查询请求失败, 返回代码-1"));
    {
        QMutexLocker lock(&spi->dataMutex);
        spi->tradingAccount.m_accountID = QStringLiteral("880001");
    }
    spi->answered();
    QTRY_VERIFY(asked("发送投资者持仓查询请求失败, 返回代码-1"));
    spi->positionQuerySucceeded = true;
    spi->answered();
    QTRY_VERIFY(asked("发送查询报单请求失败, 返回代码-1"));
    {
        // Seen by the waiting thread together: the failed answer (when there is one) and the stop.
        std::lock_guard<std::mutex> lock(spi->wakeMutex);
        spi->orderQuerySucceeded = false;
        if (answered)
            spi->waitingResponse = false;
        adapter.exitRequested() = true;
    }
    spi->wake.notify_all();
    QTRY_COMPARE(owner.loginResult.load(), result);
    QTRY_VERIFY(adapter.loginThreadEnded());
    QCOMPARE(adapter.state(), result == 10 ? 4 : 3);
}

QTEST_GUILESS_MAIN(TestCounterReturns)
#include "tst_counterreturns.moc"
