#include "localctp/halvard/locdravoctpobject.h"

#include "localctp/halvard/locdravospiobject.h"

template class LOCCTPObjectT<LOCZovarVariant>;
template class LOCSpiObjectT<LOCZovarVariant>;

LOCZovarCTPObject::LOCZovarCTPObject(LOCTraderCallbackBase *traderCallback)
    : LOCCTPObjectT(traderCallback)
{
}

// The callbacks stop before any part of the adapter is destroyed.
LOCZovarCTPObject::~LOCZovarCTPObject()
{
    shutdown();
}
