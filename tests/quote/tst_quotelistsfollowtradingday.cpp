// The instrument lists follow the market's trading day: at the quote server's day change the
// terminal loads the new day's lists, a contract listed overnight becomes orderable and one past its
// last trading day is dropped, refused where an order is made and where a window made it before.
#include "manager/mrvautologinlogoutmanager.h"
#include "manager/mrvmetatypes.h"
#include "manager/mrvorderfanout.h"
#include "quote/mrvinstrumentresolver.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquotemanager.h"
#include "sim/quotemarket.h"
#include "sim/simpeers.h"
#include "support/quotepeerqueries.h"
#include "support/testworkspace.h"

#include <QtTest>

namespace {

const QString ending = QStringLiteral("rb2601");
const QString staying = QStringLiteral("rb2605");
const QString listed = QStringLiteral("rb2609");
const QString endingOption = QStringLiteral("rb2601C3500"); // ends with its underlying
const QString stayingOption = QStringLiteral("rb2605C3500");

// rb2601 trades through Thursday 15 January 2026; rb2609 from Friday the 16th, whose trading day
// opens at Thursday's 20:00.
sim::MarketFixture fixture()
{
    const QByteArray json = R"({
      "exchanges": [{"id": "SHFE", "name": "上海期货交易所"}],
      "products": [{"exchange": "SHFE", "id": "rb", "name": "螺纹钢", "tick": 1, "decimals": 0, "multiple": 10,
                    "basePrice": 3500, "sessions": [[900, 1015, 0], [1030, 1130, 0], [1330, 1500, 0], [2100, 2300, 0]],
                    "months": ["2601", "2605", "2609"], "main": "2605",
                    "listings": {"2601": {"last": "20260115"}, "2609": {"first": "20260116"}}}],
      "options": [{"exchange": "SHFE", "product": "rb_o", "underlyingProduct": "rb", "name": "螺纹钢期权",
                   "tickTenThousandths": 10000, "idFormat": "{u}{t}{k}", "underlyings": ["rb2601", "rb2605"],
                   "strikes": [3500]}]
    })";
    QString error;
    const sim::MarketFixture f = sim::MarketFixture::fromJson(json, &error);
    if (!error.isEmpty())
        qWarning("%s", qPrintable(error));
    return f;
}

QDateTime china(int day, int hour, int minute, int second)
{
    return QDateTime(QDate(2026, 1, day), QTime(hour, minute, second), sim::MarketClock::zone());
}

bool known(const QString &id)
{
    bool found = false;
    MRVQuoteInstrumentManager::getInstance()->getInstrumentModel(id, &found);
    return found;
}

} // namespace

class TestQuoteListsFollowTradingDay : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void aDayChangeListsAndEndsContracts();

private:
    TestWorkspace m_workspace;
    sim::SimPeers m_peers;
    std::unique_ptr<sim::QuoteMarket> m_market;
    MRVQuoteManager *m_manager = nullptr;
};

void TestQuoteListsFollowTradingDay::initTestCase()
{
    registerSharedMetaTypes();
    QVERIFY(m_peers.start());
    m_market = std::make_unique<sim::QuoteMarket>(m_peers.quote(), fixture());
    QVERIFY(holdMarketClock(m_peers.quote(), *m_market, china(15, 19, 59, 50)));
    m_manager = startProgramQuotes(m_peers.ports().quote, 5000);
    // As the program wires it: the heartbeats reach the market's clock through the automatic logout.
    MRVAutoLoginLogoutManager::attachTo(m_manager);
    QTRY_VERIFY_WITH_TIMEOUT(m_manager->isInitFinished(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(quoteManagerReads(m_manager, china(15, 19, 59, 50)), 10000);
}

void TestQuoteListsFollowTradingDay::cleanupTestCase()
{
    QVERIFY(stopProgramQuotes());
}

void TestQuoteListsFollowTradingDay::aDayChangeListsAndEndsContracts()
{
    QVERIFY(known(ending));
    QVERIFY(known(staying));
    QVERIFY(!known(listed));
    QVERIFY(known(endingOption));
    QVERIFY(known(stayingOption));
    QVERIFY(MRVInstrumentResolver::resolve(ending).ok);
    // A window holds what it resolved before the day changed.
    const MRVInstrumentResolution held = MRVInstrumentResolver::resolve(ending);

    QVERIFY(holdMarketClock(m_peers.quote(), *m_market, china(15, 20, 0, 5), m_manager));
    QTRY_VERIFY_WITH_TIMEOUT(known(listed), 10000);
    QVERIFY(!known(ending));
    QVERIFY(known(staying));
    MRVQuoteInstrumentManager *instruments = MRVQuoteInstrumentManager::getInstance();
    QVERIFY(instruments->isNoLongerListed(ending));
    QVERIFY(!instruments->isNoLongerListed(staying));
    QVERIFY(!instruments->isNoLongerListed(listed));
    QTRY_VERIFY_WITH_TIMEOUT(!known(endingOption), 10000);
    QVERIFY(instruments->isNoLongerListed(endingOption));
    QVERIFY(known(stayingOption));
    QVERIFY(MRVInstrumentResolver::resolve(listed).ok);

    // Refused where an order is made, with the reason.
    const MRVInstrumentResolution now = MRVInstrumentResolver::resolve(ending);
    QVERIFY(!now.ok);
    QVERIFY2(now.refusalText.contains(QStringLiteral("已不在当日的合约列表中")), qPrintable(now.refusalText));
    // And where a window resolved it before: nothing goes out.
    QStringList refusals;
    MRVOrderFanOut::Params p = MRVOrderFanOut::orderWindowParams();
    p.refuse = [&refusals](const QString &title, const QString &text) { refusals << title + QLatin1Char('/') + text; };
    p.confirm = [](const OrderConfirmInfo &, QList<OrderConfirmAccountResult> *) {
        qFatal("a refused order reached its confirmation");
        return false;
    };
    MRVOrderFanOut fanOut(p);
    MRVOrderFanOut::Order order;
    order.instrument = held;
    order.direction = TradeDirectionBuy;
    order.offset = TradeOffsetOpen;
    order.price = 3500;
    order.volume = 1;
    QVERIFY(!fanOut.send(order, {}, true));
    QCOMPARE(refusals.size(), 1);
    QVERIFY2(refusals.at(0).contains(ending), qPrintable(refusals.at(0)));
}

QTEST_MAIN(TestQuoteListsFollowTradingDay)
#include "tst_quotelistsfollowtradingday.moc"
