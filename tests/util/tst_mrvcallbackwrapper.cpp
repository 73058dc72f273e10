/*
 * Checks on which thread a finished command's callback runs and that the wrapper cleans up after
 * itself. Each test creates a wrapper with a result and usually a callback, calls emitCallback()
 * from a thread other than the creating one, and waits until the result's destructor sets a flag.
 * The callback has to be queued to the creating thread, so that thread needs a running event loop.
 * Result and wrapper must go away even when the callback is skipped.
 */
#include "util/mrvbasecommandresult.h"
#include "util/mrvapplicationquitting.h"
#include "util/mrvcallbackwrapper.h"

#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {
// A result that tells when it is deleted.
class TrackedResult : public MRVBaseCommandResult
{
public:
    explicit TrackedResult(std::atomic<bool> *deleted)
        : m_deleted(deleted)
    {}
    ~TrackedResult() override { m_deleted->store(true); }
    int payload = 0;

private:
    // Not owned: the flag is a local of the test, so it has to outlive the result.
    std::atomic<bool> *m_deleted;
};
} // namespace

class TestCallbackWrapper : public QObject
{
    Q_OBJECT
private slots:
    // The flag is shared by the whole process and a failed check leaves its test early, so it is
    // reset here after each row.
    void cleanup() { applicationQuitting.store(0); }
    void completionRunsOnTheCreatingThread();
    void completionRunsOnAWorkerThreadThatCreatedIt();
    void noCompletionWhileQuitting_data();
    void noCompletionWhileQuitting();
};

void TestCallbackWrapper::completionRunsOnTheCreatingThread()
{
    std::atomic<bool> deleted{false};
    QThread *ranOn = nullptr;
    int seen = -1;
    auto *wrapper = new MRVCallbackWrapper(nullptr);
    wrapper->m_result = new TrackedResult(&deleted);
    wrapper->m_callback = [&](MRVBaseCommandResult *result) {
        ranOn = QThread::currentThread();
        seen = static_cast<TrackedResult *>(result)->payload;
        result->code = -999;
    };
    // Turns null when the wrapper is destroyed, which a plain pointer could not show.
    QPointer<MRVCallbackWrapper> alive(wrapper);

    // The worker fills the result and emits, as the trader manager's thread does.
    std::unique_ptr<QThread> worker(QThread::create([wrapper] {
        static_cast<TrackedResult *>(wrapper->m_result)->payload = 42;
        wrapper->emitCallback();
    }));
    worker->start();
    QVERIFY(worker->wait(5000));
    QCOMPARE(ranOn, nullptr); // queued, not run on the worker
    // QTRY_VERIFY runs this thread's event loop while it waits; only then can the queued callback
    // run.
    QTRY_VERIFY(deleted.load());
    QCOMPARE(ranOn, QThread::currentThread());
    QCOMPARE(seen, 42);
    QVERIFY(alive.isNull());
}

void TestCallbackWrapper::completionRunsOnAWorkerThreadThatCreatedIt()
{
    QThread requester;
    requester.start();
    std::atomic<bool> deleted{false};
    std::atomic<QThread *> ranOn{nullptr};
    MRVCallbackWrapper *wrapper = nullptr;
    QObject context;
    context.moveToThread(&requester);
    // Runs on the requester's thread, so the wrapper belongs there. The blocking call makes sure
    // that wrapper is set before it is used below.
    QMetaObject::invokeMethod(&context, [&] {
        wrapper = new MRVCallbackWrapper(nullptr);
        wrapper->m_result = new TrackedResult(&deleted);
        wrapper->m_callback = [&](MRVBaseCommandResult *) { ranOn.store(QThread::currentThread()); };
    }, Qt::BlockingQueuedConnection);
    wrapper->emitCallback(); // from this (the GUI) thread
    QTRY_VERIFY(deleted.load());
    QCOMPARE(ranOn.load(), &requester);
    // The thread has to end before its QThread object is destroyed, which is fatal while it still
    // runs.
    requester.quit();
    QVERIFY(requester.wait(5000));
}

void TestCallbackWrapper::noCompletionWhileQuitting_data()
{
    QTest::addColumn<int>("quitting");
    QTest::addColumn<bool>("withCallback");
    QTest::addColumn<bool>("called");
    QTest::newRow("quitting") << 1 << true << false;
    QTest::newRow("empty completion") << 0 << false << false;
    QTest::newRow("quitting, empty completion") << 1 << false << false;
    // The control row: the callback runs only when it is set and the program is not quitting.
    QTest::newRow("running") << 0 << true << true;
}

void TestCallbackWrapper::noCompletionWhileQuitting()
{
    QFETCH(int, quitting);
    QFETCH(bool, withCallback);
    QFETCH(bool, called);
    std::atomic<bool> deleted{false};
    bool ran = false;
    auto *wrapper = new MRVCallbackWrapper(nullptr);
    wrapper->m_result = new TrackedResult(&deleted);
    if (withCallback)
        wrapper->m_callback = [&ran](MRVBaseCommandResult *) { ran = true; };
    QPointer<MRVCallbackWrapper> alive(wrapper);
    applicationQuitting.store(quitting);
    std::unique_ptr<QThread> worker(QThread::create([wrapper] { wrapper->emitCallback(); }));
    worker->start();
    QVERIFY(worker->wait(5000));
    // Waiting for the deletion first makes ran final; read earlier, a false might only mean that
    // the callback had not run yet.
    QTRY_VERIFY(deleted.load());
    QVERIFY(alive.isNull());
    QCOMPARE(ran, called);
}

QTEST_GUILESS_MAIN(TestCallbackWrapper)
#include "tst_mrvcallbackwrapper.moc"
