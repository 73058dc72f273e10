/*
 * Packs a clock time, weekday, sequence, type and flag into one int and takes them apart again
 * with matching shifts and masks, so packing and parsing must change together. The two shorter
 * packers pass through getCustomNo with the type fixed at normal, and parseCustomNoWithType adds
 * only the type to what parseCustomNo reads. Packing also logs the number it made.
 */
#include "util/mrvcustomnoutil.h"

#include "util/mrvexchangetime.h"

#include <easylogging++.h>

#include <QDateTime>
#include <QString>

// Weekday 1, 09:30:15, sequence 2, type 0 and a set flag give 268435456 + 75497472 + 3932160 +
// 30720 + 32 + 1 = 347895841.
int MRVCustomNoUtil::getCustomNo(CustomNoOrderType type, int hour, int minute, int second, signed char dayOfWeek,
                                 signed char seq, bool flag)
{
    // Built unsigned so that no shift touches the sign bit; the fields cannot reach bit 31.
    const quint32 number = (quint32(dayOfWeek) & 7u) << 28 | (quint32(hour) & 31u) << 23
        | (quint32(minute) & 63u) << 17 | (quint32(second) & 63u) << 11 | (quint32(seq) & 127u) << 4
        | (quint32(type) & 7u) << 1 | (flag ? 1u : 0u);
    const int customNo = static_cast<int>(number);
    LOG(INFO) << QStringLiteral("当前使用的customNO为%1").arg(customNo);
    return customNo;
}

int MRVCustomNoUtil::getCustomNoOfTime(int hour, int minute, int second, int dayOfWeek, int seq, int flag)
{
    // Narrowing the sequence to signed char keeps the seven bits used later: 200 becomes -56, and
    // both mask to 72.
    return getCustomNo(CustomNoOrderTypeNormal, hour, minute, second, static_cast<signed char>(dayOfWeek),
                       static_cast<signed char>(seq), flag != 0);
}

int MRVCustomNoUtil::getCustomNoNow(int seq, int flag)
{
    // One reading, so the fields cannot straddle a second or midnight.
    const QDateTime now = MRVExchangeTime::now();
    const QTime time = now.time();
    return getCustomNo(CustomNoOrderTypeNormal, time.hour(), time.minute(), time.second(),
                       static_cast<signed char>(now.date().dayOfWeek()), static_cast<signed char>(seq), flag != 0);
}

// A null pointer skips its field. Values are not checked, so a number packed elsewhere can yield
// hour 31 or minute 63.
void MRVCustomNoUtil::parseCustomNo(int number, int *hour, int *minute, int *second, signed char *dayOfWeek,
                                    signed char *seq, bool *flag)
{
    const quint32 bits = static_cast<quint32>(number);
    if (hour)
        *hour = static_cast<int>((bits >> 23) & 31u);
    if (minute)
        *minute = static_cast<int>((bits >> 17) & 63u);
    if (second)
        *second = static_cast<int>((bits >> 11) & 63u);
    if (dayOfWeek)
        *dayOfWeek = static_cast<signed char>((bits >> 28) & 7u);
    if (seq)
        *seq = static_cast<signed char>((bits >> 4) & 127u);
    if (flag)
        *flag = (bits & 1u) != 0;
}

void MRVCustomNoUtil::parseCustomNoWithType(int number, int *type, int *hour, int *minute, int *second,
                                            signed char *dayOfWeek, signed char *seq, bool *flag)
{
    if (type)
        *type = static_cast<int>((static_cast<quint32>(number) >> 1) & 7u);
    parseCustomNo(number, hour, minute, second, dayOfWeek, seq, flag);
}
