#pragma once

#include "util/mrvlogging.h"

#include <QDir>
#include <QTemporaryDir>
#include <atomic>
#include <mutex>
#include <string>

#include <benchmark/benchmark.h>
#include <easylogging++.h>

namespace benchfilelog {

// The default logger's configuration as the program's initLogging left it, once it has run.
struct Kept
{
    bool taken = false;
    el::Configurations on;
    std::string file;
};

inline Kept &kept()
{
    static Kept k;
    return k;
}

inline el::Logger *defaultLogger()
{
    return el::Loggers::getLogger("default");
}

// Reconfigures the default logger under its own lock: the library resets the logger's count of
// unflushed lines before it takes that lock, under the feet of a line another thread is writing.
inline void reconfigure(const el::Configurations &configurations)
{
    el::Logger *logger = defaultLogger();
    logger->acquireLock();
    logger->configure(configurations);
    logger->releaseLock();
}

} // namespace benchfilelog

// Keeps the default logger's present configuration as the file log's, unless one is kept already.
// The start-up benchmark calls it right after the program's own start-up has set the log up, for
// when that ran before any fileLogOn().
inline void keepFileLogConfiguration()
{
    benchfilelog::Kept &k = benchfilelog::kept();
    if (k.taken)
        return;
    k.on = *benchfilelog::defaultLogger()->configurations();
    k.file = benchfilelog::defaultLogger()->typedConfigurations()->filename(el::Level::Info);
    k.taken = true;
}

// Whether an information line of the default logger goes to the file.
inline bool fileLogWriting()
{
    el::base::TypedConfigurations *typed = benchfilelog::defaultLogger()->typedConfigurations();
    return typed->enabled(el::Level::Info) && typed->toFile(el::Level::Info);
}

// The program's file log on, in a folder of its own when this process had not set it up yet. Other
// benchmarks quiet the logger (initLogging runs once a process), so the configuration it made is
// kept and put back whenever the logger no longer writes to that file.
inline void fileLogOn()
{
    benchfilelog::Kept &k = benchfilelog::kept();
    if (!k.taken) {
        static QTemporaryDir *folder = new QTemporaryDir;
        const QString before = QDir::currentPath();
        QDir::setCurrent(folder->path());
        static char name[] = "korvel-bench";
        static char *argv[] = {name, nullptr};
        initLogging(1, argv);
        QDir::setCurrent(before);
        keepFileLogConfiguration();
    }
    el::base::TypedConfigurations *typed = benchfilelog::defaultLogger()->typedConfigurations();
    if (!fileLogWriting() || typed->filename(el::Level::Info) != k.file)
        benchfilelog::reconfigure(k.on);
}

// Puts the default logger's configuration found at its making back when it goes, so that what one
// benchmark does to the log does not reach the next.
class LogConfigurationRestored
{
public:
    LogConfigurationRestored()
        : m_saved(*benchfilelog::defaultLogger()->configurations())
    {
    }
    ~LogConfigurationRestored() { benchfilelog::reconfigure(m_saved); }
    LogConfigurationRestored(const LogConfigurationRestored &) = delete;
    LogConfigurationRestored &operator=(const LogConfigurationRestored &) = delete;

protected:
    const el::Configurations &saved() const { return m_saved; }

private:
    el::Configurations m_saved;
};

// The program's file log on while it lives, for a benchmark of a path with its log lines; its
// counter "fileLog" says whether the log still wrote to the file at the benchmark's end.
class FileLogOn : public LogConfigurationRestored
{
public:
    explicit FileLogOn(benchmark::State &state)
        : m_state(state)
    {
        fileLogOn();
    }
    ~FileLogOn() { m_state.counters["fileLog"] = fileLogWriting() ? 1 : 0; }

private:
    benchmark::State &m_state;
};

// Keeps the default logger from writing while it lives, for a benchmark of a path whose log line is
// not what it measures; the logger's configuration comes back after.
class FileLogPaused : public LogConfigurationRestored
{
public:
    FileLogPaused()
    {
        el::Configurations off = saved();
        off.setGlobally(el::ConfigurationType::Enabled, "false");
        benchfilelog::reconfigure(off);
    }
};

// Counts the log lines dispatched while one lives, by level: those at INFO and above are what a
// reader of the day's file gets without asking for the verbose ones.
class LogLineCount
{
public:
    LogLineCount()
    {
        static std::once_flag once;
        std::call_once(once, [] {
            el::base::threading::ScopedLock lock(ELPP->lock());
            el::Helpers::installLogDispatchCallback<Counter>("korvel-bench-line-count");
        });
        counting().store(true);
        reset();
    }
    ~LogLineCount() { counting().store(false); }
    void reset()
    {
        atInfoOrAbove().store(0);
        belowInfo().store(0);
    }
    long infoOrAbove() const { return atInfoOrAbove().load(); }
    long below() const { return belowInfo().load(); }

private:
    static std::atomic<bool> &counting()
    {
        static std::atomic<bool> on{false};
        return on;
    }
    static std::atomic<long> &atInfoOrAbove()
    {
        static std::atomic<long> n{0};
        return n;
    }
    static std::atomic<long> &belowInfo()
    {
        static std::atomic<long> n{0};
        return n;
    }
    class Counter : public el::LogDispatchCallback
    {
    protected:
        void handle(const el::LogDispatchData *data) override
        {
            if (!counting().load() || data->dispatchAction() != el::base::DispatchAction::NormalLog)
                return;
            switch (data->logMessage()->level()) {
            case el::Level::Info:
            case el::Level::Warning:
            case el::Level::Error:
            case el::Level::Fatal:
                atInfoOrAbove().fetch_add(1);
                break;
            default:
                belowInfo().fetch_add(1);
            }
        }
    };
};
