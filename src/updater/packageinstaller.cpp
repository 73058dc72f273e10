#include "updater/packageinstaller.h"

#include "updater/updatelog.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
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
                               QString *error, const std::function<bool(QString *)> &verify)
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
    bool ok = swapLevel(QString(), error);
    if (ok && !m_interrupted && verify)
        ok = verify(error);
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
    m_fromBackup = false;
    m_journal.setFileName(target(journalName()));
    if (!QFileInfo::exists(m_journal.fileName()) && !QFileInfo(m_journal.fileName()).isSymLink())
        return true;
    return rollback(error);
}

namespace {

const QStringList journalKinds = {QStringLiteral("backup"), QStringLiteral("cleanup"), QStringLiteral("moved"),
                                  QStringLiteral("placed"), QStringLiteral("made")};

// The journal's records, newest last; false when the file cannot be read or holds anything but
// records. A last line without its newline was cut by the kill: its step was never taken.
bool readJournal(QFile &file, QStringList *lines)
{
    if (!S_ISREG(kindAt(file.fileName())) || !file.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = file.readAll();
    file.close();
    // Records are text: a control byte (the zeros a power cut leaves, say) is no record, not even a
    // cut one.
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n')
            return false;
    }
    bytes.truncate(bytes.lastIndexOf('\n') + 1);
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() != bytes)
        return false;
    *lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : *lines) {
        const int cut = line.indexOf(tab);
        if (cut < 0 || !journalKinds.contains(line.left(cut)))
            return false;
    }
    return true;
}

} // namespace

bool PackageInstaller::rollback(QString *error)
{
    QStringList lines;
    if (!readJournal(m_journal, &lines))
        return restoreBackups(error);
    QString backup;
    QString cleanup;
    QSet<QString> moved;
    bool steps = false;
    bool ok = true;
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const int cut = it->indexOf(tab);
        const QString kind = it->left(cut);
        const QString value = it->mid(cut + 1);
        if (kind == QLatin1String("backup")) {
            backup = value;
        } else if (kind == QLatin1String("cleanup")) {
            cleanup = value;
        } else {
            steps = true;
            if (kind == QLatin1String("moved"))
                moved.insert(value);
        }
    }
    // The journal lies in the application folder; it still may name only paths inside it.
    const QString inside = m_app + QLatin1Char('/');
    const auto within = [&inside](const QString &path) {
        return QDir::cleanPath(path).startsWith(inside) && !path.contains(QLatin1String("/../"));
    };
    const auto removeCleanup = [&] {
        if (!cleanup.isEmpty() && within(cleanup) && QFileInfo(cleanup).absolutePath() == m_app)
            QDir(cleanup).removeRecursively();
    };
    if (!steps) {
        // Killed before its first step: nothing to undo.
        if (m_log)
            m_log->line(QStringLiteral("removed a journal without steps"));
        if (!QFile::remove(m_journal.fileName())) {
            *error = QStringLiteral("cannot remove the journal");
            return false;
        }
        removeCleanup();
        return true;
    }
    if (!within(backup))
        return restoreBackups(error);
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const int cut = it->indexOf(tab);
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
    removeCleanup();
    return true;
}

bool PackageInstaller::restoreBackups(QString *error)
{
    // Without its records the swap's steps are unknown; what the backup folders hold are the old
    // files the swap moved away, so each goes back to its place. New files that replaced none stay.
    bool ok = true;
    for (const QString &folder : temporaryFolders()) {
        const QString backup = folder + QStringLiteral("/backup");
        if (!S_ISDIR(kindAt(backup)))
            continue;
        QDirIterator it(backup, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString saved = it.next();
            const QString rel = saved.mid(backup.size() + 1);
            const QString to = target(rel);
            if (!S_ISREG(kindAt(saved)) || S_ISDIR(kindAt(to)) || !QDir().mkpath(QFileInfo(to).absolutePath())
                || !renamePath(saved, to)) {
                ok = false;
                *error = QStringLiteral("cannot put back %1").arg(to);
            }
        }
    }
    if (m_log)
        m_log->line(ok ? QStringLiteral("unreadable journal: restored the backups")
                       : QStringLiteral("unreadable journal, restoring failed: ") + *error);
    if (!ok)
        return false;
    if (!QFile::remove(m_journal.fileName()) && !QDir().rmdir(m_journal.fileName())) {
        *error = QStringLiteral("cannot remove the journal");
        return false;
    }
    m_fromBackup = true;
    return true;
}

QStringList PackageInstaller::temporaryFolders() const
{
    QString pattern = temporaryPattern();
    pattern.replace(QStringLiteral("XXXXXX"), QStringLiteral("??????"));
    const QDir app(m_app);
    QStringList folders;
    for (const QString &name : app.entryList({pattern}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        // A link named like one is not followed: only the runs' own folders count.
        if (S_ISDIR(kindAt(app.filePath(name))))
            folders << app.filePath(name);
    }
    return folders;
}

void PackageInstaller::removeLeftovers() const
{
    for (const QString &path : temporaryFolders()) {
        qDebug() << "removing a leftover folder:" << path;
        QDir(path).removeRecursively();
    }
}
