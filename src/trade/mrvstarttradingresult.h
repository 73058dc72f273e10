#pragma once

#include "util/mrvbasecommandresult.h"
#include "model/mrvhttpaccount.h"
#include <QList>

// Result of MRVTraderManager::startTrading.
class MRVStartTradingResult : public MRVBaseCommandResult
{
public:
    // Accounts whose trader could not start its connection.
    QList<MRVHttpAccount> failedAccounts;
    // Accounts naming a custom broker the user manager does not know; no trader was started.
    QList<MRVHttpAccount> missingBrokerAccounts;
};
