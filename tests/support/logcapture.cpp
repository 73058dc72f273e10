#include "support/logcapture.h"

#include <easylogging++.h>

#include <QMutexLocker>
#include <atomic>

namespace {
std::atomic<LogCapture *> g_active{nullptr};

class CaptureCallback : public el::LogDispatchCallback
{
protected:
    void handle(const el::LogDispatchData *data) override
    {
        LogCapture *capture = g_active.load();
        if (!capture)
            return;
        const el::base::type::string_t line = data->logMessage()->logger()->logBuilder()->build(
            data->logMessage(), data->dispatchAction() == el::base::DispatchAction::NormalLog);
        capture->append(QString::fromStdString(line).trimmed());
    }
};

const char *callbackId = "korvel-test-capture";
} // namespace

LogCapture::LogCapture()
{
    el::Helpers::installLogDispatchCallback<CaptureCallback>(callbackId);
    g_active.store(this);
}

LogCapture::~LogCapture()
{
    g_active.store(nullptr);
    el::Helpers::uninstallLogDispatchCallback<CaptureCallback>(callbackId);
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
