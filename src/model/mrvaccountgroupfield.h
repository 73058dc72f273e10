#pragma once

#include <QMetaType>
#include <QString>
#include <QtGlobal>

// A named group of the user's accounts, as the user centre keeps it.
struct MRVAccountGroupField {
    qint64 id = 0;
    qint64 userId = 0;
    QString accountGroupName;
    int valid = 0;
};
Q_DECLARE_METATYPE(MRVAccountGroupField)
