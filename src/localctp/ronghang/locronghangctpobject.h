#pragma once

#include "localctp/ctpvarianttypes.h"
#include "localctp/locctpadapter.h"
#include "localctp/ronghang/ronghangtraderapi.h"

class LOCRongHangCTPObject;
class LOCRongHangSpiObject;

// The rows of the ronghang counter variant.
struct LOCRongHangVariant
{
    KORVEL_CTP_VARIANT_TYPES(ctpapi::ronghang, RH)
    using CTPObject = LOCRongHangCTPObject;
    using SpiObject = LOCRongHangSpiObject;
    static constexpr const char *word = "融航";
    static constexpr const char *libraryBase = "localctplib/ronghang/thosttraderapi_se";
    static constexpr const char *flowFolder = "RHDIR";
    static constexpr bool userFolder = true; // a flow sub-folder per user
    static constexpr bool logsReleaseInDisconnectedState = false;
    static constexpr bool fullCounter = false; // commission rates, conditional orders, login error id
    static constexpr bool productInfoInLogin = true;
    static constexpr bool fundsWithCashIn = false;
    static constexpr bool touchedStatus = true;
    static constexpr bool roundsPriceTo3 = true;
    static constexpr bool ownerGetsPositionAnswer = false; // else the held positions
    static constexpr int queryIntervalMs = locctp::counterVariantTimes(locctp::CounterVariant::RongHang).queryIntervalMs;
};

extern template class LOCCTPObjectT<LOCRongHangVariant>;
extern template class LOCSpiObjectT<LOCRongHangVariant>;

// The ronghang counter adapter's request side.
class LOCRongHangCTPObject : public LOCCTPObjectT<LOCRongHangVariant>
{
public:
    explicit LOCRongHangCTPObject(LOCTraderCallbackBase *traderCallback);
    ~LOCRongHangCTPObject() override;
};
