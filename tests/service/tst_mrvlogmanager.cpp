/*
 * Feeds the one shared log thread from several threads and checks what its logReceived signal
 * gives back. The first case connects a direct receiver that appends to m_seen on the emitting
 * thread, and later cases read that list through seen() under the mutex. The manager and the list
 * outlive each case, so the order of the slots counts: the receiver has to be connected first, and
 * the case that ends the thread has to come last.
 */
#include "service/mrvlogmanager.h"

#include <QMutex>
#include <QMutexLocker>
#include <QtTest>

#include <ctime>

class TestLogManager : public QObject
{
    Q_OBJECT
private slots:
    void oneRunningInstance();
    void itemsLeaveInOrderOnTheLogThread();
    void readyItemsKeepTimeAndLevel();
    void stampIsTheExchangesTimeOfDay();
    void stopsOnRequest();

private:
    struct Seen
    {
        MRVLogManagerData data;
        QThread *thread;
    };
    QMutex m_mutex;
    QList<Seen> m_seen;
    // Returns a copy made under the lock, so a caller can walk it while the log thread goes on
    // appending.
    QList<Seen> seen()
    {
        QMutexLocker lock(&m_mutex);
        return m_seen;
    }
};

void TestLogManager::oneRunningInstance()
{
    MRVLogManager *manager = MRVLogManager::getInstance();
    QVERIFY(manager);
    QCOMPARE(MRVLogManager::getInstance(), manager);
    QVERIFY(manager->isRunning());
    // The direct connection runs the lambda on the emitting thread, which is how currentThread()
    // tells who sent the item and why the list needs a lock.
    connect(manager, &MRVLogManager::logReceived, this, [this](const MRVLogManagerData &data) {
        QMutexLocker lock(&m_mutex);
        m_seen.append({data, QThread::currentThread()});
    }, Qt::DirectConnection);
}

void TestLogManager::itemsLeaveInOrderOnTheLogThread()
{
    MRVLogManager *manager = MRVLogManager::getInstance();
    // A receiver on this thread gets queued copies, as the log view does.
    int queued = 0;
    bool queuedOnThisThread = true;
    QObject view;
    connect(manager, &MRVLogManager::logReceived, &view, [&](const MRVLogManagerData &) {
        ++queued;
        queuedOnThisThread = queuedOnThisThread && QThread::currentThread() == thread();
    });
    const int count = 100;
    QThread *producer = QThread::create([manager] {
        for (int i = 0; i < count; ++i)
            manager->addLog(LogWarning, QStringLiteral("worker %1").arg(i));
    });
    producer->start();
    // Levels run 0, 1, 2, 3 and round again, so "gui 6" must arrive with level 2.
    for (int i = 0; i < count; ++i)
        manager->addLog(i % 4, QStringLiteral("gui %1").arg(i));
    QVERIFY(producer->wait(5000));
    delete producer;
    QTRY_COMPARE(seen().size(), 2 * count);
    QTRY_COMPARE(queued, 2 * count);
    QVERIFY(queuedOnThisThread);

    // The two producers may interleave in any way; only the order within each one is checked, by
    // its own counter.
    int nextGui = 0, nextWorker = 0;
    for (const Seen &item : seen()) {
        QCOMPARE(item.thread, static_cast<QThread *>(manager));
        const QStringList parts = item.data.m_text.split(' ');
        if (parts.at(0) == QLatin1String("gui")) {
            QCOMPARE(parts.at(1).toInt(), nextGui);
            QCOMPARE(item.data.m_level, nextGui % 4);
            ++nextGui;
        } else {
            QCOMPARE(parts.at(1).toInt(), nextWorker++);
            QCOMPARE(item.data.m_level, int(LogWarning));
        }
        QVERIFY(!item.data.m_quitFlag);
    }
    QCOMPARE(nextGui, count);
    QCOMPARE(nextWorker, count);
}

void TestLogManager::readyItemsKeepTimeAndLevel()
{
    MRVLogManagerData data;
    QCOMPARE(data.m_level, int(LogError));
    QVERIFY(!data.m_quitFlag);
    // Stamped now; the difference is taken around the clock, so a run across midnight passes too.
    const int apart = qAbs(data.m_time.msecsTo(QDateTime::currentDateTimeUtc().addSecs(8 * 3600).time()));
    // The shorter way round the clock counts: 23:59:59 and 00:00:01 are 86398000 ms apart one way
    // and 2000 ms the other.
    QVERIFY(qMin(apart, 24 * 3600 * 1000 - apart) < 5000);
    data.m_time = QTime(9, 30, 0, 125);
    data.m_level = LogInfo;
    data.m_text = QStringLiteral("信息 item");
    {
        QMutexLocker lock(&m_mutex);
        m_seen.clear();
    }
    QVERIFY(MRVLogManager::getInstance()->addLogData(data));
    QTRY_COMPARE(seen().size(), 1);
    const MRVLogManagerData got = seen().at(0).data;
    QCOMPARE(got.m_time, QTime(9, 30, 0, 125));
    QCOMPARE(got.m_level, int(LogInfo));
    QCOMPARE(got.m_text, QStringLiteral("信息 item"));
}

// The stamp is the exchanges' time of day (China's, 8 hours from UTC), whatever the machine's zone.
void TestLogManager::stampIsTheExchangesTimeOfDay()
{
    const QByteArray zone = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    // In this POSIX form -8:30 means 8.5 hours ahead of UTC, so a stamp taken from local time
    // would be 30 minutes out, far beyond the 5 s allowed.
    qputenv("TZ", "XST-8:30");
    tzset();
    QTime stamp;
    QThread *reader = QThread::create([&] { stamp = MRVLogManagerData().m_time; });
    reader->start();
    QVERIFY(reader->wait(5000));
    delete reader;
    if (hadZone)
        qputenv("TZ", zone);
    else
        qunsetenv("TZ");
    tzset();
    // Taken around the clock.
    const QTime exchange = QDateTime::currentDateTimeUtc().addSecs(8 * 3600).time();
    const int apart = qAbs(exchange.msecsTo(stamp));
    QVERIFY2(qMin(apart, 24 * 3600 * 1000 - apart) < 5000, qPrintable(stamp.toString()));
}

void TestLogManager::stopsOnRequest()
{
    MRVLogManager *manager = MRVLogManager::getInstance();
    {
        QMutexLocker lock(&m_mutex);
        m_seen.clear();
    }
    manager->addLog(LogRecord, QStringLiteral("before"));
    manager->requestQuit();
    manager->addLog(LogRecord, QStringLiteral("after"));
    // Once the thread has ended nothing more can be appended, so the list is read below without
    // polling.
    QVERIFY(manager->wait(5000));
    QVERIFY(manager->isFinished());
    const QList<Seen> items = seen();
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.at(0).data.m_text, QStringLiteral("before"));
}

QTEST_GUILESS_MAIN(TestLogManager)
#include "tst_mrvlogmanager.moc"
