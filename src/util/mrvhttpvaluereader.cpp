/*
 * Turns loosely typed JSON values into record fields by switching on the type the value really
 * has, with a fall-back in place of an error. The two integer readers share one template, which
 * rounds and clamps numbers but parses texts strictly. readString and readWhole are the strict
 * readers, which convert no other type.
 */
#include "util/mrvhttpvaluereader.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace {
// Nearest integer with halves upward, held inside T: a JSON number may be far outside its range.
template <typename T>
T roundToRange(double d)
{
    // Halves go upward for negatives too: 2.5 gives 3 and -2.5 gives -2.
    const double r = std::floor(d + 0.5);
    // The upper bound of a 64-bit type is not a double; compare against 2^63 instead.
    const double upper = std::ldexp(1.0, std::numeric_limits<T>::digits);
    // Written as a negation so that a NaN, which fails every comparison, also returns here and
    // never reaches the cast, where it would be undefined.
    if (!(r < upper))
        return std::numeric_limits<T>::max();
    if (r < double(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    return static_cast<T>(r);
}

template <typename T>
T readInteger(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Double:
        return roundToRange<T>(value.toDouble());
    case QJsonValue::Bool:
        return value.toBool() ? 1 : 0;
    case QJsonValue::String: {
        bool ok = false;
        const qlonglong n = value.toString().toLongLong(&ok);
        // A text out of range gives 0, unlike a number, which is clamped: for int, the text
        // "3000000000" reads as 0 and the number 3000000000 as 2147483647.
        if (!ok || n < std::numeric_limits<T>::min() || n > std::numeric_limits<T>::max())
            return 0;
        return static_cast<T>(n);
    }
    default:
        return 0;
    }
}
} // namespace

int MRVHttpValueReader::readInt(const QJsonValue &value)
{
    return readInteger<int>(value);
}

qint64 MRVHttpValueReader::readInt64(const QJsonValue &value)
{
    return readInteger<qint64>(value);
}

double MRVHttpValueReader::readDouble(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Double:
        return value.toDouble();
    case QJsonValue::Bool:
        return value.toBool() ? 1.0 : 0.0;
    case QJsonValue::String: {
        bool ok = false;
        const double d = value.toString().toDouble(&ok);
        return ok && std::isfinite(d) ? d : 0.0;
    }
    default:
        return 0.0;
    }
}

bool MRVHttpValueReader::readBool(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        return value.toDouble() != 0.0;
    case QJsonValue::String: {
        const QString s = value.toString();
        // The text is compared, not parsed: "0.0" counts as true although the number 0.0 is false.
        return !s.isEmpty() && s != QLatin1String("0") && s.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
    }
    default:
        return false;
    }
}

QString MRVHttpValueReader::readText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return QString();
    }
}

QString MRVHttpValueReader::readString(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}

qint64 MRVHttpValueReader::readWhole(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double d = value.toDouble();
    // A NaN differs from itself and so ends here as well.
    if (std::floor(d) != d)
        return 0;
    // A whole value beyond 64 bits, such as 1e30, is clamped and not turned into 0.
    return roundToRange<qint64>(d);
}
