#pragma once

#include <QString>

// The one reading of a number typed into a price, trigger or volume box, for every window: full-width
// digits, signs and points (a Chinese input method's) in ASCII and a comma (either width) read as the
// point (MRVStringUtil::asciiNumberText), then an optional sign, digits and at most one point,
// surrounding blanks ignored. Nothing else is a number: no exponent ("1e3"), group separator, "nan"
// or "inf". All static; callable from any thread.
class MRVTypedNumber
{
public:
    static bool readNumber(const QString &text, double *value);
    // A volume: digits only; a sign, point or comma makes it none ("1,000" is neither a thousand
    // lots nor one).
    static bool readVolume(const QString &text, int *value);
    // A whole amount (a risk amount or parameter): digits only, as a volume, up to 18 of them.
    static bool readWhole(const QString &text, qint64 *value);
};
