#include "support/testworkspace.h"

#include "platform/settingsstore.h"

#include <easylogging++.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

TestWorkspace::TestWorkspace()
    : m_previousFolder(QDir::currentPath())
{
    if (!m_dir.isValid())
        return;
    QDir::setCurrent(m_dir.path());
    SettingsStore::useFolder(m_dir.filePath(QStringLiteral("settings")));
}

TestWorkspace::~TestWorkspace()
{
    QDir::setCurrent(m_previousFolder);
}

QStringList filesHoldingSecrets(const QStringList &paths, const QStringList &secrets)
{
    // Information lines wait in the log's buffer for up to a second: they are read too.
    el::Loggers::flushAll();
    QStringList files;
    for (const QString &path : paths) {
        if (QFileInfo(path).isDir()) {
            QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next();
        } else if (QFileInfo::exists(path)) {
            files << path;
        }
    }
    QStringList leaks;
    for (const QString &file : qAsConst(files)) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            leaks << file + QStringLiteral(": unreadable");
            continue;
        }
        const QByteArray bytes = f.readAll();
        for (const QString &secret : secrets) {
            if (!secret.isEmpty() && bytes.contains(secret.toUtf8()))
                leaks << QStringLiteral("%1: %2").arg(file, secret);
        }
    }
    return leaks;
}
