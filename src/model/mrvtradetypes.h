#pragma once

#include <QMetaType>

// Small integer vocabularies of the trading side. They travel as plain ints (records keep them as
// int) and through queued signals, so each is an unscoped enum with a fixed int underlying type:
// any int a peer sends is a valid value, and unknown values reach the text tables' fall-backs.

// Connection state of one account's trader (cloud) or process unit (local).
enum MRVTraderStatus : int {
    TraderStatusNotConnected = 0,
    TraderStatusConnecting = 1,
    TraderStatusLoggingIn = 2,
    TraderStatusConfirming = 3,
    TraderStatusLoginFailed = 4,
    // The only state in which requests are accepted.
    TraderStatusConfirmed = 5,
    TraderStatusConfirmFailed = 6,
    TraderStatusDisconnecting = 7,
    TraderStatusDisconnected = 8,
    TraderStatusConnectionError = 9,
    // Reported for an account that has no trader or unit.
    TraderStatusNoTrader = 10
};

// Direction of an order: 0 buy, any other value sell. For a close-and-reverse, 0 names the long
// position and 1 the short one.
enum MRVTradeDirectionType : int { TradeDirectionBuy = 0, TradeDirectionSell = 1 };

enum MRVTradeOffsetType : int {
    TradeOffsetOpen = 0,
    TradeOffsetClose = 1,
    TradeOffsetCloseToday = 2
};

// Price type of an order: 1 goes to a CTP counter as an any-price order, every other value as a
// limit order.
enum MRVTradeOrderType : int { TradeOrderLimitPrice = 0, TradeOrderMarketPrice = 1 };

// The CTP vocabularies an order record keeps beside its own types (MRVOrderModel::conditionType
// and priceType), by their one-character codes.
enum MRVTradeContingentConditionType : int {
    TradeContingentImmediately = '1',
    TradeContingentTouch = '2',
    TradeContingentTouchProfit = '3',
    TradeContingentParkedOrder = '4',
    TradeContingentLastPriceGreaterThanStopPrice = '5',
    TradeContingentLastPriceGreaterEqualStopPrice = '6',
    TradeContingentLastPriceLesserThanStopPrice = '7',
    TradeContingentLastPriceLesserEqualStopPrice = '8'
};

enum MRVTradeTimeConditionType : int {
    TradeTimeImmediateOrCancel = '1',
    TradeTimeGoodForSection = '2',
    TradeTimeGoodForDay = '3',
    TradeTimeGoodTillDate = '4',
    TradeTimeGoodTillCancelled = '5',
    TradeTimeGoodForAuction = '6'
};

enum MRVTradePriceType : int {
    TradePriceAnyPrice = '1',
    TradePriceLimitPrice = '2',
    TradePriceBestPrice = '3',
    TradePriceLastPrice = '4'
};

enum MRVTradeHedgeType : int {
    TradeHedgeSpeculation = 0,
    TradeHedgeArbitrage = 1,
    TradeHedgeHedge = 2,
    TradeHedgeMarketMaker = 5
};

// Where an order or a cancel was rejected.
enum TradeOrderErrorSourceType : int {
    OrderErrorSourceExchangeOrder = 1,
    OrderErrorSourceCounterOrder = 2,
    OrderErrorSourceExchangeCheck = 3,
    OrderErrorSourceCounterAction = 4
};

Q_DECLARE_METATYPE(MRVTraderStatus)
Q_DECLARE_METATYPE(MRVTradeDirectionType)
Q_DECLARE_METATYPE(MRVTradeOffsetType)
Q_DECLARE_METATYPE(MRVTradeOrderType)
Q_DECLARE_METATYPE(MRVTradeHedgeType)
Q_DECLARE_METATYPE(MRVTradeContingentConditionType)
Q_DECLARE_METATYPE(MRVTradeTimeConditionType)
Q_DECLARE_METATYPE(MRVTradePriceType)
Q_DECLARE_METATYPE(TradeOrderErrorSourceType)
