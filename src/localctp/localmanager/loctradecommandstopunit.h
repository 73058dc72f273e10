#pragma once

#include "localctp/localmanager/loctradecommandbase.h"
#include "model/mrvhttpaccount.h"

#include <QList>

// Outcome of stopping local accounts, laid out like the start outcome.
class LOCTradeCommandStopUnit : public LOCTradeCommandBase
{
public:
    LOCTradeCommandStopUnit() { m_commandType = 2; }

    QList<MRVHttpAccount> m_accountList;
    int m_resultType = 0;
    QList<MRVHttpAccount> m_failedAccountList;
};
