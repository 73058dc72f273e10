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
    static constexpr int queryIntervalMs = 1200;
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
