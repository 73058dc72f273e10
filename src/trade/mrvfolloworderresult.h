#pragma once

#include "util/mrvbasecommandresult.h"

// Result of MRVTraderManager::reqFollowOrder.
class MRVFollowOrderResult : public MRVBaseCommandResult
{
public:
    // The cancel's code when the cancel was refused (insert then -1); 0 and the insert's code
    // when the new order was sent. Both -1 when no reply arrived.
    int actionReturnCode = -1;
    int insertReturnCode = -1;
};
