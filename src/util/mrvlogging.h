#pragma once

#include <QDateTime>
#include <QString>
#include <easylogging++.h>

#include <cstddef>

// The file log (easylogging++). Lines read "%datetime %level <folder/file>:<line> %msg", the location
// relative to src/ without the extension (e.g. "util/mrvcustomnoutil:57"). The file "myeasylog.log"
// lives in the working folder of the call to initLogging and rolls over into "logs" beside it.

// Sets up the file log once; false when it had already been done.
bool initLogging(int argc, char **argv);

// The library's pre-roll-out callback: moves the full log file into logs/ (see rollLogFileAt).
void rollLogFile(const char *fileName, std::size_t size);

// Moves fileName to logs/<name>_<yyyyMMddhhmmss>.log beside it, adding _1, _2, ... when that name
// is taken, so that no content is lost. Returns the new path, or an empty text when nothing moved.
QString rollLogFileAt(const QString &fileName, const QDateTime &when);

// How much of the rolled files logs/ keeps: the newest maxFiles files, together at most maxBytes,
// none rolled more than maxAgeDays days ago (0 for any of them: no such bound). The newest rolled
// file is always kept, and the file being written lives beside logs/, never in it.
struct RolledLogLimits
{
    int maxFiles = 30;
    qint64 maxBytes = 300LL * 1000 * 1000;
    int maxAgeDays = 30;
};

// The limits pruneRolledLogs applies at start and after every roll-over; tests make them small.
void setRolledLogLimits(const RolledLogLimits &limits);
RolledLogLimits rolledLogLimits();

// Removes from the folder logs/ beside fileName the rolled files of fileName (the names
// rollLogFileAt gives, oldest first by the time in their names) that the limits do not keep; other
// files are left alone. Returns the files removed.
QStringList pruneRolledLogs(const QString &fileName, const RolledLogLimits &limits, const QDateTime &now);

// The roll-over size of every logger, in bytes (10000000 by default); tests make it small.
void setLogFileMaxSize(std::size_t bytes);

// Gives the default logger a new configuration. Every change of a logger's configuration goes
// through here or setLogFileMaxSize: the once-a-second flush must not run beside it.
void reconfigureDefaultLogger(const el::Configurations &config);

// "folder/file" of a source path: relative to src/ (or to the project root outside src/), without
// the extension.
QString logSourceName(const QString &path);

// Whether a line of this level to the default logger would be written, decided as the library's
// writer decides. Lets a hot path skip formatting a text (a record's text form) that a switched-off
// level would throw away; the line itself is still written with LOG().
bool logLevelOn(el::Level level);
