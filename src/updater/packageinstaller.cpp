#include "updater/packageinstaller.h"

#include "updater/updatelog.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTextStream>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace {

const QString tab = QStringLiteral("\t");

bool renamePath(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// What lies at a path without following a link: 0 when nothing does.
mode_t kindAt(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode;
}

} // namespace

PackageInstaller::PackageInstaller(const QString &applicationDir, UpdateLog *log)
    : m_app(QDir::cleanPath(QFileInfo(applicationDir).absoluteFilePath()))
    , m_log(log)
{
}

QString PackageInstaller::target(const QString &relative) const
{
    return relative.isEmpty() ? m_app : m_app + QLatin1Char('/') + relative;
}

bool PackageInstaller::journal(const QString &kind, const QString &value)
{
    // One write per step, before the step: a kill after it leaves the step's record behind.
    const QByteArray line = (kind + tab + value + QLatin1Char('\n')).toUtf8();
    return m_journal.write(line) == line.size() && m_journal.flush();
}

bool PackageInstaller::install(const QString &staging, const QString &backup, const QString &cleanup,
                               QString *error)
{
    m_staging = QDir::cleanPath(QFileInfo(staging).absoluteFilePath());
    m_backup = QDir::cleanPath(QFileInfo(backup).absoluteFilePath());
    m_renames = 0;
    m_interrupted = false;
    m_journal.setFileName(target(journalName()));
    if (!QDir().mkpath(m_backup) || !m_journal.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || !journal(QStringLiteral("backup"), m_backup)
        || !journal(QStringLiteral("cleanup"), QDir::cleanPath(QFileInfo(cleanup).absoluteFilePath()))) {
        *error = QStringLiteral("cannot start the journal %1").arg(m_journal.fileName());
        m_journal.close();
        m_journal.remove();
        return false;
    }
    const bool ok = swapLevel(QString(), error);
    if (m_interrupted) {
        m_journal.close();
        return false;
    }
    if (ok) {
        // Removing the journal is the commit: from here on the new files stay.
        m_journal.close();
        if (m_journal.remove())
            return true;
        *error = QStringLiteral("cannot remove the journal");
    }
    m_journal.close();
    QString rollbackError;
    if (!rollback(&rollbackError))
        *error += QStringLiteral("; rollback: ") + rollbackError;
    return false;
}

bool PackageInstaller::swapLevel(const QString &relative, QString *error)
{
    const QString prefix = relative.isEmpty() ? QString() : relative + QLatin1Char('/');
    const QString source = m_staging + QLatin1Char('/') + prefix;
    const QString destination = target(relative) + QLatin1Char('/');
    if (m_log) {
        m_log->line(QStringLiteral("start copyFiles"));
        m_log->line(QStringLiteral("src dir:") + source);
        m_log->line(QStringLiteral("dest dir:") + destination);
    }
    const QDir dir(source);
    const QDir::Filters every = QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QString &name : dir.entryList(QDir::Files | every, QDir::Name)) {
        qDebug() << "filename: " << name;
        const QString rel = prefix + name;
        const QString to = target(rel);
        const QString from = source + name;
        if (m_log) {
            m_log->line(from);
            m_log->line(to);
        }
        const mode_t old = kindAt(to);
        mode_t mode = QFileInfo(from).permissions() & QFileDevice::ExeOwner ? 0755 : 0644;
        bool ok = !S_ISDIR(old);
        if (ok && old != 0) {
            // The replaced file's mode stays, never with setuid, setgid or write for all.
            if (S_ISREG(old))
                mode = old & 0775;
            const QString saved = m_backup + QLatin1Char('/') + rel;
            ok = QDir().mkpath(QFileInfo(saved).absolutePath()) && journal(QStringLiteral("moved"), rel)
                && renamePath(to, saved);
            if (ok && ++m_renames == m_interruptAfter) {
                m_interrupted = true;
                return false;
            }
        }
        ok = ok && ::chmod(QFile::encodeName(from).constData(), mode) == 0
            && journal(QStringLiteral("placed"), rel) && renamePath(from, to);
        if (!ok) {
            qDebug() << QStringLiteral("复制失败:%1").arg(from);
            *error = QStringLiteral("cannot put %1 in place").arg(to);
            return false;
        }
        qDebug() << QStringLiteral("复制成功:%1").arg(from);
        if (++m_renames == m_interruptAfter) {
            m_interrupted = true;
            return false;
        }
    }
    for (const QString &name : dir.entryList(QDir::Dirs | every, QDir::Name)) {
        qDebug() << "dirname: " << name;
        const QString rel = prefix + name;
        const QString to = target(rel);
        const mode_t old = kindAt(to);
        if (old == 0) {
            // A new folder is 0755 whatever the umask of the run: the terminal's user must reach it.
            if (!journal(QStringLiteral("made"), rel) || !QDir().mkdir(to)
                || ::chmod(QFile::encodeName(to).constData(), 0755) != 0) {
                *error = QStringLiteral("cannot create the folder %1").arg(to);
                return false;
            }
        } else if (!S_ISDIR(old)) {
            *error = QStringLiteral("%1 is in the way of a folder").arg(to);
            return false;
        }
        if (!swapLevel(rel, error))
            return false;
    }
    return true;
}

bool PackageInstaller::recover(QString *error)
{
    m_journal.setFileName(target(journalName()));
    if (!m_journal.exists())
        return true;
    return rollback(error);
}

bool PackageInstaller::rollback(QString *error)
{
    if (!m_journal.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the journal");
        return false;
    }
    QStringList lines = QString::fromUtf8(m_journal.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    m_journal.close();
    QString backup;
    QString cleanup;
    QSet<QString> moved;
    bool ok = true;
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const int cut = it->indexOf(tab);
        if (cut < 0)
            continue;
        const QString kind = it->left(cut);
        const QString value = it->mid(cut + 1);
        if (kind == QLatin1String("backup")) {
            backup = value;
        } else if (kind == QLatin1String("cleanup")) {
            cleanup = value;
        } else if (kind == QLatin1String("moved")) {
            moved.insert(value);
        }
    }
    // The journal lies in the application folder; it still may name only paths inside it.
    const QString inside = m_app + QLatin1Char('/');
    const auto within = [&inside](const QString &path) {
        return QDir::cleanPath(path).startsWith(inside) && !path.contains(QLatin1String("/../"));
    };
    if (!within(backup)) {
        *error = QStringLiteral("the journal names no backup folder inside the application folder");
        return false;
    }
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const int cut = it->indexOf(tab);
        if (cut < 0)
            continue;
        const QString kind = it->left(cut);
        const QString rel = it->mid(cut + 1);
        const QString to = target(rel);
        if (!within(to))
            continue;
        if (kind == QLatin1String("placed")) {
            // Recorded before its rename: an old file had been moved away before, so what lies here
            // is the new file or nothing, unless an earlier rollback that died already put the
            // old one back (its backup is gone then).
            const mode_t now = kindAt(to);
            const bool restored = moved.contains(rel) && kindAt(backup + QLatin1Char('/') + rel) == 0;
            if (now != 0 && !S_ISDIR(now) && !restored && !QFile::remove(to)) {
                ok = false;
                *error = QStringLiteral("cannot remove %1").arg(to);
            }
        } else if (kind == QLatin1String("moved")) {
            const QString saved = backup + QLatin1Char('/') + rel;
            if (kindAt(saved) != 0 && !renamePath(saved, to)) {
                ok = false;
                *error = QStringLiteral("cannot put back %1").arg(to);
            }
        } else if (kind == QLatin1String("made")) {
            QDir().rmdir(to);
        }
    }
    if (m_log)
        m_log->line(ok ? QStringLiteral("rolled back") : QStringLiteral("rollback failed: ") + *error);
    if (!ok)
        return false;
    QFile::remove(m_journal.fileName());
    if (!cleanup.isEmpty() && within(cleanup) && QFileInfo(cleanup).absolutePath() == m_app)
        QDir(cleanup).removeRecursively();
    return true;
}

void PackageInstaller::removeLeftovers() const
{
    QString pattern = temporaryPattern();
    pattern.replace(QStringLiteral("XXXXXX"), QStringLiteral("??????"));
    const QDir app(m_app);
    for (const QString &name : app.entryList({pattern}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString path = app.filePath(name);
        // A link named like one is not followed: only the run's own folders go.
        if (S_ISDIR(kindAt(path))) {
            qDebug() << "removing a leftover folder:" << path;
            QDir(path).removeRecursively();
        }
    }
}
