#include "updater/updateversion.h"

#include "platform/programversion.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#ifndef KORVEL_UPDATER_VERSION
#error "KORVEL_UPDATER_VERSION is a build setting"
#endif

namespace {

// One to four numeric parts, the missing ones 0, as the build's version is written.
QString padded(const QString &text)
{
    QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() > 4)
        return {};
    while (parts.size() < 4)
        parts << QStringLiteral("0");
    const QString version = parts.join(QLatin1Char('.'));
    return UpdateVersion::parse(version) ? version : QString();
}

} // namespace

namespace UpdateVersion {

bool parse(const QString &text, QVector<quint32> *parts)
{
    const QStringList split = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (split.size() != 4)
        return false;
    QVector<quint32> numbers;
    for (const QString &part : split) {
        // Digits only: toUInt alone would take a sign or surrounding blanks.
        if (part.isEmpty() || part.size() > 9)
            return false;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        numbers << part.toUInt();
    }
    if (parts)
        *parts = numbers;
    return true;
}

bool compare(const QString &a, const QString &b, int *order)
{
    QVector<quint32> x;
    QVector<quint32> y;
    if (!parse(a, &x) || !parse(b, &y))
        return false;
    *order = x < y ? -1 : (y < x ? 1 : 0);
    return true;
}

QString own()
{
    return padded(QStringLiteral(KORVEL_UPDATER_VERSION));
}

QString ofProgram(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = file.size();
    const uchar *bytes = size > 0 ? file.map(0, size) : nullptr;
    if (!bytes)
        return {};
    const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char *>(bytes), int(qMin<qint64>(size, INT_MAX)));
    const QByteArray prefix(ProgramVersion::markerPrefix);
    // The prefix may appear elsewhere too (in code that looks for it): only a prefix followed by
    // a version and the closing byte is the marker.
    for (int at = data.indexOf(prefix); at >= 0; at = data.indexOf(prefix, at + 1)) {
        const int start = at + prefix.size();
        const int end = data.indexOf(ProgramVersion::markerEnd, start);
        if (end < 0 || end - start > 64)
            continue;
        const QString version = padded(QString::fromLatin1(data.mid(start, end - start)));
        if (!version.isEmpty())
            return version;
    }
    return {};
}

QString announced(const QStringList &arguments)
{
    return arguments.size() >= 2 ? arguments.at(1).trimmed() : QString();
}

QString installed(const QString &applicationDir)
{
    const QString marked = ofProgram(QDir(applicationDir).filePath(QStringLiteral("Korvel")));
    return marked.isEmpty() ? own() : marked;
}

} // namespace UpdateVersion
