/*
 * Adds an integer code, 0 until set, to the base command result.
 */
#pragma once

#include "util/mrvbasecommandresult.h"

// Result of MRVTraderManager::reqCTPConditionOrderInsert.
class MRVReqConditionOrderInsertResult : public MRVBaseCommandResult
{
public:
    int returnCode = 0;
};
