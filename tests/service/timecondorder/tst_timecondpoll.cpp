#include "db/mrvlocaldbmanager.h"
#include "service/mrvusermanager.h"
#include "service/timecondorder/mrvtimecondorderpoller.h"
#include "service/timecondorder/mrvusertimecondordermanager.h"
#include "manager/userlogrecorder.h"
#include "sim/usercentretimerules.h"
#include "support/testworkspace.h"
#include "support/userpeer.h"
#include "rest/mrvhttptimecondorder.h"

#include <QElapsedTimer>

#include <algorithm>
#include <QSignalSpy>
#include <QtTest>

namespace {

const QDate day(2024, 1, 2);

MRVTimeCondOrderRule newRule(const QString &instrument, const QString &time)
{
    MRVTimeCondOrderRule r;
    r.userId = UserPeer::userIdValue;
    r.accountId = 2;
    r.instrumentId = instrument;
    r.time = time;
    r.triggerPrice = 0;
    r.volume = 1;
    return r;
}

} // namespace

// The trigger polls against the simulated user centre, whose clock fires the rules.
class TestTimeCondPoll : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pollBeforeLoadFindsNothing();
    void failedLoadIsReported();
    void failedPollsAreSaid();
    void aLoginTakenOverElsewhereIsSaidOnce();
    void triggeredRulesReportedOnce();
    void pollerNeverBlocksTheGuiThread();
    void refreshCopiesTheTriggeredStateIntoTheCache();
    void aFiredRuleStaysFiredInTheCache();

private:
    TestWorkspace m_workspace; // the login's order groups keep their database here
    UserPeer *m_peer = nullptr;
};

void TestTimeCondPoll::initTestCase()
{
    qRegisterMetaType<QList<MRVTimeCondOrderRule>>("QList<MRVTimeCondOrderRule>");
    // The store a login's order groups are read from, as the start-up opens it: without it the
    // groups would say in the log view that it is unavailable.
    QVERIFY(MRVLocalDBManager::instance()->dbInit());
}

void TestTimeCondPoll::init()
{
    m_peer = new UserPeer;
    QVERIFY(m_peer->start());
    MRVUserManager::instance()->login(UserPeer::userIdValue, "demo", m_peer->token, QString());
    MRVUserManager::instance()->stopRefreshTimer();
    sim::setUserCentreClock(m_peer->server, QDateTime(day, QTime(9, 0)));
}

void TestTimeCondPoll::cleanup()
{
    MRVUserManager::instance()->logout();
    delete m_peer;
    m_peer = nullptr;
}

void TestTimeCondPoll::pollBeforeLoadFindsNothing()
{
    // No user id yet (none loaded, or the last login's forgotten): the request ends in an empty
    // segment and fails; nothing is logged.
    UserLogRecorder userLog;
    MRVUserTimeCondOrderManager *cache = MRVUserTimeCondOrderManager::instance();
    cache->clear();
    QVERIFY(cache->getTriggeredTimeCondOrderRules().isEmpty());
    QVERIFY(cache->getTriggeredTimeRangeCondOrderRules().isEmpty());
    QVERIFY(m_peer->server.requestLog().join('\n').contains("getLastTimeCondOrderRule/ "));
    // The log thread keeps the order of its lines: once a marker logged now has arrived, anything
    // the polls logged would have too.
    MRVLogManager::getInstance()->addLog(1, QStringLiteral("marker"));
    QTRY_VERIFY(userLog.contains(QStringLiteral("1:marker")));
    QCOMPARE(userLog.lines().join(QLatin1Char('|')), QStringLiteral("1:marker"));
}

void TestTimeCondPoll::failedLoadIsReported()
{
    UserLogRecorder userLog;
    MRVUserTimeCondOrderManager *cache = MRVUserTimeCondOrderManager::instance();
    QVERIFY(MRVHttpTimeCondOrder::addTimeCondOrderRule(newRule("rb2405", "10:00:00"), m_peer->token).isSuccess());
    m_peer->server.setFault("timecondorderrule/getTimeRangeCondOrderRule",
                            sim::UserCentreFault(sim::UserCentreFault::Status));
    QVERIFY(!cache->loadTimeCondOrderRules(m_peer->userId(), m_peer->token));
    QCOMPARE(cache->getTimeCondOrderRules().size(), 1);
    QVERIFY(cache->getTimeRangeCondOrderRules().isEmpty());
    QTRY_VERIFY(userLog.contains(QStringLiteral("3:读取范围条件单失败: 服务器端发生错误")));
    m_peer->server.clearFaults();
    QVERIFY(cache->loadTimeCondOrderRules(m_peer->userId(), m_peer->token));
}

// A poll the user centre refuses (a session taken over elsewhere, an outage) finds out nothing: it
// is said once, not taken for "nothing fired", and its end is said too.
void TestTimeCondPoll::failedPollsAreSaid()
{
    UserLogRecorder userLog;
    MRVUserTimeCondOrderManager *cache = MRVUserTimeCondOrderManager::instance();
    QVERIFY(cache->loadTimeCondOrderRules(m_peer->userId(), m_peer->token));
    m_peer->server.setFault("timecondorderrule/getLastTimeCondOrderRule", sim::UserCentreFault(sim::UserCentreFault::Status));
    for (int i = 0; i < 3; ++i)
        QVERIFY(cache->getTriggeredTimeCondOrderRules().isEmpty());
    m_peer->server.clearFaults();
    QVERIFY(cache->getTriggeredTimeCondOrderRules().isEmpty());
    QVERIFY(cache->getTriggeredTimeCondOrderRules().isEmpty());
    const QStringList said{QStringLiteral("3:时间条件单的触发查询失败：服务器端发生错误，规则是否已触发暂时无法得知"),
                           QStringLiteral("1:时间条件单的触发查询已恢复")};
    QTRY_COMPARE(userLog.lines().filter(QStringLiteral("触发查询")), said);
    // A poll that gets no reply at all is said as no answer.
    m_peer->server.setFault("timecondorderrule/getLastTimeCondOrderRule", sim::UserCentreFault(sim::UserCentreFault::Close));
    QVERIFY(cache->getTriggeredTimeCondOrderRules().isEmpty());
    QTRY_VERIFY(userLog.contains(QStringLiteral("3:时间条件单的触发查询失败：用户中心没有应答，规则是否已触发暂时无法得知")));
    m_peer->server.clearFaults();
}

// A second login of the same user (another terminal) ends this login's session: the first refused
// call says so once, whatever calls follow; the polls say they find nothing out.
void TestTimeCondPoll::aLoginTakenOverElsewhereIsSaidOnce()
{
    UserLogRecorder userLog;
    MRVUserTimeCondOrderManager *cache = MRVUserTimeCondOrderManager::instance();
    QVERIFY(cache->loadTimeCondOrderRules(m_peer->userId(), m_peer->token));
    QVERIFY(!m_peer->server.issueTokens(UserPeer::userIdValue, QStringLiteral("demo")).token.isEmpty());
    for (int i = 0; i < 3; ++i)
        QVERIFY(cache->getTriggeredTimeCondOrderRules().isEmpty());
    QVERIFY(!cache->loadTimeCondOrderRules(m_peer->userId(), m_peer->token));
    const QString taken = QStringLiteral("3:用户demo的本次登录已失效（同一用户可能已在别处登录）。账户倍率、条件单规则和账户组"
                                         "可能已不是最新，改动无法保存，请退出登录后重新登录");
    QTRY_VERIFY2(userLog.contains(taken), qPrintable(userLog.lines().join('\n')));
    MRVLogManager::getInstance()->addLog(1, QStringLiteral("marker"));
    QTRY_VERIFY(userLog.contains(QStringLiteral("1:marker")));
    QCOMPARE(userLog.lines().count(taken), 1);
    QCOMPARE(userLog.lines().filter(QStringLiteral("触发查询失败")).size(), 1);

    // The polls rest until the next login: each would be refused.
    const auto polls = [this] {
        return m_peer->server.requestLog().filter(QStringLiteral("timecondorderrule/getLast")).size();
    };
    const int polled = polls();
    QVERIFY(cache->getTriggeredTimeCondOrderRules().isEmpty());
    QVERIFY(cache->getTriggeredTimeRangeCondOrderRules().isEmpty());
    QCOMPARE(polls(), polled);
    const QString fresh = m_peer->server.issueTokens(UserPeer::userIdValue, QStringLiteral("demo")).token;
    MRVUserManager::instance()->login(UserPeer::userIdValue, "demo", fresh, QString());
    MRVUserManager::instance()->stopRefreshTimer();
    QVERIFY(cache->getTriggeredTimeCondOrderRules().isEmpty());
    QVERIFY(cache->getTriggeredTimeRangeCondOrderRules().isEmpty());
    QCOMPARE(polls(), polled + 2);
}

void TestTimeCondPoll::triggeredRulesReportedOnce()
{
    MRVUserTimeCondOrderManager *cache = MRVUserTimeCondOrderManager::instance();
    const QString token = m_peer->token;
    const MRVTimeCondOrderRule timeRule =
        MRVHttpTimeCondOrder::addTimeCondOrderRule(newRule("rb2405", "10:00:00"), token).data;
    MRVTimeCondOrderRule range = newRule("cu2405", "10:00:00");
    range.productId = "cu";
    range.istimerangeorder = 1;
    const MRVTimeCondOrderRule rangeRule = MRVHttpTimeCondOrder::addRangeOrder(range, token).data;
    const MRVTimeCondOrderRule later = MRVHttpTimeCondOrder::addTimeCondOrderRule(newRule("ag2406", "14:00:00"), token).data;
    QVERIFY(timeRule.id > 0 && rangeRule.id > 0 && later.id > 0);
    QVERIFY(cache->loadTimeCondOrderRules(m_peer->userId(), token));
    QCOMPARE(cache->getTimeCondOrderRules().size(), 2);
    QCOMPARE(cache->getTimeRangeCondOrderRules().size(), 1);

    UserLogRecorder userLog;
    MRVTimeCondOrderPoller poller;
    poller.setInterval(20);
    QList<QList<MRVTimeCondOrderRule>> timeReports;
    QList<QList<MRVTimeCondOrderRule>> rangeReports;
    connect(&poller, &MRVTimeCondOrderPoller::signalTriggered, this,
            [&](QList<MRVTimeCondOrderRule> t, QList<MRVTimeCondOrderRule> r) {
                timeReports << t;
                rangeReports << r;
            });
    const auto polls = [this] {
        return m_peer->server.requestLog().filter(QStringLiteral("timecondorderrule/getLastTimeCondOrderRule")).size();
    };
    const int polled = polls();
    poller.start();
    // Two answered polls: the first one's findings, if any, have been handed over.
    QTRY_VERIFY(polls() >= polled + 2);
    QCoreApplication::processEvents();
    QVERIFY(timeReports.isEmpty()); // not yet time

    // The peer's clock passes 10:00; the worker polls while this thread keeps changing the cache.
    sim::setUserCentreClock(m_peer->server, QDateTime(day, QTime(10, 0, 1)));
    QElapsedTimer clock;
    clock.start();
    int edits = 0;
    const auto timeHits = [&timeReports] {
        return std::count_if(timeReports.cbegin(), timeReports.cend(), [](const auto &r) { return !r.isEmpty(); });
    };
    while (timeHits() < 4 && clock.elapsed() < 10000) {
        MRVTimeCondOrderRule scratch = newRule("x", "15:00:00");
        scratch.id = 100000 + edits;
        cache->addTimeCondOrderRule(scratch);
        scratch.volume = 3;
        cache->updateTimeCondOrderRule(scratch);
        cache->addTimeRangeCondOrderRule(scratch);
        (void)cache->getTimeCondOrderRules();
        cache->deleteTimeCondOrderRule(scratch);
        cache->deleteTimeRangeCondOrderRule(scratch);
        ++edits;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    poller.stop();
    QVERIFY(timeHits() >= 4);
    // Each poll after the clock passed returns the triggered time rule as the reply carries it (a
    // poll that straddled the change may have seen only the range rule); the later rule never.
    int rangeHits = 0;
    for (int i = 0; i < timeReports.size(); ++i) {
        const QList<MRVTimeCondOrderRule> &report = timeReports.at(i);
        QVERIFY(report.size() == 1 || (i == 0 && report.isEmpty()));
        if (!report.isEmpty()) {
            QCOMPARE(report.first().id, timeRule.id);
            QCOMPARE(report.first().triggerState, 1);
            QCOMPARE(report.first().tradingDate, QStringLiteral("20240102"));
        }
        rangeHits += rangeReports.at(i).size();
    }
    // The range rule once only, then marked in the cache.
    QCOMPARE(rangeHits, 1);
    QCOMPARE(cache->getTimeRangeCondOrderRules().first().triggerState, 1);
    // The in-app log tells each once, however often the polls see them.
    QTRY_COMPARE(userLog.lines().size(), 2);
    // The log thread keeps the order: once a later marker is through, every line before it is.
    MRVLogManager::getInstance()->addLog(1, QStringLiteral("marker"));
    QTRY_VERIFY(userLog.contains(QStringLiteral("1:marker")));
    QStringList lines = userLog.lines();
    lines.removeAll(QStringLiteral("1:marker"));
    lines.sort(); // a poll that straddled the clock change tells the range rule first
    QCOMPARE(lines, QStringList({"1:时间条件单: rb2405 被触发。", "1:时间范围条件单: cu2405 被触发。"}));
}

void TestTimeCondPoll::pollerNeverBlocksTheGuiThread()
{
    MRVUserTimeCondOrderManager *cache = MRVUserTimeCondOrderManager::instance();
    QVERIFY(cache->loadTimeCondOrderRules(m_peer->userId(), m_peer->token));
    // The peer holds the poll's first call until this thread lets it go.
    m_peer->server.setFault("timecondorderrule/getLastTimeCondOrderRule", sim::UserCentreFault(sim::UserCentreFault::Hold));

    MRVTimeCondOrderPoller poller;
    poller.setInterval(50);
    poller.start();
    // This frame runs while the call is held. A poll waiting on this thread, even with its event
    // loop turning, would keep it away until the call ended (the client's time-out), and the poll
    // would have gone on to its second call by then.
    QTRY_VERIFY_WITH_TIMEOUT(m_peer->server.heldRequests() == 1, 10000);
    QVERIFY(!m_peer->server.requestLog().join('\n').contains("getLastTimeRangeCondOrderRule"));

    // Let go, the poll goes on.
    m_peer->server.clearFaults();
    m_peer->server.releaseHeld();
    QTRY_VERIFY(m_peer->server.requestLog().join('\n').contains("getLastTimeRangeCondOrderRule"));
}

void TestTimeCondPoll::refreshCopiesTheTriggeredStateIntoTheCache()
{
    MRVUserTimeCondOrderManager *cache = MRVUserTimeCondOrderManager::instance();
    const MRVTimeCondOrderRule stored =
        MRVHttpTimeCondOrder::addTimeCondOrderRule(newRule("rb2405", "10:00:00"), m_peer->token).data;
    QVERIFY(stored.id > 0);
    QVERIFY(cache->loadTimeCondOrderRules(m_peer->userId(), m_peer->token));
    // Nothing fired yet: nothing matches, the cache stays.
    QVERIFY(!cache->refreshTriggeredTimeCondOrderRules());
    QCOMPARE(cache->getTimeCondOrderRules().first().triggerState, 0);

    // The cache's own open-relative condition differs from the server's copy and is kept.
    MRVTimeCondOrderRule local = cache->getTimeCondOrderRules().first();
    local.seconds = 45;
    local.productId = QStringLiteral("rb");
    QVERIFY(cache->updateTimeCondOrderRule(local));
    UserLogRecorder userLog;
    sim::setUserCentreClock(m_peer->server, QDateTime(day, QTime(10, 0, 1)));
    QVERIFY(cache->refreshTriggeredTimeCondOrderRules());
    const MRVTimeCondOrderRule after = cache->getTimeCondOrderRules().first();
    QCOMPARE(after.id, stored.id);
    QCOMPARE(after.triggerState, 1);
    QCOMPARE(after.tradingDate, QStringLiteral("20240102"));
    QCOMPARE(after.seconds, 45);
    QCOMPARE(after.productId, QStringLiteral("rb"));
    QTRY_VERIFY(userLog.contains(QStringLiteral("1:时间条件单: rb2405 被触发。")));
}

// The poll's finding stays in the cache: a view rebuilt from it after an add reads the rule as fired.
void TestTimeCondPoll::aFiredRuleStaysFiredInTheCache()
{
    MRVUserTimeCondOrderManager *cache = MRVUserTimeCondOrderManager::instance();
    const MRVTimeCondOrderRule rule =
        MRVHttpTimeCondOrder::addTimeCondOrderRule(newRule("rb2405", "10:00:00"), m_peer->token).data;
    const MRVTimeCondOrderRule later =
        MRVHttpTimeCondOrder::addTimeCondOrderRule(newRule("ag2406", "14:00:00"), m_peer->token).data;
    QVERIFY(rule.id > 0 && later.id > 0);
    QVERIFY(cache->loadTimeCondOrderRules(m_peer->userId(), m_peer->token));
    sim::setUserCentreClock(m_peer->server, QDateTime(day, QTime(10, 0, 1)));
    QCOMPARE(cache->getTriggeredTimeCondOrderRules().size(), 1);

    MRVTimeCondOrderRule added = newRule("cu2405", "15:00:00");
    added.id = later.id + 1000;
    QVERIFY(cache->addTimeCondOrderRule(added));
    QMap<qint64, int> states;
    for (const MRVTimeCondOrderRule &r : cache->getTimeCondOrderRules())
        states.insert(r.id, r.triggerState);
    QCOMPARE(states.value(rule.id, -1), 1);
    QCOMPARE(states.value(later.id, -1), 0);
}

QTEST_GUILESS_MAIN(TestTimeCondPoll)
#include "tst_timecondpoll.moc"
