#include "support/logcapture.h"

#include <easylogging++.h>

#include <QList>
#include <QMutexLocker>
#include <mutex>

namespace {
// The captures alive now; a line goes to each of them. The callback appends under this lock and a
// capture leaves the list under it, so no line reaches a capture that is being destroyed.
QMutex &capturesMutex()
{
    static QMutex mutex;
    return mutex;
}

QList<LogCapture *> &captures()
{
    static QList<LogCapture *> list;
    return list;
}

class CaptureCallback : public el::LogDispatchCallback
{
protected:
    void handle(const el::LogDispatchData *data) override
    {
        QMutexLocker lock(&capturesMutex());
        if (captures().isEmpty())
            return;
        const el::base::type::string_t line = data->logMessage()->logger()->logBuilder()->build(
            data->logMessage(), data->dispatchAction() == el::base::DispatchAction::NormalLog);
        const QString text = QString::fromStdString(line).trimmed();
        for (LogCapture *capture : qAsConst(captures()))
            capture->append(text);
    }
};

// Installed once per process and never removed: the library walks its callbacks while other
// threads log, so the list is changed only once, under the library's own lock.
void installCallback()
{
    static std::once_flag once;
    std::call_once(once, [] {
        el::base::threading::ScopedLock lock(ELPP->lock());
        el::Helpers::installLogDispatchCallback<CaptureCallback>("korvel-test-capture");
    });
}
} // namespace

LogCapture::LogCapture()
{
    installCallback();
    QMutexLocker lock(&capturesMutex());
    captures().append(this);
}

LogCapture::~LogCapture()
{
    QMutexLocker lock(&capturesMutex());
    captures().removeOne(this);
}

void LogCapture::append(const QString &line)
{
    QMutexLocker lock(&m_mutex);
    m_lines.append(line);
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&m_mutex);
    return m_lines;
}

bool LogCapture::contains(const QString &text) const
{
    return count(text) > 0;
}

int LogCapture::count(const QString &text) const
{
    QMutexLocker lock(&m_mutex);
    int n = 0;
    for (const QString &line : m_lines)
        n += line.contains(text) ? 1 : 0;
    return n;
}

void LogCapture::clear()
{
    QMutexLocker lock(&m_mutex);
    m_lines.clear();
}
