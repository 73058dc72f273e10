/*
 * Checks how much of a position can still be closed once working close orders have claimed their
 * share, for single instruments and for two-legged combinations, and how the local
 * close-and-reverse refuses a request. The instruments and products are registered once, because
 * the exchange decides how today's and earlier volume are counted. Before a test row runs, account
 * 31 is built anew in the hub; the row then writes positions and orders straight into that record
 * and asks the hub or the local trade manager for its answer. No server takes part: the answers
 * come from these in-process managers.
 */
#include "manager/loccomplicatedtrademanager.h"
#include "manager/mrvtraderdatamanager.h"
#include "message/quote/instrumentexdata.h"
#include "manager/mrvmetatypes.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquoteproductmanager.h"
#include "support/logcapture.h"
#include "support/testworkspace.h"
#include "trade/mrvtradermanager.h"
#include "quote/mrvinstrumentresolver.h"

#include <QtTest>

using Detail = MRVTraderDataManager::AccountPositionDataDetail;

// Direction 0 is a long holding and 1 a short one. The total is kept equal to today's plus earlier
// volume, so held("m2501", 0, 3, 5) holds 8; a row that needs the two to disagree must overwrite
// m_position afterwards.
static MRVInvestorPositionModel held(const QString &instrument, int direction, int td, int yd, int hedge = 0)
{
    MRVInvestorPositionModel p;
    p.m_instrumentID = instrument;
    p.m_directionType = direction;
    p.m_tdPosition = td;
    p.m_ydPosition = yd;
    p.m_position = td + yd;
    p.m_hedgeType = hedge;
    return p;
}

// In these rows direction 0 buys and 1 sells; offset 0 opens, 1 closes and 2 closes today; status
// 1 is partly filled, 2 filled and 3 cancelled. The ID is made of direction, offset and volume
// left only, so a sell close with 4 left is "o114" whatever its instrument or status, and orders
// in one row may share an ID.
static MRVOrderModel working(const QString &instrument, int direction, int offset, int left, int status = 0)
{
    MRVOrderModel o;
    o.m_orderID = QStringLiteral("o%1%2%3").arg(direction).arg(offset).arg(left);
    o.m_instrumentCode = instrument;
    o.m_directionType = direction;
    o.m_offsetType = offset;
    o.volumnLeft = left;
    o.orderStatus = status;
    return o;
}

// Puts the four volumes in the order the expected columns use: long today, long earlier, short
// today, short earlier.
static QString text(const Detail &d)
{
    return QStringLiteral("%1 %2 %3 %4").arg(d.longTdPosition).arg(d.longYdPosition).arg(d.shortTdPosition).arg(
        d.shortYdPosition);
}

class TestClosableVolume : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void volumes_data();
    void volumes();
    void combination_data();
    void combination();
    void unknownAccount();
    void localBackhandChecks_data();
    void localBackhandChecks();

private:
    MRVTraderDataManager *hub() { return MRVTraderDataManager::getInstance(); }
    TestWorkspace m_workspace;
    // The hub's own record of account 31, not a copy: what a test writes here is what the hub's
    // next answer is worked out from. It is valid only until the accounts are cleared again.
    MRVTraderDataManager::TraderData *m_td = nullptr;
};

void TestClosableVolume::initTestCase()
{
    registerSharedMetaTypes();
    MRVTraderManager::getInstance()->init();
    auto instrument = [](const QString &exchange, const QString &product, const QString &id) {
        InstrumentExData d;
        d.exchangeID = exchange;
        d.productID = product;
        d.instrumentID = id;
        d.volumeMultiple = 10;
        return d;
    };
    // zz9999 and x0000 are left out on purpose, since rows below rely on them being unknown.
    MRVQuoteInstrumentManager::getInstance()->setInstrumentModel(
        {instrument("DCE", "m", "m2501"), instrument("DCE", "m", "m2505"), instrument("SHFE", "rb", "rb2501"),
         instrument("INE", "sc", "sc2501")});
    auto product = [](const QString &exchange, const QString &id) {
        MRVProductModel p;
        p.m_exchangeID = exchange;
        p.m_productID = id;
        p.m_priceTick = 1;
        return p;
    };
    MRVQuoteProductManager::getInstance()->setProductModel(
        {product("DCE", "m"), product("SHFE", "rb"), product("INE", "sc")});
}

// Qt Test calls this before each data row as well as each plain test, so no positions, orders or
// status carry over from one row to the next. The pointer has to be fetched again because clearing
// the accounts drops the record it pointed to.
void TestClosableVolume::init()
{
    QCOMPARE(hub()->stopAndClearAllAccounts(), 0);
    MRVHttpAccount a;
    a.id = 31;
    a.localRemoteType = 2;
    m_td = hub()->addAccount(a);
}

void TestClosableVolume::volumes_data()
{
    QTest::addColumn<QString>("instrument");
    QTest::addColumn<QList<MRVInvestorPositionModel>>("positions");
    QTest::addColumn<QList<MRVOrderModel>>("orders");
    QTest::addColumn<QString>("expected"); // long td, long yd, short td, short yd
    QTest::addColumn<QString>("logLine");

    const auto long35 = QList<MRVInvestorPositionModel>{held("m2501", 0, 3, 5)};
    const auto rbLong35 = QList<MRVInvestorPositionModel>{held("rb2501", 0, 3, 5)};
    // The sell of 4 takes the 3 held today and then 1 of the 5 earlier, which leaves 0 and 4.
    QTest::newRow("DCE close claims today first, then earlier")
        << "m2501" << long35 << QList<MRVOrderModel>{working("m2501", 1, 1, 4)} << "0 4 0 0" << QString();
    QTest::newRow("DCE close beyond everything stops at 0")
        << "m2501" << long35 << QList<MRVOrderModel>{working("m2501", 1, 2, 9)} << "0 0 0 0"
        << QStringLiteral("平仓(今)的多头仓位数量不够");
    // On SHFE the two volumes are separate: the 1 that today's 3 cannot cover is not taken from
    // the earlier 5, and today's volume stops at 0 instead of going to -1.
    QTest::newRow("SHFE close today 4 of 3 held today: clamped at 0")
        << "rb2501" << rbLong35 << QList<MRVOrderModel>{working("rb2501", 1, 2, 4)} << "0 5 0 0"
        << QStringLiteral("在获取合约rb2501的多头持仓时出现了错误，平今的多头仓位数量不够。账户ID为31。");
    QTest::newRow("SHFE close today 2") << "rb2501" << rbLong35 << QList<MRVOrderModel>{working("rb2501", 1, 2, 2)}
                                        << "1 5 0 0" << QString();
    // The mirror case: a plain close of 6 uses up the earlier 5 and leaves today's 3 alone.
    QTest::newRow("SHFE close claims earlier volume only")
        << "rb2501" << rbLong35 << QList<MRVOrderModel>{working("rb2501", 1, 1, 6)} << "3 0 0 0"
        << QStringLiteral("平昨的多头仓位数量不够");
    QTest::newRow("INE counts apart too") << "sc2501" << QList<MRVInvestorPositionModel>{held("sc2501", 1, 2, 2)}
                                          << QList<MRVOrderModel>{working("sc2501", 0, 1, 1)} << "0 0 2 1" << QString();
    // Offset 2 on DCE spills over like a plain close: 3 takes today's 2 and 1 of the earlier 2.
    QTest::newRow("a buy closes short") << "m2501" << QList<MRVInvestorPositionModel>{held("m2501", 1, 2, 2)}
                                        << QList<MRVOrderModel>{working("m2501", 0, 2, 3)} << "0 0 0 1"
                                        << QString();
    // Four orders, each ruled out for one reason: filled, cancelled, opening, and working on
    // another instrument.
    QTest::newRow("filled, cancelled and opening orders claim nothing")
        << "m2501" << long35
        << QList<MRVOrderModel>{working("m2501", 1, 1, 4, 2), working("m2501", 1, 1, 4, 3), working("m2501", 1, 0, 4),
                                working("m2505", 1, 1, 4)}
        << "3 5 0 0" << QString();
    QTest::newRow("partly filled orders claim what is left")
        << "m2501" << long35 << QList<MRVOrderModel>{working("m2501", 1, 1, 2, 1)} << "1 5 0 0" << QString();
    // With no exchange known, a close-today of 4 still spills into earlier volume, as on DCE.
    QTest::newRow("unknown instrument: shared counting")
        << "zz9999" << QList<MRVInvestorPositionModel>{held("zz9999", 0, 3, 5)}
        << QList<MRVOrderModel>{working("zz9999", 1, 2, 4)} << "0 4 0 0" << QString();
    QTest::newRow("hedge flags add up")
        << "m2501" << QList<MRVInvestorPositionModel>{held("m2501", 0, 1, 1, 0), held("m2501", 0, 2, 2, 2)}
        << QList<MRVOrderModel>{} << "3 3 0 0" << QString();
}

void TestClosableVolume::volumes()
{
    QFETCH(QString, instrument);
    QFETCH(QList<MRVInvestorPositionModel>, positions);
    QFETCH(QList<MRVOrderModel>, orders);
    QFETCH(QString, expected);
    QFETCH(QString, logLine);
    m_td->positions = positions;
    m_td->orders = orders;
    // The capture must exist before the query, which is what writes the shortage line.
    LogCapture log;
    const auto answer = hub()->getAccountPositionInfo(31, instrument);
    QVERIFY(answer.second);
    QCOMPARE(text(answer.first), expected);
    if (!logLine.isEmpty())
        QVERIFY2(log.contains(logLine), qPrintable(log.lines().join('\n')));
}

// A long combination pairs a long first leg with a short second leg, a short one the reverse. The
// smaller leg total limits the answer, and the result is expected in the earlier-volume place even
// when a leg was opened today.
void TestClosableVolume::combination_data()
{
    QTest::addColumn<QList<MRVInvestorPositionModel>>("positions");
    QTest::addColumn<QList<MRVOrderModel>>("orders");
    QTest::addColumn<QString>("instrument");
    QTest::addColumn<QString>("expected");

    QTest::newRow("long first leg against short second leg")
        << QList<MRVInvestorPositionModel>{held("m2501", 0, 0, 2), held("m2505", 1, 1, 2)} << QList<MRVOrderModel>{}
        << "SP m2501&m2505" << "0 2 0 0";
    QTest::newRow("no second leg") << QList<MRVInvestorPositionModel>{held("m2501", 0, 0, 2)}
                                   << QList<MRVOrderModel>{} << "SP m2501&m2505" << "0 0 0 0";
    // Legs of 4 and 3 make 3 combinations; the working buy on the combination itself claims 1 and
    // leaves 2.
    QTest::newRow("short combination, with a working close on the combination")
        << QList<MRVInvestorPositionModel>{held("m2501", 1, 4, 0), held("m2505", 0, 0, 3)}
        << QList<MRVOrderModel>{working("SP m2501&m2505", 0, 1, 1)} << "SP m2501&m2505" << "0 0 0 2";
    // The buy of 4 on m2505 cuts that leg from 5 to 1, so only 1 combination is left although the
    // first leg still has 5.
    QTest::newRow("each leg's own working orders count")
        << QList<MRVInvestorPositionModel>{held("m2501", 0, 0, 5), held("m2505", 1, 0, 5)}
        << QList<MRVOrderModel>{working("m2505", 0, 1, 4)} << "SP m2501&m2505" << "0 1 0 0";
    QTest::newRow("unknown leg") << QList<MRVInvestorPositionModel>{held("m2501", 0, 0, 2)} << QList<MRVOrderModel>{}
                                 << "SP m2501&x0000" << "0 0 0 0";
}

void TestClosableVolume::combination()
{
    QFETCH(QList<MRVInvestorPositionModel>, positions);
    QFETCH(QList<MRVOrderModel>, orders);
    QFETCH(QString, instrument);
    QFETCH(QString, expected);
    m_td->positions = positions;
    m_td->orders = orders;
    const auto answer = hub()->getAccountPositionInfo(31, instrument);
    // A missing or unknown leg still counts as an answer, with zero volumes; the flag turns false
    // for an account without a record, as in unknownAccount().
    QVERIFY(answer.second);
    QCOMPARE(text(answer.first), expected);
}

void TestClosableVolume::unknownAccount()
{
    LogCapture log;
    const auto answer = hub()->getAccountPositionInfo(99, "m2501");
    QVERIFY(!answer.second);
    QCOMPARE(text(answer.first), QStringLiteral("0 0 0 0"));
    QVERIFY(log.contains(QStringLiteral("无法找到ID为99的TraderData")));
}

// The local close-and-reverse checks the hub's record before anything is sent.
void TestClosableVolume::localBackhandChecks_data()
{
    QTest::addColumn<qint64>("account");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("instrument");
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("expected");
    // Every row ends in a refusal. Apart from the point it tests, a row is kept valid, so the code
    // returned can be tied to that point: here account 31 is confirmed and holds m2501, and only
    // account 99 is missing.
    QTest::newRow("no record") << qint64(99) << 5 << "m2501" << 0 << int(CloseAndBackhandNoTraderData);
    QTest::newRow("not confirmed") << qint64(31) << 3 << "m2501" << 0 << int(CloseAndBackhandNotLoggedIn);
    // The direction names the side held: m2501 is held long, so asking for side 1 finds nothing.
    QTest::newRow("no position on that side") << qint64(31) << 5 << "m2501" << 1 << int(CloseAndBackhandNoPosition);
    QTest::newRow("combination without its second leg")
        << qint64(31) << 5 << "SP m2501&m2505" << 0 << int(CloseAndBackhandNoPosition);
    QTest::newRow("unknown combination leg") << qint64(31) << 5 << "SP m2501&x0000" << 0
                                             << int(CloseAndBackhandNoPosition);
    QTest::newRow("held, but neither today's nor yesterday's")
        << qint64(31) << 5 << "m2509" << 0 << int(CloseAndBackhandNoPosition);
}

void TestClosableVolume::localBackhandChecks()
{
    QFETCH(qint64, account);
    QFETCH(int, status);
    QFETCH(QString, instrument);
    QFETCH(int, direction);
    QFETCH(int, expected);
    m_td->status = MRVTraderStatus(status);
    // Has a total of 2 with neither today's nor earlier volume, so a check of the total alone
    // would let it through.
    MRVInvestorPositionModel unsplit = held("m2509", 0, 0, 0);
    unsplit.m_position = 2;
    m_td->positions = {held("m2501", 0, 1, 1), unsplit};
    const CloseAndBackhandReturnType rc = LOCComplicatedTradeManager::getInstance()->closeAndBackhand(
        QString::number(account), MRVInstrumentResolver::resolve(instrument), MRVTradeDirectionType(direction), 9, 30,
        0, 1, 0, true);
    QCOMPARE(int(rc), expected);
}

QTEST_GUILESS_MAIN(TestClosableVolume)
#include "tst_closablevolume.moc"
