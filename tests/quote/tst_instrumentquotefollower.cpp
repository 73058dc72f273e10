// The quote follower's rule for a push earlier in the trading day than the quote it holds: a new
// trading day only where one visibly starts, anything else a late push that is refused.
#include "quote/mrvinstrumentquotefollower.h"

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

class TestInstrumentQuoteFollower : public QObject
{
    Q_OBJECT
private slots:
    void serverTradingDay();
    void newTradingDay_data();
    void newTradingDay();
};

void TestInstrumentQuoteFollower::serverTradingDay()
{
    const QDate friday(2024, 3, 1);
    const QDate monday(2024, 3, 4);
    QCOMPARE(MRVInstrumentQuoteFollower::serverTradingDay(MRVQuoteServerStatusModel()), QDate());
    QCOMPARE(MRVInstrumentQuoteFollower::serverTradingDay(clockAt({friday, QTime(14, 59)})), friday);
    // Friday's night and the small hours after it count for Monday.
    QCOMPARE(MRVInstrumentQuoteFollower::serverTradingDay(clockAt({friday, QTime(21, 0)})), monday);
    QCOMPARE(MRVInstrumentQuoteFollower::serverTradingDay(clockAt({friday.addDays(1), QTime(1, 0)})), monday);
    QCOMPARE(MRVInstrumentQuoteFollower::serverTradingDay(clockAt({monday, QTime(9, 0)})), monday);
}

void TestInstrumentQuoteFollower::newTradingDay_data()
{
    QTest::addColumn<int>("held");
    QTest::addColumn<int>("newer");
    QTest::addColumn<QDateTime>("heldAt"); // the server's clock when the held quote came
    QTest::addColumn<QDateTime>("now");    // its clock when the newer push comes
    QTest::addColumn<bool>("newDay");
    const QDate friday(2024, 3, 1);
    const QDate monday(2024, 3, 4);
    const QDateTime fridayDay(friday, QTime(10, 30));
    const QDateTime fridayNight(friday, QTime(21, 30));
    const QDateTime fridayAfterClose(friday, QTime(15, 0, 5));
    const QDateTime mondayMorning(monday, QTime(9, 0, 2));

    // Left open from the close into the next session: its opening quote starts the day.
    QTest::newRow("close, then the night opening") << 150000 << 210000 << fridayAfterClose << QDateTime(monday, QTime(21, 0, 1)) << true;
    QTest::newRow("close, then the night's auction") << 150000 << 205900 << fridayAfterClose << fridayAfterClose << true;
    QTest::newRow("close, then the morning opening") << 150001 << 90000 << fridayAfterClose << fridayAfterClose << true;
    QTest::newRow("treasury close, then the 09:15 opening") << 151500 << 91500 << fridayAfterClose << fridayAfterClose << true;
    // The server's day moved on: a push of its new day is live.
    QTest::newRow("day, then the next night by the server's day") << 145959 << 213000 << fridayDay << QDateTime(monday, QTime(21, 30, 2)) << true;
    QTest::newRow("night, then the next night by the server's day") << 223000 << 213000 << fridayNight << QDateTime(monday, QTime(21, 30)) << true;

    // Late pushes, refused as before.
    QTest::newRow("09:29 replayed after 10:30") << 103000 << 92900 << fridayDay << fridayDay << false;
    QTest::newRow("15:00 during the night session") << 213000 << 150000 << fridayNight << fridayNight << false;
    QTest::newRow("000000 after the close") << 150000 << 0 << fridayAfterClose << fridayAfterClose << false;
    QTest::newRow("000000 on the server's new day") << 150000 << 0 << fridayAfterClose << QDateTime(monday, QTime(21, 0, 5)) << false;
    QTest::newRow("a day push after the close") << 150000 << 140000 << fridayAfterClose << fridayAfterClose << false;
    QTest::newRow("a day push replayed on the server's new day") << 150000 << 140000 << fridayAfterClose << mondayMorning << false;
    QTest::newRow("the close refused after the day's last push") << 150000 << 145959 << fridayAfterClose << fridayAfterClose << false;
    QTest::newRow("an opening time before the close") << 145959 << 90000 << fridayDay << fridayDay << false;
    QTest::newRow("after midnight, a replay of before it") << 3000 << 235000 << QDateTime(friday.addDays(1), QTime(0, 30)) << QDateTime(friday.addDays(1), QTime(0, 31)) << false;
    QTest::newRow("no server clock") << 145959 << 213000 << QDateTime() << QDateTime() << false;
}

void TestInstrumentQuoteFollower::newTradingDay()
{
    QFETCH(int, held);
    QFETCH(int, newer);
    QFETCH(QDateTime, heldAt);
    QFETCH(QDateTime, now);
    QFETCH(bool, newDay);
    const MRVQuoteServerStatusModel heldClock = heldAt.isValid() ? clockAt(heldAt) : MRVQuoteServerStatusModel();
    const MRVQuoteServerStatusModel nowClock = now.isValid() ? clockAt(now) : MRVQuoteServerStatusModel();
    QCOMPARE(MRVInstrumentQuoteFollower::startsNewTradingDay(
                 held, newer, MRVInstrumentQuoteFollower::serverTradingDay(heldClock), nowClock),
             newDay);
}

QTEST_GUILESS_MAIN(TestInstrumentQuoteFollower)
#include "tst_instrumentquotefollower.moc"
