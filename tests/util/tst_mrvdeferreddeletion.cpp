// Objects handed to the deferred deletion under a batch go together, after the outermost batch,
// where each deleteLater of its own would have gone.
#include "util/mrvdeferreddeletion.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QtTest>

class TestDeferredDeletion : public QObject
{
    Q_OBJECT
private slots:
    void batchedObjectsGoTogetherAfterTheOutermost();
    void withoutABatchEachGoesByItself();
};

namespace {
void runDeferredDeletions()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

void TestDeferredDeletion::batchedObjectsGoTogetherAfterTheOutermost()
{
    QPointer<QObject> a = new QObject;
    QPointer<QObject> b = new QObject;
    {
        const MRVDeferredDeletion outer;
        MRVDeferredDeletion::deleteLater(a);
        {
            const MRVDeferredDeletion inner;
            MRVDeferredDeletion::deleteLater(b);
        }
        runDeferredDeletions();
        QVERIFY(a && b);
        // One holder for both: one post, not one each.
        QVERIFY(a->parent());
        QCOMPARE(b->parent(), a->parent());
    }
    QVERIFY(a && b);
    runDeferredDeletions();
    QVERIFY(!a);
    QVERIFY(!b);
}

void TestDeferredDeletion::withoutABatchEachGoesByItself()
{
    QPointer<QObject> a = new QObject;
    MRVDeferredDeletion::deleteLater(a);
    QVERIFY(a);
    QVERIFY(!a->parent());
    runDeferredDeletions();
    QVERIFY(!a);
}

QTEST_GUILESS_MAIN(TestDeferredDeletion)
#include "tst_mrvdeferreddeletion.moc"
