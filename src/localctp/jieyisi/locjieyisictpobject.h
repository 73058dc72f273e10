#pragma once

#include "localctp/ctpvarianttypes.h"
#include "localctp/locctpadapter.h"
#include "localctp/jieyisi/jieyisitraderapi.h"

class LOCJieYiSiCTPObject;
class LOCJieYiSiSpiObject;

// The rows of the jieyisi counter variant.
struct LOCJieYiSiVariant
{
    KORVEL_CTP_VARIANT_TYPES(ctpapi::jieyisi, JYS)
    using CTPObject = LOCJieYiSiCTPObject;
    using SpiObject = LOCJieYiSiSpiObject;
    static constexpr const char *word = "杰宜斯";
    static constexpr const char *libraryBase = "localctplib/jieyisi/thosttraderapi_se";
    static constexpr const char *flowFolder = "JYSDIR";
    static constexpr bool userFolder = false; // a flow sub-folder per user
    static constexpr bool logsReleaseInDisconnectedState = false;
    static constexpr bool fullCounter = false; // commission rates, conditional orders, login error id
    static constexpr bool productInfoInLogin = false;
    static constexpr bool fundsWithCashIn = false;
    static constexpr bool touchedStatus = false;
    static constexpr bool roundsPriceTo3 = false;
    static constexpr bool ownerGetsPositionAnswer = false; // else the held positions
    static constexpr int queryIntervalMs = locctp::counterVariantTimes(locctp::CounterVariant::JieYiSi).queryIntervalMs;
};

extern template class LOCCTPObjectT<LOCJieYiSiVariant>;
extern template class LOCSpiObjectT<LOCJieYiSiVariant>;

// The jieyisi counter adapter's request side.
class LOCJieYiSiCTPObject : public LOCCTPObjectT<LOCJieYiSiVariant>
{
public:
    explicit LOCJieYiSiCTPObject(LOCTraderCallbackBase *traderCallback);
    ~LOCJieYiSiCTPObject() override;
};
