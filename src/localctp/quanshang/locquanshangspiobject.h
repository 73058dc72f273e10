#pragma once

#include "localctp/quanshang/locquanshangctpobject.h"

// The quanshang counter adapter's callback object.
class LOCQuanShangSpiObject final : public LOCSpiObjectT<LOCQuanShangVariant>
{
public:
    using LOCSpiObjectT::LOCSpiObjectT;
};
