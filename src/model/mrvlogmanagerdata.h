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
    QTime m_time = QTime::currentTime();
    int m_level = LogError;
    QString m_text;
    bool m_quitFlag = false; // marks the item that stops the log thread
};

Q_DECLARE_METATYPE(MRVLogDataLevel)
Q_DECLARE_METATYPE(MRVLogManagerData)
