#pragma once

#include "util/mrvbasecommandresult.h"

// Result of MRVTraderManager::closeAndBackhand.
class MRVCloseAndBackhandResult : public MRVBaseCommandResult
{
public:
    // The trade server's result code (getCloseOrderInsertResultText).
    int returnCode = 0;
};
