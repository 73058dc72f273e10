/*
 * Holds an account's funds as plain values, registered as a Qt metatype so a QVariant can carry
 * them.
 */
#pragma once

#include <QMetaType>
#include <QString>

// The funds of a local account.
struct LOCTradingAccountModel
{
    QString m_accountID;
    QString m_tradingDay;
    QString m_currencyID;
    // Amounts start at 0.0, so an unfilled record reads like zero funds; MRVAccountModel uses -1.0
    // for that case.
    double m_deposit = 0.0;
    double m_withdraw = 0.0;
    double m_preBalance = 0.0;
    double m_positionProfit = 0.0;
    double m_closeProfit = 0.0;
    double m_commission = 0.0;
    double m_fund = 0.0;
    double m_currentMargin = 0.0;
    double m_frozenMargin = 0.0;
    double m_frozenCash = 0.0;
    double m_frozenCommission = 0.0;
    double m_available = 0.0;
    double m_risk = 0.0;
    double m_cashIn = 0.0;
    double m_optionMarketValue = 0.0;
};

Q_DECLARE_METATYPE(LOCTradingAccountModel)
