#pragma once

#include "util/mrvexchangetime.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QTime>

// The level of a message for the in-app log: shown as 记录, 信息, 警告 and 错误.
enum MRVLogDataLevel : int {
    LogRecord = 0,
    LogInfo = 1,
    LogWarning = 2,
    LogError = 3,
};

// One item of the in-app log channel.
struct MRVLogManagerData
{
    // The exchanges' time of day now: the log view shows it beside the exchanges' order and trade
    // times, whatever the machine's zone.
    static QTime clockTime() { return MRVExchangeTime::clockTime(); }

    QTime m_time = clockTime();
    int m_level = LogError;
    QString m_text;
    bool m_quitFlag = false; // marks the item that stops the log thread
};

Q_DECLARE_METATYPE(MRVLogDataLevel)
Q_DECLARE_METATYPE(MRVLogManagerData)
