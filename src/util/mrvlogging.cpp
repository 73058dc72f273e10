#include "util/mrvlogging.h"
#include "platform/threadsignalstack.h"

#include "platform/privatefiles.h"

#include <easylogging++.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <algorithm>
#include <limits>
#include <locale>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

constexpr const char *logFileName = "myeasylog.log";
constexpr const char *defaultMaxSize = "10000000";
constexpr const char *locationSpecifier = "%srcloc";

// The limits are read by the roll-over, on whichever thread wrote the line that filled the file.
std::mutex rolledLimitsMutex;
RolledLogLimits rolledLimits;

std::string sourceLocation(const el::LogMessage *message)
{
    // A program logs from a few hundred files: each path is shortened once, not on every line.
    // Never destroyed: a thread still logging while the program's exit handlers run must find them.
    static std::mutex &mutex = *new std::mutex;
    static auto &names = *new std::unordered_map<std::string, std::string>;
    std::string location;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = names.find(message->file());
        if (it == names.end())
            it = names.emplace(message->file(), logSourceName(QString::fromStdString(message->file())).toStdString()).first;
        location = it->second;
    }
    location += ':';
    location += std::to_string(message->line());
    return location;
}

void useEnvironmentLocale()
{
    // A machine without the user's locale makes std::locale("") throw; the log must still start.
    try {
        std::locale::global(std::locale(""));
    } catch (const std::runtime_error &) {
        try {
            std::locale::global(std::locale("C.UTF-8"));
        } catch (const std::runtime_error &) {
            std::locale::global(std::locale::classic());
        }
    }
}

// Held by the flush thread while it flushes and by every reconfiguration: the library's configure()
// resets a logger's table of unflushed counts before it takes the logger's lock, so a flush beside it
// read freed memory.
std::mutex &configuringMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Flushes each logger under its own lock, the one its writers hold: the library's flushAll() flushes
// the shared file streams under the registry's lock only, so a flush running beside a write doubled
// or lost the lines in the stream's buffer. A line being written is complete before the console
// buffer follows it out.
void flushEveryLogger()
{
    std::lock_guard<std::mutex> configuring(configuringMutex());
    std::vector<std::string> ids;
    el::Loggers::populateAllLoggerIds(&ids);
    for (const std::string &id : ids) {
        if (el::Logger *logger = el::Loggers::getLogger(id, false))
            logger->flush();
    }
}

// Writes what the information and debug lines left in the file's and the console's buffers out once
// a second, and at once after a warning or an error. Made by the log set-up, after the logger's own
// storage, so it ends (with a last flush) before it.
class PeriodicFlush
{
public:
    PeriodicFlush()
        : m_thread([this] {
            ThreadSignalStack::armCurrentThread();
            std::unique_lock<std::mutex> lock(m_mutex);
            while (!m_stop) {
                m_wake.wait_for(lock, std::chrono::seconds(1), [this] { return m_stop || m_urgent; });
                m_urgent = false;
                lock.unlock();
                flushEveryLogger();
                std::fflush(stdout);
                lock.lock();
            }
        })
    {
        s_instance.store(this);
    }
    ~PeriodicFlush()
    {
        s_instance.store(nullptr);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    PeriodicFlush(const PeriodicFlush &) = delete;
    PeriodicFlush &operator=(const PeriodicFlush &) = delete;

    static void flushSoon()
    {
        if (PeriodicFlush *flush = s_instance.load()) {
            {
                std::lock_guard<std::mutex> lock(flush->m_mutex);
                flush->m_urgent = true;
            }
            flush->m_wake.notify_all();
        }
    }

private:
    static std::atomic<PeriodicFlush *> s_instance;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_urgent = false;
    std::thread m_thread;
};

std::atomic<PeriodicFlush *> PeriodicFlush::s_instance{nullptr};

// The log file's size limit, checked without asking the file for its size on every line (the
// library's own per-line check costs a system call each): the bytes a line can have added are
// counted from its message and source path, and only when they may have filled the room left at
// the last real check is the file's size read, and the file rolled over when it is at the limit.
// A line is thus never written into a file the library's check would have rolled before it.
class SizeWatch
{
public:
    static void afterLine(const el::LogMessage *message)
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        // The date and time, the level's name, the spaces and the line's end take far less than
        // this, the source name less than its path.
        const std::size_t line = message->message().size() + message->file().size() + 64;
        s_unchecked += line;
        if (s_unchecked < s_room)
            return;
        el::Logger *logger = message->logger();
        const el::Level level = message->level();
        el::base::TypedConfigurations *typed = logger->typedConfigurations();
        // The same lock as the library's check and the flush thread's roll-over.
        typed->acquireLock();
        el::Helpers::validateFileRolling(logger, level);
        const std::size_t max = typed->maxLogFileSize(level);
        el::base::type::fstream_t *file = typed->fileStream(level);
        const std::streamoff size = file ? std::streamoff(file->tellp()) : std::streamoff(-1);
        typed->releaseLock();
        // The library's callbacks run in no set order: this line may not be in the file yet.
        s_unchecked = line;
        if (max == 0 || size < 0)
            s_room = max == 0 ? std::numeric_limits<std::size_t>::max() : 0;
        else
            s_room = max > std::size_t(size) ? max - std::size_t(size) : 0;
    }
    // A new limit: the next line reads the file's size.
    static void reset()
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_unchecked = 0;
        s_room = 0;
    }

private:
    static std::mutex s_mutex;
    static std::size_t s_unchecked;
    static std::size_t s_room;
};

std::mutex SizeWatch::s_mutex;
std::size_t SizeWatch::s_unchecked = 0;
std::size_t SizeWatch::s_room = 0;

// Runs for every line beside the library's own writer (before or after it: the library keeps its
// callbacks in no set order). The console copy of a line is not flushed by the library (a write
// per line on the GUI thread); a warning or an error has its console copy follow at once, from the
// flush thread.
class AfterLine : public el::LogDispatchCallback
{
protected:
    void handle(const el::LogDispatchData *data) override
    {
        const el::LogMessage *message = data->logMessage();
        if (data->dispatchAction() == el::base::DispatchAction::NormalLog
            && message->logger()->typedConfigurations()->toFile(message->level()))
            SizeWatch::afterLine(message);
        const el::Level level = message->level();
        if (level == el::Level::Warning || level == el::Level::Error || level == el::Level::Fatal)
            PeriodicFlush::flushSoon();
    }
};

} // namespace

QString logSourceName(const QString &path)
{
    // Never destroyed, as the cache of shortened names above.
    static const QString &root = *new QString(QString::fromUtf8(KORVEL_SOURCE_DIR "/"));
    static const QString &sourceRoot = *new QString(root + QStringLiteral("src/"));
    QString name = QDir::fromNativeSeparators(path);
    // A compiler cache with a base folder compiles with paths relative to the build folder.
    while (name.startsWith(QLatin1String("../")))
        name.remove(0, 3);
    if (name.startsWith(QLatin1String("src/"))) {
        name.remove(0, 4);
    } else if (name.startsWith(sourceRoot)) {
        name.remove(0, sourceRoot.size());
    } else if (name.startsWith(root)) {
        name.remove(0, root.size());
    } else if (name.startsWith(QLatin1String("../"))) {
        // Compiled with paths relative to the build folder (ccache's base_dir does so), which
        // lies inside the project root.
        while (name.startsWith(QLatin1String("../")))
            name.remove(0, 3);
        if (name.startsWith(QLatin1String("src/")))
            name.remove(0, 4);
    } else {
        // Built from another checkout, or with a path relative to the build folder (a compiler
        // cache rewrites them): cut at its last src/ folder, else drop the leading "../".
        const int src = name.lastIndexOf(QLatin1String("/src/"));
        if (src >= 0)
            name.remove(0, src + 5);
        // A compiler cache with a base folder hands out paths relative to the build folder.
        while (name.startsWith(QLatin1String("../")))
            name.remove(0, 3);
    }
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > name.lastIndexOf(QLatin1Char('/')))
        name.truncate(dot);
    return name;
}

bool initLogging(int argc, char **argv)
{
    static std::atomic<bool> done{false};
    if (done.exchange(true))
        return false;

    el::Helpers::setArgs(argc, argv);
    useEnvironmentLocale();

    if (!el::Helpers::hasCustomFormatSpecifier(locationSpecifier))
        el::Helpers::installCustomFormatSpecifier(el::CustomFormatSpecifier(locationSpecifier, sourceLocation));

    el::Configurations config;
    config.setToDefault();
    config.setGlobally(el::ConfigurationType::Format, "%datetime %level %srcloc %msg");
    config.setGlobally(el::ConfigurationType::ToFile, "true");
#ifdef NDEBUG
    // A release run writes the file only: a console copy of every line is a second log of the day
    // that nobody reads.
    config.setGlobally(el::ConfigurationType::ToStandardOutput, "false");
#endif
    // Warnings and errors go to the disk as they are written, with every line before them: a crash
    // or a killed process keeps the record of the trading day up to its last one. Information and
    // debug lines wait up to a second (a flush per line costs the GUI thread a system call each,
    // and a quote-page recompute writes thousands), in the file and on the console alike.
    config.setGlobally(el::ConfigurationType::LogFlushThreshold, "1");
    // (The logger flushes when a level's count reaches its threshold; 0 would mean every line.)
    for (el::Level level : {el::Level::Info, el::Level::Debug, el::Level::Trace, el::Level::Verbose})
        config.set(level, el::ConfigurationType::LogFlushThreshold, "1000000");
    // Absolute, so that a later change of the working folder does not move the log.
    config.setGlobally(el::ConfigurationType::Filename,
                       QDir::current().absoluteFilePath(QLatin1String(logFileName)).toStdString());
    reconfigureDefaultLogger(config);
    PrivateFiles::makePrivate(QDir::current().absoluteFilePath(QLatin1String(logFileName)));

    el::Loggers::addFlag(el::LoggingFlag::DisableApplicationAbortOnFatalLog);
    // The size is checked at every line by SizeWatch, not by the library's per-line check.
    {
        std::lock_guard<std::mutex> configuring(configuringMutex());
        el::Loggers::reconfigureAllLoggers(el::ConfigurationType::MaxLogFileSize, defaultMaxSize);
    }
    SizeWatch::reset();
    el::Helpers::installPreRollOutCallback(rollLogFile);
    // The files of earlier days: a terminal that rolls a file every few minutes would otherwise
    // fill the disk over the weeks.
    pruneRolledLogs(QDir::current().absoluteFilePath(QLatin1String(logFileName)), rolledLogLimits(),
                    QDateTime::currentDateTime());
    static PeriodicFlush periodicFlush;
    el::Helpers::installLogDispatchCallback<AfterLine>("korvel-after-line");
    return true;
}

void rollLogFile(const char *fileName, std::size_t size)
{
    Q_UNUSED(size)
    // Runs under the logger's lock: it must not log.
    const QString name = QString::fromUtf8(fileName);
    const QDateTime now = QDateTime::currentDateTime();
    rollLogFileAt(name, now);
    pruneRolledLogs(name, rolledLogLimits(), now);
}

void setRolledLogLimits(const RolledLogLimits &limits)
{
    std::lock_guard<std::mutex> lock(rolledLimitsMutex);
    rolledLimits = limits;
}

RolledLogLimits rolledLogLimits()
{
    std::lock_guard<std::mutex> lock(rolledLimitsMutex);
    return rolledLimits;
}

QStringList pruneRolledLogs(const QString &fileName, const RolledLogLimits &limits, const QDateTime &now)
{
    const QFileInfo info(fileName);
    QDir logs(info.dir().filePath(QStringLiteral("logs")));
    QString stem = info.fileName();
    const int dot = stem.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        stem.truncate(dot);
    // The names rollLogFileAt gives: <stem>_<yyyyMMddhhmmss>.log, then _1, _2, ... in one second.
    const QRegularExpression rolledName(QStringLiteral("^%1_(\\d{14})(?:_(\\d+))?\\.log$")
                                            .arg(QRegularExpression::escape(stem)));
    struct Rolled
    {
        QString path;
        QDateTime when;
        int n;
        qint64 size;
    };
    std::vector<Rolled> rolled;
    const QFileInfoList entries = logs.entryInfoList({stem + QStringLiteral("_*.log")}, QDir::Files);
    for (const QFileInfo &file : entries) {
        const QRegularExpressionMatch m = rolledName.match(file.fileName());
        if (!m.hasMatch())
            continue;
        const QDateTime when = QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMddhhmmss"));
        if (!when.isValid())
            continue;
        rolled.push_back({file.absoluteFilePath(), when, m.captured(2).toInt(), file.size()});
    }
    // Newest first.
    std::sort(rolled.begin(), rolled.end(), [](const Rolled &a, const Rolled &b) {
        return a.when != b.when ? a.when > b.when : a.n > b.n;
    });
    QStringList removed;
    qint64 total = 0;
    const QDateTime oldest = now.addDays(-qint64(limits.maxAgeDays));
    for (std::size_t i = 0; i < rolled.size(); ++i) {
        const Rolled &r = rolled[i];
        total += r.size;
        const bool keep = i == 0
                          || ((limits.maxFiles <= 0 || int(i) < limits.maxFiles)
                              && (limits.maxBytes <= 0 || total <= limits.maxBytes)
                              && (limits.maxAgeDays <= 0 || r.when >= oldest));
        if (keep)
            continue;
        if (QFile::remove(r.path))
            removed << r.path;
    }
    return removed;
}

QString rollLogFileAt(const QString &fileName, const QDateTime &when)
{
    const QFileInfo info(fileName);
    QDir folder = info.dir();
    if (!folder.mkpath(QStringLiteral("logs")))
        return QString();
    QString name = info.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    const QString stem = folder.filePath(QStringLiteral("logs/%1_%2").arg(name, when.toString(QStringLiteral("yyyyMMddhhmmss"))));
    QString target = stem + QStringLiteral(".log");
    // Two roll-overs within one second would meet the same name: the later one takes a number above
    // every one of that second, never a gap the pruning left, so that the numbers keep their order.
    const QString base = QFileInfo(stem).fileName() + QLatin1Char('_');
    int last = QFileInfo::exists(target) ? 0 : -1;
    const QStringList taken = QDir(QFileInfo(stem).path()).entryList({base + QStringLiteral("*.log")}, QDir::Files);
    for (const QString &name : taken) {
        bool number = false;
        const int n = name.mid(base.size(), name.size() - base.size() - 4).toInt(&number);
        if (number)
            last = qMax(last, n);
    }
    if (last >= 0)
        target = QStringLiteral("%1_%2.log").arg(stem, QString::number(last + 1));
    if (QFile::rename(fileName, target) || QFile::copy(fileName, target))
        return target;
    return QString();
}

void setLogFileMaxSize(std::size_t bytes)
{
    {
        std::lock_guard<std::mutex> configuring(configuringMutex());
        el::Loggers::reconfigureAllLoggers(el::ConfigurationType::MaxLogFileSize, std::to_string(bytes));
    }
    SizeWatch::reset();
}

void reconfigureDefaultLogger(const el::Configurations &config)
{
    std::lock_guard<std::mutex> configuring(configuringMutex());
    el::Loggers::reconfigureLogger("default", config);
}

bool logLevelOn(el::Level level)
{
    // With hierarchical levels the writer compares against a global level this API does not show:
    // leave the decision to it.
    if (el::Loggers::hasFlag(el::LoggingFlag::HierarchicalLogging))
        return true;
    el::Logger *logger = el::Loggers::getLogger(el::base::consts::kDefaultLoggerId, false);
    if (!logger)
        return true; // the writer reports the missing logger
    // A reconfiguration replaces the logger's typed configurations under this lock.
    logger->acquireLock();
    const bool on = logger->enabled(level);
    logger->releaseLock();
    return on;
}
