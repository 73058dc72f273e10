#pragma once

#include <QString>
#include <QStringList>

class QLibrary;

// Loading a library at run time from the application folder (the folder of the running program),
// never from a path relative to the current folder. A loaded library stays loaded for the
// process's life: interfaces made by it may outlive every handle.
class DynamicLibrary
{
public:
    using Function = void (*)();

    // The application folder with "/" separators.
    static QString applicationFolder();
    // Tests point the application folder elsewhere; an empty text restores the program's own.
    static void setApplicationFolderForTesting(const QString &folder);

    // relativeBase without the platform's suffix, e.g. "localctplib/halvard/thosttraderapi_se".
    static QString libraryPath(const QString &relativeBase);

    // Loads the library at libraryPath(relativeBase); false with errorString() filled when it
    // cannot be loaded.
    bool load(const QString &relativeBase);
    // A symbol of the loaded library, or null.
    Function resolve(const char *symbol) const;
    QString errorString() const { return m_error; }
    QString path() const { return m_path; }

private:
    QString m_path;
    QString m_error;
    QLibrary *m_library = nullptr; // kept loaded for the process
};
