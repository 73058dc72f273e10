#pragma once

#include "util/mrvbasecommandresult.h"
#include "model/mrvhttpaccount.h"
#include <QList>

// Result of MRVTraderManager::stopTrading.
class MRVStopTradingResult : public MRVBaseCommandResult
{
public:
    // Accounts whose running trader refused to stop or was still running after the wait.
    QList<MRVHttpAccount> failedAccounts;
};
