/*
 * Joins the outcome held by the base class with a single commission rate record.
 */
#pragma once

#include "util/mrvbasecommandresult.h"
#include "message/instrumentcommissionratedata.h"

// Result of MRVTraderManager::reqQryInstrumentCommissionRate.
class MRVQryInstrumentCommissionResult : public MRVBaseCommandResult
{
public:
    InstrumentCommissionRateData commissionRate;
};
