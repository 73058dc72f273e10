#include "quote/mrvquotemanager.h"
#include "quote/mrvquotevaluation.h"
#include "sim/simpeers.h"
#include "support/logcapture.h"
#include "support/snapshotsources.h"
#include "support/testworkspace.h"
#include "support/verboselines.h"
#include "connector/mrvcommandconnectorbase.h"

#include <QMutex>
#include <QThread>
#include <QtTest>

// The snapshot-then-backup fetch both roads value their positions with after login, against the
// simulated quote server: what each answer carries, on which thread it comes, and the roads' lines.
namespace {

struct Answer
{
    bool backup = false;
    QStringList codes;
    bool onCaller = false;
};

// The answers of one fetch, from whatever thread they come.
struct Answers
{
    QMutex mutex;
    QList<Answer> list;
    int size()
    {
        QMutexLocker lock(&mutex);
        return list.size();
    }
    Answer at(int i)
    {
        QMutexLocker lock(&mutex);
        return list.at(i);
    }
};

QString lineWith(const LogCapture &log, const QString &text)
{
    for (const QString &line : log.lines()) {
        if (line.contains(text))
            return line;
    }
    return QString();
}

bool noExchangeLeft()
{
    return MRVCommandConnectorBase::liveConnectors() == 0 && MRVCommandConnectorBase::liveWorkerThreads() == 0;
}

} // namespace

Q_DECLARE_METATYPE(MRVAccountRoad)

class TestQuoteSnapshotFetch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void snapshotThenBackup_data();
    void snapshotThenBackup();
    void aGoneReceiverEndsTheFetch_data() { snapshotThenBackup_data(); }
    void aGoneReceiverEndsTheFetch();
    void valueSnapshot_data();
    void valueSnapshot();

private:
    TestWorkspace m_workspace;
    sim::SimPeers m_peers;
    QMutex m_requestsMutex;
    QList<QPair<bool, QStringList>> m_requests; // (backup, ids) as the server received them
};

void TestQuoteSnapshotFetch::initTestCase()
{
    QVERIFY(m_workspace.isValid());
    m_peers.start();
    // The snapshot source knows ag2406, the backup source sc2403; zz2499 is known to neither.
    m_peers.quote().setSnapshotHandler(snapshotSources({{QStringLiteral("ag2406"), 5900.0f}},
                                                       {{QStringLiteral("sc2403"), 560.5f}},
                                                       [this](const QStringList &ids, bool backup) {
                                                           QMutexLocker lock(&m_requestsMutex);
                                                           m_requests.append(qMakePair(backup, ids));
                                                       }));
    // Only the quote server's address is needed: the requests go on connections of their own.
    MRVQuoteManager *quotes = MRVQuoteManager::getInstance();
    quotes->init();
    quotes->startQuote(QStringLiteral("127.0.0.1"), m_peers.ports().quote);
    QTRY_COMPARE(quotes->getQuotePort(), int(m_peers.ports().quote));
}

void TestQuoteSnapshotFetch::cleanupTestCase()
{
    QTRY_VERIFY(noExchangeLeft());
}

void TestQuoteSnapshotFetch::snapshotThenBackup_data()
{
    QTest::addColumn<MRVAccountRoad>("road");
    QTest::addColumn<QString>("backupLine"); // the road's line for the ids sent to the backup source
    QTest::addColumn<QString>("level");
    QTest::newRow("cloud") << MRVAccountRoad::Cloud
                           << QStringLiteral("获取行情快照操作失败，试图获取backup行情数据。合约数量为2")
                           << QStringLiteral("ERROR");
    QTest::newRow("local") << MRVAccountRoad::Local
                           << QStringLiteral("获取行情快照操作失败，获取backup行情数据。合约数量为2")
                           << QStringLiteral("INFO");
}

void TestQuoteSnapshotFetch::snapshotThenBackup()
{
    QFETCH(MRVAccountRoad, road);
    QFETCH(QString, backupLine);
    QFETCH(QString, level);
    {
        QMutexLocker lock(&m_requestsMutex);
        m_requests.clear();
    }
    LogCapture log;
    Answers answers;
    QThread *caller = QThread::currentThread();
    MRVQuoteValuation::fetchSnapshot(
        road, {QStringLiteral("ag2406"), QStringLiteral("sc2403"), QStringLiteral("zz2499")}, 2000,
        [&answers, caller](const QList<FetchQuoteItem> &items, bool backup) {
            Answer a;
            a.backup = backup;
            for (const FetchQuoteItem &item : items) {
                if (!item.quote.m_instrumentCode.isEmpty())
                    a.codes << item.quote.m_instrumentCode;
            }
            a.onCaller = QThread::currentThread() == caller;
            QMutexLocker lock(&answers.mutex);
            answers.list << a;
            return true;
        });
    QTRY_COMPARE(answers.size(), 2);
    QTRY_VERIFY(noExchangeLeft());
    QCOMPARE(answers.size(), 2);
    // The cloud trader's thread runs the exchanges; the local unit's cannot, so workers answer.
    const bool onCaller = road == MRVAccountRoad::Cloud;
    QCOMPARE(answers.at(0).backup, false);
    QCOMPARE(answers.at(0).codes, QStringList{QStringLiteral("ag2406")});
    QCOMPARE(answers.at(0).onCaller, onCaller);
    QCOMPARE(answers.at(1).backup, true);
    QCOMPARE(answers.at(1).codes, QStringList{QStringLiteral("sc2403")});
    QCOMPARE(answers.at(1).onCaller, onCaller);

    // Once to each source; the backup only for what the snapshot lacked.
    QMutexLocker lock(&m_requestsMutex);
    QCOMPARE(m_requests.size(), 2);
    QCOMPARE(m_requests.at(1).first, true);
    QCOMPARE(m_requests.at(1).second, (QStringList{QStringLiteral("sc2403"), QStringLiteral("zz2499")}));
    const QString line = lineWith(log, backupLine);
    QVERIFY2(line.contains(level), qPrintable(line));
}

void TestQuoteSnapshotFetch::aGoneReceiverEndsTheFetch()
{
    QFETCH(MRVAccountRoad, road);
    {
        QMutexLocker lock(&m_requestsMutex);
        m_requests.clear();
    }
    QAtomicInt answers = 0;
    MRVQuoteValuation::fetchSnapshot(road, {QStringLiteral("ag2406"), QStringLiteral("sc2403")}, 2000,
                                     [&answers](const QList<FetchQuoteItem> &, bool) {
                                         answers.ref();
                                         return false; // the trader or unit is gone
                                     });
    QTRY_COMPARE(int(answers), 1);
    QTRY_VERIFY(noExchangeLeft());
    QCOMPARE(int(answers), 1);
    QMutexLocker lock(&m_requestsMutex);
    QCOMPARE(m_requests.size(), 1); // no backup request
}

void TestQuoteSnapshotFetch::valueSnapshot_data()
{
    QTest::addColumn<MRVAccountRoad>("road");
    QTest::addColumn<QStringList>("valued"); // "id price option" per call
    // Snapshot items are futures on the cloud road; the local road values options as options.
    QTest::newRow("cloud") << MRVAccountRoad::Cloud
                           << QStringList{QStringLiteral("rb2405 3600 0"), QStringLiteral("m2405-C-3000 41 0")};
    QTest::newRow("local") << MRVAccountRoad::Local
                           << QStringList{QStringLiteral("rb2405 3600 0"), QStringLiteral("m2405-C-3000 41 1")};
}

void TestQuoteSnapshotFetch::valueSnapshot()
{
    QFETCH(MRVAccountRoad, road);
    QFETCH(QStringList, valued);
    QList<FetchQuoteItem> items;
    for (const auto &[id, last] : {qMakePair(QStringLiteral("rb2405"), 3600.f), qMakePair(QString(), 1.f),
                                   qMakePair(QStringLiteral("m2405-C-3000"), 41.f)}) {
        FetchQuoteItem item; // an item without a code: no snapshot came for it
        item.quote.m_instrumentCode = id;
        item.quote.m_lastPrice = last;
        items << item;
    }
    LogCapture log;
    QStringList calls;
    auto value = [&calls](const QString &id, float price, bool option) {
        calls << QStringLiteral("%1 %2 %3").arg(id).arg(double(price)).arg(int(option));
        return option;
    };
    QCOMPARE(MRVQuoteValuation::valueSnapshot(road, items, true, value), road == MRVAccountRoad::Local);
    QCOMPARE(calls, valued);
    // One line per answer at INFO on both roads, whatever the number of instruments; the line per
    // instrument only in the verbose log, and nothing at ERROR: a valuation is no fault.
    const QString perInstrument = QStringLiteral("直接获取backup行情。更新持仓合约rb2405的盈亏:3600");
    QCOMPARE(log.lines().size(), 1);
    const QString line = lineWith(log, QStringLiteral("直接获取backup行情。更新了2个持仓合约的盈亏"));
    QVERIFY2(line.contains(QLatin1String(" INFO ")), qPrintable(log.lines().join(QLatin1Char('\n'))));
    QVERIFY(lineWith(log, perInstrument).isEmpty());
    log.clear();
    calls.clear();
    const VerboseLines verbose;
    MRVQuoteValuation::valueSnapshot(road, items, true, value);
    QCOMPARE(calls, valued);
    QVERIFY(!lineWith(log, perInstrument).isEmpty());
    for (const QString &l : log.lines())
        QVERIFY2(!l.contains(QLatin1String(" ERROR ")), qPrintable(l));
}

QTEST_GUILESS_MAIN(TestQuoteSnapshotFetch)
#include "tst_quotesnapshotfetch.moc"
