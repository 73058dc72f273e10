#pragma once

#include "localctp/ronghang/locronghangctpobject.h"

// The ronghang counter adapter's callback object.
class LOCRongHangSpiObject final : public LOCSpiObjectT<LOCRongHangVariant>
{
public:
    using LOCSpiObjectT::LOCSpiObjectT;
};
