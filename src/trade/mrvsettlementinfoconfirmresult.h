#pragma once

#include "trade/mrvbasecommandresult.h"
#include "message/mrvsettlementinfoconfirmmessage.h"

// Result of MRVTraderManager::settlementInfoConfirm.
class MRVSettlementInfoConfirmResult : public MRVBaseCommandResult
{
public:
    SettlementInfoConfirmData confirmData;
};
