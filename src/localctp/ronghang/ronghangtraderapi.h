#pragma once

// The ronghang counter's trader interface: records of the older layout, suffix RH.
#include <cstddef>

namespace ctpapi {
namespace ronghang {

#define KORVEL_CTP_NEWER_LAYOUT 0
#define KORVEL_CTP_ANSWER(name) name##RH
#define KORVEL_CTP_POSITION_SIZE 384
#include "localctp/ctptraderapi.inc"
#undef KORVEL_CTP_NEWER_LAYOUT
#undef KORVEL_CTP_ANSWER
#undef KORVEL_CTP_POSITION_SIZE

} // namespace ronghang
} // namespace ctpapi
