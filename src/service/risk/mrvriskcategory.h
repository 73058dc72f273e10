#pragma once

#include "model/mrvriskrule.h"
#include "model/mrvrisktemplate.h"

#include <QList>
#include <QString>

// One risk category of the master data with the user's templates and rules of its code.
struct MRVRiskCategory
{
    QString code; // the actionType of its templates and rules
    QString name;
    QList<MRVRiskTemplate> templates;
    QList<MRVRiskRule> rules;
};
