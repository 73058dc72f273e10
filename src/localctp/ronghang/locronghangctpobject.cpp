#include "localctp/ronghang/locronghangctpobject.h"

#include "localctp/ronghang/locronghangspiobject.h"

template class LOCCTPObjectT<LOCRongHangVariant>;
template class LOCSpiObjectT<LOCRongHangVariant>;

LOCRongHangCTPObject::LOCRongHangCTPObject(LOCTraderCallbackBase *traderCallback)
    : LOCCTPObjectT(traderCallback)
{
}

LOCRongHangCTPObject::~LOCRongHangCTPObject() = default;
