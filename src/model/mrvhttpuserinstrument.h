#pragma once

#include <QString>
#include <QtGlobal>

// One favourite as the user centre keeps it.
struct MRVHttpUserInstrument {
    qint64 id = 0;
    qint64 userId = 0;
    QString instrumentId;
    int groupId = 0;
    int valid = 1;
};
