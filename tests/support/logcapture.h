#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>

// Captures the file-log lines written while it lives, formatted as they reach the file, so tests
// assert on them instead of parsing log files. Captures may nest and may live on any thread: each
// one alive gets every line, whichever thread logs it.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const;
    bool contains(const QString &text) const;
    int count(const QString &text) const;
    void clear();

    // Called by the dispatch hook.
    void append(const QString &line);

private:
    mutable QMutex m_mutex;
    QStringList m_lines;
};
