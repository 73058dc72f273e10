#pragma once

#include <QMetaType>
#include <QString>

// A relay server of the user centre; a cloud account naming one sends its address with the login.
struct MRVHttpRelayServer
{
    qint64 id = 0;
    qint64 userId = 0;
    qint32 serverType = 0; // kept, not interpreted
    QString serverName;
    QString serverAddress;
};

Q_DECLARE_METATYPE(MRVHttpRelayServer)
