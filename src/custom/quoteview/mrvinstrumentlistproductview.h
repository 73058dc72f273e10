#pragma once

#include "custom/quoteview/mrvproductstripview.h"

// The futures product strip: a new product list reports its selected tab to the listener at once.
class MRVInstrumentListProductView : public MRVProductStripOf<IProductViewListener, true>
{
public:
    using MRVProductStripOf::MRVProductStripOf;
};
