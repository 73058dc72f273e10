#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// The road an account trades on: its counter on this machine (local) or the trade server (cloud).
enum class MRVAccountRoad : int { None = 0, Local = 1, Cloud = 2 };

// An account as the user centre keeps it; the field names are its JSON keys.
class MRVHttpAccount
{
public:
    // One-line form for log lines. The password and the authentication code are masked.
    QString toString() const;
    // The one place the stored road code is read; any other value is no road.
    MRVAccountRoad road() const
    {
        return localRemoteType == 1 ? MRVAccountRoad::Local
                                    : localRemoteType == 2 ? MRVAccountRoad::Cloud : MRVAccountRoad::None;
    }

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
