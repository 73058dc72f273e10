#include "platform/dynamiclibrary.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex g_folderMutex;
QString g_folderForTesting;

// The libraries loaded so far, by path. A loaded library stays loaded for the process, so a later
// load of the same path finds it here instead of asking the loader again (which still looks the
// name up and counts a reference each time); a path that failed is tried again next time.
QMutex g_loadedMutex;

QHash<QString, QLibrary *> &loaded() // under g_loadedMutex; never destroyed, like the libraries it holds
{
    static auto *libraries = new QHash<QString, QLibrary *>;
    return *libraries;
}

QLibrary *loadedLibrary(const QString &path)
{
    QMutexLocker lock(&g_loadedMutex);
    return loaded().value(path);
}
} // namespace

QString DynamicLibrary::applicationFolder()
{
    {
        QMutexLocker lock(&g_folderMutex);
        if (!g_folderForTesting.isEmpty())
            return g_folderForTesting;
    }
    return QCoreApplication::applicationDirPath();
}

void DynamicLibrary::setApplicationFolderForTesting(const QString &folder)
{
    QMutexLocker lock(&g_folderMutex);
    g_folderForTesting = folder;
}

QString DynamicLibrary::libraryPath(const QString &relativeBase)
{
#ifdef Q_OS_WIN
    const QString suffix = QStringLiteral(".dll");
#elif defined(Q_OS_MACOS)
    const QString suffix = QStringLiteral(".dylib");
#else
    const QString suffix = QStringLiteral(".so");
#endif
    return applicationFolder() + QLatin1Char('/') + relativeBase + suffix;
}

bool DynamicLibrary::load(const QString &relativeBase)
{
    m_path = libraryPath(relativeBase);
    m_library = loadedLibrary(m_path);
    if (!m_library) {
        // Never unloaded: the handle is kept for the process's life.
        auto *library = new QLibrary(m_path);
        if (!library->load()) {
            m_error = library->errorString();
            delete library;
            return false;
        }
        QMutexLocker lock(&g_loadedMutex);
        QLibrary *&kept = loaded()[m_path];
        if (kept) // loaded meanwhile on another thread
            delete library;
        else
            kept = library;
        m_library = kept;
    }
    m_error.clear();
    return true;
}

DynamicLibrary::Function DynamicLibrary::resolve(const char *symbol) const
{
    return m_library ? reinterpret_cast<Function>(m_library->resolve(symbol)) : nullptr;
}
