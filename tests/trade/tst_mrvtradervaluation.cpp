/*
 * Checks how the trader works out position profit, option market value and account funds. Each
 * test builds a fresh trader and sends it encoded position or account frames through feed(), which
 * decodes them and hands them to the trader's dispatch. Mark prices go in with
 * updateInstrumentPrice() after the position push, and derived fund figures are read after
 * recalculateAccountFunds(). The instrument managers are singletons filled once in initTestCase(),
 * so the tests share their contract multiples.
 */
#include "message/mrvmessagebase.h"
#include "message/quote/instrumentexdata.h"
#include "manager/mrvmetatypes.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/option/mrvquoteoptioninstrumentmanager.h"
#include "sim/trademessages.h"
#include "trade/mrvtrader.h"
#include "util/mrvbytebufreader.h"

#include <QtTest>

// The trader's own valuation of positions and funds, fed through its push dispatch with frames
// written by the simulated server's encoders.
namespace {
MRVHttpAccount account()
{
    MRVHttpAccount a;
    a.id = 7001;
    a.accountName = QStringLiteral("val");
    a.accountPassword = QStringLiteral("pw");
    a.brokerid = QStringLiteral("9999");
    return a;
}

// A message that fails to decode is deleted here and never reaches the trader; a decoded one is
// left to processMessageFromConnection() and not touched again. QVERIFY returns from feed() only,
// so an opcode with no message object is recorded as a failure while the calling test runs on.
void feed(MRVTrader &trader, const sim::ReplyFrame &frame)
{
    MRVMessageBase *message = trader.getMessageObjectProto(static_cast<qint8>(frame.opcode));
    QVERIFY(message);
    MRVByteBufReader reader(frame.body.constData(), static_cast<quint32>(frame.body.size()));
    message->decodeResponse(static_cast<qint8>(frame.opcode), frame.headerFlag, frame.errorID, reader);
    // As the connection reader does: a message that failed to decode is dropped.
    if (!message->getDecodeResult()) {
        delete message;
        return;
    }
    trader.processMessageFromConnection(message);
}

// Direction is 0 for long and 1 for short. openCost is a money total with the multiple already in
// it, not a price: one rb2605 lot at 3500 with multiple 10 costs 35000.
sim::SimPosition position(const QString &id, int direction, int yd, double ydPrice, int td, double tdPrice,
                          double openCost)
{
    sim::SimPosition p;
    p.instrumentId = id;
    p.direction = static_cast<qint8>(direction);
    p.ydPosition = yd;
    p.tdPosition = td;
    p.position = yd + td;
    p.ydPrice = ydPrice;
    p.tdPrice = tdPrice;
    p.openCost = openCost;
    return p;
}
} // namespace

class TestTraderValuation : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void futuresPositionProfits_data();
    void futuresPositionProfits();
    void optionMarketValueIsSignedAndKeptOutOfProfit();
    void fundsFollowThePositions();
    void fundZeroGivesRiskZero();
    void largeMoneyKeepsWholeUnits();
    void invalidPriceChangesNothing();
    void fundsPushWithErrorIsDropped();
};

void TestTraderValuation::initTestCase()
{
    registerSharedMetaTypes();
    InstrumentExData rb;
    rb.exchangeID = QStringLiteral("SHFE");
    rb.productID = QStringLiteral("rb");
    rb.instrumentID = QStringLiteral("rb2605");
    rb.volumeMultiple = 10;
    InstrumentExData ifx = rb;
    ifx.exchangeID = QStringLiteral("CFFEX");
    ifx.productID = QStringLiteral("IF");
    ifx.instrumentID = QStringLiteral("IF2606");
    ifx.volumeMultiple = 300;
    // Copied from rb, so the option keeps multiple 10, the same figure its entry in the option
    // manager gets below.
    InstrumentExData opt = rb;
    opt.exchangeID = QStringLiteral("DCE");
    opt.productID = QStringLiteral("m_o");
    opt.instrumentID = QStringLiteral("m2605-C-3000");
    MRVQuoteInstrumentManager::getInstance()->setInstrumentModel({rb, ifx, opt});
    MRVOptionInstrumentModel o;
    o.m_instrumentID = opt.instrumentID;
    o.m_productID = QStringLiteral("m_o");
    o.m_volumeMultiple = 10;
    MRVQuoteOptionInstrumentManager::getInstance()->setOptionInstrumentModel({o});
}

// Position profit is measured from 2 × 3500 × 10 + 1 × 3520 × 10 = 105200. The mark value is 3 ×
// 3510 × 10 = 105300, so a long gains 100 and a short loses 100. Float profit is measured from the
// open cost, which equals the mark value here, so it is 0 both ways and the two profits cannot
// pass for each other.
void TestTraderValuation::futuresPositionProfits_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<double>("positionProfit");
    QTest::addColumn<double>("floatProfit");
    // Yesterday 2 at 3500, today 1 at 3520, multiple 10, open cost 105300, marked at 3510.
    QTest::newRow("long") << 0 << 100.0 << 0.0;
    QTest::newRow("short") << 1 << -100.0 << 0.0;
}

void TestTraderValuation::futuresPositionProfits()
{
    QFETCH(int, direction);
    QFETCH(double, positionProfit);
    QFETCH(double, floatProfit);
    MRVTrader trader(account(), nullptr);
    feed(trader, sim::pushPositionList({position(QStringLiteral("rb2605"), direction, 2, 3500, 1, 3520, 105300)}));
    QVERIFY(trader.updateInstrumentPrice(QStringLiteral("rb2605"), 3510.f));
    // The map key is the instrument and the direction, so a long and a short in one instrument are
    // separate entries.
    const MRVInvestorPositionModel p = trader.positionMap().value(QStringLiteral("rb2605@%1").arg(direction));
    QCOMPARE(p.m_positionProfit, positionProfit);
    QCOMPARE(p.m_openCostProfit, floatProfit);
    QCOMPARE(p.m_optionMarketValue, 0.0);
    QCOMPARE(p.m_sequence, 0);
}

// The short option is worth 2 × 12.5 × 10 = 250, negative because it is owed. Its own profit would
// be 2 × (10 - 12.5) × 10 = -50; counted in, it would turn the expected 100 of the future into 50.
void TestTraderValuation::optionMarketValueIsSignedAndKeptOutOfProfit()
{
    MRVTrader trader(account(), nullptr);
    feed(trader, sim::pushPositionList({position(QStringLiteral("m2605-C-3000"), 1, 2, 10, 0, 0, 200),
                                        position(QStringLiteral("rb2605"), 0, 1, 3500, 0, 0, 35000)}));
    QVERIFY(trader.updateInstrumentPrice(QStringLiteral("m2605-C-3000"), 12.5f));
    QVERIFY(trader.updateInstrumentPrice(QStringLiteral("rb2605"), 3510.f));
    const auto map = trader.positionMap();
    QCOMPARE(map.value(QStringLiteral("m2605-C-3000@1")).m_optionMarketValue, -250.0);
    trader.recalculateAccountFunds();
    QCOMPARE(trader.accountModel().extraAmount, -250.0);
    QCOMPARE(trader.accountModel().positionProfit, 100.0); // the option's own profit is left out
}

void TestTraderValuation::fundsFollowThePositions()
{
    MRVTrader trader(account(), nullptr);
    sim::SimFunds funds;
    funds.preBalance = 1000000;
    funds.closeProfit = 500;
    funds.commission = 20;
    funds.cashin = 100;
    funds.currentMargin = 10000;
    funds.frozenMargin = 1000;
    funds.frozenCash = 50;
    funds.frozenCommission = 5;
    feed(trader, sim::pushTradingAccount(funds));
    feed(trader, sim::pushPositionList({position(QStringLiteral("rb2605"), 0, 2, 3500, 1, 3520, 105300)}));
    QVERIFY(trader.updateInstrumentPrice(QStringLiteral("rb2605"), 3510.f));
    trader.recalculateAccountFunds();
    const MRVAccountModel a = trader.accountModel();
    QCOMPARE(a.positionProfit, 100.0);
    // Previous balance, position profit, close profit, less commission, plus cash in: 1000680.
    QCOMPARE(a.fund, 1000000.0 + 100 + 500 - 20 + 100);
    // Margin and the three frozen amounts come off the fund: 1000680 - 10000 - 5 - 1000 - 50 =
    // 989625.
    QCOMPARE(a.available, a.fund - 10000 - 5 - 1000 - 50);
    QCOMPARE(a.risk, 10000 / a.fund);
}

// Risk is margin over fund, so a fund of 0 with margin 500 would divide by zero; the trader has to
// report 0 instead of infinity.
void TestTraderValuation::fundZeroGivesRiskZero()
{
    MRVTrader trader(account(), nullptr);
    sim::SimFunds funds;
    funds.preBalance = 0;
    funds.currentMargin = 500;
    feed(trader, sim::pushTradingAccount(funds));
    trader.recalculateAccountFunds();
    QCOMPARE(trader.accountModel().fund, 0.0);
    QCOMPARE(trader.accountModel().risk, 0.0);
}

void TestTraderValuation::largeMoneyKeepsWholeUnits()
{
    // 4123.4 × 1000 × 300 is far above 2^24: single precision would lose whole yuan.
    MRVTrader trader(account(), nullptr);
    // The open cost is 0, so the float profit checked below is the whole market value, about 1.237
    // billion. A float at that size moves in steps of 128.
    feed(trader, sim::pushPositionList({position(QStringLiteral("IF2606"), 0, 0, 0, 1000, 4000.0, 0)}));
    QVERIFY(trader.updateInstrumentPrice(QStringLiteral("IF2606"), 4123.4f));
    // The price enters the trader as a float, so the expected value has to start from the same
    // rounded number. 4123.4f is about 0.0001 below 4123.4, which times 300000 is some 29 yuan,
    // far beyond what QCOMPARE tolerates.
    const double price = double(4123.4f);
    const MRVInvestorPositionModel p = trader.positionMap().value(QStringLiteral("IF2606@0"));
    QCOMPARE(p.m_positionProfit, price * 1000 * 300 - 4000.0 * 1000 * 300);
    QCOMPARE(p.m_openCostProfit, price * 300 * 1000);
}

// Two refusals: a price of 100000000 for a held instrument, and an ordinary price for an
// instrument that is neither held nor listed in the managers. Both must return false and leave the
// profit at 0.
void TestTraderValuation::invalidPriceChangesNothing()
{
    MRVTrader trader(account(), nullptr);
    feed(trader, sim::pushPositionList({position(QStringLiteral("rb2605"), 0, 1, 3500, 0, 0, 35000)}));
    QVERIFY(!trader.updateInstrumentPrice(QStringLiteral("rb2605"), 100000000.f));
    QVERIFY(!trader.updateInstrumentPrice(QStringLiteral("xx0000"), 10.f));
    QCOMPARE(trader.positionMap().value(QStringLiteral("rb2605@0")).m_positionProfit, 0.0);
}

void TestTraderValuation::fundsPushWithErrorIsDropped()
{
    MRVTrader trader(account(), nullptr);
    sim::SimFunds funds;
    funds.preBalance = 1234;
    feed(trader, sim::pushTradingAccount(funds));
    feed(trader, sim::pushTradingAccount(sim::SimFunds(), 99, QStringLiteral("busy")));
    // The error can arrive in two places: as arguments of the push encoder above, or in the
    // errorID of the frame as here. Neither push may replace the 1234 of the first one.
    sim::ReplyFrame flagged = sim::pushTradingAccount(sim::SimFunds());
    flagged.errorID = 3;
    feed(trader, flagged);
    QCOMPARE(trader.accountModel().preBalance, 1234.0);
}

QTEST_GUILESS_MAIN(TestTraderValuation)
#include "tst_mrvtradervaluation.moc"
