#pragma once

#include <QObject>
#include <QString>
#include <QTemporaryDir>

// One temporary folder for the whole run (the login banner's downloaded images), removed with its
// contents at process exit.
class MRVTemporaryFileManager : public QObject
{
    Q_OBJECT
public:
    static MRVTemporaryFileManager *instance();

    // The path of that name inside the folder; nothing is created. The name comes from the server,
    // so it is reduced to a plain file name first (safeFileName).
    QString filePath(const QString &fileName) const;

    // No folder separators, no "..", never empty: a name that cannot leave the folder.
    static QString safeFileName(const QString &name);

private:
    explicit MRVTemporaryFileManager(QObject *parent = nullptr);

    QTemporaryDir m_temporaryDir;
};
