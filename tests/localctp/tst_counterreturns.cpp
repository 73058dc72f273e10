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
    void onRtnPosition(LOCCTPObjectBase *, LOCInvestorPositionModel position, int) override { positions << position; }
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

    // A fill of an instrument without its details reaches the owner, with no position.
    const int positionsBefore = owner.positions.size();
    TradeField odd = tradeRecord("SHFE", "     odd", sys(count + 2), 10.0);
    std::strcpy(odd.InstrumentID, "zz9999");
    spi.OnRtnTrade(&odd);
    QCOMPARE(owner.trades.last().m_orderID, key(count + 2));
    QCOMPARE(owner.orders.last().m_orderID, key(count + 2));
    QCOMPARE(owner.positions.size(), positionsBefore);

    // A snapshot replaces the list in another order: a later fill still updates the held order.
    for (int ref = count; ref >= 1; --ref) {
        OrderField r = orderRecord(ref, 0, sys(ref));
        spi.OnRspQryOrder(&r, nullptr, 0, ref == 1);
    }
    TradeField later = tradeRecord("SHFE", "   later", sys(50), 200.0);
    spi.OnRtnTrade(&later);
    QCOMPARE(owner.orders.last().m_orderID, key(50));
    for (const LOCOrderModel &held : spi.orderList)
        QCOMPARE(held.m_averagePrice, held.m_orderID == key(50) ? 200.0 : 0.0);
}

QTEST_GUILESS_MAIN(TestCounterReturns)
#include "tst_counterreturns.moc"
