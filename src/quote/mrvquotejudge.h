#pragma once

#include "message/quote/mrvquoteserverstatusmodel.h"

#include <QDate>

// The rules by which the quote store takes a quote's time: against the quote it holds and against
// the quote server's clock, which every heartbeat answer brings. Times are HHMMSS of the quote's
// trading day, whose night session from 20:00 comes before its small hours and its day session.
class MRVQuoteJudge
{
public:
    // How far a quote's time may lie ahead of the server's last clock: its heartbeat is an interval
    // old at most, and the exchanges' clocks differ from it by a little.
    static constexpr int clockLeadSeconds = 300;

    // Seconds into the trading day, which begins with the night session at 20:00.
    static int tradingDaySeconds(int hhmmss);
    static int clockTime(const MRVQuoteServerStatusModel &clock)
    {
        return clock.hour * 10000 + clock.minute * 100 + clock.second;
    }

    // The trading day the quote server's clock is in (a night from 20:00 counts for the next
    // weekday); invalid before its first clock.
    static QDate serverTradingDay(const MRVQuoteServerStatusModel &clock);
    // A quote time more than a few minutes ahead of the server's clock in trading-day order: a
    // replay of an earlier session, never the server's current quote. False without a clock.
    static bool aheadOfServerClock(int hhmmss, const MRVQuoteServerStatusModel &clock);
    // Whether a push of time newer (HHMMSS), earlier than a held quote of time held, starts a new
    // trading day rather than arriving late. Only where the new day visibly starts: the held quote
    // is from after the day session's close and the new one from a session's opening, or the quote
    // server's trading day (heldDay when the held quote came, now its latest clock) has moved on
    // and the new time lies in the part of its day that has begun. Anything else earlier is late.
    static bool startsNewTradingDay(int held, int newer, const QDate &heldDay, const MRVQuoteServerStatusModel &now);

    enum class Verdict {
        Take,       // in order: merged over the held quote
        TakeAnew,   // the first of a new trading day: the held quote is dropped first
        RefuseLate, // earlier than the held quote in its trading day: a late or replayed push
        RefuseAhead // hours ahead of the server's clock: a replay of an earlier session
    };
    // The verdict on a quote of time newer, where held is the time of the quote held (negative,
    // or heldLive false: none that counts) and heldDay the server's trading day when it came.
    static Verdict judge(int held, bool heldLive, const QDate &heldDay, int newer,
                         const MRVQuoteServerStatusModel &clock);

    // Where pushes of every listed market are expected all the time: the night session to 23:00
    // and the day session without its breaks. Outside them a feed may be quiet (a closed market,
    // a market in its break) and its silence says nothing. The start of the period holding the
    // time, in trading-day seconds, or -1 outside every period.
    static int pushPeriodStart(int hhmmss);
    // How many seconds the newest push taken (HHMMSS; negative: none this trading day) lies behind
    // the server's clock, counted from no earlier than the start of the clock's push period; 0
    // where it cannot be judged (no clock, no push yet, the clock outside every push period).
    static int pushLagSeconds(int newestPush, const MRVQuoteServerStatusModel &clock);
};
