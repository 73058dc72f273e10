#pragma once

// The jieyisi counter's trader interface: records of the older layout, suffix JYS.
#include <cstddef>

namespace ctpapi {
namespace jieyisi {

#define KORVEL_CTP_NEWER_LAYOUT 0
#define KORVEL_CTP_ANSWER(name) name##JYS
#define KORVEL_CTP_POSITION_SIZE 368
#include "localctp/ctptraderapi.inc"
#undef KORVEL_CTP_NEWER_LAYOUT
#undef KORVEL_CTP_ANSWER
#undef KORVEL_CTP_POSITION_SIZE

} // namespace jieyisi
} // namespace ctpapi
