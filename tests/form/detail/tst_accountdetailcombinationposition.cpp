// The combination positions tab against the data hub: combinations worked out from an account's
// positions (catalogue order, both directions), kept current from fills (opening, partial, closing,
// breaking a leg, a repeated report), the values, the table with its totals, and the orange marks
// between the tab and the account table.
#include "form/detail/accountdetailcombinationposition.h"
#include "form/detail/accountdetailfixture.h"
#include "form/account/tabwidgetaccountaccount.h"
#include "form/detail/accountdetailposition.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

using namespace detailfixture;

namespace {

using Combination = MRVInvestorCombinationPositionModel;

// The ids spell out the legs: the part before '&' is the first leg, the part after it the second.
// Both spreads share m2605 as first leg, which lets the cases below make them compete for the same
// lots.
const QString mFirst = QStringLiteral("m2605");
const QString mSecond = QStringLiteral("m2609");
const QString yLeg = QStringLiteral("y2605");
const QString spreadM = QStringLiteral("SP m2605&m2609");
const QString spreadMY = QStringLiteral("SP m2605&y2605");
const QColor markColour(255, 153, 51);

// Direction 0 is long and 1 is short. The money fields default to 0, so cases that only count lots
// can leave them out.
MRVInvestorPositionModel position(const QString &instrument, int direction, int volume, double openCost = 0,
                                  double profit = 0, double margin = 0, double price = 0)
{
    MRVInvestorPositionModel p;
    p.m_instrumentID = instrument;
    p.m_directionType = direction;
    p.m_position = volume;
    p.m_openCost = openCost;
    p.m_openCostProfit = profit;
    p.m_margin = margin;
    p.m_price = price;
    return p;
}

// The default status 2 means wholly traded, the state in which the tab counts an order. The lots
// left are not set here; a caller that needs them sets them on the result.
MRVOrderModel fill(const QString &id, const QString &instrument, int direction, int offset, int volume,
                   int status = 2)
{
    MRVOrderModel o;
    o.m_orderID = id;
    o.m_instrumentCode = instrument;
    o.m_directionType = direction;
    o.m_offsetType = offset;
    o.volumn = volume;
    o.orderStatus = status;
    return o;
}

// "instrument direction volume" per row, in list order.
QStringList rowsOf(const QList<Combination> &rows)
{
    QStringList out;
    for (const Combination &r : rows)
        out << QStringLiteral("%1 %2 %3").arg(r.instrumentId).arg(r.direction).arg(r.volume);
    return out;
}

} // namespace

// Each test works on a fresh pair of tabs and two fresh accounts, made in init and dropped in
// cleanup, while the instrument catalogue is loaded once for the whole run. Input reaches the
// combination tab in two ways: through the hub's slots, as initial does, or by calling the tab's
// own methods directly, as order does.
class TestAccountDetailCombinationPosition : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void derivation_data();
    void derivation();
    void catalogueIndexMatchesTheFullScan();
    void fills_data();
    void fills();
    void aRepeatedTradedReportCountsOnce();
    void values();
    void liveSpreadFillsAgreeWithTheirLegs_data();
    void liveSpreadFillsAgreeWithTheirLegs();
    void tableAndTotals();
    void marksBothWays();
    void disconnectDropsTheAccountsRows();
    void screenshot();

private:
    MRVTraderDataManager::TraderData *td(const MRVHttpAccount &a) const
    {
        return hub()->findTraderDataByAccountID(a.id);
    }
    // A missing cell reads as an empty string, so a comparison with a row that is not there fails
    // instead of crashing.
    QString text(int row, int column) const
    {
        const QTableWidgetItem *item = m_tab->table()->item(row, column);
        return item ? item->text() : QString();
    }
    QList<int> markedRows() const;
    QStringList remains() const;
    // Hands the whole position list to the hub, which passes it on to the tab; tests read the tab
    // right after this call, without waiting.
    void initial(const MRVHttpAccount &a, const QList<MRVInvestorPositionModel> &positions)
    {
        hub()->slotTraderPositionInit(QString::number(a.id), positions);
    }
    // Calls the tab directly and so bypasses the hub: the hub's own order list does not learn of
    // these orders. The kind tells the tab whether the order is new or a further report of a known
    // one.
    void order(const MRVHttpAccount &a, const MRVOrderModel &o, MRVTraderDataManager::OrderChangeType kind)
    {
        m_tab->orderChanged(td(a), {o}, kind);
    }

    // Neither account names a road, so both are cloud accounts; the local road is covered by the
    // live spread test with an account of its own.
    MRVHttpAccount m_a = account(41, QStringLiteral("a"));
    MRVHttpAccount m_b = account(42, QStringLiteral("b"));
    std::unique_ptr<AccountDetailCombinationPosition> m_tab;
    std::unique_ptr<TabWidgetAccountAccount> m_accountTab;
};

void TestAccountDetailCombinationPosition::initTestCase()
{
    loadReferenceData();
    QList<InstrumentExData> instruments;
    // The last id names a leg, x2605, that is not in this list, which gives the catalogue an entry
    // that can never pair.
    for (const QString &id : {mFirst, mSecond, yLeg, spreadM, spreadMY, QStringLiteral("SP m2605&x2605")}) {
        InstrumentExData e;
        e.exchangeID = QStringLiteral("DCE");
        // Only the plain y2605 starts with 'y'. The spreads start with "SP", so the m/y spread is
        // filed under product m, that of its first leg.
        e.productID = id.startsWith(QLatin1Char('y')) ? QStringLiteral("y") : QStringLiteral("m");
        e.instrumentID = id;
        e.instrumentName = id;
        e.volumeMultiple = 10;
        instruments << e;
    }
    MRVQuoteInstrumentManager::getInstance()->setInstrumentModel(instruments);
}

// Qt Test runs this before every test function and again before every data row, so no row inherits
// combinations from the one before. The tab is made after initTestCase has filled the catalogue
// that it works from.
void TestAccountDetailCombinationPosition::init()
{
    m_tab = std::make_unique<AccountDetailCombinationPosition>();
    m_accountTab = std::make_unique<TabWidgetAccountAccount>(nullptr, nullptr);
    // The two tabs are linked in both directions, because a mark set in either one has to show in
    // the other.
    m_tab->setAccountTab(m_accountTab.get());
    m_accountTab->setCombinationPositionTab(m_tab.get());
    hub()->addAccountInit({m_a, m_b}, {});
    for (const MRVHttpAccount &a : {m_a, m_b})
        setStatus(a, TraderStatusConfirmed);
    m_accountTab->accountChangedSlot({m_a, m_b}, false); // rows 0 and 1
    // The tab takes its selection through three separate calls, and all of them get both accounts,
    // so neither account is filtered out of a test by default.
    m_tab->selectedAccountChanged({m_a, m_b});
    m_tab->selectedAccountChangedCombinationPosition({m_a, m_b});
    m_tab->selectedAccountChangedOrder({m_a, m_b});
}

void TestAccountDetailCombinationPosition::cleanup()
{
    // The tabs go first, so the disconnects and removals below no longer reach them. The hub
    // outlives the test, which is why both accounts are taken out of it here; init adds them anew.
    m_tab.reset();
    m_accountTab.reset();
    for (const MRVHttpAccount &a : {m_a, m_b}) {
        setStatus(a, TraderStatusDisconnected);
        hub()->removeAccount(a);
    }
}

// Looks at the background of column 0 only and takes a row as marked when that cell has the mark
// colour. The totals row is scanned too, so a mark on it would show up in the result.
QList<int> TestAccountDetailCombinationPosition::markedRows() const
{
    QList<int> rows;
    for (int r = 0; r < m_tab->table()->rowCount(); ++r) {
        const QTableWidgetItem *item = m_tab->table()->item(r, 0);
        if (item && item->background().color() == markColour)
            rows << r;
    }
    return rows;
}

// Gives the lots that no combination has taken, as "instrument direction lots", the counterpart of
// rowsOf. Together the two show where every lot of the input went.
QStringList TestAccountDetailCombinationPosition::remains() const
{
    QStringList out;
    for (const auto &r : m_tab->remainPositions())
        out << QStringLiteral("%1 %2 %3").arg(r.position.m_instrumentID).arg(r.position.m_directionType).arg(
            r.position.m_position);
    return out;
}

void TestAccountDetailCombinationPosition::derivation_data()
{
    QTest::addColumn<QList<MRVInvestorPositionModel>>("positions");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("remaining");

    // A long combination needs the first leg long and the second short, and its lots are the
    // smaller of the two: min(3, 2) = 2, leaving 3 - 2 = 1 lot of m2605.
    QTest::newRow("3 long a, 2 short b: 2 lots, 1 left")
        << QList<MRVInvestorPositionModel>{position(mFirst, 0, 3), position(mSecond, 1, 2)}
        << QStringList{spreadM + " 0 2"} << QStringList{mFirst + " 0 1"};
    // The second leg is listed first to show that input order does not matter. min(4, 1) = 1 short
    // lot, with 3 short lots of m2605 left.
    QTest::newRow("short: first leg short, second long")
        << QList<MRVInvestorPositionModel>{position(mSecond, 0, 1), position(mFirst, 1, 4)}
        << QStringList{spreadM + " 1 1"} << QStringList{mFirst + " 1 3"};
    // The m spread stands before the m/y spread in the catalogue and takes 2 of the 3 lots of
    // m2605. The m/y spread gets the last one, min(1, 5) = 1, and 4 of y2605 stay single.
    QTest::newRow("the earlier catalogue entry takes the shared leg first")
        << QList<MRVInvestorPositionModel>{position(mFirst, 0, 3), position(mSecond, 1, 2), position(yLeg, 1, 5)}
        << QStringList{spreadM + " 0 2", spreadMY + " 0 1"} << QStringList{yLeg + " 1 4"};
    // Long and short are paired separately: min(2, 2) = 2 lots long, then min(1, 3) = 1 lot short,
    // which leaves 2 of the 3 long lots of m2609.
    QTest::newRow("both directions of one entry")
        << QList<MRVInvestorPositionModel>{position(mFirst, 0, 2), position(mSecond, 1, 2), position(mFirst, 1, 1),
                                           position(mSecond, 0, 3)}
        << QStringList{spreadM + " 0 2", spreadM + " 1 1"} << QStringList{mSecond + " 0 2"};
    // Both legs are long, so neither direction finds its opposite side and all the lots stay
    // single.
    QTest::newRow("a leg on the wrong side pairs nothing")
        << QList<MRVInvestorPositionModel>{position(mFirst, 0, 2), position(mSecond, 0, 2)} << QStringList{}
        << QStringList{mFirst + " 0 2", mSecond + " 0 2"};
}

void TestAccountDetailCombinationPosition::derivation()
{
    QFETCH(QList<MRVInvestorPositionModel>, positions);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, remaining);
    initial(m_a, positions);
    QCOMPARE(rowsOf(m_tab->combinationPositions()), rows);
    QCOMPARE(remains(), remaining);
    // A second whole list replaces what the first gave instead of counting the lots twice.
    initial(m_a, positions);
    QCOMPARE(rowsOf(m_tab->combinationPositions()), rows);
    QCOMPARE(remains(), remaining);
}

void TestAccountDetailCombinationPosition::catalogueIndexMatchesTheFullScan()
{
    // The index only skips entries that cannot pair: every catalogue entry whose legs an account
    // holds on opposite sides gives its row, in catalogue order.
    const auto &catalogue = m_tab->combinationInstruments();
    // Only the three spreads enter the catalogue; the plain legs loaded beside them do not.
    QCOMPARE(catalogue.size(), 3);
    QCOMPARE(catalogue.at(0).instrumentId, spreadM);
    // This entry was loaded last yet stands second, so the catalogue does not follow loading
    // order. The ids come out in text order: m2609, x2605, y2605.
    QCOMPARE(catalogue.at(1).instrumentId, QStringLiteral("SP m2605&x2605"));
    QVERIFY(catalogue.at(1).legs.second.m_instrumentID.isEmpty()); // x2605 is unknown: no rows
    // y2605 is given first, but the rows still follow the catalogue. Each spread takes one of the
    // 5 lots of m2605, which leaves 5 - 1 - 1 = 3.
    initial(m_a, {position(yLeg, 1, 1), position(mFirst, 0, 5), position(mSecond, 1, 1)});
    QCOMPARE(rowsOf(m_tab->combinationPositions()), (QStringList{spreadM + " 0 1", spreadMY + " 0 1"}));
    QCOMPARE(remains(), (QStringList{mFirst + " 0 3"}));
}

void TestAccountDetailCombinationPosition::fills_data()
{
    using Fill = MRVOrderModel;
    QTest::addColumn<QList<Fill>>("fills");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("remaining");
    // Every case starts from 2 lots long of the m spread and 1 lot of m2605 long left over.
    const QStringList start{spreadM + " 0 2"};

    // An opening fill of the spread itself changes the row alone, 2 + 1 = 3; the single lot of
    // m2605 is not used for it.
    QTest::newRow("opening buy of the spread adds to the long row")
        << QList<Fill>{fill("1", spreadM, 0, 0, 1)} << QStringList{spreadM + " 0 3"} << QStringList{mFirst + " 0 1"};
    // An opening sell is not netted against the long row: both directions of the same spread stand
    // side by side.
    QTest::newRow("opening sell of the spread makes a short row")
        << QList<Fill>{fill("1", spreadM, 1, 0, 2)} << QStringList{spreadM + " 0 2", spreadM + " 1 2"}
        << QStringList{mFirst + " 0 1"};
    // The last argument makes this status 1, partly traded. The tab waits for the traded report,
    // so nothing is added yet.
    QTest::newRow("a partial fill changes nothing")
        << QList<Fill>{fill("1", spreadM, 0, 0, 1, 1)} << start << QStringList{mFirst + " 0 1"};
    // The row holds 2 lots and the order closes 3. Such a close is ignored as a whole; the row is
    // not cut down to 0.
    QTest::newRow("closing the spread for more than the row: unchanged")
        << QList<Fill>{fill("1", spreadM, 1, 1, 3)} << start << QStringList{mFirst + " 0 1"};
    // Offset 2 closes just like offset 1 in the case above. 2 - 2 = 0 lots removes the row, and
    // its legs do not come back as single lots.
    QTest::newRow("closing the spread for exactly the row removes it")
        << QList<Fill>{fill("1", spreadM, 1, 2, 2)} << QStringList{} << QStringList{mFirst + " 0 1"};
    // The one unpaired lot of m2605 covers the close, so the combination is not touched.
    QTest::newRow("closing a leg takes the single position first")
        << QList<Fill>{fill("1", mFirst, 1, 1, 1)} << start << QStringList{};
    // Of the 2 lots closed, 1 comes from the single lot and 1 from the row, which drops from 2 to
    // 1. The m2609 lot that was paired with it is now single and short.
    QTest::newRow("the excess breaks the combination, the other leg stays single")
        << QList<Fill>{fill("1", mFirst, 1, 1, 2)} << QStringList{spreadM + " 0 1"} << QStringList{mSecond + " 1 1"};
    // There is no single m2609 lot, so both closed lots come out of the row, which disappears. The
    // 2 lots of m2605 set free join the one already single: 3.
    QTest::newRow("closing the short second leg breaks the row from the other side")
        << QList<Fill>{fill("1", mSecond, 0, 1, 2)} << QStringList{} << QStringList{mFirst + " 0 3"};
    // Opening 1 short lot of m2609 finds the single long lot of m2605, so the row grows to 3 and
    // nothing stays over.
    QTest::newRow("an opening leg pairs with what is left over")
        << QList<Fill>{fill("1", mSecond, 1, 0, 1)} << QStringList{spreadM + " 0 3"} << QStringList{};
    // The option codes begin with the id of a leg, m2605, so matching by prefix would wrongly
    // close or add lots of it.
    QTest::newRow("options never count")
        << QList<Fill>{fill("1", QStringLiteral("m2605-C-3000"), 1, 1, 1), fill("2", QStringLiteral("m2605-P-3000"), 0, 0, 1)}
        << start << QStringList{mFirst + " 0 1"};
}

void TestAccountDetailCombinationPosition::fills()
{
    QFETCH(QList<MRVOrderModel>, fills);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, remaining);
    // Gives the starting state that fills_data describes: min(3, 2) = 2 combined lots and 1 single
    // lot of m2605.
    initial(m_a, {position(mFirst, 0, 3), position(mSecond, 1, 2)});
    for (const MRVOrderModel &o : fills)
        order(m_a, o, MRVTraderDataManager::OrderChangeAdded);
    QCOMPARE(rowsOf(m_tab->combinationPositions()), rows);
    QCOMPARE(remains(), remaining);
}

void TestAccountDetailCombinationPosition::aRepeatedTradedReportCountsOnce()
{
    // The account has no positions here, so the rows checked below come from the order reports
    // alone. Status 0 means nothing is traded yet and adds no row.
    MRVOrderModel o = fill("9", spreadM, 0, 0, 2, 0);
    order(m_a, o, MRVTraderDataManager::OrderChangeAdded);
    QVERIFY(m_tab->combinationPositions().isEmpty());
    o.orderStatus = 2;
    order(m_a, o, MRVTraderDataManager::OrderChangeUpdated);
    order(m_a, o, MRVTraderDataManager::OrderChangeUpdated); // the same fill reported again
    // 2 lots, not 4: the second report of the same order id has already been counted.
    QCOMPARE(rowsOf(m_tab->combinationPositions()), QStringList{spreadM + " 0 2"});
    // An order the tab never heard of counts on its first traded report only.
    MRVOrderModel unknown = fill("10", spreadM, 0, 0, 1);
    order(m_a, unknown, MRVTraderDataManager::OrderChangeUpdated);
    order(m_a, unknown, MRVTraderDataManager::OrderChangeUpdated);
    // The new id adds its 1 lot once, 2 + 1 = 3, although it was reported twice as well.
    QCOMPARE(rowsOf(m_tab->combinationPositions()), QStringList{spreadM + " 0 3"});
}

void TestAccountDetailCombinationPosition::values()
{
    // From the initial list as from every later one: the legs' price difference and each leg's
    // share for the row's lots (the first leg's two unpaired lots stay out).
    initial(m_a, {position(mFirst, 0, 4, 40000, 400, 2000, 3000), position(mSecond, 1, 2, 15000, -100, 1000, 2900)});
    // Taken as a copy, so it has to be read again after each change below.
    Combination row = m_tab->combinationPositions().first();
    QCOMPARE(row.volume, 2);
    // The first leg's price minus the second's: 3000 - 2900 = 100.
    QCOMPARE(row.entryPrice, 100.0);
    // The first leg has 400 on 4 lots, so 200 for the row's 2; the second has -100 on its 2 lots
    // and goes in whole. The row shows 200 - 100 = 100.
    QCOMPARE(row.profit, 400.0 / 4 * 2 - 100.0 / 2 * 2);
    QCOMPARE(row.margin, 2000.0 / 4 * 2 + 1000.0 / 2 * 2);
    // A replaced list: the price difference and each leg's share for the row's lots.
    m_tab->positionChanged(td(m_a),
                           {position(mFirst, 0, 4, 40000, 400, 2000, 3010), position(mSecond, 1, 2, 15000, -100, 1000, 2905)},
                           MRVTraderDataManager::PositionChangeReplaced);
    row = m_tab->combinationPositions().first();
    // 3010 - 2905 = 105. The lots are the same, so the shares of profit and margin below do not
    // change.
    QCOMPARE(row.entryPrice, 105.0);
    QCOMPARE(row.profit, 400.0 / 4 * 2 - 100.0 / 2 * 2);
    QCOMPARE(row.margin, 2000.0 / 4 * 2 + 1000.0 / 2 * 2);
    // A leg of no lots gives no share: the row keeps its values instead of dividing by 0.
    m_tab->positionChanged(td(m_a), {position(mFirst, 0, 0, 0, 5, 5, 1), position(mSecond, 1, 2, 0, 0, 0, 2)},
                           MRVTraderDataManager::PositionChangeReplaced);
    // The first leg now has 0 lots, so its share cannot be worked out and the row keeps the 105 of
    // the previous list, not the price difference 1 - 2 = -1.
    QCOMPARE(m_tab->combinationPositions().first().entryPrice, 105.0);
    QVERIFY(qIsFinite(m_tab->combinationPositions().first().profit));
}

namespace {

// A spread bought live as the counters report it: the order's reports and, apart from them, its legs'
// positions (first leg long, second short), each an added or an updated position of its road.
class LiveSpreadBook
{
public:
    explicit LiveSpreadBook(const MRVHttpAccount &a) : m_account(a), m_trader(QString::number(a.id)) {}

    // Reports both legs in one whole list, as after a login, and replaces whatever the book held
    // for them. Unlike legs, it does no averaging: the prices are taken as the averages.
    void login(int lots, double first, double second)
    {
        m_legs[mFirst] = {lots, first};
        m_legs[mSecond] = {lots, second};
        const QList<MRVInvestorPositionModel> held{leg(mFirst), leg(mSecond)};
        if (local()) {
            hub()->slotLOCTraderPositionInit(m_trader, {localLeg(held.at(0)), localLeg(held.at(1))});
        } else {
            hub()->slotTraderPositionInit(m_trader, held);
        }
    }
    void order(const QString &id, int volume, int left, bool added)
    {
        // With 3 lots ordered, 3 left gives status 0, 2 or 1 left gives 1, and 0 left gives 2.
        const int status = left == 0 ? 2 : (left < volume ? 1 : 0);
        if (local()) {
            LOCOrderModel o;
            o.m_orderID = id;
            o.m_instrumentID = spreadM;
            o.m_directionType = LOC_D_Buy;
            o.m_offsetType = LOC_OF_Open;
            o.m_volume = volume;
            o.m_volumeLeft = left;
            o.m_tradeVolume = volume - left;
            o.m_orderStatus = status == 2 ? LOC_OST_AllTraded : (status == 1 ? LOC_OST_PartTraded : LOC_OST_NoTrade);
            // The number tells the hub the kind of change: 2 for an added order, 1 for an updated
            // one. Positions, in legFill, use 2 and 3 instead.
            hub()->slotLOCTraderOrderUpdate(m_trader, o, added ? 2 : 1);
        } else {
            MRVOrderModel o = fill(id, spreadM, 0, 0, volume, status);
            o.volumnLeft = left;
            hub()->slotTraderOrderUpdate(m_trader, o, added ? 2 : 1);
        }
    }
    // A fill of the legs: leg 1 bought at `first`, leg 2 sold at `second`.
    void legs(int lots, double first, double second)
    {
        // The legs go out as two separate reports, so between them the hub holds one leg already
        // grown and the other not yet.
        legFill(mFirst, lots, first);
        legFill(mSecond, lots, second);
    }
    const QHash<QString, QPair<int, double>> &held() const { return m_legs; }

private:
    bool local() const { return m_account.road() == MRVAccountRoad::Local; }
    MRVInvestorPositionModel leg(const QString &id) const
    {
        // An unknown leg reads as 0 lots at price 0. The open cost uses the volume multiple of 10
        // set in initTestCase: 3 lots at 3010 give 90300.
        const QPair<int, double> &l = m_legs.value(id);
        MRVInvestorPositionModel p = position(id, id == mFirst ? 0 : 1, l.first, l.second * l.first * 10, 0,
                                              l.second * l.first, l.second);
        // All lots count as opened today, at the average price.
        p.m_tdPosition = l.first;
        p.m_tdPrice = l.second;
        return p;
    }
    // Carries the same leg into the local road's model. The profit is not copied, so it stays at
    // whatever that model starts with.
    static LOCInvestorPositionModel localLeg(const MRVInvestorPositionModel &p)
    {
        LOCInvestorPositionModel l;
        l.m_instrumentID = p.m_instrumentID;
        l.m_directionType = p.m_directionType == 0 ? LOC_D_Buy : LOC_D_Sell;
        l.m_price = p.m_price;
        l.m_tdPrice = p.m_tdPrice;
        l.m_position = p.m_position;
        l.m_tdPosition = p.m_tdPosition;
        l.m_openCost = p.m_openCost;
        l.m_margin = p.m_margin;
        return l;
    }
    void legFill(const QString &id, int lots, double price)
    {
        QPair<int, double> &l = m_legs[id];
        // Read before the lots are added: a leg with no lots yet is reported as added, any later
        // fill as an update.
        const bool added = l.first == 0;
        // Average weighted by lots, worked out while l.first is still the old count. Buying 1 lot
        // at 3010 and 1 at 3020 gives 3015; a third at 3016 gives 9046 / 3 = 3015.33.
        l.second = (l.second * l.first + price * lots) / (l.first + lots);
        l.first += lots;
        const MRVInvestorPositionModel p = leg(id);
        if (local())
            hub()->slotLOCTraderPositionChanged(m_trader, {localLeg(p)}, added ? 2 : 3);
        else
            hub()->slotTraderPositionChanged(m_trader, {p}, added ? 2 : 3);
    }

    MRVHttpAccount m_account;
    QString m_trader;
    QHash<QString, QPair<int, double>> m_legs; // lots and average open price
};

} // namespace

void TestAccountDetailCombinationPosition::liveSpreadFillsAgreeWithTheirLegs_data()
{
    QTest::addColumn<int>("road");
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<bool>("legsFirst");
    // Two roads, three scenarios and two report orders make 12 rows, each running in its own init
    // and cleanup.
    for (MRVAccountRoad road : {MRVAccountRoad::Cloud, MRVAccountRoad::Local}) {
        for (const char *scenario : {"first fill", "partial fills", "second fill at another price"}) {
            for (bool legsFirst : {false, true}) {
                QTest::addRow("%s, %s, %s", road == MRVAccountRoad::Local ? "local" : "cloud", scenario,
                              legsFirst ? "legs before the order" : "order before the legs")
                    << int(road) << QString::fromLatin1(scenario) << legsFirst;
            }
        }
    }
}

void TestAccountDetailCombinationPosition::liveSpreadFillsAgreeWithTheirLegs()
{
    // Whatever order a fill's reports come in and however the quotes move meanwhile, the row's
    // 入市价 and 实时盈亏 are "--" or what its legs give on the positions tab for the row's lots; once
    // the order and its legs are all in, they are the legs'.
    QFETCH(int, road);
    QFETCH(QString, scenario);
    QFETCH(bool, legsFirst);
    const MRVHttpAccount live = account(51, QStringLiteral("live"), MRVAccountRoad(road));
    hub()->addAccountInit({live}, {});
    // A failing QVERIFY returns from the test at once, so the account is removed by a guard.
    // cleanup knows only the two member accounts and would leave this one in the hub.
    const auto gone = qScopeGuard([&live] {
        setStatus(live, TraderStatusDisconnected);
        hub()->removeAccount(live);
    });
    setStatus(live, TraderStatusConfirmed);
    // Only the live account is shown, so its combination is always row 0 of the table.
    m_tab->selectedAccountChanged({live});
    m_tab->selectedAccountChangedCombinationPosition({live});
    QHash<QString, double> prices{{mFirst, 3005}, {mSecond, 2950}};
    // NaN stands for an instrument without a quote.
    m_tab->setPriceSource([&prices](const QString &id) { return prices.value(id, qQNaN()); });
    LiveSpreadBook book(live);

    int step = 0;
    // Moves the quotes, has the table rebuilt and compares row 0 with the legs held by the book.
    // With settled set, the figures must agree; otherwise a row still showing "--" in both columns
    // passes too.
    const auto check = [&](bool settled) -> bool {
        // The quotes move between any two reports; the rebuild a later report makes reads them.
        prices[mFirst] += step % 2 ? 1.5 : -2;
        prices[mSecond] += step % 3 ? -0.5 : 1;
        ++step;
        m_tab->selectedAccountChangedCombinationPosition({live});
        QTableWidget *t = m_tab->table();
        // No row is fine while reports are still coming in, but not once the order and its legs
        // are settled.
        if (t->rowCount() == 0)
            return !settled;
        // The lots come from the table, since the row can be ahead of or behind the legs in the
        // middle of a fill.
        const int volume = text(0, 2).toInt();
        double legsProfit = 0;
        double legsSpread = 0;
        for (const QString &id : {mFirst, mSecond}) {
            const QPair<int, double> leg = book.held().value(id);
            AccountDetailPosition::PositionTableData row;
            row.m_instrumentID = id;
            row.m_directionType = id == mFirst ? 0 : 1;
            row.m_price = leg.second;
            row.m_position = leg.first;
            row.m_tdPosition = leg.first;
            row.m_tdPrice = leg.second;
            MRVInstrumentQuoteModel quote;
            quote.m_instrumentCode = id;
            quote.m_lastPrice = float(prices.value(id));
            // Starts as NaN, so a profit that positionCells does not fill in spoils the sum
            // instead of counting as 0.
            double tradeProfit = qQNaN();
            AccountDetailPosition::positionCells(row, quote, AccountDetailReference::lookUp(id), &tradeProfit);
            // Scales the leg's profit to the row's lots. While a leg still has 0 lots, this
            // division gives no finite number, so there is no figure for the row to agree with.
            legsProfit += tradeProfit / leg.first * volume;
            legsSpread += id == mFirst ? leg.second : -leg.second;
        }
        const QString profit = text(0, 4);
        const QString entry = text(0, 3);
        // Both cells have to be "--"; a row that shows one figure and hides the other does not
        // pass as unknown.
        const bool unknown = profit == QStringLiteral("--") && entry == QStringLiteral("--");
        // Compared as text with six significant digits, so rounding noise from the averages does
        // not matter: 3015.33 - 2952.33 is shown as 63.
        const bool agrees = profit == QString::number(legsProfit, 'g', 6) && entry == QString::number(legsSpread, 'g', 6);
        if (!agrees)
            qWarning().noquote() << "step" << step << "row" << entry << profit << "legs"
                                 << QString::number(legsSpread, 'g', 6) << QString::number(legsProfit, 'g', 6);
        return settled ? agrees : (agrees || unknown);
    };
    // One fill of the order: its report and its legs' positions, in the row's order.
    const auto fillOf = [&](const QString &id, int volume, int left, int lots, double first, double second) {
        // The check between the two reports is the heart of the test: there the order and the legs
        // disagree about the lots, and a wrong figure would show.
        if (legsFirst) {
            book.legs(lots, first, second);
            QVERIFY(check(false));
            book.order(id, volume, left, false);
        } else {
            book.order(id, volume, left, false);
            QVERIFY(check(false));
            book.legs(lots, first, second);
        }
        // Only the report that leaves 0 lots has to settle the row; after a partial fill "--" is
        // still accepted.
        QVERIFY(check(left == 0));
    };

    if (scenario == QLatin1String("first fill")) {
        // The order is first added with all 3 lots left, so the fill that follows is an update of
        // a known order.
        book.order(QStringLiteral("1"), 3, 3, true);
        fillOf(QStringLiteral("1"), 3, 0, 3, 3010, 2950);
    } else if (scenario == QLatin1String("partial fills")) {
        book.order(QStringLiteral("1"), 3, 3, true);
        fillOf(QStringLiteral("1"), 3, 2, 1, 3010, 2950);
        // QVERIFY inside a lambda leaves only the lambda. Without this check the scenario would
        // carry on after a failed fill.
        QVERIFY(!QTest::currentTestFailed());
        fillOf(QStringLiteral("1"), 3, 1, 1, 3020, 2955);
        QVERIFY(!QTest::currentTestFailed());
        fillOf(QStringLiteral("1"), 3, 0, 1, 3016, 2952);
    } else {
        // The 2 lots held at 3000 and 2945 make an entry price of 55. The later lot at 3030 and
        // 2960 moves the averages to 3010 and 2950, and so the entry price to 60.
        book.login(2, 3000, 2945);
        QVERIFY(check(true)); // a login with the spread held
        book.order(QStringLiteral("2"), 1, 1, true);
        fillOf(QStringLiteral("2"), 1, 0, 1, 3030, 2960);
    }
    QVERIFY(!QTest::currentTestFailed());
    // Checks once more with moved quotes but no new report, so the row has to keep following its
    // legs.
    QVERIFY(check(true));
    // Each scenario ends at 3 lots: 3 at once, 1 + 1 + 1, or 2 + 1.
    QCOMPARE(text(0, 2), QStringLiteral("3"));
}

void TestAccountDetailCombinationPosition::tableAndTotals()
{
    QTableWidget *t = m_tab->table();
    QCOMPARE(t->columnCount(), 7);
    QCOMPARE(t->horizontalHeaderItem(3)->text(), QStringLiteral("入市价"));
    QCOMPARE(t->rowCount(), 0);
    // The profits are the legs' at the prices shown, as the positions tab values each leg: a long
    // 2 lots of the first leg at 3050 and short the second at 3000, b the other way round at 2990.
    QHash<QString, double> prices{{mFirst, 3062.5}, {mSecond, 3000}};
    m_tab->setPriceSource([&prices](const QString &id) { return prices.value(id, qQNaN()); });
    // At 3062.5 the first leg earns (3062.5 - 3050) * 2 * 10 = 250; the second stands at its open
    // price and earns 0.
    initial(m_a, {position(mFirst, 0, 2, 20000, 250, 1500, 3050), position(mSecond, 1, 2, 20000, 0, 1000, 3000)});
    // b is short the first leg: (2990 - 3062.5) * 1 * 10 = -725. The -75.5 reported with the
    // position is not what the table shows.
    initial(m_b, {position(mFirst, 1, 1, 1000, -75.5, 300, 2990), position(mSecond, 0, 1, 900, 0, 300, 3000)});
    QCOMPARE(t->rowCount(), 3);
    const QStringList a{text(0, 0), text(0, 1), text(0, 2), text(0, 3), text(0, 4), text(0, 5), text(0, 6)};
    QCOMPARE(a, (QStringList{spreadM, "多", "2", "50", "250", "2500", ""}));
    QCOMPARE(text(1, 3), QStringLiteral("-10"));
    // Long and a gain are red, short and a loss are green.
    QCOMPARE(t->item(0, 1)->foreground().color(), QColor(200, 0, 0));
    QCOMPARE(t->item(0, 4)->foreground().color(), QColor(200, 0, 0));
    QCOMPARE(text(1, 1), QStringLiteral("空"));
    QCOMPARE(t->item(1, 1)->foreground().color(), QColor(0, 200, 0));
    QCOMPARE(t->item(1, 4)->foreground().color(), QColor(0, 200, 0));
    const QStringList total{text(2, 0), text(2, 1), text(2, 2), text(2, 3), text(2, 4), text(2, 5)};
    QCOMPARE(text(1, 4), QStringLiteral("-725"));
    // The totals add up lots, profit and margin: 2 + 1, 250 - 725 and 2500 + 600. Direction and
    // entry price have no meaningful sum and show "--".
    QCOMPARE(total, (QStringList{"总计", "--", "3", "--", "-475", "3100"}));
    QCOMPARE(t->item(2, 0)->font().pointSize(), 12);
    // A leg without a live quote: no profit of a row holding it, nor a total, rather than the
    // counters' last figures.
    prices.remove(mSecond);
    m_tab->selectedAccountChangedCombinationPosition({m_a, m_b});
    // Both rows hold m2609, so both lose their profit and the total goes with them. Margin needs
    // no quote and stays at 3100.
    QCOMPARE((QStringList{text(0, 4), text(1, 4), text(2, 4), text(2, 5)}), (QStringList{"--", "--", "--", "3100"}));
    QCOMPARE(t->item(0, 4)->foreground().color(), QColor(0, 0, 0));
    prices.insert(mSecond, 3000);

    // Rows follow the account table's selection; with none shown there is no totals row either.
    m_tab->selectedAccountChangedCombinationPosition({m_b});
    // b's one row and the totals row.
    QCOMPARE(t->rowCount(), 2);
    QCOMPARE(text(0, 1), QStringLiteral("空"));
    m_tab->selectedAccountChangedCombinationPosition({});
    QCOMPARE(t->rowCount(), 0);
}

void TestAccountDetailCombinationPosition::marksBothWays()
{
    QSignalSpy selected(m_tab.get(), &AccountDetailCombinationPosition::positionTableDataSelected);
    initial(m_a, {position(mFirst, 0, 1), position(mSecond, 1, 1)});
    initial(m_b, {position(mFirst, 0, 1), position(mSecond, 1, 1)});
    QTableWidget *t = m_tab->table();
    // Row 0 belongs to a, row 1 to b, and row 2 holds the totals.
    QCOMPARE(t->rowCount(), 3);

    // The own row: marked here, its account marked in the account table, the row reported.
    t->setCurrentCell(1, 2);
    QCOMPARE(markedRows(), QList<int>{1});
    QCOMPARE(m_accountTab->markedRows(), QList<int>{1});
    QCOMPARE(selected.size(), 1);
    // The signal carries the whole combination, from which a receiver can tell the account.
    QCOMPARE(selected.last().first().value<Combination>().accountId, m_b.id);
    // The totals row changes nothing and reports nothing.
    t->setCurrentCell(2, 0);
    QCOMPARE(selected.size(), 1);
    QCOMPARE(markedRows(), QList<int>{1});

    // The account table's row: its account's rows marked here, the own selection dropped.
    m_accountTab->table()->setCurrentCell(0, 1);
    QCOMPARE(m_accountTab->markedRows(), QList<int>{0});
    QCOMPARE(markedRows(), QList<int>{0});
    // The selection has to go, otherwise the table would highlight b's row while the marks point
    // to a.
    QVERIFY(t->selectedItems().isEmpty());
    // A rebuild keeps the marks of those accounts.
    order(m_a, fill("1", spreadM, 0, 0, 1), MRVTraderDataManager::OrderChangeAdded);
    // The opening fill raises a's row from 1 lot to 2, which proves the table was rebuilt before
    // the marks are checked.
    QCOMPARE(text(0, 2), QStringLiteral("2"));
    QCOMPARE(markedRows(), QList<int>{0});
    // An empty account-table selection clears every mark.
    m_accountTab->table()->clearSelection();
    QCOMPARE(markedRows(), QList<int>{});
    QCOMPARE(m_accountTab->markedRows(), QList<int>{});
}

void TestAccountDetailCombinationPosition::disconnectDropsTheAccountsRows()
{
    initial(m_a, {position(mFirst, 0, 3), position(mSecond, 1, 2)});
    initial(m_b, {position(mFirst, 0, 1), position(mSecond, 1, 1)});
    setStatus(m_a, TraderStatusDisconnected);
    QCOMPARE(rowsOf(m_tab->combinationPositions()), QStringList{spreadM + " 0 1"});
    QCOMPARE(m_tab->combinationPositions().first().accountId, m_b.id);
    // a's leftover lot of m2605 goes with its rows, and b's legs are fully paired, so no single
    // lots remain.
    QVERIFY(remains().isEmpty());
    QCOMPARE(m_tab->table()->rowCount(), 2);
}

// Compares no pixels; it fails only if the window does not appear or the image cannot be saved.
void TestAccountDetailCombinationPosition::screenshot()
{
    initial(m_a, {position(mFirst, 0, 3, 30000, 250, 1500), position(mSecond, 1, 2, 20000, 0, 1000),
                  position(yLeg, 1, 1, 7000, -30, 700)});
    initial(m_b, {position(mFirst, 1, 1, 1000, -75.5, 300), position(mSecond, 0, 1, 900, 0, 300)});
    m_tab->table()->setCurrentCell(1, 0);
    m_tab->resize(700, 260);
    m_tab->show();
    // The window has to be exposed before it is grabbed, so that the picture shows it laid out at
    // the size set above.
    QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
    // The directory macro must be a string literal supplied by the build, because it is joined to
    // the file name by literal concatenation.
    QVERIFY(m_tab->grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/accountdetail_combination.png")));
}

QTEST_MAIN(TestAccountDetailCombinationPosition)
#include "tst_accountdetailcombinationposition.moc"
