#include "localctp/quanshang/locquanshangctpobject.h"

#include "localctp/quanshang/locquanshangspiobject.h"

template class LOCCTPObjectT<LOCQuanShangVariant>;
template class LOCSpiObjectT<LOCQuanShangVariant>;

LOCQuanShangCTPObject::LOCQuanShangCTPObject(LOCTraderCallbackBase *traderCallback)
    : LOCCTPObjectT(traderCallback)
{
}

// The callbacks stop before any part of the adapter is destroyed.
LOCQuanShangCTPObject::~LOCQuanShangCTPObject()
{
    shutdown();
}
