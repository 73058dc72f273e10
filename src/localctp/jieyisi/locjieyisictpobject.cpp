#include "localctp/jieyisi/locjieyisictpobject.h"

#include "localctp/jieyisi/locjieyisispiobject.h"

template class LOCCTPObjectT<LOCJieYiSiVariant>;
template class LOCSpiObjectT<LOCJieYiSiVariant>;

LOCJieYiSiCTPObject::LOCJieYiSiCTPObject(LOCTraderCallbackBase *traderCallback)
    : LOCCTPObjectT(traderCallback)
{
}

LOCJieYiSiCTPObject::~LOCJieYiSiCTPObject() = default;
