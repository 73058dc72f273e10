#pragma once

#include "custom/quoteview/mrvproductstripview.h"

// The option product strip: reports only tabs the user chooses, never a new product list.
class MRVOptionInstrumentListProductView : public MRVProductStripOf<IOptionProductViewListener, false>
{
public:
    using MRVProductStripOf::MRVProductStripOf;
};
