// The click-price window's per-account records: the working-order index against a plain recount
// over every kind of change, and the record rules the ladder's refreshes follow.
#include "form/clickprice/clickpriceaccountrecords.h"
#include "manager/mrvmetatypes.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

const QStringList instruments{"rb2405", "rb2410", "cu2403"};

MRVOrderModel order(const QString &id, const QString &instrument, int direction, int status, int left)
{
    MRVOrderModel o;
    o.m_orderID = id;
    o.m_instrumentCode = instrument;
    o.m_directionType = direction;
    o.orderStatus = status;
    o.volumnLeft = left;
    o.m_price = 3800 + left;
    return o;
}

// What the index must give: the instrument's working orders, walked in full.
QVector<int> recount(const ClickPriceOrderRecord &r, const QString &instrument)
{
    QVector<int> working;
    for (int i = 0; i < r.orders.size(); ++i) {
        const MRVOrderModel &o = r.orders.at(i);
        if (o.m_instrumentCode == instrument && (o.orderStatus == 0 || o.orderStatus == 1))
            working << i;
    }
    return working;
}

// What the price sums must give: the same working orders summed per price, the first met owning it.
void checkSums(const ClickPriceOrderRecord &r, const QString &instrument)
{
    QHash<float, ClickPriceOrderRecord::PriceSum> expected;
    QPair<int, int> left(0, 0);
    for (int i : recount(r, instrument)) {
        const MRVOrderModel &o = r.orders.at(i);
        ClickPriceOrderRecord::PriceSum &sum = expected[float(o.m_price)];
        if (sum.count++ == 0) {
            sum.firstIndex = i;
            sum.firstDirection = o.m_directionType;
        }
        sum.left[o.m_directionType] += o.volumnLeft;
        (o.m_directionType == 0 ? left.first : left.second) += o.volumnLeft;
    }
    const QHash<float, ClickPriceOrderRecord::PriceSum> *sums = r.priceSumsOf(instrument);
    QCOMPARE(sums ? sums->size() : 0, expected.size());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        QVERIFY(sums->contains(it.key()));
        const ClickPriceOrderRecord::PriceSum &got = sums->value(it.key());
        QCOMPARE(got.count, it->count);
        QCOMPARE(got.firstIndex, it->firstIndex);
        QCOMPARE(got.firstDirection, it->firstDirection);
        QCOMPARE(got.left[0], it->left[0]);
        QCOMPARE(got.left[1], it->left[1]);
    }
    QCOMPARE(r.workingLeft(instrument), left);
}

} // namespace

class TestClickPriceAccountRecords : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { registerSharedMetaTypes(); }
    void indexFollowsEveryChange();
    void refreshRules();
    void markersMergeAccounts();
};

void TestClickPriceAccountRecords::indexFollowsEveryChange()
{
    // Appends, replacements (working to finished and back, another instrument), order errors of
    // each source and whole lists, in a long seeded run; ids repeat so that the first one counts.
    QRandomGenerator random(4711);
    ClickPriceOrderRecord r;
    const auto any = [&random] {
        return order(QString::number(random.bounded(40)), instruments.at(random.bounded(instruments.size())),
                     random.bounded(2), random.bounded(6), random.bounded(1, 5));
    };
    for (int step = 0; step < 3000; ++step) {
        const int kind = random.bounded(100);
        if (kind < 40) {
            r.append(any());
        } else if (kind < 80) {
            const MRVOrderModel o = any();
            int first = -1;
            for (int i = 0; i < r.orders.size() && first < 0; ++i)
                first = r.orders.at(i).m_orderID == o.m_orderID ? i : -1;
            QCOMPARE(r.replace(o), first >= 0);
            if (first >= 0)
                QCOMPARE(r.orders.at(first).orderStatus, o.orderStatus);
        } else if (kind < 95) {
            r.applyError(TradeOrderErrorSourceType(random.bounded(1, 5)), any());
        } else {
            QList<MRVOrderModel> list;
            for (int k = random.bounded(30); k > 0; --k)
                list << any();
            r.setOrders(list);
        }
        for (const QString &instrument : instruments) {
            const QVector<int> *indexed = r.workingOf(instrument);
            QCOMPARE(indexed ? *indexed : QVector<int>(), recount(r, instrument));
            checkSums(r, instrument);
            if (QTest::currentTestFailed())
                return;
        }
    }
}

void TestClickPriceAccountRecords::refreshRules()
{
    MRVHttpAccount ticked;
    ticked.id = 1;
    MRVHttpAccount other;
    other.id = 2;
    MRVTraderDataManager::TraderData a;
    a.account = ticked;
    a.checked = true;
    MRVTraderDataManager::TraderData b;
    b.account = other;
    ClickPriceAccountRecords records;
    records.syncOrderAccounts({ticked, other});
    records.syncPositionAccounts({ticked, other});
    records.selectOrders({ticked});
    records.selectPositions({ticked});

    // Every account counts on the captions, ticked or not: its initial list, new and changed
    // orders refresh.
    const MRVOrderModel buy = order(QStringLiteral("1"), QStringLiteral("rb2405"), 0, 1, 2);
    QVERIFY(records.orderChanged(b, {buy}, MRVTraderDataManager::OrderChangeAll));
    QVERIFY(records.orderChanged(a, {}, MRVTraderDataManager::OrderChangeAll));
    QVERIFY(records.orderChanged(b, {order(QStringLiteral("2"), QStringLiteral("rb2405"), 1, 0, 3)},
                                 MRVTraderDataManager::OrderChangeAdded));
    QVERIFY(!records.orderChanged(b, {}, MRVTraderDataManager::OrderChangeAdded));
    QVERIFY(!records.orderChanged(b, {order(QStringLiteral("9"), QStringLiteral("rb2405"), 0, 0, 1)},
                                  MRVTraderDataManager::OrderChangeUpdated));
    QVERIFY(!records.orderChanged(b, {buy}, MRVTraderDataManager::OrderChangeType(7)));
    QCOMPARE(records.workingVolumes(QStringLiteral("rb2405")), qMakePair(2, 3));
    QCOMPARE(records.cancelTargets(QStringLiteral("rb2405"), ClickPriceAccountRecords::anyDirection).size(), 2);
    const float price = 3802;
    QCOMPARE(records.cancelTargets(QStringLiteral("rb2405"), 0, &price).size(), 1);
    QCOMPARE(records.cancelTargets(QStringLiteral("rb2405"), 1, &price).size(), 0);

    // A cancel of an account the window does not track changes nothing and makes no record.
    MRVTraderDataManager::TraderData stranger;
    stranger.account.id = 3;
    QVERIFY(!records.orderAction(stranger, buy));
    QVERIFY(!records.findOrderRecord(3));
    // A rejection of an untracked account makes an unticked record.
    QVERIFY(!records.orderError(stranger, OrderErrorSourceExchangeCheck, buy));
    QVERIFY(records.findOrderRecord(3) && !records.findOrderRecord(3)->selected);

    // Positions: every kind refreshes a ticked account's ladder, a whole-list replacement included;
    // the decision reads the listed accounts only.
    MRVInvestorPositionModel shortRb;
    shortRb.m_instrumentID = QStringLiteral("rb2405");
    shortRb.m_directionType = 1;
    QVERIFY(records.positionChanged(a, {shortRb}, MRVTraderDataManager::PositionChangeReplaced));
    QVERIFY(!records.positionChanged(b, {shortRb}, MRVTraderDataManager::PositionChangeReplaced));
    QVERIFY(records.holds({1}, QStringLiteral("rb2405"), 1));
    QVERIFY(!records.holds({1}, QStringLiteral("rb2405"), 0));
    QVERIFY(records.holds({2}, QStringLiteral("rb2405"), 1));
    QVERIFY(!records.holds({5}, QStringLiteral("rb2405"), 1));

    // An edited account that is not tracked gets a position record but no order record.
    MRVHttpAccount edited;
    edited.id = 4;
    records.updateOrderAccount(edited);
    records.updatePositionAccount(edited);
    QVERIFY(!records.findOrderRecord(4));
    QVERIFY(records.findPositionRecord(4));
    // Leaving the hub's list takes both records.
    records.syncOrderAccounts({ticked});
    records.syncPositionAccounts({ticked});
    QVERIFY(!records.findOrderRecord(2) && !records.findPositionRecord(2) && !records.findPositionRecord(4));
    QCOMPARE(records.workingVolumes(QStringLiteral("rb2405")), qMakePair(0, 0));
}

void TestClickPriceAccountRecords::markersMergeAccounts()
{
    // Two accounts: the first order met at a price (first account first) owns it and its side's
    // contracts of every account add up; the other side, another instrument and finished orders
    // add nothing; a sum of 0 stays a marker of 0.
    MRVTraderDataManager::TraderData a;
    a.account.id = 1;
    MRVTraderDataManager::TraderData b;
    b.account.id = 2;
    ClickPriceAccountRecords records;
    records.syncOrderAccounts({a.account, b.account});
    auto at = [](const QString &id, double price, int direction, int left, int status,
                 const QString &instrument = QStringLiteral("rb2405")) {
        MRVOrderModel o = order(id, instrument, direction, status, left);
        o.m_price = price;
        return o;
    };
    records.orderChanged(a, {at("1", 3898, 0, 2, 0), at("2", 3902, 1, 4, 0), at("3", 3897, 0, 3, 2)},
                         MRVTraderDataManager::OrderChangeAll);
    records.orderChanged(b, {at("1", 3898, 1, 5, 0), at("2", 3898, 0, 1, 1), at("3", 3902, 1, 1, 0, "rb2410"),
                             at("4", 3896, 0, 0, 0), at("5", 3895, 1, 3, 3), at("6", 3894, 1, 2, 1)},
                         MRVTraderDataManager::OrderChangeAll);
    const MRVClickPriceOrderListMainView::Markers m = records.markers(QStringLiteral("rb2405"));
    QCOMPARE(m.size(), 4);
    QCOMPARE(m.value(3898).direction, 0);
    QCOMPARE(m.value(3898).volumeLeft, 3);
    QCOMPARE(m.value(3902).direction, 1);
    QCOMPARE(m.value(3902).volumeLeft, 4);
    QCOMPARE(m.value(3896).volumeLeft, 0);
    QCOMPARE(m.value(3894).direction, 1);
    QCOMPARE(m.value(3894).volumeLeft, 2);
    QVERIFY(!m.contains(3897) && !m.contains(3895));
    QCOMPARE(records.workingVolumes(QStringLiteral("rb2405")), qMakePair(3, 11));
    // The owner finishing hands the price to the next working order there: b's sell of 5.
    records.orderChanged(a, {at("1", 3898, 0, 2, 2)}, MRVTraderDataManager::OrderChangeUpdated);
    QCOMPARE(records.markers(QStringLiteral("rb2405")).value(3898).direction, 1);
    QCOMPARE(records.markers(QStringLiteral("rb2405")).value(3898).volumeLeft, 5);
}

QTEST_MAIN(TestClickPriceAccountRecords)
#include "tst_clickpriceaccountrecords.moc"
