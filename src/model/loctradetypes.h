#pragma once

#include <QMetaType>

// Enumerations of the local road. The first five hold CTP character codes (LOC_D_Sell is 49, '1'),
// so their values go unchanged into the counter's one-character fields.

enum LOCTradeDirectionType : int {
    LOC_D_Buy = '0',
    LOC_D_Sell = '1'
};

enum LOCTradeOffsetType : int {
    LOC_OF_Open = '0',
    LOC_OF_Close = '1',
    LOC_OF_ForceClose = '2',
    LOC_OF_CloseToday = '3',
    LOC_OF_CloseYesterday = '4',
    LOC_OF_ForceOff = '5',
    LOC_OF_LocalForceClose = '6'
};

enum LOCTradeOrderPriceType : int {
    LOC_OPT_AnyPrice = '1',
    LOC_OPT_LimitPrice = '2',
    LOC_OPT_BestPrice = '3',
    LOC_OPT_LastPrice = '4'
};

enum LOCTradeHedgeType : int {
    LOC_HF_Speculation = '1',
    LOC_HF_Arbitrage = '2',
    LOC_HF_Hedge = '3',
    LOC_HF_MarketMaker = '5'
};

enum LOCOrderStatusType : int {
    LOC_OST_NoTrade = '0',
    LOC_OST_PartTraded = '1',
    LOC_OST_AllTraded = '2',
    LOC_OST_Canceled = '3',
    LOC_OST_Rejected = '4',
    LOC_OST_Triggered = '5'
};

// What kind of refusal the counter reported; plain values 0 to 4.
enum LOCRtnErrOrderType : int {
    LOC_REO_InsertRejectedByExchange = 0,
    LOC_REO_InsertRejectedByCounter = 1,
    LOC_REO_InsertErrorReturn = 2,
    LOC_REO_ActionRejectedByCounter = 3,
    LOC_REO_ActionErrorReturn = 4
};

Q_DECLARE_METATYPE(LOCRtnErrOrderType)
