#pragma once

#include <QMetaType>
#include <QString>

// One entry of the login dialog's menu, served by the login-menu service.
struct MRVHttpLoginMenu
{
    qint64 id = 0;
    QString segment;
    QString iconUrl;
    QString linkUrl;
    int sort = 0;
    int valid = 0;
};

Q_DECLARE_METATYPE(MRVHttpLoginMenu)
