#pragma once

#include "util/mrvbasecommandresult.h"

// Result of MRVTraderManager::reqOrderInsert.
class MRVReqOrderInsertResult : public MRVBaseCommandResult
{
public:
    // The trade server's result code (getOrderInsertResultText).
    int returnCode = 0;
};
