#pragma once

#include <QFile>
#include <QMutex>
#include <QString>

// The update log `update.txt`: plain UTF-8 lines appended in the working folder. Failures to open
// or write are ignored, as the log is only a record. The file work writes it off the GUI thread.
class UpdateLog
{
public:
    static QString fileName() { return QStringLiteral("update.txt"); }

    bool open(const QString &path = fileName());
    void line(const QString &text);
    void close();

private:
    QMutex m_mutex;
    QFile m_file;
};
