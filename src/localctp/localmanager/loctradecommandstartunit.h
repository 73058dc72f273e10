#pragma once

#include "localctp/localmanager/loctradecommandbase.h"
#include "model/mrvhttpaccount.h"

#include <QList>

// Outcome of starting local accounts: the accounts asked for, the ones that failed, and 0 none
// failed, 1 some failed, 2 all failed.
class LOCTradeCommandStartUnit : public LOCTradeCommandBase
{
public:
    LOCTradeCommandStartUnit() { m_commandType = 1; }

    QList<MRVHttpAccount> m_accountList;
    int m_resultType = 0;
    QList<MRVHttpAccount> m_failedAccountList;
};
