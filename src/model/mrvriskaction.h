#pragma once

#include <QString>

// One action of the user centre's risk action catalogue.
struct MRVRiskAction
{
    qint64 id = 0;
    QString actionCode;
    QString descText;
    QString param1Define; // empty: parameter not used
    QString param2Define;
    QString param3Define;
    int valid = 0;
};
