// The callback object's order and trade returns without the network: each return must update the
// order it names, however orders were added (new returns in front, refusals at the end) and after
// the order list was replaced by a snapshot.
#include "localctp/halvard/locdravoctpobject.h"
#include "localctp/halvard/locdravospiobject.h"
#include "message/quote/instrumentexdata.h"
#include "quote/mrvquoteinstrumentmanager.h"

#include <QtTest>
#include <cstdio>
#include <cstring>

namespace {

using OrderField = LOCZovarVariant::OrderField;
using TradeField = LOCZovarVariant::TradeField;

class Probe : public LOCZovarCTPObject
{
public:
    using LOCZovarCTPObject::LOCZovarCTPObject;
    void forceState(int state) { m_state = state; }
};

class Owner : public LOCTraderCallbackBase
{
public:
    void onRtnOrder(LOCCTPObjectBase *, LOCOrderModel order, int) override { orders << order; }
    void onRtnTrade(LOCCTPObjectBase *, LOCTradeModel trade) override { trades << trade; }
    QList<LOCOrderModel> orders;
    QList<LOCTradeModel> trades;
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

} // namespace

class TestCounterReturns : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void returnsUpdateTheOrderTheyName();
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
    QCOMPARE(spi.orderList.size(), 4);

    // A return for each, in another order, with its own traded volume.
    owner.orders.clear();
    for (int ref : {3, 1, 4, 2}) {
        OrderField r = orderRecord(ref, ref);
        spi.OnRtnOrder(&r);
    }
    QCOMPARE(spi.orderList.size(), 4); // updated, none added
    QCOMPARE(owner.orders.size(), 4);
    for (const LOCOrderModel &reported : owner.orders)
        QCOMPARE(reported.m_tradeVolume, reported.m_orderID.section(QLatin1Char('|'), 2).toInt());
    for (const LOCOrderModel &held : spi.orderList)
        QCOMPARE(held.m_tradeVolume, held.m_orderID.section(QLatin1Char('|'), 2).toInt());

    // A snapshot of the same size in another order replaces the list: returns still find theirs.
    for (int ref : {2, 1, 3, 4}) {
        OrderField r = orderRecord(ref, 0, ref == 1 ? "  9001" : "");
        spi.OnRspQryOrder(&r, nullptr, 0, ref == 4);
    }
    QCOMPARE(spi.orderList.size(), 4);
    owner.orders.clear();
    OrderField again = orderRecord(1, 6, "  9001");
    spi.OnRtnOrder(&again);
    QCOMPARE(owner.orders.size(), 1);
    QCOMPARE(owner.orders.constFirst().m_orderID, key(1));
    QCOMPARE(owner.orders.constFirst().m_tradeVolume, 6);
    int updated = 0;
    for (const LOCOrderModel &held : spi.orderList)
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

QTEST_GUILESS_MAIN(TestCounterReturns)
#include "tst_counterreturns.moc"
