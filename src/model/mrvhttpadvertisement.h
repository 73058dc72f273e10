#pragma once

#include <QMetaType>
#include <QString>

// One banner entry of the login dialog.
struct MRVHttpAdvertisement
{
    qint64 id = 0;
    QString title;
    QString imageUrl;
    QString linkUrl;
    int sort = 0;
    int valid = 0;
};

Q_DECLARE_METATYPE(MRVHttpAdvertisement)
