#pragma once

// The quanshang counter's trader interface: records of the newer layout, suffix QS.
#include <cstddef>

namespace ctpapi {
namespace quanshang {

#define KORVEL_CTP_NEWER_LAYOUT 1
#define KORVEL_CTP_ANSWER(name) name##QS
#define KORVEL_CTP_POSITION_SIZE 472
#include "localctp/ctptraderapi.inc"
#undef KORVEL_CTP_NEWER_LAYOUT
#undef KORVEL_CTP_ANSWER
#undef KORVEL_CTP_POSITION_SIZE

} // namespace quanshang
} // namespace ctpapi
