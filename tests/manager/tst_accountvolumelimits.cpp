// The volumes an order window shows over its chosen accounts: shares, margin-rate requests and
// what counts of their answers, open maxima, closable volumes, and accounts the hub dropped.
#include "manager/mrvaccountvolumelimits.h"
#include "message/quote/instrumentexdata.h"
#include "manager/mrvmetatypes.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquoteproductmanager.h"
#include "support/testworkspace.h"
#include "trade/mrvtradermanager.h"
#include "quote/mrvinstrumentresolver.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Builds a margin answer with its three separate places for a refusal: code, returnCode and the
// record's errorCode. The by-volume ratios default to -1, which adds nothing to a lot's margin, so
// rows that leave them out are computed from the money ratios alone.
MRVAccountCommandResult answer(int code, int returnCode, int errorCode, double longByMoney, double shortByMoney,
                               double longByVolume = -1, double shortByVolume = -1)
{
    MRVAccountCommandResult r;
    r.command = MRVAccountCommandResult::MarginRate;
    r.code = code;
    r.returnCode = returnCode;
    r.marginRate.errorCode = errorCode;
    r.marginRate.longMarginRatioByMoney = longByMoney;
    r.marginRate.shortMarginRatioByMoney = shortByMoney;
    r.marginRate.longMarginRatioByVolume = longByVolume;
    r.marginRate.shortMarginRatioByVolume = shortByVolume;
    return r;
}

MRVAccountCommandResult commissionAnswer(double openByMoney, double openByVolume)
{
    MRVAccountCommandResult r;
    r.command = MRVAccountCommandResult::CommissionRate;
    r.commissionRate.openRatioByMoney = openByMoney;
    r.commissionRate.openRatioByVolume = openByVolume;
    r.commissionRate.closeRatioByMoney = 0.5; // never read by the estimate
    // Far from the opening rates on purpose: at 10 lots, 50 a lot would add 500 to estimates that
    // are at most 43, so reading a closing rate could not go unnoticed.
    r.commissionRate.closeRatioByVolume = 50;
    return r;
}

} // namespace

// Runs without a trade peer: accounts are put straight into the hub, and where a test needs a rate
// it hands the answer to the limits object itself. Each test makes its own limits object, so no
// rate entry passes from one test to the next.
class TestAccountVolumeLimits : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void totals();
    void refusedRequestsNeverCount();
    void openMaximum_data();
    void openMaximum();
    void estimatesCountEveryRate_data();
    void estimatesCountEveryRate();
    void accountsDroppedByTheHubStopCounting();
    void maximaInTheRateWalksSignal();

private:
    MRVTraderDataManager::TraderData *account(qint64 id, int road, double available, int ratio = 100);
    MRVTraderDataManager *hub() { return MRVTraderDataManager::getInstance(); }
    TestWorkspace m_workspace;
};

void TestAccountVolumeLimits::initTestCase()
{
    registerSharedMetaTypes();
    MRVTraderManager::getInstance()->init();
    InstrumentExData rb;
    rb.exchangeID = QStringLiteral("SHFE");
    rb.productID = QStringLiteral("rb");
    rb.instrumentID = QStringLiteral("rb2405");
    rb.volumeMultiple = 10;
    // Two instruments of one product, so the tests can tell what is kept per product from what is
    // kept per instrument.
    InstrumentExData rb2 = rb;
    rb2.instrumentID = QStringLiteral("rb2410");
    MRVQuoteInstrumentManager::getInstance()->setInstrumentModel({rb, rb2});
}

void TestAccountVolumeLimits::init()
{
    // The hub is one instance for the whole process, and Qt Test calls init() before each data row
    // as well as each test. Without the clearing, accounts of an earlier row would still be there
    // when openMaximum() adds 21 and 22 again.
    hub()->stopAndClearAllAccounts();
}

// Adds an account that is ready to count: checked, so loadCheckedAccounts() picks it up, and
// confirmed. The road is 2 for cloud, 1 for local and 0 for neither. The returned record stays
// with the hub, and tests change it in place but must not delete it or use it after the hub is
// cleared.
MRVTraderDataManager::TraderData *TestAccountVolumeLimits::account(qint64 id, int road, double available, int ratio)
{
    MRVHttpAccount a;
    a.id = id;
    a.localRemoteType = qint8(road);
    MRVTraderDataManager::TraderData *td = hub()->addAccount(a);
    td->multiplier = ratio;
    td->funds.available = available;
    hub()->setAccountChecked(a, true);
    hub()->slotTraderStatusChanged(td->id, TraderStatusConfirmed);
    return td;
}

void TestAccountVolumeLimits::totals()
{
    account(1, 2, 0, 150);
    account(2, 2, 0, 33);
    MRVAccountVolumeLimits limits;
    QCOMPARE(limits.totalVolume(3), 0); // nothing chosen yet
    limits.loadCheckedAccounts();
    // The ratio is a percentage and each account is cut to whole lots before adding: 3 x 150% =
    // 4.5 gives 4, 3 x 33% = 0.99 gives 0. Cutting the sum of 5.49 instead would give 5.
    QCOMPARE(limits.totalVolume(3), 4);
    QCOMPARE(MRVAccountVolumeLimits::totalVolumeText(4), QStringLiteral("共4手"));
    // A negative limit means unknown and is shown as a dash, so it stays distinct from a real
    // maximum of 0.
    QCOMPARE(MRVAccountVolumeLimits::limitText(-1), QStringLiteral("<=——"));
    QCOMPARE(MRVAccountVolumeLimits::limitText(42), QStringLiteral("<=42"));
}

void TestAccountVolumeLimits::refusedRequestsNeverCount()
{
    // A cloud account without a trader is refused on the way (-1000), a local one without a unit
    // at once (-2): both leave failed entries and the maximum unknown.
    account(11, 2, 100000);
    account(12, 1, 100000);
    MRVAccountVolumeLimits limits;
    limits.loadCheckedAccounts();
    limits.setInstrument(MRVInstrumentResolver::resolve(QStringLiteral("rb2405")));
    QSignalSpy changed(&limits, &MRVAccountVolumeLimits::marginRatesChanged);
    limits.queryMarginRates(QStringLiteral("rb2405"), TradeHedgeSpeculation);
    QCOMPARE(limits.marginRates().size(), 2);
    // State 2 marks a failed entry. The wait is needed because the cloud refusal comes back later,
    // while the local one is there at once.
    QTRY_VERIFY(limits.marginRates().at(0).state == 2 && limits.marginRates().at(1).state == 2);
    QCOMPARE(limits.openMaximum(3500, TradeDirectionBuy), -1);
    // One request per account and product: another instrument of rb asks nothing more.
    limits.setInstrument(MRVInstrumentResolver::resolve(QStringLiteral("rb2410")));
    const int before = changed.size();
    limits.queryMarginRates(QStringLiteral("rb2410"), TradeHedgeSpeculation);
    QCOMPARE(limits.marginRates().size(), 2);
    QCOMPARE(changed.size(), before + 1); // the known entries answer at once
    // A combination asks nothing.
    limits.setInstrument(MRVInstrumentResolver::resolve(QStringLiteral("SP rb2405&rb2410")));
    limits.queryMarginRates(QStringLiteral("SP rb2405&rb2410"), TradeHedgeSpeculation);
    QCOMPARE(limits.marginRates().size(), 2);
    // Forgets the failed entries too. Until then they count as known, which is why the query for
    // rb2410 above added none.
    limits.clearMarginRates();
    QVERIFY(limits.marginRates().isEmpty());
}

void TestAccountVolumeLimits::openMaximum_data()
{
    QTest::addColumn<MRVAccountCommandResult>("second");
    QTest::addColumn<double>("price");
    QTest::addColumn<int>("buy");
    QTest::addColumn<int>("sell");
    // First account: 100000 / (3500 x 10 x 0.1) = 28.57, so 28 either way. Second account: 50000 /
    // 3500 gives 14 for buys and 50000 / 7000 gives 7 for sells. The sums are 42 and 35, and the
    // rows below where the second account drops out fall back to 28.
    QTest::newRow("both received") << answer(0, 0, 0, 0.1, 0.2) << 3500.0 << 42 << 35;
    QTest::newRow("refused on the way: -1 placeholders") << answer(-1000, 0, 0, -1, -1) << 3500.0 << 28 << 28;
    QTest::newRow("server refused") << answer(0, -1, 0, 0.1, 0.2) << 3500.0 << 28 << 28;
    QTest::newRow("error code in the record") << answer(0, 0, 16, 0.1, 0.2) << 3500.0 << 28 << 28;
    // Each direction is judged by its own ratio: the account drops out of the buys, which stay at
    // 28, but still adds its 7 lots to the sells.
    QTest::newRow("ratio 0 does not count") << answer(0, 0, 0, 0, 0.2) << 3500.0 << 28 << 35;
    QTest::newRow("no price, no maximum") << answer(0, 0, 0, 0.1, 0.2) << 0.0 << -1 << -1;
    // Taken as an ordinary number, 1e8 would give 100000 / (1e8 x 10 x 0.1) = 0 lots. The expected
    // -1 says that the price was refused, not that the money is short.
    QTest::newRow("no-value price") << answer(0, 0, 0, 0.1, 0.2) << 1e8 << -1 << -1;
    // Margined per lot: 50000 / 5000 and 50000 / 2500 on top of the first account's 28.
    QTest::newRow("by volume only") << answer(0, 0, 0, 0, 0, 5000, 2500) << 3500.0 << 38 << 48;
    // 50000 / (3500 x 10 x 0.1 + 1500) = 10, 50000 / (3500 x 10 x 0.2 + 1000) = 6.
    QTest::newRow("by money and by volume") << answer(0, 0, 0, 0.1, 0.2, 1500, 1000) << 3500.0 << 38 << 34;
}

void TestAccountVolumeLimits::openMaximum()
{
    QFETCH(MRVAccountCommandResult, second);
    QFETCH(double, price);
    account(21, 0, 100000); // no road: asked nothing, counted never
    account(22, 0, 50000);
    MRVAccountVolumeLimits limits;
    limits.loadCheckedAccounts();
    limits.setInstrument(MRVInstrumentResolver::resolve(QStringLiteral("rb2405")));
    limits.queryMarginRates(QStringLiteral("rb2405"), TradeHedgeSpeculation);
    QCOMPARE(limits.marginRates().size(), 2);
    // Entries exist by now but none is answered, and that must read as unknown rather than as 0
    // lots.
    QCOMPARE(limits.openMaximum(price, TradeDirectionBuy), -1);
    // The key is read back from an entry instead of being spelled out, so the test does not depend
    // on how the limits object writes a product.
    const QString product = limits.marginRates().first().productId;
    limits.takeMarginAnswer(21, product, 0, answer(0, 0, 0, 0.1, 0.1));
    limits.takeMarginAnswer(22, product, 0, second);
    QTEST(limits.openMaximum(price, TradeDirectionBuy), "buy");
    QTEST(limits.openMaximum(price, TradeDirectionSell), "sell");
}

void TestAccountVolumeLimits::estimatesCountEveryRate_data()
{
    QTest::addColumn<double>("byMoney");
    QTest::addColumn<double>("byVolume");
    QTest::addColumn<QString>("estimate");
    // 10 lots at 2800, multiple 10: a value of 280000.
    QTest::newRow("by money") << 0.0001 << 0.0 << "28.00";
    QTest::newRow("by volume (m: 1.5 a lot)") << 0.0 << 1.5 << "15.00";
    // 280000 x 0.0001 = 28 plus 10 x 1.5 = 15: the two rates add up, neither replaces the other.
    QTest::newRow("both") << 0.0001 << 1.5 << "43.00";
    // A rate of -1 is left out of the sum. Multiplied in, it would take 280000 off the 30.
    QTest::newRow("by volume, none by money") << -1.0 << 3.0 << "30.00";
    QTest::newRow("neither rate") << -1.0 << -1.0 << "none";
}

void TestAccountVolumeLimits::estimatesCountEveryRate()
{
    QFETCH(double, byMoney);
    QFETCH(double, byVolume);
    QFETCH(QString, estimate);
    account(51, 0, 100000);
    MRVAccountVolumeLimits limits;
    limits.loadCheckedAccounts();
    limits.setInstrument(MRVInstrumentResolver::resolve(QStringLiteral("rb2405")));
    limits.queryRates(QStringLiteral("rb2405"), TradeHedgeSpeculation);
    const QString product = limits.marginRates().first().productId;
    // Only the long ratios carry the row's values; the short ones, 0.9 and 9000, would give a
    // visibly different margin if a buy read them. A rate of -1 becomes -1000 here, which is still
    // negative and so still counts as absent.
    limits.takeMarginAnswer(51, product, 0, answer(0, 0, 0, byMoney * 1000, 0.9, byVolume * 1000, 9000));
    // Commission is filed under the instrument, margin above under the product.
    limits.takeCommissionAnswer(51, QStringLiteral("rb2405"), commissionAnswer(byMoney, byVolume));
    // Two decimals keep floating-point noise out of the comparison, and any negative estimate
    // becomes the "none" of the data rows.
    auto text = [](double v) { return v < 0 ? QStringLiteral("none") : QString::number(v, 'f', 2); };
    QCOMPARE(text(limits.commissionEstimate(2800, 10)), estimate);
    // The margin of a buy: the long rates, a thousand times the commission's here.
    const QString margin = text(limits.marginEstimate(2800, 10));
    QCOMPARE(margin, estimate == QLatin1String("none") ? estimate : QString::number(estimate.toDouble() * 1000, 'f', 2));
}

void TestAccountVolumeLimits::accountsDroppedByTheHubStopCounting()
{
    account(31, 0, 100000, 100);
    MRVAccountVolumeLimits limits;
    limits.loadCheckedAccounts();
    limits.setInstrument(MRVInstrumentResolver::resolve(QStringLiteral("rb2405")));
    QCOMPARE(limits.totalVolume(2), 2);
    QCOMPARE(limits.closableVolumes(), qMakePair(0, 0));
    // The limits object is not told to load its accounts again, so its earlier choice now names an
    // account the hub no longer has. The volumes below must come out without it.
    hub()->stopAndClearAllAccounts();
    QCOMPARE(limits.totalVolume(2), 0);
    QCOMPARE(limits.openMaximum(3500, TradeDirectionBuy), -1);
    QCOMPARE(limits.closableVolumes(), qMakePair(0, 0));
    // An unknown instrument has no maximum.
    limits.setInstrument(MRVInstrumentResolver::resolve(QStringLiteral("zz2405")));
    QCOMPARE(limits.openMaximum(3500, TradeDirectionBuy), -1);
}

void TestAccountVolumeLimits::maximaInTheRateWalksSignal()
{
    // The open maxima a window reads in the marginRatesChanged of a quote's rate walk (served from
    // that walk) follow the hub from one quote to the next, exactly as a walk of their own would.
    MRVTraderDataManager::TraderData *a = account(41, 0, 100000);
    MRVTraderDataManager::TraderData *b = account(42, 0, 50000);
    account(43, 0, 100000); // its rate refused: never counts
    MRVAccountVolumeLimits limits;
    limits.loadCheckedAccounts();
    limits.setInstrument(MRVInstrumentResolver::resolve(QStringLiteral("rb2405")));
    limits.queryRates(QStringLiteral("rb2405"), TradeHedgeSpeculation);
    const QString product = limits.marginRates().first().productId;
    limits.takeMarginAnswer(41, product, 0, answer(0, 0, 0, 0.1, 0.2));
    limits.takeMarginAnswer(42, product, 0, answer(0, 0, 0, 0.1, 0.2));
    limits.takeMarginAnswer(43, product, 0, answer(0, -1, 0, 0.1, 0.2));
    QList<QPair<int, int>> seen;
    connect(&limits, &MRVAccountVolumeLimits::marginRatesChanged, this,
            [&] { seen << limits.openMaxima(3500, 3400); });
    auto walkInSignal = [&](const QString &instrumentId) {
        seen.clear();
        limits.queryRates(instrumentId, TradeHedgeSpeculation);
        // The pair of -2 reports that the signal did not come exactly once. It cannot be mistaken
        // for a result, since an unknown maximum is -1 and an empty one 0.
        return seen.size() == 1 ? seen.first() : qMakePair(-2, -2);
    };
    // 100000 / (3500 x 10 x 0.1) + 50000 / (3500 x 10 x 0.1); sells at 3400 and 0.2.
    QCOMPARE(walkInSignal(QStringLiteral("rb2405")), qMakePair(28 + 14, 14 + 7));
    // Asked outside the signal, the same question must give the same numbers.
    QCOMPARE(limits.openMaxima(3500, 3400), qMakePair(42, 21));
    // Written straight into the hub's record with no notice to the limits object, so the next walk
    // has to read the funds afresh: the 14 and 7 lots of this account go.
    b->funds.available = 0;
    QCOMPARE(walkInSignal(QStringLiteral("rb2405")), qMakePair(28, 14));
    hub()->slotTraderStatusChanged(a->id, TraderStatusConfirming);
    // Account 41 no longer counts while confirming. Account 42 still does, with a rate but no
    // money, so the result is 0 and not the -1 of an unknown maximum.
    QCOMPARE(walkInSignal(QStringLiteral("rb2405")), qMakePair(0, 0));
    hub()->slotTraderStatusChanged(a->id, TraderStatusConfirmed);
    // A walk of another instrument than the maxima's leaves them to a walk of their own.
    QCOMPARE(walkInSignal(QStringLiteral("rb2410")), qMakePair(28, 14));
    QCOMPARE(limits.openMaxima(3500, 3400), qMakePair(28, 14));
}

QTEST_MAIN(TestAccountVolumeLimits)
#include "tst_accountvolumelimits.moc"
