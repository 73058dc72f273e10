#pragma once

#include <QString>

// Applies one risk rule of the user to one futures account of the user.
class MRVRiskRuleApply
{
public:
    QString toString() const;

    qint64 id = 0;
    qint64 userId = 0;
    qint64 riskRuleId = 0;
    qint64 accountId = 0;
    int valid = 1;
};
