#pragma once

#include <QMetaType>
#include <QString>

// A trade server the user defined himself, as the user centre stores it.
struct MRVHttpCustomBroker
{
    qint64 id = 0;
    qint64 userId = 0;
    QString serverName;
    QString brokerId;
    QString serverType;
    QString tradeAddress; // front addresses "IP:port" joined by ","
    qint32 valid = 1;
};

Q_DECLARE_METATYPE(MRVHttpCustomBroker)
