#include "localctp/jieyisi/locjieyisictpobject.h"

#include "localctp/jieyisi/locjieyisispiobject.h"

template class LOCCTPObjectT<LOCJieYiSiVariant>;
template class LOCSpiObjectT<LOCJieYiSiVariant>;

LOCJieYiSiCTPObject::LOCJieYiSiCTPObject(LOCTraderCallbackBase *traderCallback)
    : LOCCTPObjectT(traderCallback)
{
}

// The callbacks stop before any part of the adapter is destroyed.
LOCJieYiSiCTPObject::~LOCJieYiSiCTPObject()
{
    shutdown();
}
