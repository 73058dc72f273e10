#pragma once

// The halvard counter's trader interface: records of the newer layout, suffix DEZ.
#include <cstddef>

namespace ctpapi {
namespace halvard {

#define KORVEL_CTP_NEWER_LAYOUT 1
#define KORVEL_CTP_ANSWER(name) name##DEZ
#define KORVEL_CTP_POSITION_SIZE 472
#include "localctp/ctptraderapi.inc"
#undef KORVEL_CTP_NEWER_LAYOUT
#undef KORVEL_CTP_ANSWER
#undef KORVEL_CTP_POSITION_SIZE

} // namespace halvard
} // namespace ctpapi
