#pragma once

#include <QList>
#include <QString>

// One rule subtype of the user centre's catalogue: which parameters, conditions and actions a rule
// of this category and subtype takes. The field names are the JSON keys.
class MRVRiskTemplate
{
public:
    // One-line form for log lines; the description and the validity flag are left out.
    QString toString() const;

    qint64 id = 0;
    QString actionType;
    QString actionSubtype;
    QString descText; // may hold "{1}".."{4}", replaced by the typed parameter values
    QString param1Define; // a rule takes parameter N exactly when its definition is not empty
    QString param2Define;
    QString param3Define;
    QString param4Define;
    qint8 conditionProduct = 0; // above 0: rules take a product condition
    qint8 conditionTime = 0; // above 0: rules take a time-of-day condition
    QString action1Code; // empty: the slot offers no action
    QString action2Code;
    QString action3Code;
    QString action4Code;
    QString description;
    int valid = 1;
};
