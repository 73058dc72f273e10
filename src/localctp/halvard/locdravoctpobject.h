#pragma once

#include "localctp/ctpvarianttypes.h"
#include "localctp/locctpadapter.h"
#include "localctp/halvard/halvardtraderapi.h"

class LOCZovarCTPObject;
class LOCZovarSpiObject;

// The rows of the halvard counter variant.
struct LOCZovarVariant
{
    KORVEL_CTP_VARIANT_TYPES(ctpapi::halvard, DEZ)
    using CTPObject = LOCZovarCTPObject;
    using SpiObject = LOCZovarSpiObject;
    static constexpr const char *word = "Halvard";
    static constexpr const char *libraryBase = "localctplib/halvard/thosttraderapi_se";
    static constexpr const char *flowFolder = "DRAVODIR";
    static constexpr bool userFolder = true; // a flow sub-folder per user
    static constexpr bool logsReleaseInDisconnectedState = true;
    static constexpr bool fullCounter = true; // commission rates, conditional orders, login error id
    static constexpr bool productInfoInLogin = false;
    static constexpr bool fundsWithCashIn = true;
    static constexpr bool touchedStatus = true;
    static constexpr bool roundsPriceTo3 = false;
    static constexpr bool ownerGetsPositionAnswer = true; // else the held positions
    static constexpr int queryIntervalMs = locctp::counterVariantTimes(locctp::CounterVariant::Halvard).queryIntervalMs;
};

extern template class LOCCTPObjectT<LOCZovarVariant>;
extern template class LOCSpiObjectT<LOCZovarVariant>;

// The halvard counter adapter's request side.
class LOCZovarCTPObject : public LOCCTPObjectT<LOCZovarVariant>
{
public:
    explicit LOCZovarCTPObject(LOCTraderCallbackBase *traderCallback);
    ~LOCZovarCTPObject() override;
};
