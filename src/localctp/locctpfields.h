#pragma once

#include <QString>

// Text handling shared by the counter adapters of every variant.
namespace locctp {

// Writes text into a zero-terminated character field of `width` bytes: zero-fills the field and
// copies at most width - 1 bytes of the text in the counter's 8-bit encoding (a multi-byte
// character at the cut loses its tail). Returns the bytes copied; -1, with the field untouched,
// for a null field, a width below 1 or an empty text.
int copyToCharField(char *field, const QString &text, int width);

// An identifier or time field (ASCII) as text, read up to its terminator or its width.
QString fieldText(const char *field, int width);
// A free text of the counter (messages, statements), decoded from its 8-bit encoding.
QString counterText(const char *field, int width);

// The broker id an account's broker record gives: the part after the first comma when there is
// one and it is not empty, the whole text otherwise.
QString brokerIdFromSetting(const QString &brokerID);

// A user id as one folder name, one-to-one: ASCII letters, digits, '-' and '.' kept, every other
// byte of its UTF-8 text ('_' included) written as '_' and two upper-case hex digits; "" becomes
// "_", "." and ".." are escaped whole, so the name never leaves its parent folder.
QString flowFolderName(const QString &userID);

// The counter variant an account's counter code selects ("DEZ" and "VAVUDU" the Halvard counter);
// Unknown for any other code. The numbers are the process unit's variant numbers, which choose the
// adapter and the pacing.
enum class CounterVariant { Unknown = 0, Halvard = 1, QuanShang = 2, RongHang = 3, JieYiSi = 4 };
CounterVariant counterVariantFromCode(const QString &counterCode);
// Whether the variant's front wants the client's app id and authentication code at login.
bool needsClientAuthentication(CounterVariant variant);

// Why a request the variant's counter does not offer was not sent, for the requester: "该柜台不提供"
// and the operation.
QString absentOperationText(const QString &operation);

// The times a variant sets: the query pacing (also the login thread's pacing unit), the order
// pacing and the owner's login wait; -1, -1 and 0 for Unknown.
struct CounterVariantTimes
{
    int queryIntervalMs;
    int orderIntervalMs;
    int loginWaitMs;
};
constexpr CounterVariantTimes counterVariantTimes(CounterVariant variant)
{
    return variant == CounterVariant::Halvard   ? CounterVariantTimes{100, 50, 12000}
           : variant == CounterVariant::Unknown ? CounterVariantTimes{-1, -1, 0}
                                                : CounterVariantTimes{1200, 300, 15000};
}

} // namespace locctp
