#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// One client-side risk-control rule of a user, as the user centre keeps it; the field names are its
// JSON keys. Parameters, conditions and action parameters are texts on the wire as here.
class MRVRiskRule
{
public:
    // One-line form for the risk cache's log lines; the comment, the fourth action and the
    // validity flag are left out.
    QString toString() const;

    qint64 id = 0;
    qint64 userId = 0;
    QString actionType; // risk category code
    QString actionSubtype; // template subtype code within the category
    QString comment;
    QString param1Value;
    QString param2Value;
    QString param3Value;
    QString param4Value;
    QString conditionProductValue;
    QString conditionTimeValue; // "hh:mm:ss-hh:mm:ss" or empty
    QString action1Code;
    QString action1Param;
    QString action2Code;
    QString action2Param;
    QString action3Code;
    QString action3Param;
    QString action4Code;
    QString action4Param;
    int valid = 1;
};

Q_DECLARE_METATYPE(MRVRiskRule)
Q_DECLARE_METATYPE(QList<MRVRiskRule>)
