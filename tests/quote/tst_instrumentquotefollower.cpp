// The quote follower judges every push by the quote server's clock, as its heartbeat brings it to
// the quote manager: a time hours ahead of the clock is a replay of an earlier session, a time
// earlier than the held quote starts a new trading day only once the server's clock is in it.
#include "quote/mrvinstrumentquotefollower.h"
#include "quote/mrvquotemanager.h"
#include "sim/quotemessages.h"

#include <QtEndian>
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

// The quote manager reads a heartbeat answer carrying the clock (none for an invalid time), as
// from its long connection.
void serverClockIs(const QDateTime &t)
{
    sim::QuoteServerClock clock;
    if (t.isValid()) {
        clock.year = qint16(t.date().year());
        clock.month = qint8(t.date().month());
        clock.day = qint8(t.date().day());
        clock.hour = qint8(t.time().hour());
        clock.minute = qint8(t.time().minute());
        clock.second = qint8(t.time().second());
    }
    const QByteArray body = sim::encodeHeartbeatReply(clock);
    QByteArray frame(7, '\0');
    frame[0] = char(120);
    qToBigEndian<qint32>(body.size(), frame.data() + 3);
    MRVQuoteManager::getInstance()->processReceivedBytes(frame + body);
}

MRVInstrumentQuoteModel push(const QString &id, int time, float ask)
{
    MRVInstrumentQuoteModel q;
    q.m_instrumentCode = id;
    q.m_updateTime = time;
    q.m_lastPrice = ask - 1;
    q.sell1Price = ask;
    q.buy1Price = ask - 2;
    return q;
}
} // namespace

class TestInstrumentQuoteFollower : public QObject
{
    Q_OBJECT
private slots:
    void serverTradingDay();
    void pushesJudgedByTheServersClock_data();
    void pushesJudgedByTheServersClock();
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

void TestInstrumentQuoteFollower::pushesJudgedByTheServersClock_data()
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

void TestInstrumentQuoteFollower::pushesJudgedByTheServersClock()
{
    QFETCH(int, held);
    QFETCH(QDateTime, heldAt);
    QFETCH(int, newer);
    QFETCH(QDateTime, now);
    QFETCH(bool, taken);
    const QString id = QStringLiteral("au2406");
    MRVInstrumentQuoteFollower follower;
    follower.follow(id);
    QSignalSpy updates(&follower, &MRVInstrumentQuoteFollower::quoteUpdated);
    serverClockIs(heldAt);
    if (held >= 0) {
        follower.slotInstrumentSimpleQuoteReceived(push(id, held, 500));
        QCOMPARE(follower.lastQuote().m_updateTime, held);
        updates.clear();
    }
    serverClockIs(now);
    follower.slotInstrumentSimpleQuoteReceived(push(id, newer, 600));
    QCOMPARE(follower.lastQuote().m_updateTime, taken ? newer : held);
    QCOMPARE(follower.lastQuote().sell1Price, taken ? 600.f : held >= 0 ? 500.f : MRVInstrumentQuoteModel::NoPrice);
    QCOMPARE(follower.isQuotePending(), !taken && held < 0);
    QCOMPARE(updates.size(), taken ? 1 : 0);
}

QTEST_GUILESS_MAIN(TestInstrumentQuoteFollower)
#include "tst_instrumentquotefollower.moc"
