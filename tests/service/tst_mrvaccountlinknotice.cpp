#include "service/mrvaccountlinknotice.h"

#include "../manager/userlogrecorder.h"

#include <QtTest>

#include <thread>

class TestMRVAccountLinkNotice : public QObject
{
    Q_OBJECT
private slots:
    void batchedReportsArriveTogetherInTheirOrder();
    void saidElsewhereKeepsADropOutUntilCleared();
};

// Reports made under a batch on a thread of its own, as the trader manager's stop loop makes them,
// all arrive, in their order: a report lost or run out of turn would say a return or no line.
void TestMRVAccountLinkNotice::batchedReportsArriveTogetherInTheirOrder()
{
    UserLogRecorder log;
    std::thread worker([] {
        const MRVAccountLinkNotice::Batch outer;
        MRVAccountLinkNotice::linkDropped(QStringLiteral("1"), QStringLiteral("acct-a"));
        {
            const MRVAccountLinkNotice::Batch inner;
            // The user stops the dropped account: its next login is no return.
            MRVAccountLinkNotice::linkStopped(QStringLiteral("1"));
        }
        MRVAccountLinkNotice::linkUp(QStringLiteral("1"), QStringLiteral("acct-a"));
        MRVAccountLinkNotice::linkDropped(QStringLiteral("2"), QStringLiteral("acct-b"));
        MRVAccountLinkNotice::linkUp(QStringLiteral("2"), QStringLiteral("acct-b"));
    });
    worker.join();
    QTRY_VERIFY_WITH_TIMEOUT(log.lines().size() >= 2, 20000);
    QCOMPARE(log.lines(), (QStringList{QStringLiteral("3:账号acct-a、acct-b的连接已断开"),
                                      QStringLiteral("1:账号acct-b已重新连接")}));
}

// An account whose keeper says its drop in its own words is left out of the line, and is in it
// again once that is cleared.
void TestMRVAccountLinkNotice::saidElsewhereKeepsADropOutUntilCleared()
{
    UserLogRecorder log;
    MRVAccountLinkNotice::setSaidElsewhere(QStringLiteral("7"), true);
    MRVAccountLinkNotice::linkDropped(QStringLiteral("7"), QStringLiteral("acct-kept"));
    MRVAccountLinkNotice::setSaidElsewhere(QStringLiteral("8"), true);
    MRVAccountLinkNotice::setSaidElsewhere(QStringLiteral("8"), false);
    MRVAccountLinkNotice::linkDropped(QStringLiteral("8"), QStringLiteral("acct-said"));
    QTRY_VERIFY_WITH_TIMEOUT(!log.lines().isEmpty(), 20000);
    QCOMPARE(log.lines(), QStringList{QStringLiteral("3:账号acct-said的连接已断开")});
}

QTEST_GUILESS_MAIN(TestMRVAccountLinkNotice)
#include "tst_mrvaccountlinknotice.moc"
