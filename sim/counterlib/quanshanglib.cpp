// The simulated quanshang counter library (localctplib/quanshang/).
#include "localctp/quanshang/quanshangtraderapi.h"
#include "localctp/ctpvarianttypes.h"
#include "sim/counterlib/counterapi.h"

namespace {
struct Variant
{
    KORVEL_CTP_VARIANT_TYPES(ctpapi::quanshang, QS)
    static constexpr const char *name = "quanshang";
};
} // namespace

KORVEL_COUNTER_LIBRARY(Variant)
