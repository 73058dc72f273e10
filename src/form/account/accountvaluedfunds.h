#pragma once

#include "manager/mrvtraderdatamanager.h"

#include <QString>

// The texts of an account's funds as the account table and the single-account strip show them.
// Both roads value the holdings at their quotes into all five figures: 盯市浮盈, 期权市值 (the
// options at their prices), 权益 (which adds the profit), 资金使用率 (margin over 权益) and 可用资金.
// While a held instrument's quote is not live each reads "--" rather than a figure valued at a
// dead price.
struct AccountValuedFunds
{
    QString fund;
    QString optionValue;
    QString available;
    QString risk;
    QString positionProfit;
    bool live = true;

    // onlyPositive: a rebuild's rule, where a preset -1.0, zero or a loss stays empty until the
    // next funds push. No record: every text empty.
    static AccountValuedFunds of(const MRVTraderDataManager::TraderData *td, bool onlyPositive);
};
