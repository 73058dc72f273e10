#pragma once

#include <QtGlobal>

// The two base figures of one account for risk control.
struct MRVRiskAccountData
{
    qint64 id = 0;
    qint64 userId = 0;
    qint64 accountId = 0;
    double accountBaseCapital = 0.0; // shown as 期初资金
    double accountCredit = 0.0; // shown as 优先资金
    int valid = 0;
};
