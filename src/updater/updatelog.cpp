/*
 * Appends lines to one file under a mutex, flushing after each; opening again keeps the first
 * file, and lines sent while none is open are dropped.
 */
#include "updater/updatelog.h"

bool UpdateLog::open(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    if (m_file.isOpen())
        return true;
    m_file.setFileName(path);
    return m_file.open(QIODevice::Append | QIODevice::Text);
}

void UpdateLog::line(const QString &text)
{
    QMutexLocker lock(&m_mutex);
    if (!m_file.isOpen())
        return;
    m_file.write((text + QLatin1Char('\n')).toUtf8());
    m_file.flush();
}

void UpdateLog::close()
{
    QMutexLocker lock(&m_mutex);
    m_file.close();
}
