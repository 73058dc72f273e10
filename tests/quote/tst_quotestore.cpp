// The quote manager's store judges every push once, where the bytes enter from the quote server's
// long connection, and every reader shows and prices what it judged: the slot store the quote
// table and the ladder paint, the live quote the positions, the panel and the account figures price
// from (and the valuation of both roads), and the order window's follower. Pushes come in every
// order with replays among them; a hold of the pushes while heartbeats bring the clock on, or a
// link that crawls, leaves no reader with a price, and the user is told.
#include "data/mrvinstrumentquotedatacollector.h"
#include "quote/mrvinstrumentquotefollower.h"
#include "quote/mrvquotemanager.h"
#include "quote/mrvquotevaluation.h"
#include "sim/faultproxy.h"
#include "sim/quotemarket.h"
#include "sim/quotemessages.h"
#include "sim/quoteserver.h"
#include "sim/simpeers.h"
#include "support/quotepeerqueries.h"
#include "support/testworkspace.h"
#include "../manager/userlogrecorder.h"

#include <QtTest>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {

const QString id = QStringLiteral("cu2403");
const QDate day(2024, 1, 2);

// What every reader of the instrument's quote shows as its ask (NaN: nothing).
struct Shown
{
    float live = NAN;     // the store's live quote (positions' 平仓 price, the panel, account figures)
    float slot = NAN;     // the slot store (quote table, ladder)
    float window = NAN;   // the order window's follower (its 对手价 for a buy)
    bool valued = false;  // the valuation has a price for the instrument
};

float priceOrNaN(float p)
{
    return p == MRVInstrumentQuoteModel::NoPrice || !std::isfinite(p) ? NAN : p;
}

bool same(float a, float b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

QString text(const Shown &s)
{
    return QStringLiteral("live %1 slot %2 window %3 valued %4").arg(s.live).arg(s.slot).arg(s.window).arg(s.valued);
}

} // namespace

class TestQuoteStore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyOrderOfPushesShowsTheNewestTaken();
    void pushesHeldWhileHeartbeatsFlowBlankEveryReader();
    void aLinkHoldingOrCrawlingPushesPricesNothing_data();
    void aLinkHoldingOrCrawlingPushesPricesNothing();

private:
    Shown shown() const;
    // Sends a push of the instrument timed hhmmss with this ask and waits until the store judged it.
    void push(int hhmmss, float ask);
    void clockAt(const QTime &t);
    bool readersShow(float ask);

    TestWorkspace m_workspace;
    sim::SimPeers m_peers;
    // In front of the quote server, the long connection's too.
    std::unique_ptr<sim::FaultProxy> m_proxy;
    std::unique_ptr<sim::QuoteMarket> m_market;
    MRVQuoteManager *m_quotes = nullptr;
    std::unique_ptr<MRVInstrumentQuoteFollower> m_window;
};

void TestQuoteStore::initTestCase()
{
    QVERIFY(m_peers.start());
    m_market = std::make_unique<sim::QuoteMarket>(m_peers.quote());
    holdMarketClock(m_peers.quote(), *m_market, QDateTime(day, QTime(10, 0, 0)));
    m_proxy = std::make_unique<sim::FaultProxy>(sim::FaultProxy::Wire::Quote);
    QVERIFY(m_proxy->listen(m_peers.ports().quote));
    m_peers.quote().setLongConnectionPort(m_proxy->port());
    m_quotes = startProgramQuotes(m_proxy->port());
    QTRY_VERIFY_WITH_TIMEOUT(m_quotes->isInitFinished() && m_quotes->isLinkLive(), 15000);
    QVERIFY(quoteManagerReads(m_quotes, QDateTime(day, QTime(10, 0, 0))));
    m_window = std::make_unique<MRVInstrumentQuoteFollower>();
    m_window->follow(id);
    // The subscription's whole quote, timed at the market's clock, is in the store (the window may
    // show the snapshot first).
    QTRY_VERIFY_WITH_TIMEOUT(m_quotes->isQuoteLive(id) && !m_window->isQuotePending(), 10000);
}

void TestQuoteStore::cleanupTestCase()
{
    m_window.reset();
    QVERIFY(stopProgramQuotes());
}

Shown TestQuoteStore::shown() const
{
    Shown s;
    const MRVInstrumentQuoteModel live = m_quotes->getLiveQuoteSnapshot(id);
    s.live = live.m_instrumentCode.isEmpty() ? NAN : priceOrNaN(live.sell1Price);
    MRVQuoteDataFields fields;
    if (MRVInstrumentQuoteDataCollector::getInstance()->readInstrumentQuoteData(id, &fields)
        && fields[sellPrice].updateTime() >= 0)
        s.slot = priceOrNaN(fields[sellPrice].floatValue());
    s.window = priceOrNaN(m_window->lastQuote().sell1Price);
    s.valued = !std::isnan(MRVQuoteValuation::livePrice(id));
    return s;
}

bool TestQuoteStore::readersShow(float ask)
{
    const Shown s = shown();
    return same(s.live, ask) && same(s.slot, ask) && same(s.window, ask) && s.valued == !std::isnan(ask);
}

void TestQuoteStore::push(int hhmmss, float ask)
{
    const quint64 judged = m_quotes->mergedPushCount() + m_quotes->refusedPushCount();
    sim::FuturesQuotePush p;
    p.instrumentId = id;
    p.hour = qint8(hhmmss / 10000);
    p.minute = qint8(hhmmss / 100 % 100);
    p.second = qint8(hhmmss % 100);
    p.items = {{5, double(ask - 1)}, {21, double(ask - 2)}, {23, double(ask)}};
    QVERIFY(m_peers.quote().push(m_quotes->getSessionId(), sim::QuoteServer::quotePush(p)));
    QTRY_VERIFY(m_quotes->mergedPushCount() + m_quotes->refusedPushCount() > judged);
    // What the store passed on is queued to this thread before the counts are published.
    QCoreApplication::processEvents();
}

void TestQuoteStore::clockAt(const QTime &t)
{
    QVERIFY(holdMarketClock(m_peers.quote(), *m_market, QDateTime(day, t), m_quotes));
}

void TestQuoteStore::everyOrderOfPushesShowsTheNewestTaken()
{
    // Three pushes a second apart in each of their six orders, with a replay of the day session
    // (hours ahead of the server's clock) and one of minutes before put in at each place: after
    // every step each reader shows the newest push taken so far, never a replay or a late one.
    std::array<int, 3> order{0, 1, 2};
    QTime base(10, 0, 1);
    const auto timeOf = [&base](int secs) {
        const QTime t = base.addSecs(secs);
        return t.hour() * 10000 + t.minute() * 100 + t.second();
    };
    clockAt(base);
    float expected = 69999.f;
    push(timeOf(0), expected);
    QTRY_VERIFY2(readersShow(expected), qPrintable(text(shown())));
    int round = 0;
    do {
        for (int replayAt = 0; replayAt <= 3; ++replayAt, ++round) {
            // Each round a few seconds on, its pushes up to the clock.
            base = base.addSecs(4);
            clockAt(base.addSecs(3));
            int newest = -1;
            for (int step = 0; step <= 3; ++step) {
                if (step == replayAt) {
                    push(143000, 9000.f);       // the day session replayed, hours ahead of the clock
                    push(timeOf(-120), 8000.f); // two minutes late
                    QVERIFY2(readersShow(expected),
                             qPrintable(QStringLiteral("round %1 replay: %2").arg(round).arg(text(shown()))));
                }
                if (step == 3)
                    break;
                const int k = order[size_t(step)];
                const float ask = 70000.f + float(round * 10 + k);
                push(timeOf(k + 1), ask);
                if (k > newest) {
                    newest = k;
                    expected = ask;
                }
                QTRY_VERIFY2(readersShow(expected),
                             qPrintable(QStringLiteral("round %1 step %2: %3").arg(round).arg(step).arg(text(shown()))));
            }
        }
    } while (std::next_permutation(order.begin(), order.end()));
}

void TestQuoteStore::pushesHeldWhileHeartbeatsFlowBlankEveryReader()
{
    UserLogRecorder log;
    const QTime t(10, 40, 0);
    clockAt(t);
    push(104000, 71000.f);
    QTRY_VERIFY2(readersShow(71000.f), qPrintable(text(shown())));
    QVERIFY(m_quotes->isLinkLive());
    // The heartbeats bring the server's clock on past the limit while no push comes: the store's
    // quote is no longer the market's, so no reader shows or prices it, and the user is told.
    QList<bool> doubt; // as the quote thread says it, queued to this one
    QObject receiver;
    connect(m_quotes, &MRVQuoteManager::signalLinkDoubtChanged, &receiver, [&doubt](bool d) { doubt << d; },
            Qt::QueuedConnection);
    clockAt(t.addSecs(30));
    QTRY_VERIFY(!m_quotes->isLinkLive());
    QTRY_VERIFY2(readersShow(NAN), qPrintable(text(shown())));
    QTRY_VERIFY(log.contains(QStringLiteral("%1:行情推送落后行情服务器时钟30秒，行情暂停显示").arg(LogError)));
    QTRY_COMPARE(doubt, QList<bool>{true});
    // A push in step with the clock brings every reader back, with that push's price.
    push(104030, 71005.f);
    QTRY_VERIFY(m_quotes->isLinkLive());
    QTRY_VERIFY2(readersShow(71005.f), qPrintable(text(shown())));
    QTRY_VERIFY(log.contains(QStringLiteral("%1:行情已恢复更新").arg(LogWarning)));
    QTRY_COMPARE(doubt, (QList<bool>{true, false}));
}

void TestQuoteStore::aLinkHoldingOrCrawlingPushesPricesNothing_data()
{
    QTest::addColumn<QString>("faults");
    QTest::newRow("hold=50") << QStringLiteral("hold=50");
    QTest::newRow("rate=200") << QStringLiteral("rate=200");
}

void TestQuoteStore::aLinkHoldingOrCrawlingPushesPricesNothing()
{
    QFETCH(QString, faults);
    UserLogRecorder log;
    // A market whose clock runs, pushing the instrument all the time.
    m_market->setClock(QDateTime(day, QTime(10, 50, 0))); // after every push of the cases before
    m_market->setClockRunning(true);
    m_market->setPushIntervalMs(100);
    m_market->start();
    QTRY_VERIFY_WITH_TIMEOUT(m_quotes->isLinkLive() && !std::isnan(shown().window) && !std::isnan(shown().slot), 15000);

    sim::FaultProxy::Faults f;
    QString error;
    QVERIFY2(sim::FaultProxy::parse(faults, &f, &error), qPrintable(error));
    m_proxy->setFaults(f);
    // Judged within the limit (eight seconds here) and a margin, and said in the log view.
    QTRY_VERIFY_WITH_TIMEOUT(!m_quotes->isLinkLive(), 20000);
    QTRY_VERIFY2(readersShow(NAN), qPrintable(text(shown())));
    QTRY_VERIFY2(!log.lines().filter(QStringLiteral("行情暂停显示")).isEmpty(), qPrintable(log.lines().join('\n')));

    m_proxy->heal();
    QTRY_VERIFY_WITH_TIMEOUT(m_quotes->isLinkLive() && !std::isnan(shown().window) && !std::isnan(shown().slot)
                                 && !std::isnan(shown().live),
                             30000);
    m_market->stop();
    m_market->setClockRunning(false);
}

QTEST_MAIN(TestQuoteStore)
#include "tst_quotestore.moc"
