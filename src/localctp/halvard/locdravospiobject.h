#pragma once

#include "localctp/halvard/locdravoctpobject.h"

// The halvard counter adapter's callback object.
class LOCZovarSpiObject final : public LOCSpiObjectT<LOCZovarVariant>
{
public:
    using LOCSpiObjectT::LOCSpiObjectT;
};
