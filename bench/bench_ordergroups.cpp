// Order groups: the in-memory look-up of an order's group over 10 000 rows, beside an indexed SQLite
// select of the same rows in the same run.
#include "db/mrvlocaldbmanager.h"
#include "service/mrvordergroupmanager.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

namespace {

constexpr int kRows = 10000;
constexpr int kGroupSize = 5;
constexpr qint64 kUser = 5000000001LL;

QString orderId(int n)
{
    return QStringLiteral("1|%1|%2").arg(n % 7).arg(100000 + n);
}

// config.db with kRows rows of one user in groups of kGroupSize, loaded into the manager once.
struct OrderGroupFixture {
    QTemporaryDir dir;
    OrderGroupFixture()
    {
        QDir::setCurrent(dir.path());
        MRVLocalDBManager::instance()->dbInit();
        QSqlDatabase db = QSqlDatabase::database();
        db.transaction();
        for (int n = 0; n < kRows; ++n)
            MRVOrderGroupManager::instance()->addOrder(QStringLiteral("grp-%1").arg(n / kGroupSize), orderId(n), 7000 + n % 50, kUser,
                                                       1 + n / kGroupSize);
        db.commit();
        QSqlQuery(db).exec(QStringLiteral("CREATE INDEX idx_order ON t_order_group (order_id)"));
        QSqlQuery(db).exec(QStringLiteral("CREATE INDEX idx_group ON t_order_group (order_group_id)"));
        MRVOrderGroupManager::instance()->login(kUser);
    }
};

OrderGroupFixture &fixture()
{
    static OrderGroupFixture f;
    return f;
}

void BM_OrderGroups_SameGroupOrders(benchmark::State &state)
{
    fixture();
    MRVOrderGroupManager *m = MRVOrderGroupManager::instance();
    int n = 0;
    for (auto _ : state) {
        const QList<MRVDBOrderGroup> rows = m->getSameGroupOrders(orderId(n));
        benchmark::DoNotOptimize(rows.size());
        n = (n + 7919) % kRows;
    }
}
BENCHMARK(BM_OrderGroups_SameGroupOrders)->Unit(benchmark::kMicrosecond);

// The baseline: the same rows from SQLite through the two indexes, read into the same records.
void BM_Baseline_IndexedSelectSameGroup(benchmark::State &state)
{
    fixture();
    QSqlQuery query(QSqlDatabase::database());
    query.prepare(QStringLiteral(
        "SELECT * FROM t_order_group WHERE order_group_id IN "
        "(SELECT order_group_id FROM t_order_group WHERE order_id = ?) ORDER BY id"));
    int n = 0;
    for (auto _ : state) {
        query.bindValue(0, orderId(n));
        query.exec();
        QList<MRVDBOrderGroup> rows;
        while (query.next()) {
            MRVDBOrderGroup r;
            r.id = query.value(0).toLongLong();
            r.orderGroupId = query.value(1).toString();
            r.orderId = query.value(2).toString();
            r.accountId = query.value(3).toLongLong();
            r.userId = query.value(4).toLongLong();
            r.tradingDay = query.value(5).toInt();
            rows.append(r);
        }
        benchmark::DoNotOptimize(rows.size());
        n = (n + 7919) % kRows;
    }
}
BENCHMARK(BM_Baseline_IndexedSelectSameGroup)->Unit(benchmark::kMicrosecond);

} // namespace
