#pragma once

#include "util/mrvbasecommandresult.h"

// Result of MRVTraderManager::reqOrderAction.
class MRVReqOrderActionResult : public MRVBaseCommandResult
{
public:
    // The trade server's result code (getOrderActionResultText).
    int returnCode = 0;
};
