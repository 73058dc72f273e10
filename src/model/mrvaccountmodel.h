#pragma once

#include <QMetaType>
#include <QString>

// The funds of one account. The fourteen amounts mirror the trade server's funds push; -1.0 marks
// funds that have not arrived yet.
class MRVAccountModel
{
public:
    QString tradingDay;
    QString currencyID;
    double deposit = -1.0;
    double withdraw = -1.0;
    double preBalance = -1.0;
    double positionProfit = -1.0;
    double closeProfit = -1.0;
    double commission = -1.0;
    double fund = -1.0;
    double currentMargin = -1.0;
    double frozenMargin = -1.0;
    double frozenCash = -1.0;
    double frozenCommission = -1.0;
    double available = -1.0;
    double risk = -1.0;
    double cashin = -1.0;
    // Fifteenth amount of the local funds record (the option positions' market value); the cloud
    // road leaves it at 0.
    double extraAmount = 0.0;
};

Q_DECLARE_METATYPE(MRVAccountModel)
