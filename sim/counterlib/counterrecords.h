/*
 * Copies plain records into wire messages and back, field by field, by name. The four helpers
 * handle fixed-width texts and single characters, while numbers go through the message's own typed
 * setters and readers. Each field list is a macro that takes four other macros, and
 * KORVEL_RECORD_CODEC expands it twice, once with the KORVEL_PUT_ set and once with the
 * KORVEL_GET_ set, so both directions cover the same fields. The member's name is also its name on
 * the wire, so renaming one in a list changes what both ends must agree on.
 */
#pragma once

// The named fields of each trader-interface record, as the wire carries them: one list per record
// drives both directions (record to message in the requests, message to record in the answers).
// A list calls T(name) for texts, I(name) for ints, D(name) for doubles and C(name) for single
// characters; a zero character goes as an empty value.

#include "sim/counterwire.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace counterlib {

// The width bounds the search for the terminator, so a field filled to its last byte with no zero
// is still read within its array. Bytes after the first zero are not sent.
inline void putText(counterwire::Message &message, const char *name, const char *field, std::size_t width)
{
    message.set(name, std::string(field, ::strnlen(field, width)));
}

// Always leaves a terminated text, which needs a width of at least 1. With a width of 9, an
// 8-character value is copied whole, while a 12-character one is cut to 8 with the zero at index
// 8. A missing value gives an empty text.
inline void getText(const counterwire::Message &message, const char *name, char *field, std::size_t width)
{
    const std::string value = message.text(name);
    const std::size_t n = value.size() < width ? value.size() : width - 1;
    std::memcpy(field, value.data(), n);
    field[n] = '\0';
}

// An explicit empty string is needed for zero, as a string built from the character would hold one
// zero byte and not be empty.
inline void putChar(counterwire::Message &message, const char *name, char value)
{
    message.set(name, value ? std::string(1, value) : std::string());
}

// A missing field and an empty value both give the zero character, which mirrors putChar(); of a
// longer value just the first character counts.
inline char getChar(const counterwire::Message &message, const char *name)
{
    const std::string value = message.text(name);
    return value.empty() ? '\0' : value[0];
}

} // namespace counterlib

#define KORVEL_PUT_TEXT(message, record, field) ::counterlib::putText(message, #field, (record).field, sizeof((record).field))
#define KORVEL_GET_TEXT(message, record, field) ::counterlib::getText(message, #field, (record).field, sizeof((record).field))

// Generates put<Record>(message, record) and get<Record>(message, record) from a field list.
#define KORVEL_RECORD_CODEC(Name, LIST)                                                            \
    template <class R>                                                                             \
    void put##Name(counterwire::Message &m, const R &r)                                            \
    {                                                                                              \
        LIST(KORVEL_PUT_T, KORVEL_PUT_I, KORVEL_PUT_D, KORVEL_PUT_C)                               \
    }                                                                                              \
    template <class R>                                                                             \
    void get##Name(const counterwire::Message &m, R &r)                                            \
    {                                                                                              \
        std::memset(&r, 0, sizeof r);                                                              \
        LIST(KORVEL_GET_T, KORVEL_GET_I, KORVEL_GET_D, KORVEL_GET_C)                               \
    }

// These expand inside the functions made by KORVEL_RECORD_CODEC and rely on its parameter names m
// and r. Each brings its own semicolon, because the lists set their entries side by side with no
// separator. T(InstrumentID) becomes a putText() call with the name "InstrumentID", the member and
// its size. The sizeof gives the width just for a true array member; for a pointer it would give
// the pointer's size.
#define KORVEL_PUT_T(f) ::counterlib::putText(m, #f, r.f, sizeof r.f);
// A zero number goes as the text 0, unlike a zero character, which goes as an empty value.
#define KORVEL_PUT_I(f) m.setInt(#f, r.f);
#define KORVEL_PUT_D(f) m.setDouble(#f, r.f);
#define KORVEL_PUT_C(f) ::counterlib::putChar(m, #f, r.f);
#define KORVEL_GET_T(f) ::counterlib::getText(m, #f, r.f, sizeof r.f);
// The message reads a long long, narrowed here to int. A missing or empty value reads as 0.
#define KORVEL_GET_I(f) r.f = int(m.integer(#f));
#define KORVEL_GET_D(f) r.f = m.real(#f);
#define KORVEL_GET_C(f) r.f = ::counterlib::getChar(m, #f);

// Takes all four parameters though it uses just T, because the codec passes the same four macros
// to every list.
#define KORVEL_LOGIN_FIELDS(T, I, D, C) T(BrokerID) T(UserID) T(Password) T(UserProductInfo)
// Members of the login answer that are not listed here do not travel; the get function leaves them
// zero from its memset.
#define KORVEL_RSP_LOGIN_FIELDS(T, I, D, C) I(FrontID) I(SessionID) T(MaxOrderRef)
#define KORVEL_CONFIRM_FIELDS(T, I, D, C)                                                          \
    T(BrokerID) T(InvestorID) T(ConfirmDate) T(ConfirmTime) I(SettlementID) T(AccountID) T(CurrencyID)
#define KORVEL_QRY_SETTLEMENT_FIELDS(T, I, D, C) T(BrokerID) T(InvestorID) T(TradingDay) T(AccountID) T(CurrencyID)
// Content is limited by the member's own width at each end, so a text that does not fit the
// receiving member is cut by getText().
#define KORVEL_SETTLEMENT_FIELDS(T, I, D, C)                                                       \
    T(TradingDay) I(SettlementID) T(BrokerID) T(InvestorID) I(SequenceNo) T(Content) T(AccountID) T(CurrencyID)
#define KORVEL_QRY_ACCOUNT_FIELDS(T, I, D, C) T(BrokerID) T(InvestorID) T(CurrencyID) C(BizType) T(AccountID)
#define KORVEL_QRY_INSTRUMENT_FIELDS(T, I, D, C) T(InstrumentID) T(ExchangeID)
#define KORVEL_QRY_MARGIN_FIELDS(T, I, D, C) T(BrokerID) T(InvestorID) T(InstrumentID) C(HedgeFlag) T(ExchangeID)
#define KORVEL_QRY_INVESTOR_FIELDS(T, I, D, C) T(BrokerID) T(InvestorID) T(InstrumentID)
// The amounts travel as decimal text with enough digits to bring back the same double, so balances
// compare equal after the trip.
#define KORVEL_ACCOUNT_FIELDS(T, I, D, C)                                                          \
    T(AccountID) D(PreBalance) D(Deposit) D(Withdraw) D(FrozenMargin) D(FrozenCash) D(FrozenCommission)   \
    D(CurrMargin) D(CashIn) D(Commission) D(CloseProfit) D(PositionProfit) D(Balance) D(Available)        \
    T(TradingDay) T(CurrencyID)
#define KORVEL_MARGIN_FIELDS(T, I, D, C)                                                           \
    T(InstrumentID) C(InvestorRange) T(BrokerID) T(InvestorID) C(HedgeFlag) D(LongMarginRatioByMoney)     \
    D(LongMarginRatioByVolume) D(ShortMarginRatioByMoney) D(ShortMarginRatioByVolume) I(IsRelative)
#define KORVEL_COMMISSION_FIELDS(T, I, D, C)                                                       \
    T(InstrumentID) C(InvestorRange) T(BrokerID) T(InvestorID) D(OpenRatioByMoney) D(OpenRatioByVolume)   \
    D(CloseRatioByMoney) D(CloseRatioByVolume) D(CloseTodayRatioByMoney) D(CloseTodayRatioByVolume)       \
    T(ExchangeID) T(InvestUnitID) C(BizType)
// The order of entries sets just the order on the wire. Readers look fields up by name, so entries
// can be moved without breaking the other end.
#define KORVEL_INSTRUMENT_FIELDS(T, I, D, C) T(InstrumentID) T(ExchangeID) I(VolumeMultiple) T(EndDelivDate)
#define KORVEL_POSITION_FIELDS(T, I, D, C)                                                         \
    T(InstrumentID) T(BrokerID) T(InvestorID) C(PosiDirection) C(HedgeFlag) C(PositionDate) I(YdPosition) \
    I(Position) D(PositionCost) D(UseMargin) D(Commission) D(CloseProfit) D(PositionProfit)               \
    D(PreSettlementPrice) D(OpenCost) I(TodayPosition) T(ExchangeID)
// Both FrontID, SessionID with OrderRef and ExchangeID with OrderSysID are carried, the two ways a
// CTP order is identified; dropping a part would leave the receiver unable to match by that key.
#define KORVEL_ORDER_FIELDS(T, I, D, C)                                                            \
    T(BrokerID) T(InvestorID) T(InstrumentID) T(OrderRef) C(OrderPriceType) C(Direction) T(CombOffsetFlag) \
    T(CombHedgeFlag) D(LimitPrice) I(VolumeTotalOriginal) C(TimeCondition) C(ContingentCondition)         \
    D(StopPrice) T(ExchangeID) C(OrderSubmitStatus) T(OrderSysID) C(OrderStatus)                          \
    I(VolumeTraded) I(VolumeTotal) T(InsertTime) T(CancelTime) I(FrontID) I(SessionID) T(StatusMsg)
#define KORVEL_TRADE_FIELDS(T, I, D, C)                                                            \
    T(BrokerID) T(InvestorID) T(InstrumentID) T(ExchangeID) T(TradeID) C(Direction) T(OrderSysID)         \
    C(OffsetFlag) C(HedgeFlag) D(Price) I(Volume) T(TradeTime) T(TradingDay)
#define KORVEL_INPUT_ORDER_FIELDS(T, I, D, C)                                                      \
    T(BrokerID) T(InvestorID) T(InstrumentID) T(OrderRef) T(UserID) C(OrderPriceType) C(Direction)        \
    T(CombOffsetFlag) T(CombHedgeFlag) D(LimitPrice) I(VolumeTotalOriginal) C(TimeCondition) T(GTDDate)   \
    C(VolumeCondition) I(MinVolume) C(ContingentCondition) D(StopPrice) C(ForceCloseReason)               \
    I(IsAutoSuspend) T(BusinessUnit) I(RequestID) I(UserForceClose) T(ExchangeID)
// Carries the same two order keys as the order list, so an action can be matched to its order by
// either.
#define KORVEL_ACTION_FIELDS(T, I, D, C)                                                           \
    T(BrokerID) T(InvestorID) I(OrderActionRef) T(OrderRef) I(RequestID) I(FrontID) I(SessionID)          \
    T(ExchangeID) T(OrderSysID) C(ActionFlag) D(LimitPrice) I(VolumeChange) T(UserID) T(InstrumentID)

namespace counterlib {
// The field macros are looked up at these expansions, which is why they may be defined after
// KORVEL_RECORD_CODEC but must come before this point. The functions are templates over the record
// type, so one pair serves the differing record types of several variants as long as the listed
// members exist under these names. The get functions clear the whole record with memset first, so
// a record must be plain data without virtual functions or owning members such as std::string.
KORVEL_RECORD_CODEC(Login, KORVEL_LOGIN_FIELDS)
KORVEL_RECORD_CODEC(RspLogin, KORVEL_RSP_LOGIN_FIELDS)
KORVEL_RECORD_CODEC(Confirm, KORVEL_CONFIRM_FIELDS)
KORVEL_RECORD_CODEC(QrySettlement, KORVEL_QRY_SETTLEMENT_FIELDS)
KORVEL_RECORD_CODEC(Settlement, KORVEL_SETTLEMENT_FIELDS)
KORVEL_RECORD_CODEC(QryAccount, KORVEL_QRY_ACCOUNT_FIELDS)
KORVEL_RECORD_CODEC(QryInstrument, KORVEL_QRY_INSTRUMENT_FIELDS)
KORVEL_RECORD_CODEC(QryMargin, KORVEL_QRY_MARGIN_FIELDS)
KORVEL_RECORD_CODEC(QryInvestor, KORVEL_QRY_INVESTOR_FIELDS)
KORVEL_RECORD_CODEC(Account, KORVEL_ACCOUNT_FIELDS)
KORVEL_RECORD_CODEC(Margin, KORVEL_MARGIN_FIELDS)
KORVEL_RECORD_CODEC(Commission, KORVEL_COMMISSION_FIELDS)
KORVEL_RECORD_CODEC(Instrument, KORVEL_INSTRUMENT_FIELDS)
KORVEL_RECORD_CODEC(Position, KORVEL_POSITION_FIELDS)
KORVEL_RECORD_CODEC(Order, KORVEL_ORDER_FIELDS)
KORVEL_RECORD_CODEC(Trade, KORVEL_TRADE_FIELDS)
KORVEL_RECORD_CODEC(InputOrder, KORVEL_INPUT_ORDER_FIELDS)
KORVEL_RECORD_CODEC(Action, KORVEL_ACTION_FIELDS)
} // namespace counterlib
