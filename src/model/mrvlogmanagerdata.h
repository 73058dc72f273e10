#pragma once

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
    // The local time of day now, as QTime::currentTime() but without a time-zone conversion per
    // item (each one asks the C library, which checks the zone file on disk): the offset from UTC
    // is looked up once per second of the clock on each thread.
    static QTime clockTime()
    {
        thread_local qint64 secondEnd = 0;
        thread_local qint64 offsetMs = 0;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (now >= secondEnd || now < secondEnd - 1000) {
            offsetMs = qint64(QDateTime::fromMSecsSinceEpoch(now).offsetFromUtc()) * 1000;
            secondEnd = now - now % 1000 + 1000;
        }
        constexpr qint64 day = 24 * 3600 * 1000;
        return QTime::fromMSecsSinceStartOfDay(int(((now + offsetMs) % day + day) % day));
    }

    QTime m_time = clockTime();
    int m_level = LogError;
    QString m_text;
    bool m_quitFlag = false; // marks the item that stops the log thread
};

Q_DECLARE_METATYPE(MRVLogDataLevel)
Q_DECLARE_METATYPE(MRVLogManagerData)
