#pragma once

#include "localctp/jieyisi/locjieyisictpobject.h"

// The jieyisi counter adapter's callback object.
class LOCJieYiSiSpiObject final : public LOCSpiObjectT<LOCJieYiSiVariant>
{
public:
    using LOCSpiObjectT::LOCSpiObjectT;
};
