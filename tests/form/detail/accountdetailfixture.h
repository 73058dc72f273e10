/*
 * Builds the accounts, orders and reference data that detail-tab tests start from. The account and
 * order builders return plain models and touch nothing shared, while loadReferenceData and
 * setStatus write to managers reached through getInstance, so what one test leaves there is still
 * present for the next. Reference data has to be loaded before a test looks up its instruments.
 */
#pragma once

// What the detail-tab tests share: a few accounts in the data hub, fed through the hub's own slots,
// and the reference data of two instruments.
#include "form/shell/shellmetatypes.h"
#include "manager/mrvtraderdatamanager.h"
#include "message/quote/instrumentexdata.h"
#include "manager/mrvmetatypes.h"
#include "model/mrvproductmodel.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquoteproductmanager.h"

#include <QList>
#include <QString>

namespace detailfixture {

inline MRVHttpAccount account(qint64 id, const QString &name, MRVAccountRoad road = MRVAccountRoad::Cloud)
{
    MRVHttpAccount a;
    a.id = id;
    a.accountName = name;
    a.localRemoteType = qint8(road);
    return a;
}

// rb (SHFE, 0 price decimals) and IF (CFFEX, 1 decimal, trading 09:30-11:30 and 13:00-15:00);
// "zz2609" is unknown.
inline void loadReferenceData()
{
    // Registered before any data is sent, since Qt carries a custom type through a queued
    // connection only once it is registered.
    registerSharedMetaTypes();
    registerShellMetaTypes();
    InstrumentExData rb;
    rb.exchangeID = QStringLiteral("SHFE");
    rb.productID = QStringLiteral("rb");
    rb.instrumentID = QStringLiteral("rb2605");
    rb.volumeMultiple = 10;
    InstrumentExData ifx;
    ifx.exchangeID = QStringLiteral("CFFEX");
    ifx.productID = QStringLiteral("IF");
    ifx.instrumentID = QStringLiteral("IF2606");
    ifx.volumeMultiple = 300;
    MRVQuoteInstrumentManager::getInstance()->setInstrumentModel({rb, ifx});
    MRVProductModel prb;
    prb.m_exchangeID = QStringLiteral("SHFE");
    prb.m_productID = QStringLiteral("rb");
    prb.m_productName = QStringLiteral("螺纹钢");
    prb.m_priceDecimals = 0;
    prb.m_priceTick = 1;
    MRVProductModel pif;
    pif.m_exchangeID = QStringLiteral("CFFEX");
    pif.m_productID = QStringLiteral("IF");
    pif.m_productName = QStringLiteral("沪深300");
    pif.m_priceDecimals = 1;
    pif.m_priceTick = 0.2f;
    MRVTradingTimeSection morning;
    // Times are hours times 100 plus minutes: 930 is 09:30 and 1130 is 11:30.
    morning.m_start = 930;
    morning.m_end = 1130;
    MRVTradingTimeSection afternoon;
    afternoon.m_start = 1300;
    afternoon.m_end = 1500;
    pif.m_tradingTimes = {morning, afternoon};
    MRVQuoteProductManager::getInstance()->setProductModel({prb, pif});
}

inline MRVTraderDataManager *hub()
{
    return MRVTraderDataManager::getInstance();
}

// Sets an account's state through the slot of its road.
inline void setStatus(const MRVHttpAccount &a, MRVTraderStatus status)
{
    // Both slots take the account id as text; only the road decides which one is called.
    if (a.road() == MRVAccountRoad::Local)
        hub()->slotLOCTraderStatusChanged(QString::number(a.id), status);
    else
        hub()->slotTraderStatusChanged(QString::number(a.id), status);
}

inline MRVOrderModel order(const QString &id, int status, const QString &instrument = QStringLiteral("rb2605"))
{
    MRVOrderModel o;
    o.m_orderID = id;
    o.m_instrumentCode = instrument;
    o.orderStatus = status;
    o.volumn = 5;
    // Status 2 is the traded state and leaves 0 of the 5 lots; any other status leaves 3, so
    // status 1 reads as 2 lots traded.
    o.volumnLeft = status == 2 ? 0 : 3;
    o.m_price = 3600;
    return o;
}

} // namespace detailfixture
