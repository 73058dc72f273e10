// The silence judgement of a long connection: heartbeats in a row without a frame, where a tick
// its own thread delivered late is no evidence against the peer.
#include "util/mrvheartbeatwatch.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {
// Lets more than ms pass on the clock the watch reads.
void pass(int ms)
{
    QElapsedTimer t;
    t.start();
    while (!t.hasExpired(ms))
        QTest::qWait(1);
}
} // namespace

class TestHeartbeatWatch : public QObject
{
    Q_OBJECT
private slots:
    void silentAfterTheLimitOfOnTimeTicks();
    void lateTicksAreNotCounted();
};

void TestHeartbeatWatch::silentAfterTheLimitOfOnTimeTicks()
{
    MRVHeartbeatWatch watch;
    watch.restart(3600000); // every tick comes on time
    QVERIFY(!watch.tick(3));
    QVERIFY(!watch.tick(3));
    QVERIFY(!watch.tick(3));
    watch.frameArrived();
    for (int i = 0; i < 3; ++i)
        QVERIFY(!watch.tick(3));
    QVERIFY(watch.tick(3));
    // No limit, no judgement.
    watch.restart(3600000);
    for (int i = 0; i < 10; ++i)
        QVERIFY(!watch.tick(0));
}

void TestHeartbeatWatch::lateTicksAreNotCounted()
{
    // Each tick comes more than twice the interval after the previous one: the thread was busy.
    MRVHeartbeatWatch watch;
    watch.restart(1);
    for (int i = 0; i < 6; ++i) {
        pass(5);
        QVERIFY(!watch.tick(1));
    }
    QCOMPARE(watch.unanswered(), 0);
}

QTEST_GUILESS_MAIN(TestHeartbeatWatch)
#include "tst_mrvheartbeatwatch.moc"
