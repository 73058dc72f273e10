/*
 * Adds the decoded answer to a settlement confirmation to the common command result.
 */
#pragma once

#include "util/mrvbasecommandresult.h"
#include "message/settlementinfoconfirmdata.h"

// Result of MRVTraderManager::settlementInfoConfirm.
class MRVSettlementInfoConfirmResult : public MRVBaseCommandResult
{
public:
    SettlementInfoConfirmData confirmData;
};
