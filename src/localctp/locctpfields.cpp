#include "localctp/locctpfields.h"

#include "platform/textcodec.h"

#include <QStringList>
#include <cstring>

namespace locctp {

int copyToCharField(char *field, const QString &text, int width)
{
    if (!field || width <= 0 || text.isEmpty())
        return -1;
    std::memset(field, 0, std::size_t(width));
    // Plain ASCII is the same in GB18030: copied without the codec (most fields are ids).
    const QChar *chars = text.constData();
    const int size = text.size();
    int ascii = 0;
    while (ascii < size && chars[ascii].unicode() < 0x80)
        ++ascii;
    if (ascii == size) {
        const int n = size < width ? size : width - 1;
        for (int i = 0; i < n; ++i)
            field[i] = char(chars[i].unicode());
        return n;
    }
    const QByteArray bytes = TextCodec::toGb18030(text);
    const int n = bytes.size() < width ? bytes.size() : width - 1;
    if (n > 0)
        std::memcpy(field, bytes.constData(), std::size_t(n));
    return n;
}

QString fieldText(const char *field, int width)
{
    if (!field || width <= 0)
        return QString();
    return QString::fromUtf8(field, int(::strnlen(field, std::size_t(width))));
}

QString counterText(const char *field, int width)
{
    if (!field || width <= 0)
        return QString();
    const int length = int(::strnlen(field, std::size_t(width)));
    int ascii = 0;
    while (ascii < length && static_cast<unsigned char>(field[ascii]) < 0x80)
        ++ascii;
    if (ascii == length) // the same in GB18030
        return QString::fromLatin1(field, length);
    return TextCodec::fromGb18030(field, length);
}

QString brokerIdFromSetting(const QString &brokerID)
{
    if (!brokerID.contains(QLatin1Char(',')))
        return brokerID;
    const QStringList parts = brokerID.split(QLatin1Char(','), Qt::KeepEmptyParts);
    return parts.value(1).isEmpty() ? brokerID : parts.value(1);
}

QString flowFolderName(const QString &userID)
{
    QString name;
    name.reserve(userID.size());
    for (const QChar c : userID) {
        const bool safe = (c.unicode() < 128 && c.isLetterOrNumber()) || c == QLatin1Char('-')
                          || c == QLatin1Char('_') || c == QLatin1Char('.');
        name.append(safe ? c : QLatin1Char('_'));
    }
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("_");
    return name;
}

CounterVariant counterVariantFromCode(const QString &counterCode)
{
    const QString &code = counterCode;
    if (code == QLatin1String("DEZ") || code == QLatin1String("VAVUDU"))
        return CounterVariant::Halvard;
    if (code == QLatin1String("JYS"))
        return CounterVariant::JieYiSi;
    if (code == QLatin1String("QS"))
        return CounterVariant::QuanShang;
    if (code == QLatin1String("RH"))
        return CounterVariant::RongHang;
    return CounterVariant::Unknown;
}

} // namespace locctp
