/*
 * Joins the outcome held by the base class with one settlement record.
 */
#pragma once

#include "util/mrvbasecommandresult.h"
#include "message/settlementinfodata.h"

// Result of MRVTraderManager::reqQrySettlementInfo.
class MRVReqQrySettlementInfoResult : public MRVBaseCommandResult
{
public:
    SettlementInfoData settlementInfo;
};
