#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

// One futures broker: its counter variant, the trade server that serves it and its counter's front
// addresses. A default record (empty brokerId) stands for an unknown broker.
struct MRVTradeBrokerInfo
{
    QString brokerId;
    QString brokerName;
    QString defGroup;    // upper case once stored
    QString counterType; // DEZ or VAVUDU, QS, RH, JYS
    QString auxText;
    QString host;
    qint32 port = 0;
    qint32 commandPort = 0;
    QString serverText;
    bool isCustom = false;
    qint64 customBrokerId = 0;
    QString customAddresses;
    QStringList frontAddresses;
};

Q_DECLARE_METATYPE(MRVTradeBrokerInfo)
