// The quote store's judge of a push's time, by the quote server's clock as its heartbeat brings
// it: a time hours ahead of the clock is a replay of an earlier session, a time earlier than the
// held quote starts a new trading day only once the server's clock is in it, and the newest push
// lags the clock only where every market is expected to push.
#include "quote/mrvquotejudge.h"
#include "model/mrvinstrumentquotemodel.h"

#include <QtTest>

namespace {
MRVQuoteServerStatusModel clockAt(const QDateTime &t)
{
    MRVQuoteServerStatusModel c;
    c.year = qint16(t.date().year());
    c.month = qint8(t.date().month());
    c.day = qint8(t.date().day());
    c.hour = qint8(t.time().hour());
    c.minute = qint8(t.time().minute());
    c.second = qint8(t.time().second());
    return c;
}

} // namespace

class TestQuoteJudge : public QObject
{
    Q_OBJECT
private slots:
    void serverTradingDay();
    void pushesJudgedByTheServersClock_data();
    void pushesJudgedByTheServersClock();
    void pushLagCountsOnlyWherePushesAreExpected_data();
    void pushLagCountsOnlyWherePushesAreExpected();
};

void TestQuoteJudge::serverTradingDay()
{
    const QDate friday(2024, 3, 1);
    const QDate monday(2024, 3, 4);
    QCOMPARE(MRVQuoteJudge::serverTradingDay(MRVQuoteServerStatusModel()), QDate());
    QCOMPARE(MRVQuoteJudge::serverTradingDay(clockAt({friday, QTime(14, 59)})), friday);
    // Friday's night and the small hours after it count for Monday.
    QCOMPARE(MRVQuoteJudge::serverTradingDay(clockAt({friday, QTime(21, 0)})), monday);
    QCOMPARE(MRVQuoteJudge::serverTradingDay(clockAt({friday.addDays(1), QTime(1, 0)})), monday);
    QCOMPARE(MRVQuoteJudge::serverTradingDay(clockAt({monday, QTime(9, 0)})), monday);
}

void TestQuoteJudge::pushesJudgedByTheServersClock_data()
{
    QTest::addColumn<int>("held");
    QTest::addColumn<QDateTime>("heldAt"); // the server's clock when the held quote came
    QTest::addColumn<int>("newer");
    QTest::addColumn<QDateTime>("now"); // its clock when the newer push comes
    QTest::addColumn<bool>("taken");
    const QDate friday(2024, 3, 1);
    const QDate monday(2024, 3, 4);
    const QDateTime fridayDay(friday, QTime(10, 30));
    const QDateTime fridayNight(friday, QTime(21, 30, 5));
    const QDateTime fridayAfterClose(friday, QTime(15, 0, 5));
    const QDateTime none;

    // A day-session time at night, or the small hours before they come: hours ahead of the clock.
    for (int replay : {150000, 145959, 100000, 0, 20000})
        QTest::addRow("%06d at 21:30", replay) << 213000 << fridayNight << replay << fridayNight << false;
    QTest::newRow("the first quote, a day push at night") << -1 << fridayNight << 150000 << fridayNight << false;
    QTest::newRow("a few seconds ahead of the last heartbeat") << 213000 << fridayNight << 213100 << fridayNight << true;
    QTest::newRow("past midnight") << 235959 << QDateTime(friday, QTime(23, 59, 59)) << 1 << QDateTime(friday.addDays(1), QTime(0, 0, 2)) << true;
    // The same day's opening replayed after its close: the server's clock is still in that day.
    QTest::newRow("09:00 replayed after the close") << 150001 << fridayAfterClose << 90000 << fridayAfterClose << false;
    QTest::newRow("the night's auction before the server's night") << 150000 << fridayAfterClose << 205900 << fridayAfterClose << false;
    QTest::newRow("09:29 replayed after 10:30") << 103000 << fridayDay << 92900 << fridayDay << false;
    QTest::newRow("15:00 during the night session") << 213000 << fridayNight << 150000 << fridayNight << false;
    QTest::newRow("a day push replayed on the server's new day") << 150000 << fridayAfterClose << 140000 << QDateTime(monday, QTime(9, 0, 2)) << false;
    QTest::newRow("after midnight, a replay of before it") << 3000 << QDateTime(friday.addDays(1), QTime(0, 30)) << 235000 << QDateTime(friday.addDays(1), QTime(0, 31)) << false;
    // The server's clock is in the new day: its pushes up to the clock are live.
    QTest::newRow("close, then the night opening") << 150000 << fridayAfterClose << 210000 << QDateTime(monday, QTime(21, 0, 1)) << true;
    QTest::newRow("close, then the morning opening") << 150001 << fridayAfterClose << 90000 << QDateTime(monday, QTime(9, 0, 1)) << true;
    QTest::newRow("day, then the next night") << 145959 << QDateTime(friday, QTime(14, 59, 59)) << 213000 << QDateTime(monday, QTime(21, 30, 2)) << true;
    QTest::newRow("night, then the next night") << 223000 << QDateTime(friday, QTime(22, 30, 5)) << 213000 << QDateTime(monday, QTime(21, 30)) << true;
    QTest::newRow("held before the first clock, the night on") << 150000 << none << 210000 << QDateTime(friday, QTime(21, 0, 3)) << true;
    QTest::newRow("000000 on the server's new day") << 150000 << fridayAfterClose << 0 << QDateTime(monday, QTime(21, 0, 5)) << false;
    // No clock yet: where a new day visibly starts, and nothing else earlier.
    QTest::newRow("no clock, close then the night opening") << 150000 << none << 210000 << none << true;
    QTest::newRow("no clock, treasury close then 09:15") << 151500 << none << 91500 << none << true;
    QTest::newRow("no clock, an opening time before the close") << 145959 << none << 90000 << none << false;
    QTest::newRow("no clock, a later push") << 100000 << none << 100001 << none << true;
}

void TestQuoteJudge::pushesJudgedByTheServersClock()
{
    QFETCH(int, held);
    QFETCH(QDateTime, heldAt);
    QFETCH(int, newer);
    QFETCH(QDateTime, now);
    QFETCH(bool, taken);
    const QDate heldDay = heldAt.isValid() ? MRVQuoteJudge::serverTradingDay(clockAt(heldAt)) : QDate();
    const MRVQuoteServerStatusModel clock = now.isValid() ? clockAt(now) : MRVQuoteServerStatusModel();
    using V = MRVQuoteJudge::Verdict;
    const V verdict = MRVQuoteJudge::judge(held, held >= 0, heldDay, newer, clock);
    QCOMPARE(verdict == V::Take || verdict == V::TakeAnew, taken);
    // Only an earlier time starts anew; a later one merges over the held quote.
    if (taken && held >= 0)
        QCOMPARE(verdict == V::TakeAnew,
                 MRVInstrumentQuoteModel::tradingDayPlace(newer) < MRVInstrumentQuoteModel::tradingDayPlace(held));
    // A quote no longer live (left from before a drop) takes anything but a replay.
    QCOMPARE(MRVQuoteJudge::judge(held, false, heldDay, newer, clock) == V::Take,
             !MRVQuoteJudge::aheadOfServerClock(newer, clock));
}

void TestQuoteJudge::pushLagCountsOnlyWherePushesAreExpected_data()
{
    QTest::addColumn<int>("newest");
    QTest::addColumn<QTime>("clock");
    QTest::addColumn<int>("lag");
    QTest::newRow("in step") << 100000 << QTime(10, 0, 0) << 0;
    QTest::newRow("a push ahead of the clock") << 100003 << QTime(10, 0, 0) << 0;
    QTest::newRow("held for 110 s") << 95810 << QTime(10, 0, 0) << 110;
    QTest::newRow("held across midnight") << 235950 << QTime(0, 0, 20) << 0; // after 23:00: quiet markets
    QTest::newRow("the night") << 212950 << QTime(21, 30, 30) << 40;
    QTest::newRow("no push yet") << -1 << QTime(10, 0, 0) << 0;
    // A break or the close: nothing is expected, and after the break the count starts anew.
    QTest::newRow("in the break") << 101500 << QTime(10, 25, 0) << 0;
    QTest::newRow("after the break") << 101500 << QTime(10, 30, 20) << 20;
    QTest::newRow("lunch") << 113000 << QTime(12, 0, 0) << 0;
    QTest::newRow("after the close") << 150000 << QTime(15, 10, 0) << 0;
    QTest::newRow("before the night") << 150000 << QTime(20, 59, 0) << 0;
    // The store forgets its newest push when the server's trading day moves on; one of the day
    // before reads as later in the day's order, never as a lag.
    QTest::newRow("the day before at the night's opening") << 150000 << QTime(21, 0, 15) << 0;
}

void TestQuoteJudge::pushLagCountsOnlyWherePushesAreExpected()
{
    QFETCH(int, newest);
    QFETCH(QTime, clock);
    QFETCH(int, lag);
    QCOMPARE(MRVQuoteJudge::pushLagSeconds(newest, clockAt({QDate(2024, 3, 1), clock})), lag);
    QCOMPARE(MRVQuoteJudge::pushLagSeconds(newest, MRVQuoteServerStatusModel()), 0);
}

QTEST_GUILESS_MAIN(TestQuoteJudge)
#include "tst_quotejudge.moc"
