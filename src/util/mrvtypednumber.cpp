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
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

bool MRVTypedNumber::readVolume(const QString &text, int *value)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    const QString ascii = MRVStringUtil::asciiNumberText(text).trimmed();
    if (!digits.match(ascii).hasMatch())
        return false;
    *value = ascii.toInt();
    return true;
}
