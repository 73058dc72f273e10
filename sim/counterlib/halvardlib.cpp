// The simulated halvard counter library (localctplib/halvard/).
#include "localctp/halvard/halvardtraderapi.h"
#include "localctp/ctpvarianttypes.h"
#include "sim/counterlib/counterapi.h"

namespace {
struct Variant
{
    KORVEL_CTP_VARIANT_TYPES(ctpapi::halvard, DEZ)
    static constexpr const char *name = "halvard";
};
} // namespace

KORVEL_COUNTER_LIBRARY(Variant)
