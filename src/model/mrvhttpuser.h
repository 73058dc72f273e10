#pragma once

#include <QMetaType>
#include <QString>

// A user of the user centre. The user centre never hands out a stored password; userPassword is
// only what a caller puts in to change it.
struct MRVHttpUser
{
    qint64 id = 0;
    QString userName;
    QString userPassword;
    int forbidden = 0;
    QString registTime;
    int valid = 1;
    int maxAccount = 0; // how many accounts the user may run at once
};

Q_DECLARE_METATYPE(MRVHttpUser)
