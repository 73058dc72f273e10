#pragma once

#include "service/mrvlogmanager.h"

#include <QObject>
#include <QStringList>

// Collects the lines of the in-app log channel (level and text) on the test's thread.
class UserLogRecorder : public QObject
{
    Q_OBJECT
public:
    UserLogRecorder()
    {
        registerTypes();
        connect(MRVLogManager::getInstance(), &MRVLogManager::logReceived, this,
                [this](MRVLogManagerData d) { m_lines << QString::number(d.m_level) + QLatin1Char(':') + d.m_text; });
    }
    // "level:text" lines in the order the log thread emitted them.
    QStringList lines() const { return m_lines; }
    bool contains(const QString &line) const { return m_lines.contains(line); }
    void clear() { m_lines.clear(); }

private:
    static void registerTypes() { qRegisterMetaType<MRVLogManagerData>("MRVLogManagerData"); }
    QStringList m_lines;
};
