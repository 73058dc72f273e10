/*
 * Each reader first brings the text to ASCII and trims it, then lets a pattern decide, and writes
 * the caller's value only on success, so a refused text leaves the old value in place.
 */
#include "util/mrvtypednumber.h"

#include "util/mrvstringutil.h"

#include <QRegularExpression>

#include <cmath>

bool MRVTypedNumber::readNumber(const QString &text, double *value)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    const QString ascii = MRVStringUtil::asciiNumberText(text).trimmed();
    if (!number.match(ascii).hasMatch())
        return false;
    bool ok = false;
    const double v = ascii.toDouble(&ok);
    // The pattern sets no length limit, so 400 digits match it but exceed a double's range and are
    // refused here.
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

namespace {

bool readDigits(const QString &text, int maxDigits, qint64 *value)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    const QString ascii = MRVStringUtil::asciiNumberText(text).trimmed();
    if (ascii.size() > maxDigits || !digits.match(ascii).hasMatch())
        return false;
    *value = ascii.toLongLong();
    return true;
}

} // namespace

bool MRVTypedNumber::readVolume(const QString &text, int *value)
{
    // Nine digits reach at most 999999999, below int's 2147483647, so the cast keeps the value.
    qint64 v = 0;
    if (!readDigits(text, 9, &v))
        return false;
    *value = static_cast<int>(v);
    return true;
}

bool MRVTypedNumber::readWhole(const QString &text, qint64 *value)
{
    return readDigits(text, 18, value);
}
