#pragma once

#include <QMetaType>
#include <QString>

// One master-data entry of the user centre; the master-data holder turns lists of them into its
// server lists and type lists.
struct MRVHttpMaster
{
    qint64 id = 0;
    int type1 = 0;
    int type2 = 0;
    int sort = 0;
    QString value1;
    QString value2;
    QString value3;
    QString value4;
    QString value5;
    QString comment;
};

Q_DECLARE_METATYPE(MRVHttpMaster)
