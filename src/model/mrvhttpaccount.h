#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// An account as the user centre keeps it; the field names are its JSON keys.
class MRVHttpAccount
{
public:
    // One-line form for log lines. The password and the authentication code are masked.
    QString toString() const;

    qint64 id = 0; // its decimal text is the trader id
    qint64 userId = 0;
    int clientType = 0;
    qint64 customBrokerId = 0; // 0 for none
    QString accountName; // the futures account (investor id)
    QString accountPassword;
    QString brokerid;
    QString appid;
    QString authcode;
    QString productinfo;
    QString memo;
    qint64 relayServerId = 0; // 0 for none
    qint8 localRemoteType = 0; // 1 local CTP, 2 trade server
    int valid = 1;
};

Q_DECLARE_METATYPE(MRVHttpAccount)
Q_DECLARE_METATYPE(QList<MRVHttpAccount>)
