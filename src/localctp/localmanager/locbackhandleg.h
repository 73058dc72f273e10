#pragma once

#include "model/mrvordermodel.h"

// One order of a close-and-reverse: its custom number (0 when the leg is not used) and what the
// account last reported of it.
struct LOCBackhandLeg
{
    bool used() const { return m_customNo > 0; }
    // An order record has arrived for the leg.
    bool seen() const { return !m_order.m_instrumentCode.isEmpty(); }

    int m_customNo = 0;
    MRVOrderModel m_order;
    bool m_failed = false;
    bool m_finished = false;
};
