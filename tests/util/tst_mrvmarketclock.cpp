// The market's one clock as the program's quote manager takes it off the simulated quote server's
// heartbeat replies, against a machine clock hours off: every reader of a day or a time of day
// answers the market's, a row is found exactly while the market's trading day lasts, and a new
// trading day loads the lists again.
#include "manager/mrvautologinlogoutmanager.h"
#include "manager/mrvmetatypes.h"
#include "quote/mrvquotemanager.h"
#include "sim/quotemessages.h"
#include "sim/simpeers.h"
#include "support/quotepeerqueries.h"
#include "support/testworkspace.h"
#include "util/mrvcustomnosequencer.h"
#include "util/mrvcustomnoutil.h"
#include "util/mrvexchangetime.h"
#include "util/mrvmarketclock.h"
#include "util/mrvorderrowindex.h"

#include <QtTest>

namespace {

QDateTime china(const QDate &day, const QTime &time)
{
    return QDateTime(day, time, MRVExchangeTime::zone());
}

} // namespace

class TestMRVMarketClock : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyReaderFollowsTheMarketAcrossTheDay_data();
    void everyReaderFollowsTheMarketAcrossTheDay();
    void beforeTheQuoteClockTheTradeServersDayStandsIn();

private:
    // The quote server's heartbeats say `at` from now on; waits until the market clock reads it.
    // The machine's clock then reads `at` moved by the offset.
    void showMarket(const QDateTime &at, qint64 machineOffsetMs);
    // What every reader says now agrees with the market at `at`; empty when so.
    QString readersDisagree(const QDateTime &at);

    // The days the clock told, on the quote thread.
    QList<QDate> toldDays()
    {
        QMutexLocker lock(&m_toldMutex);
        return m_told;
    }

    TestWorkspace m_workspace;
    QMutex m_toldMutex;
    QList<QDate> m_told;
    sim::SimPeers m_peers;
    sim::QuoteServerClock m_clock;
    int m_instrumentLists = 0; // list requests the server decoded
};

void TestMRVMarketClock::initTestCase()
{
    registerSharedMetaTypes();
    QVERIFY(m_peers.start());
    showMarket(china(QDate(2026, 3, 2), QTime(10, 0)), 0);
    m_peers.quote().setClockProvider([this] { return m_clock; });
    connect(&m_peers.quote(), &sim::QuoteServer::requestDecoded, this, [this](quint8 command, qint32) {
        if (command == sim::QuoteCommand::InstrumentExList)
            ++m_instrumentLists;
    });
    connect(
        MRVMarketClock::instance(), &MRVMarketClock::tradingDayChanged, this,
        [this](const QDate &day) {
            QMutexLocker lock(&m_toldMutex);
            m_told << day;
        },
        Qt::DirectConnection);
    MRVQuoteManager *quote = MRVQuoteManager::getInstance();
    // As the program wires it: every heartbeat reaches the automatic logout, which feeds the clock.
    MRVAutoLoginLogoutManager::attachTo(quote);
    quote->setHeartbeatIntervalMs(20);
    quote->setHeartbeatSilenceLimit(150); // a loaded machine may answer a heartbeat late
    quote->init();
    quote->startQuote(QStringLiteral("127.0.0.1"), m_peers.ports().quote);
    QTRY_VERIFY_WITH_TIMEOUT(quote->getStatus() == MRVQuoteManager::QuoteManagerStatus_LongConnected, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(MRVMarketClock::instance()->knowsQuoteServerClock(), 10000);
}

void TestMRVMarketClock::cleanupTestCase()
{
    MRVExchangeTime::setMachineOffset(0);
    QVERIFY(stopProgramQuotes());
}

void TestMRVMarketClock::showMarket(const QDateTime &at, qint64 machineOffsetMs)
{
    MRVExchangeTime::setMachineOffset(at.toMSecsSinceEpoch() - QDateTime::currentMSecsSinceEpoch() + machineOffsetMs);
    m_clock = quoteServerClockAt(at);
    if (!MRVMarketClock::instance()->knowsQuoteServerClock())
        return;
    // The replies say `at` again and again: the clock reads it, moved on by less than a second.
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(MRVMarketClock::instance()->now().msecsTo(at)) < 500, 10000);
}

QString TestMRVMarketClock::readersDisagree(const QDateTime &at)
{
    QStringList wrong;
    const QDate day = MRVExchangeTime::tradingDayOf(at);
    if (MRVMarketClock::instance()->tradingDay() != day)
        wrong << QStringLiteral("market clock's day %1").arg(MRVMarketClock::instance()->tradingDay().toString());
    if (MRVCustomNoSequencer::instance()->tradingDay() != day)
        wrong << QStringLiteral("sequencer's day %1").arg(MRVCustomNoSequencer::instance()->tradingDay().toString());
    // The send time an order's number carries, read back as the windows read it.
    const MRVCustomNoStamp stamp = MRVCustomNoSequencer::instance()->next();
    int hour = 0;
    int minute = 0;
    signed char weekday = 0;
    MRVCustomNoUtil::parseCustomNo(MRVCustomNoUtil::getCustomNoNow(0, 0), &hour, &minute, nullptr, &weekday,
                                   nullptr, nullptr);
    for (const auto &[h, m, w, who] :
         {std::make_tuple(stamp.hour, stamp.minute, stamp.dayOfWeek, "stamp"),
          std::make_tuple(hour, minute, int(weekday), "number")}) {
        if (h != at.time().hour() || m != at.time().minute() || w != at.date().dayOfWeek())
            wrong << QStringLiteral("%1 %2:%3 weekday %4").arg(QLatin1String(who)).arg(h).arg(m).arg(w);
    }
    return wrong.join(QStringLiteral("; "));
}

void TestMRVMarketClock::everyReaderFollowsTheMarketAcrossTheDay_data()
{
    QTest::addColumn<QDateTime>("before");
    QTest::addColumn<QDateTime>("after");
    QTest::addColumn<qint64>("offset");
    // Each boundary of the trading day, from just before it to just after it, a week apart so that
    // the market's clock only ever moves on (a custom number never goes back in time).
    struct Boundary
    {
        const char *name;
        int weekday; // 1 Monday
        QTime at;
    };
    const Boundary boundaries[] = {
        {"Wednesday 10:00", 3, QTime(10, 0)},   {"day close 15:00", 3, QTime(15, 0)},
        {"logout 19:55", 3, QTime(19, 55)},    {"day change 20:00", 3, QTime(20, 0)},
        {"night 21:00", 3, QTime(21, 0)},      {"midnight", 4, QTime(0, 0)},
        {"night end 02:30", 4, QTime(2, 30)},  {"Friday 20:00", 5, QTime(20, 0)},
        {"Saturday midnight", 6, QTime(0, 0)}, {"Sunday 20:00", 7, QTime(20, 0)},
        {"Monday 08:59", 1, QTime(8, 59)},
    };
    const qint64 hour = 3600 * 1000;
    const qint64 offsets[] = {-12 * hour, -hour, 0, hour, 10 * hour};
    QDate week(2026, 3, 2); // a Monday
    for (const Boundary &b : boundaries) {
        for (qint64 offset : offsets) {
            week = week.addDays(7);
            const QDateTime at = china(week.addDays(b.weekday - 1), b.at);
            QTest::addRow("%s, machine %+lldh", b.name, offset / hour) << at.addSecs(-5) << at.addSecs(5) << offset;
        }
    }
    // Weekdays the exchanges close (National Day's week): no holiday calendar is known, and the
    // market's clock still decides alone.
    const QDate holidays[] = {QDate(2030, 10, 1), QDate(2030, 10, 2), QDate(2030, 10, 3), QDate(2030, 10, 4),
                              QDate(2030, 10, 7)};
    for (int i = 0; i < 5; ++i) {
        const qint64 offset = offsets[i];
        const QDateTime at = china(holidays[i], QTime(20, 0));
        QTest::addRow("weekday holiday, machine %+lldh", offset / hour) << at.addSecs(-5) << at.addSecs(5) << offset;
    }
}

void TestMRVMarketClock::everyReaderFollowsTheMarketAcrossTheDay()
{
    QFETCH(QDateTime, before);
    QFETCH(QDateTime, after);
    QFETCH(qint64, offset);
    showMarket(before, offset);
    QString wrong = readersDisagree(before);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    // A row of an order sent now, on a window's index.
    MRVOrderRowIndex rows;
    QVERIFY(rows.insert(QStringLiteral("A"), 4242, 7));
    // The move to `before` is told, where it changed the day, before anything is counted.
    QTRY_VERIFY_WITH_TIMEOUT(toldDays().isEmpty() || toldDays().last() == MRVExchangeTime::tradingDayOf(before), 10000);
    const int toldBefore = toldDays().size();
    const int listsBefore = m_instrumentLists;

    showMarket(after, offset);
    wrong = readersDisagree(after);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    const bool newDay = MRVExchangeTime::tradingDayOf(after) != MRVExchangeTime::tradingDayOf(before);
    // Its reports land on it while the market's trading day lasts, whatever the machine says.
    QCOMPARE(rows.find(QStringLiteral("A"), 4242), newDay ? -1 : 7);
    // Told once, as the new day came.
    const auto toldAfter = [&] { return toldDays().mid(toldBefore).size(); };
    if (newDay)
        QTRY_COMPARE_WITH_TIMEOUT(toldAfter(), 1, 10000);
    QCOMPARE(toldAfter(), newDay ? 1 : 0);
    if (newDay) {
        QCOMPARE(toldDays().last(), MRVExchangeTime::tradingDayOf(after));
        // The new day's lists are asked for.
        QTRY_VERIFY_WITH_TIMEOUT(m_instrumentLists > listsBefore, 10000);
    }
}

void TestMRVMarketClock::beforeTheQuoteClockTheTradeServersDayStandsIn()
{
    MRVMarketClock *clock = MRVMarketClock::instance();
    const QDate tradeDay(2031, 6, 9);
    // Heartbeats that carry no clock, from a server that has none yet.
    m_clock.year = 0;
    QTRY_VERIFY_WITH_TIMEOUT(!clock->knowsQuoteServerClock(), 10000);
    clock->reset();
    // The machine's clock stands in, hours off and all, until a server says.
    MRVExchangeTime::setMachineOffset(10 * 3600 * 1000);
    QCOMPARE(clock->tradingDay(), MRVExchangeTime::tradingDayOf(MRVExchangeTime::now()));
    clock->setTradeServerDay(tradeDay);
    QCOMPARE(clock->tradingDay(), tradeDay);
    QCOMPARE(MRVCustomNoSequencer::instance()->tradingDay(), tradeDay);
    // The quote server's clock, once it comes, decides alone: a trade server's later report does not
    // turn the day back.
    const QDateTime market = china(QDate(2031, 6, 11), QTime(11, 0));
    showMarket(market, 0);
    QTRY_COMPARE_WITH_TIMEOUT(clock->tradingDay(), market.date(), 10000);
    clock->setTradeServerDay(tradeDay);
    QCOMPARE(clock->tradingDay(), market.date());
}

QTEST_MAIN(TestMRVMarketClock)
#include "tst_mrvmarketclock.moc"
