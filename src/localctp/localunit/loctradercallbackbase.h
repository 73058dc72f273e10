#pragma once

#include "model/locinstrumentcommissionratemodel.h"
#include "model/locinstrumentmarginratemodel.h"
#include "model/locinvestorpositionmodel.h"
#include "model/locloginaccountinfo.h"
#include "model/locordermodel.h"
#include "model/locsettlementinfo.h"
#include "model/locsettlementinfoconfirm.h"
#include "model/loctrademodel.h"
#include "model/loctradetypes.h"
#include "model/loctradingaccountmodel.h"

#include <QList>
#include <QString>

class LOCCTPObjectBase;

// How a counter adapter reports to its owner. Called on the thread that produced the result (the
// trader interface's callback thread, or the adapter's login thread for the login outcome); an
// implementation copies what it needs, queues it for its own thread and returns at once. Every
// operation has an empty default body.
class LOCTraderCallbackBase
{
public:
    virtual ~LOCTraderCallbackBase() = default;

    virtual void onRspUserLogin(LOCCTPObjectBase *, int /*sessionID*/, int /*frontID*/, int /*maxOrderRef*/,
                                LOCLoginAccountInfo, int /*errorID*/) {}
    virtual void onFrontDisconnected(LOCCTPObjectBase *, int /*reason*/) {}
    virtual void onRspSettlementInfoConfirm(LOCCTPObjectBase *, LOCSettlementInfoConfirm, int, QString) {}
    virtual void OnRspQrySettlementInfo(LOCCTPObjectBase *, LOCSettlementInfo, int, QString) {}
    virtual void onRspQryTradingAccount(LOCCTPObjectBase *, LOCTradingAccountModel, int, QString) {}
    virtual void onRspQryInvestorPosition(LOCCTPObjectBase *, QList<LOCInvestorPositionModel>, int, QString) {}
    virtual void onRspQryInstrumentMarginRate(LOCCTPObjectBase *, LOCInstrumentMarginRateModel, int, QString) {}
    virtual void OnRspQryInstrumentCommissionRate(LOCCTPObjectBase *, LOCInstrumentCommissionRateModel, int,
                                                  QString) {}
    virtual void onRspQryOrder(LOCCTPObjectBase *, QList<LOCOrderModel>, int, QString) {}
    virtual void onRspQryTrade(LOCCTPObjectBase *, QList<LOCTradeModel>, int, QString) {}
    virtual void onRtnErrOrder(LOCCTPObjectBase *, LOCOrderModel, LOCRtnErrOrderType, int, QString) {}
    virtual void onRtnOrderCancel(LOCCTPObjectBase *, LOCOrderModel) {}
    virtual void onRtnOrder(LOCCTPObjectBase *, LOCOrderModel, int /*updateType*/) {}
    virtual void onRtnPosition(LOCCTPObjectBase *, LOCInvestorPositionModel, int /*updateType*/) {}
    virtual void onRtnTrade(LOCCTPObjectBase *, LOCTradeModel) {}
    virtual void onRtnErrCancel(LOCCTPObjectBase *, LOCOrderModel, LOCRtnErrOrderType, int, QString) {}
};
