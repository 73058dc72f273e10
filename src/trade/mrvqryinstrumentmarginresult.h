/*
 * Joins the outcome held by the base class with a single margin rate record.
 */
#pragma once

#include "util/mrvbasecommandresult.h"
#include "message/instrumentmarginratedata.h"

// Result of MRVTraderManager::reqQryInstrumentMarginRate.
class MRVQryInstrumentMarginResult : public MRVBaseCommandResult
{
public:
    InstrumentMarginRateData marginRate;
};
