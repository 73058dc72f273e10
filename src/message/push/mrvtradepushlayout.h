#pragma once

#include "model/mrvinvestorpositionmodel.h"
#include "model/mrvordermodel.h"
#include "model/mrvtrademodel.h"
#include "util/mrvbytebufreader.h"

// The wire layouts of an order, a trade and a position inside the trade pushes. Each read fills a
// fresh default record; a short body throws from the reader.
class MRVTradePushLayout
{
public:
    // The short order layout (of the cancel push) stops after sysID; the record then keeps its
    // defaults for the condition type, stop price and price type.
    static MRVOrderModel readOrder(MRVByteBufReader &reader, bool fullLayout);
    static MRVTradeModel readTrade(MRVByteBufReader &reader);
    static MRVInvestorPositionModel readPosition(MRVByteBufReader &reader);
    // A list push whose error code is not 0 carries no list: it is logged and the decode fails,
    // so that the receiver keeps what it holds instead of taking an empty list.
    static bool refuseErrorCode(const char *className, qint32 errorCode, const QString &errorMessage);
};
