#include "quote/mrvquotejudge.h"

#include "model/mrvinstrumentquotemodel.h"

#include <algorithm>

namespace {
int secondsOf(int hhmmss)
{
    return hhmmss / 10000 * 3600 + hhmmss / 100 % 100 * 60 + hhmmss % 100;
}

// The first quotes of a session: from its call auction, five minutes before the opening, to five
// minutes after it (night 21:00; day 09:00, financial futures 09:15 and 09:30).
bool fromASessionOpening(int hhmmss)
{
    const int t = secondsOf(hhmmss);
    for (int opening : {210000, 90000, 91500, 93000}) {
        const int o = secondsOf(opening);
        if (t >= o - 300 && t <= o + 300)
            return true;
    }
    return false;
}

bool validTime(int hhmmss)
{
    return hhmmss >= 0 && hhmmss < 240000;
}
} // namespace

int MRVQuoteJudge::tradingDaySeconds(int hhmmss)
{
    return secondsOf(MRVInstrumentQuoteModel::tradingDayPlace(hhmmss));
}

QDate MRVQuoteJudge::serverTradingDay(const MRVQuoteServerStatusModel &clock)
{
    if (!clock.hasClock())
        return QDate();
    QDate day(clock.year, clock.month, clock.day);
    if (!day.isValid())
        return QDate();
    if (clock.hour >= 20)
        day = day.addDays(1);
    while (day.dayOfWeek() > 5)
        day = day.addDays(1);
    return day;
}

bool MRVQuoteJudge::aheadOfServerClock(int hhmmss, const MRVQuoteServerStatusModel &clock)
{
    if (!clock.hasClock() || !validTime(hhmmss))
        return false;
    return tradingDaySeconds(hhmmss) > tradingDaySeconds(clockTime(clock)) + clockLeadSeconds;
}

bool MRVQuoteJudge::startsNewTradingDay(int held, int newer, const QDate &heldDay, const MRVQuoteServerStatusModel &now)
{
    if (held <= 0 || !validTime(newer))
        return false;
    if (!now.hasClock()) {
        // No clock yet: only where the new day visibly starts, from after the day session's close
        // (15:00, 15:15 for treasury futures) and before the night to a session's opening.
        const bool heldAfterTheClose = held >= 150000 && held < 200000;
        return heldAfterTheClose && fromASessionOpening(newer);
    }
    // The server's day moved on since the held quote: its trading day, or, where the held quote
    // came before its first clock, its time has come round past the held one. A time of the new
    // day up to the clock is live; a later one is a replay of the previous day.
    const QDate today = serverTradingDay(now);
    const int clock = tradingDaySeconds(clockTime(now));
    const bool movedOn = heldDay.isValid() && today.isValid() ? today > heldDay
                                                              : clock + clockLeadSeconds < tradingDaySeconds(held);
    return movedOn && tradingDaySeconds(newer) <= clock + clockLeadSeconds;
}

MRVQuoteJudge::Verdict MRVQuoteJudge::judge(int held, bool heldLive, const QDate &heldDay, int newer,
                                            const MRVQuoteServerStatusModel &clock)
{
    if (aheadOfServerClock(newer, clock))
        return Verdict::RefuseAhead;
    if (!heldLive || held < 0 || newer < 0)
        return Verdict::Take;
    if (MRVInstrumentQuoteModel::tradingDayPlace(newer) >= MRVInstrumentQuoteModel::tradingDayPlace(held))
        return Verdict::Take;
    return startsNewTradingDay(held, newer, heldDay, clock) ? Verdict::TakeAnew : Verdict::RefuseLate;
}

int MRVQuoteJudge::pushPeriodStart(int hhmmss)
{
    if (!validTime(hhmmss))
        return -1;
    static constexpr int periods[][2] = {{210000, 230000}, {90000, 101500}, {103000, 113000}, {133000, 150000}};
    const int t = tradingDaySeconds(hhmmss);
    for (const auto &p : periods) {
        const int start = tradingDaySeconds(p[0]);
        if (t >= start && t < tradingDaySeconds(p[1]))
            return start;
    }
    return -1;
}

int MRVQuoteJudge::pushLagSeconds(int newestPush, const MRVQuoteServerStatusModel &clock)
{
    if (!clock.hasClock() || !validTime(newestPush))
        return 0;
    const int now = clockTime(clock);
    const int periodStart = pushPeriodStart(now);
    if (periodStart < 0)
        return 0;
    return std::max(0, tradingDaySeconds(now) - std::max(tradingDaySeconds(newestPush), periodStart));
}
