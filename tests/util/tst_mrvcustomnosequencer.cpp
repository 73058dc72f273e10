// The process-wide stamps of the sends: never one twice, whatever the number of callers and
// threads, and the batch ids of the sends.
#include "util/mrvcustomnosequencer.h"
#include "util/mrvcustomnoutil.h"

#include <QSet>
#include <QThread>
#include <QtTest>

#include <atomic>

class TestCustomNoSequencer : public QObject
{
    Q_OBJECT
private slots:
    // The counting tests read the sequences from 0; a run draws its own start.
    void init() { MRVCustomNoSequencer::instance()->setSequenceStart(0); }
    void cleanup() { MRVCustomNoSequencer::instance()->setClock({}); }
    void countsWithinTheSecondAndMovesOnAfter128();
    void aRunsStartShiftsEverySecondsSequences();
    void aClockSetBackNeverRepeatsAStamp();
    void threadsNeverShareAStamp();
    void batchIdsAreDistinct();
};

void TestCustomNoSequencer::countsWithinTheSecondAndMovesOnAfter128()
{
    MRVCustomNoSequencer *s = MRVCustomNoSequencer::instance();
    // Frozen at 09:05:30 local time, a day later than any other test of this run uses.
    const QDateTime at(QDate(2126, 12, 16), QTime(9, 5, 30));
    s->setClock([at] { return at; });
    QSet<int> numbers;
    for (int i = 0; i < 300; ++i) {
        const MRVCustomNoStamp stamp = s->next();
        QVERIFY2(!numbers.contains(stamp.customNo(false)), qPrintable(QString::number(i)));
        numbers.insert(stamp.customNo(false));
        QCOMPARE(stamp.sequence, i % 128);
        QCOMPARE(stamp.second, 30 + i / 128);
        QCOMPARE(stamp.hour, 9);
        QCOMPARE(stamp.minute, 5);
        QCOMPARE(stamp.dayOfWeek, at.date().dayOfWeek());
    }
    // The clock reaching a second already used up continues after the last stamp.
    s->setClock([at] { return at.addSecs(1); });
    const MRVCustomNoStamp after = s->next();
    QCOMPARE(after.second, 32);
    QCOMPARE(after.sequence, 300 - 256);
    // A later second starts over.
    s->setClock([at] { return at.addSecs(5); });
    const MRVCustomNoStamp later = s->next();
    QCOMPARE(later.second, 35);
    QCOMPARE(later.sequence, 0);

    // A close's two legs: one stamp, the numbers differ in bit 0 only.
    QCOMPARE(later.customNo(true) ^ later.customNo(false), 1);
    int h = 0, m = 0, sec = 0;
    signed char day = 0, seq = 0;
    bool flag = false;
    MRVCustomNoUtil::parseCustomNo(later.customNo(true), &h, &m, &sec, &day, &seq, &flag);
    QCOMPARE(h, 9);
    QCOMPARE(sec, 35);
    QVERIFY(flag);
}

void TestCustomNoSequencer::aRunsStartShiftsEverySecondsSequences()
{
    MRVCustomNoSequencer *s = MRVCustomNoSequencer::instance();
    // Another terminal whose run started at 0 makes 0, 1, 2... in this second; this run, started
    // at 126, makes 126, 127, 0..., still 128 distinct numbers before the second is used up.
    s->setSequenceStart(126 + 128);
    QCOMPARE(s->sequenceStart(), 126);
    const QDateTime at(QDate(2129, 5, 7), QTime(14, 20, 0));
    s->setClock([at] { return at; });
    QSet<int> sequences;
    for (int i = 0; i < 128; ++i) {
        const MRVCustomNoStamp stamp = s->next();
        QCOMPARE(stamp.sequence, (126 + i) % 128);
        QCOMPARE(stamp.second, 0);
        sequences.insert(stamp.sequence);
    }
    QCOMPARE(sequences.size(), 128);
    const MRVCustomNoStamp next = s->next();
    QCOMPARE(next.second, 1);
    QCOMPARE(next.sequence, 126);
}

void TestCustomNoSequencer::aClockSetBackNeverRepeatsAStamp()
{
    MRVCustomNoSequencer *s = MRVCustomNoSequencer::instance();
    const QDateTime at(QDate(2127, 3, 3), QTime(10, 0, 0));
    s->setClock([at] { return at; });
    const MRVCustomNoStamp first = s->next();
    s->setClock([at] { return at.addSecs(-3); });
    const MRVCustomNoStamp second = s->next();
    QCOMPARE(second.second, first.second);
    QCOMPARE(second.sequence, first.sequence + 1);
}

void TestCustomNoSequencer::threadsNeverShareAStamp()
{
    MRVCustomNoSequencer *s = MRVCustomNoSequencer::instance();
    const QDateTime at(QDate(2128, 1, 4), QTime(11, 0, 0));
    s->setClock([at] { return at; });
    constexpr int perThread = 200;
    QVector<QVector<int>> seen(4);
    QList<QThread *> threads;
    for (int t = 0; t < seen.size(); ++t) {
        QVector<int> *mine = &seen[t];
        threads << QThread::create([s, mine] {
            for (int i = 0; i < perThread; ++i)
                mine->append(s->next().customNo(false));
        });
    }
    for (QThread *t : threads)
        t->start();
    for (QThread *t : threads) {
        QVERIFY(t->wait(30000));
        delete t;
    }
    QSet<int> all;
    for (const QVector<int> &v : seen) {
        for (int n : v)
            all.insert(n);
    }
    QCOMPARE(all.size(), seen.size() * perThread);
}

void TestCustomNoSequencer::batchIdsAreDistinct()
{
    MRVCustomNoSequencer *s = MRVCustomNoSequencer::instance();
    QSet<QString> ids;
    for (int i = 0; i < 50; ++i)
        ids.insert(s->nextBatchId());
    QCOMPARE(ids.size(), 50);
    // A run's ids carry its start and process, so another run of the day names its own.
    QVERIFY(s->nextBatchId().count(QLatin1Char('-')) >= 2);
}

QTEST_GUILESS_MAIN(TestCustomNoSequencer)
#include "tst_mrvcustomnosequencer.moc"
