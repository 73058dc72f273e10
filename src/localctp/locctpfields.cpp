/*
 * Converts between Qt strings and the counter's fixed-width char fields, and turns account
 * settings into the broker id, flow folder name and counter variant. Writing a field and reading
 * free text share one shortcut: pure ASCII skips the codec, while a single byte or character of
 * 0x80 or above sends the whole text through it. The functions keep no state between calls.
 */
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
    // The last byte stays zero from the memset: three two-byte characters in a field of width 6
    // make 6 bytes, so 5 are copied and the third character is halved.
    const int n = bytes.size() < width ? bytes.size() : width - 1;
    if (n > 0)
        std::memcpy(field, bytes.constData(), std::size_t(n));
    return n;
}

QString fieldText(const char *field, int width)
{
    if (!field || width <= 0)
        return QString();
    // strnlen stops at the width, so a field filled to its last byte without a terminator is not
    // read past its end.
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
    // Empty parts are kept so that positions hold: ",88" gives "88", while "7," has an empty
    // second part and gives the whole text back.
    const QStringList parts = brokerID.split(QLatin1Char(','), Qt::KeepEmptyParts);
    return parts.value(1).isEmpty() ? brokerID : parts.value(1);
}

QString flowFolderName(const QString &userID)
{
    // One-to-one, so two accounts never share the library's private-flow files: '_' escapes
    // every other byte of the UTF-8 text (itself included) as two hex digits.
    const auto plain = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    };
    if (userID.isEmpty())
        return QStringLiteral("_");
    const QByteArray bytes = userID.toUtf8();
    const bool dots = userID == QLatin1String(".") || userID == QLatin1String("..");
    QString name;
    name.reserve(bytes.size());
    // '_' becomes "_5F" and ".." becomes "_2E_2E"; the uchar cast keeps a byte above 0x7F from
    // turning negative and printing more than two digits.
    for (const char c : bytes) {
        if (plain(c) && !dots)
            name.append(QLatin1Char(c));
        else
            name.append(QStringLiteral("_%1").arg(uint(uchar(c)), 2, 16, QLatin1Char('0')).toUpper());
    }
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

bool needsClientAuthentication(CounterVariant variant)
{
    // Unknown gives false, so an unrecognised counter code asks for no authentication.
    return variant == CounterVariant::QuanShang || variant == CounterVariant::RongHang;
}

QString absentOperationText(const QString &operation)
{
    return QStringLiteral("该柜台不提供%1").arg(operation);
}

} // namespace locctp
