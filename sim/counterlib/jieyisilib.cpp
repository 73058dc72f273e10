// The simulated jieyisi counter library (localctplib/jieyisi/).
#include "localctp/jieyisi/jieyisitraderapi.h"
#include "localctp/ctpvarianttypes.h"
#include "sim/counterlib/counterapi.h"

namespace {
struct Variant
{
    KORVEL_CTP_VARIANT_TYPES(ctpapi::jieyisi, JYS)
    static constexpr const char *name = "jieyisi";
};
} // namespace

KORVEL_COUNTER_LIBRARY(Variant)
