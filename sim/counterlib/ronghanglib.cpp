// The simulated ronghang counter library (localctplib/ronghang/).
#include "localctp/ronghang/ronghangtraderapi.h"
#include "localctp/ctpvarianttypes.h"
#include "sim/counterlib/counterapi.h"

namespace {
struct Variant
{
    KORVEL_CTP_VARIANT_TYPES(ctpapi::ronghang, RH)
    static constexpr const char *name = "ronghang";
};
} // namespace

KORVEL_COUNTER_LIBRARY(Variant)
