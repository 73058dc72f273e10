/*
 * Gives the running program's compiled-in version as four numbers, and an empty text for other
 * files.
 */
#include "util/mrvfileversion.h"

#include "platform/programversion.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

QString getFileVersion(const QString &path)
{
    const QFileInfo file(path);
    if (!file.exists() || QCoreApplication::instance() == nullptr)
        return QString();
    // Canonical paths make a symbolic link to the program count as the program itself.
    if (file.canonicalFilePath() != QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath())
        return QString();
    QStringList parts = ProgramVersion::text().split(QLatin1Char('.'));
    if (parts.size() > 4)
        return QString();
    // Pads short versions, so 1.2 becomes 1.2.0.0.
    while (parts.size() < 4)
        parts.append(QStringLiteral("0"));
    for (const QString &part : parts) {
        bool ok = false;
        // One part that is not an unsigned number, such as 3-beta, empties the whole result.
        part.toUInt(&ok);
        if (!ok)
            return QString();
    }
    return parts.join(QLatin1Char('.'));
}
