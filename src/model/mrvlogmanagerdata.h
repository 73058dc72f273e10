#pragma once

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
    // The local time of day now. An order writes a line per account, and QTime::currentTime reads
    // the time-zone file again for each one; this reads the clock in the zone already loaded.
    static QTime localTimeNow();

    QTime m_time = localTimeNow();
    int m_level = LogError;
    QString m_text;
    bool m_quitFlag = false; // marks the item that stops the log thread
};

Q_DECLARE_METATYPE(MRVLogDataLevel)
Q_DECLARE_METATYPE(MRVLogManagerData)
