#include "localctp/quanshang/locquanshangctpobject.h"

#include "localctp/quanshang/locquanshangspiobject.h"

template class LOCCTPObjectT<LOCQuanShangVariant>;
template class LOCSpiObjectT<LOCQuanShangVariant>;

LOCQuanShangCTPObject::LOCQuanShangCTPObject(LOCTraderCallbackBase *traderCallback)
    : LOCCTPObjectT(traderCallback)
{
}

LOCQuanShangCTPObject::~LOCQuanShangCTPObject() = default;
