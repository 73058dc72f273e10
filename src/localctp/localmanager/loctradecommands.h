#pragma once

// The command classes of the local engine besides the start, stop and order commands that have
// headers of their own. Each carries its type number; a query request owns its answer (m_rsp).

#include "localctp/localmanager/loctradecommandbase.h"
#include "model/locinstrumentcommissionratemodel.h"
#include "model/locinstrumentmarginratemodel.h"
#include "model/locinvestorpositionmodel.h"
#include "model/mrvinstrumentquotemodel.h"
#include "model/locordermodel.h"
#include "model/locsettlementinfo.h"
#include "model/locsettlementinfoconfirm.h"
#include "model/loctrademodel.h"
#include "model/loctradetypes.h"
#include "model/loctradingaccountmodel.h"
#include "model/querysettlementinfotype.h"

#include <QList>
#include <QString>
#include <functional>

// The head every counter answer carries: the counter's error id (0 none) and message.
class LOCTradeCommandRspBase : public LOCTradeCommandBase
{
public:
    int m_errorID = 0;
    QString m_errorMsg;
};

// A query request that owns the answer it is completed with.
template <class Rsp>
class LOCTradeCommandQueryT : public LOCTradeCommandBase
{
public:
    ~LOCTradeCommandQueryT() override { delete m_rsp; }
    Rsp *m_rsp = nullptr;
};

class LOCTradeCommandReqOrderAction : public LOCTradeCommandBase
{
public:
    LOCTradeCommandReqOrderAction() { m_commandType = 4; }
    QString m_orderID;
    QString m_instrumentID;
};

class LOCTradeCommandRspSettlementInfoConfirm : public LOCTradeCommandRspBase
{
public:
    LOCTradeCommandRspSettlementInfoConfirm() { m_commandType = 6; }
    LOCSettlementInfoConfirm m_settlementInfoConfirm;
};

class LOCTradeCommandReqSettlementInfoConfirm
    : public LOCTradeCommandQueryT<LOCTradeCommandRspSettlementInfoConfirm>
{
public:
    LOCTradeCommandReqSettlementInfoConfirm() { m_commandType = 5; }
};

class LOCTradeCommandRspQryTradingAccount : public LOCTradeCommandRspBase
{
public:
    LOCTradeCommandRspQryTradingAccount() { m_commandType = 8; }
    LOCTradingAccountModel m_account;
};

class LOCTradeCommandReqQryTradingAccount : public LOCTradeCommandQueryT<LOCTradeCommandRspQryTradingAccount>
{
public:
    LOCTradeCommandReqQryTradingAccount() { m_commandType = 7; }
};

class LOCTradeCommandRspQryInstrumentMarginRate : public LOCTradeCommandRspBase
{
public:
    LOCTradeCommandRspQryInstrumentMarginRate() { m_commandType = 10; }
    LOCInstrumentMarginRateModel m_marginRate;
};

class LOCTradeCommandReqQryInstrumentMarginRate
    : public LOCTradeCommandQueryT<LOCTradeCommandRspQryInstrumentMarginRate>
{
public:
    LOCTradeCommandReqQryInstrumentMarginRate() { m_commandType = 9; }
    QString m_instrumentID;
    LOCTradeHedgeType m_hedge = LOC_HF_Speculation;
};

class LOCTradeCommandRspQryInvestorPosition : public LOCTradeCommandRspBase
{
public:
    LOCTradeCommandRspQryInvestorPosition() { m_commandType = 12; }
    QList<LOCInvestorPositionModel> m_positionList;
};

class LOCTradeCommandReqQryInvestorPosition : public LOCTradeCommandQueryT<LOCTradeCommandRspQryInvestorPosition>
{
public:
    LOCTradeCommandReqQryInvestorPosition() { m_commandType = 11; }
    QString m_instrumentID;
};

class LOCTradeCommandRspQrySettlementInfo : public LOCTradeCommandRspBase
{
public:
    LOCTradeCommandRspQrySettlementInfo() { m_commandType = 14; }
    LOCSettlementInfo m_settlementInfo;
};

class LOCTradeCommandReqQrySettlementInfo : public LOCTradeCommandQueryT<LOCTradeCommandRspQrySettlementInfo>
{
public:
    LOCTradeCommandReqQrySettlementInfo() { m_commandType = 13; }
};

// Answered by a settlement statement; completed when the statement arrives, with the answer (a
// refusal carries the counter's error id and text).
class LOCTradeCommandReqQryDayOrMonthSettlementInfo
    : public LOCTradeCommandQueryT<LOCTradeCommandRspQrySettlementInfo>
{
public:
    LOCTradeCommandReqQryDayOrMonthSettlementInfo() { m_commandType = 15; }
    QuerySettlementInfoType m_queryType = QuerySettlementInfoType(0);
    QString m_date;
};

class LOCTradeCommandRspQryInstrumentCommissionRate : public LOCTradeCommandRspBase
{
public:
    LOCTradeCommandRspQryInstrumentCommissionRate() { m_commandType = 18; }
    LOCInstrumentCommissionRateModel m_commissionRate;
};

class LOCTradeCommandReqQryInstrumentCommissionRate
    : public LOCTradeCommandQueryT<LOCTradeCommandRspQryInstrumentCommissionRate>
{
public:
    LOCTradeCommandReqQryInstrumentCommissionRate() { m_commandType = 17; }
    QString m_instrumentID;
    LOCTradeHedgeType m_hedge = LOC_HF_Speculation;
};

class LOCTradeCommandOnRtnErrOrder : public LOCTradeCommandBase
{
public:
    LOCTradeCommandOnRtnErrOrder() { m_commandType = 50; }
    LOCOrderModel m_order;
    LOCRtnErrOrderType m_errorType = LOC_REO_InsertRejectedByExchange;
    int m_errorID = 0;
    QString m_errorMsg;
};

class LOCTradeCommandOnRtnOrderCancel : public LOCTradeCommandBase
{
public:
    LOCTradeCommandOnRtnOrderCancel() { m_commandType = 51; }
    LOCOrderModel m_order;
};

class LOCTradeCommandOnRtnOrder : public LOCTradeCommandBase
{
public:
    LOCTradeCommandOnRtnOrder() { m_commandType = 52; }
    LOCOrderModel m_order;
    int m_updateType = 1;
};

class LOCTradeCommandOnRtnPosition : public LOCTradeCommandBase
{
public:
    LOCTradeCommandOnRtnPosition() { m_commandType = 53; }
    LOCInvestorPositionModel m_position;
    int m_updateType = 1;
};

class LOCTradeCommandOnRtnTrade : public LOCTradeCommandBase
{
public:
    LOCTradeCommandOnRtnTrade() { m_commandType = 54; }
    LOCTradeModel m_trade;
};

class LOCTradeCommandOnRtnErrCancel : public LOCTradeCommandOnRtnErrOrder
{
public:
    LOCTradeCommandOnRtnErrCancel() { m_commandType = 55; }
};

// Ends the unit's command loop.
class LOCTradeCommandExit : public LOCTradeCommandBase
{
public:
    LOCTradeCommandExit() { m_commandType = 57; }
};

// The refresh tick of funds and positions, queued by the unit's timer so that the unit thread
// stays the only one touching the account's data.
// The funds go out on the tick itself, the position list a little later (positionsOnly).
class LOCTradeCommandRefreshTick : public LOCTradeCommandBase
{
public:
    explicit LOCTradeCommandRefreshTick(int tick = 0, bool positionsOnly = false)
        : m_tick(tick)
        , m_positionsOnly(positionsOnly)
    {
        m_commandType = 58;
    }
    int m_tick; // pairs the list with the funds of its own tick
    bool m_positionsOnly;
};

// A quote of a subscribed instrument (or option), handed from the quote manager's signal.
class LOCTradeCommandQuote : public LOCTradeCommandBase
{
public:
    LOCTradeCommandQuote() { m_commandType = 59; }
    MRVInstrumentQuoteModel m_quote;
    bool m_option = false;
};

// A status change of the quote manager.
class LOCTradeCommandQuoteStatus : public LOCTradeCommandBase
{
public:
    LOCTradeCommandQuoteStatus() { m_commandType = 60; }
    int m_status = 0;
};

// Work that must run on the unit thread: the outcome of a quote registration or of a snapshot.
class LOCTradeCommandUnitTask : public LOCTradeCommandBase
{
public:
    LOCTradeCommandUnitTask() { m_commandType = 61; }
    std::function<void()> m_work;
};
