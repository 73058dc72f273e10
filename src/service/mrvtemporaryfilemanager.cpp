#include "service/mrvtemporaryfilemanager.h"

MRVTemporaryFileManager *MRVTemporaryFileManager::instance()
{
    // Thread-safe first use: the banner download thread may be the first caller.
    static MRVTemporaryFileManager manager;
    return &manager;
}

MRVTemporaryFileManager::MRVTemporaryFileManager(QObject *parent)
    : QObject(parent)
{
}

QString MRVTemporaryFileManager::filePath(const QString &fileName) const
{
    return m_temporaryDir.filePath(safeFileName(fileName));
}

QString MRVTemporaryFileManager::safeFileName(const QString &name)
{
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name) {
        // Separators of every platform, the drive colon and control characters.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20)
            safe.append(QLatin1Char('_'));
        else
            safe.append(c);
    }
    while (safe.contains(QLatin1String("..")))
        safe.replace(QLatin1String(".."), QLatin1String("_"));
    if (safe.isEmpty() || safe == QLatin1String("."))
        safe = QStringLiteral("_");
    return safe;
}
