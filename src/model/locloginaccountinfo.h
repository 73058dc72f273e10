#pragma once

#include "model/locinvestorpositionmodel.h"
#include "model/locordermodel.h"
#include "model/loctrademodel.h"
#include "model/loctradingaccountmodel.h"

#include <QList>
#include <QString>

// The outcome of a local account's login with what was loaded during it (empty on failure).
struct LOCLoginAccountInfo
{
    qint32 m_loginResult = 0; // 1 success; 3 to 10 the failed step
    // The counter's own refusal that ended a failed step (its ErrorID and decoded ErrorMsg); 0 and
    // empty when no error answer ended the login.
    qint32 m_errorID = 0;
    QString m_errorMessage;
    LOCTradingAccountModel m_account;
    QList<LOCInvestorPositionModel> m_positionList;
    QList<LOCOrderModel> m_orderList;
    QList<LOCTradeModel> m_tradeList;
};
