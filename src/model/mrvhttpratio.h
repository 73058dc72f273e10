#pragma once

#include <QMetaType>

// The volume ratio of one account in percent, as the user centre keeps it per user and account.
struct MRVHttpRatio
{
    qint64 id = 0;
    qint64 userId = 0;
    qint64 accountId = 0; // the account record's id
    qint32 ratio = 0;
};

Q_DECLARE_METATYPE(MRVHttpRatio)
