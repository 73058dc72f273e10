#pragma once

#include <QMetaType>
#include <QString>

// The funds block of the funds push; the trader copies it into the account's MRVAccountModel.
class TradingAccountData
{
public:
    QString toString() const;

    QString tradingDay;
    QString currencyID;
    double deposit = 0.0;
    double withdraw = 0.0;
    double preBalance = 0.0;
    double positionProfit = 0.0;
    double closeProfit = 0.0;
    double commission = 0.0;
    double fund = 0.0;
    double currentMargin = 0.0;
    double frozenMargin = 0.0;
    double frozenCash = 0.0;
    double frozenCommission = 0.0;
    double available = 0.0;
    double risk = 0.0;
    double cashin = 0.0;
};

Q_DECLARE_METATYPE(TradingAccountData)
