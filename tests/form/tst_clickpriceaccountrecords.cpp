// The click-price window's per-account records: the working-order index against a plain recount
// over every kind of change, and the record rules the ladder's refreshes follow.
#include "form/clickpriceaccountrecords.h"
#include "model/mrvmetatypes.h"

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

} // namespace

class TestClickPriceAccountRecords : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { registerSharedMetaTypes(); }
    void indexFollowsEveryChange();
    void refreshRules();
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

    // An initial list refreshes only a ticked account; new and changed orders always.
    const MRVOrderModel buy = order(QStringLiteral("1"), QStringLiteral("rb2405"), 0, 1, 2);
    QVERIFY(!records.orderChanged(b, {buy}, MRVTraderDataManager::OrderChangeAll));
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

QTEST_MAIN(TestClickPriceAccountRecords)
#include "tst_clickpriceaccountrecords.moc"
