#include "platform/dynamiclibrary.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex g_folderMutex;
QString g_folderForTesting;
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
    // Never unloaded: QLibrary leaves the library loaded when the handle goes away.
    QLibrary library(m_path);
    m_loaded = library.load();
    m_error = m_loaded ? QString() : library.errorString();
    return m_loaded;
}

DynamicLibrary::Function DynamicLibrary::resolve(const char *symbol) const
{
    if (!m_loaded)
        return nullptr;
    QLibrary library(m_path);
    if (!library.load()) // already loaded: only counts a reference
        return nullptr;
    return reinterpret_cast<Function>(library.resolve(symbol));
}
