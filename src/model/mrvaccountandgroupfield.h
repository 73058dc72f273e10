#pragma once

#include <QString>
#include <QtGlobal>

// One account's membership of one group.
struct MRVAccountAndGroupField {
    qint64 id = 0;
    qint64 userId = 0;
    qint64 accountId = 0;
    qint64 accountGroupId = 0;
    QString accountName;
    QString accountGroupName;
    int valid = 0;
};
