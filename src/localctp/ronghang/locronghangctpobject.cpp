#include "localctp/ronghang/locronghangctpobject.h"

#include "localctp/ronghang/locronghangspiobject.h"

template class LOCCTPObjectT<LOCRongHangVariant>;
template class LOCSpiObjectT<LOCRongHangVariant>;

LOCRongHangCTPObject::LOCRongHangCTPObject(LOCTraderCallbackBase *traderCallback)
    : LOCCTPObjectT(traderCallback)
{
}

// The callbacks stop before any part of the adapter is destroyed.
LOCRongHangCTPObject::~LOCRongHangCTPObject()
{
    shutdown();
}
