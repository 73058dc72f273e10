/*
 * Turns one JSON object into a rule by copying key after key into a fresh record, which is
 * returned by value. No value is checked against its range here, and the return value carries no
 * sign of a missing key.
 */
#include "model/mrvtimecondorderrule.h"

#include "util/mrvhttpvaluereader.h"

MRVTimeCondOrderRule MRVTimeCondOrderRule::fromJson(const QJsonObject &o)
{
    using R = MRVHttpValueReader;
    // The start values survive only in fields without a line below, such as productId and
    // customno. The others are overwritten even when their key is absent, so triggerMode's -1 does
    // not stay by itself.
    MRVTimeCondOrderRule r;
    r.id = R::readInt64(o, QStringLiteral("id"));
    r.userId = R::readInt64(o, QStringLiteral("userId"));
    r.accountId = R::readInt64(o, QStringLiteral("accountId"));
    r.instrumentId = R::readText(o, QStringLiteral("instrumentId"));
    r.time = R::readText(o, QStringLiteral("time"));
    r.triggerMode = R::readInt(o, QStringLiteral("triggerMode"));
    r.triggerPrice = R::readDouble(o, QStringLiteral("triggerPrice"));
    r.tradeDirection = R::readInt(o, QStringLiteral("tradeDirection"));
    r.tradeOffset = R::readInt(o, QStringLiteral("tradeOffset"));
    r.priceOrderMode = R::readInt(o, QStringLiteral("priceOrderMode"));
    r.customOrderPrice = R::readDouble(o, QStringLiteral("customOrderPrice"));
    r.volume = R::readInt(o, QStringLiteral("volume"));
    r.validTimeRange = R::readInt(o, QStringLiteral("validTimeRange"));
    r.valid = R::readInt(o, QStringLiteral("valid"));
    r.triggerState = R::readInt(o, QStringLiteral("triggerState"));
    r.overdue = R::readInt(o, QStringLiteral("overdue"));
    r.tradingDate = R::readText(o, QStringLiteral("tradingDate"));
    r.yesterdayOrToday = R::readInt(o, QStringLiteral("yesterdayOrToday"));
    r.timeOrOpen = R::readInt(o, QStringLiteral("timeOrOpen"));
    r.qianOrHou = R::readInt(o, QStringLiteral("qianOrHou"));
    r.seconds = R::readInt(o, QStringLiteral("seconds"));
    return r;
}
