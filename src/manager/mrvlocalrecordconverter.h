#pragma once

#include "model/locinvestorpositionmodel.h"
#include "model/locordermodel.h"
#include "model/loctrademodel.h"
#include "model/loctradingaccountmodel.h"
#include "model/mrvaccountmodel.h"
#include "model/mrvinvestorpositionmodel.h"
#include "model/mrvordermodel.h"
#include "model/mrvtrademodel.h"

// Turns the local road's records, with their CTP character codes, into the shared records the data
// hub keeps, so that windows never need to know an account's road.
class MRVLocalRecordConverter
{
public:
    // Code tables; every value not listed falls to the last row.
    static int direction(int code);      // '0' -> 0, else 1
    static int offset(int code);         // '0' -> 0, '1' -> 1, else 2 (close today)
    static int hedge(int code);          // '1' -> 0, '2' -> 1, '3' -> 2, else 5
    // '0'..'5' -> 0..5; false for any other code, which is then not written.
    static bool orderStatus(int code, int *status);
    // Local exchange code to the shared one (SHFE 0 -> 2, DCE 1 -> 0, CZCE 2 -> 1, CFFEX 3, INE 4);
    // false for any other code.
    static bool exchange(int code, int *exchangeType);

    static MRVAccountModel funds(const LOCTradingAccountModel &account);
    // withOptionValue: only the initial list carries the option market value.
    static MRVInvestorPositionModel position(const LOCInvestorPositionModel &p, int sequence, bool withOptionValue);
    static MRVOrderModel order(const LOCOrderModel &o);
    // Refreshes a stored order in place; instrument, direction, offset, hedge and trade time stay.
    static void refreshOrder(MRVOrderModel &stored, const LOCOrderModel &o);
    // Logs an exchange code it cannot convert and keeps the trade.
    static MRVTradeModel trade(const LOCTradeModel &t);
    // Refreshes a stored position in place; sequence, instrument, direction, hedge and the option
    // market value stay.
    static void refreshPosition(MRVInvestorPositionModel &stored, const LOCInvestorPositionModel &p);

    static QString orderId(const LOCOrderModel &o) { return o.m_orderID; }
    static QString tradeId(const LOCTradeModel &t) { return t.m_tradeID; }
    static QString positionInstrumentId(const LOCInvestorPositionModel &p) { return p.m_instrumentID; }
    static char positionDirectionCode(const LOCInvestorPositionModel &p) { return char(p.m_directionType); }
};
