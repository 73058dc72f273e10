/*
 * Translates the local road's records into the shared ones field by field, keeping no state. The
 * code tables at the top serve the record builders below them. position and order fill the
 * identifying fields and then call their refresh method, so a stored record that is refreshed
 * later passes through the same assignments as a new one. Funds and trades are built in one pass
 * and have no refresh.
 */
#include "manager/mrvlocalrecordconverter.h"

#include "model/mrvtradetypes.h"

#include <easylogging++.h>

int MRVLocalRecordConverter::direction(int code)
{
    // The codes are characters: the test is against '0', so a numeric 0 gives 1.
    return code == '0' ? 0 : 1;
}

int MRVLocalRecordConverter::offset(int code)
{
    if (code == '0')
        return 0;
    if (code == '1')
        return 1;
    return 2;
}

int MRVLocalRecordConverter::hedge(int code)
{
    switch (code) {
    case '1':
        return 0;
    case '2':
        return 1;
    case '3':
        return 2;
    default:
        return 5;
    }
}

bool MRVLocalRecordConverter::orderStatus(int code, int *status)
{
    // Only a code inside the range is written, '3' as 3; refreshOrder relies on the target staying
    // untouched for the rest.
    if (code < '0' || code > '5')
        return false;
    *status = code - '0';
    return true;
}

bool MRVLocalRecordConverter::exchange(int code, int *exchangeType)
{
    // Indexed by the local code, so the bounds below must match the five entries: code 2 reads
    // table[2], which is 1.
    static const int table[] = {2, 0, 1, 3, 4};
    if (code < 0 || code > 4)
        return false;
    *exchangeType = table[code];
    return true;
}

MRVAccountModel MRVLocalRecordConverter::funds(const LOCTradingAccountModel &a)
{
    MRVAccountModel m;
    m.tradingDay = a.m_tradingDay;
    m.currencyID = a.m_currencyID;
    m.deposit = a.m_deposit;
    m.withdraw = a.m_withdraw;
    m.preBalance = a.m_preBalance;
    m.positionProfit = a.m_positionProfit;
    m.closeProfit = a.m_closeProfit;
    m.commission = a.m_commission;
    m.fund = a.m_fund;
    m.currentMargin = a.m_currentMargin;
    m.frozenMargin = a.m_frozenMargin;
    m.frozenCash = a.m_frozenCash;
    m.frozenCommission = a.m_frozenCommission;
    m.available = a.m_available;
    m.risk = a.m_risk;
    m.cashin = a.m_cashIn;
    m.extraAmount = a.m_optionMarketValue;
    return m;
}

MRVInvestorPositionModel MRVLocalRecordConverter::position(const LOCInvestorPositionModel &p, int sequence,
                                                           bool withOptionValue)
{
    MRVInvestorPositionModel m;
    m.m_sequence = sequence;
    m.m_instrumentID = p.m_instrumentID;
    m.m_directionType = direction(p.m_directionType);
    m.m_hedgeType = hedge(p.m_hedgeType);
    refreshPosition(m, p);
    // Without the flag the field keeps the model's own default.
    if (withOptionValue)
        m.m_optionMarketValue = p.m_marketValue;
    return m;
}

void MRVLocalRecordConverter::refreshPosition(MRVInvestorPositionModel &m, const LOCInvestorPositionModel &p)
{
    m.m_price = p.m_price;
    m.m_position = p.m_position;
    m.m_ydPosition = p.m_ydPosition;
    m.m_tdPosition = p.m_tdPosition;
    m.m_closeProfit = p.m_closeProfit;
    m.m_positionProfit = p.m_positionProfit;
    m.m_commission = p.m_commission;
    // The one pair here whose names differ: the local float profit is stored as the open cost
    // profit.
    m.m_openCostProfit = p.m_floatProfit;
    m.m_margin = p.m_margin;
    m.m_positionCost = p.m_positionCost;
    m.m_openCost = p.m_openCost;
    m.m_tdPrice = p.m_tdPrice;
    m.m_ydPrice = p.m_ydPrice;
}

MRVOrderModel MRVLocalRecordConverter::order(const LOCOrderModel &o)
{
    MRVOrderModel m;
    m.m_orderID = o.m_orderID;
    m.m_instrumentCode = o.m_instrumentID;
    m.m_directionType = direction(o.m_directionType);
    m.m_offsetType = offset(o.m_offsetType);
    m.hedgeType = hedge(o.m_hedgeType);
    refreshOrder(m, o);
    return m;
}

void MRVLocalRecordConverter::refreshOrder(MRVOrderModel &m, const LOCOrderModel &o)
{
    // The shared order keeps its price in double precision, so the limit price is taken unchanged.
    m.m_price = o.m_price;
    m.averagePrice = o.m_averagePrice;
    m.insertTime = o.m_insertTime;
    m.tradeVolumn = o.m_tradeVolume;
    m.volumn = o.m_volume;
    m.volumnLeft = o.m_volumeLeft;
    // The result is not read: an unknown code leaves a stored order with its last status and a new
    // one with the model's default.
    orderStatus(o.m_orderStatus, &m.orderStatus);
    m.statusMessage = o.m_statusMessage;
    m.isLocal = o.m_isLocal;
    m.custom = o.m_custom;
    m.sysID = o.m_sysID;
    // A zero price type is stored as '2', so the shared order does not carry an empty code.
    m.priceType = o.m_priceType ? o.m_priceType : '2';
    // Likewise a zero contingent condition is stored as immediate.
    m.conditionType = o.m_contingentCondition ? int(o.m_contingentCondition) : int(TradeContingentImmediately);
    m.stopPrice = o.m_stopPrice;
    // Good-till-cancelled gives 1; every other time condition, an unset one included, gives 0.
    m.validity = o.m_timeCondition == TradeTimeGoodTillCancelled ? 1 : 0;
}

MRVTradeModel MRVLocalRecordConverter::trade(const LOCTradeModel &t)
{
    MRVTradeModel m;
    m.m_tradeID = t.m_tradeID;
    m.m_instrumentCode = t.m_instrumentID;
    // A failed conversion writes nothing, so the field has to be set by hand; the remaining fields
    // are filled as usual.
    if (!exchange(t.m_exchangeType, &m.m_exchangeType)) {
        // No shared code fits; -1 keeps the trade from passing for a DCE trade.
        m.m_exchangeType = -1;
        LOG(ERROR) << QStringLiteral("在设定local tradeunit exchangetype时出现了错误，原有的type为%1").arg(t.m_exchangeType);
    }
    m.m_directionType = direction(t.m_directionType);
    m.m_offsetType = offset(t.m_offsetType);
    m.m_hedgeType = hedge(t.m_hedgeType);
    m.m_price = t.m_price;
    m.m_volumn = t.m_volume;
    m.m_tradeTime = t.m_tradeTime;
    m.m_tradeDay = t.m_tradeDay;
    m.m_orderID = t.m_orderID;
    m.m_sysID = t.m_sysID;
    return m;
}
