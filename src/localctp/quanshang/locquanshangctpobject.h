#pragma once

#include "localctp/ctpvarianttypes.h"
#include "localctp/locctpadapter.h"
#include "localctp/quanshang/quanshangtraderapi.h"

class LOCQuanShangCTPObject;
class LOCQuanShangSpiObject;

// The rows of the quanshang counter variant.
struct LOCQuanShangVariant
{
    KORVEL_CTP_VARIANT_TYPES(ctpapi::quanshang, QS)
    using CTPObject = LOCQuanShangCTPObject;
    using SpiObject = LOCQuanShangSpiObject;
    static constexpr const char *word = "券商";
    static constexpr const char *libraryBase = "localctplib/quanshang/thosttraderapi_se";
    static constexpr const char *flowFolder = "QSDIR";
    static constexpr bool userFolder = true; // a flow sub-folder per user
    static constexpr bool logsReleaseInDisconnectedState = false;
    static constexpr bool fullCounter = false; // commission rates, conditional orders, login error id
    static constexpr bool productInfoInLogin = true;
    static constexpr bool fundsWithCashIn = false;
    static constexpr bool touchedStatus = true;
    static constexpr bool roundsPriceTo3 = true;
    static constexpr bool ownerGetsPositionAnswer = false; // else the held positions
    static constexpr int queryIntervalMs = locctp::counterVariantTimes(locctp::CounterVariant::QuanShang).queryIntervalMs;
};

extern template class LOCCTPObjectT<LOCQuanShangVariant>;
extern template class LOCSpiObjectT<LOCQuanShangVariant>;

// The quanshang counter adapter's request side.
class LOCQuanShangCTPObject : public LOCCTPObjectT<LOCQuanShangVariant>
{
public:
    explicit LOCQuanShangCTPObject(LOCTraderCallbackBase *traderCallback);
    ~LOCQuanShangCTPObject() override;
};
