#include "support/userpeer.h"
#include "rest/mrvhttpaccountgroup.h"
#include "rest/mrvhttprisk.h"
#include "rest/mrvhttptimecondorder.h"
#include "rest/mrvhttpusercenter.h"
#include "rest/mrvhttpusercenterinstrument.h"

#include <QSqlQuery>
#include <QtTest>

#include <functional>

// Every write the terminal makes reaches the user centre at most once: a connection closed after
// the user centre stored the write, without a reply, is no reason to send it again.
namespace {

struct WriteRow
{
    QString path;  // the fault's path
    QString count; // SQL counting the records this write makes
    std::function<MRVHttpResult(const QString &token)> write;
};

MRVTimeCondOrderRule timeRule()
{
    MRVTimeCondOrderRule r;
    r.userId = UserPeer::userIdValue;
    r.accountId = 1;
    r.instrumentId = QStringLiteral("rb2405");
    r.time = QStringLiteral("10:00:00");
    r.volume = 3;
    return r;
}

// What the network layer warns of when a reply is ended twice or read after it was ended.
QStringList g_replyWarnings;
QtMessageHandler g_previousHandler = nullptr;

void recordReplyWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("must only be called once")) || message.contains(QLatin1String("device not open")))
        g_replyWarnings << message;
    g_previousHandler(type, context, message);
}

} // namespace

Q_DECLARE_METATYPE(WriteRow)

class TestHttpWritesOnce : public QObject
{
    Q_OBJECT
private slots:
    void storedThenClosedIsSentOnce_data();
    void storedThenClosedIsSentOnce();
};

void TestHttpWritesOnce::storedThenClosedIsSentOnce_data()
{
    QTest::addColumn<WriteRow>("row");
    const auto row = [](const char *name, const QString &path, const QString &count,
                        std::function<MRVHttpResult(const QString &)> write) {
        QTest::newRow(name) << WriteRow{path, count, std::move(write)};
    };
    const qint64 user = UserPeer::userIdValue;
    row("risk rule", "riskrule/add", "SELECT COUNT(*) FROM uc_risk_rule WHERE comment = '一次'", [](const QString &t) {
        MRVRiskRule r;
        r.userId = UserPeer::userIdValue;
        r.actionType = "1";
        r.actionSubtype = "DSQP";
        r.comment = QStringLiteral("一次");
        r.param1Value = "50000";
        r.action1Code = "OPENDENY";
        return MRVHttpResult(MRVHttpRisk::addRiskRule(r, t));
    });
    row("rule application", "riskruleapply/add", "SELECT COUNT(*) FROM uc_risk_rule_apply WHERE accountId = 9",
        [user](const QString &t) {
            MRVRiskRule r;
            r.userId = user;
            r.actionType = "1";
            r.actionSubtype = "DSQP";
            r.param1Value = "50000";
            MRVRiskRuleApply a;
            a.userId = user;
            a.riskRuleId = MRVHttpRisk::addRiskRule(r, t).data.id;
            a.accountId = 9;
            return MRVHttpResult(MRVHttpRisk::addRiskRuleApply({a}, t));
        });
    row("account data", "riskaccountdata/add", "SELECT COUNT(*) FROM uc_risk_account_data WHERE accountId = 9",
        [user](const QString &t) {
            MRVRiskAccountData d;
            d.accountBaseCapital = 100000;
            return MRVHttpResult(MRVHttpRisk::addRiskAccountData(QString::number(user), "9", d, t));
        });
    row("time rule", "timecondorderrule/add", "SELECT COUNT(*) FROM uc_time_rule WHERE instrumentId = 'rb2405'",
        [](const QString &t) { return MRVHttpResult(MRVHttpTimeCondOrder::addTimeCondOrderRule(timeRule(), t)); });
    row("range rule", "timecondorderrule/addRangeOrder",
        "SELECT COUNT(*) FROM uc_time_rule WHERE instrumentId = 'rb2405'", [](const QString &t) {
            MRVTimeCondOrderRule r = timeRule();
            r.productId = "rb";
            r.istimerangeorder = 1;
            return MRVHttpResult(MRVHttpTimeCondOrder::addRangeOrder(r, t));
        });
    row("group", "accountgroup/add", "SELECT COUNT(*) FROM uc_account_group WHERE accountGroupName = '早盘组'",
        [user](const QString &t) {
            MRVAccountGroupField g;
            g.accountGroupName = QStringLiteral("早盘组");
            return MRVHttpResult(MRVHttpAccountGroup::addAccountGroup(g, t, user));
        });
    row("group member", "accountandgroup/add",
        "SELECT COUNT(*) FROM uc_account_and_group WHERE accountId = 9 AND accountGroupId = 2", [user](const QString &t) {
            MRVAccountAndGroupField l;
            l.userId = user;
            l.accountId = 9;
            l.accountGroupId = 2;
            l.accountName = "10001009";
            l.accountGroupName = QStringLiteral("本地组");
            return MRVHttpResult(MRVHttpAccountGroup::addAccountAndGroup(l, t));
        });
    row("account", "account/add", "SELECT COUNT(*) FROM uc_account WHERE accountName = '10001010'",
        [user](const QString &t) {
            MRVHttpAccount a;
            a.userId = user;
            a.accountName = "10001010";
            a.accountPassword = "p";
            a.brokerid = "9999";
            a.localRemoteType = 1;
            return MRVHttpResult(MRVHttpUserCenter::addAccount(a, t));
        });
    row("custom broker", "custombroker/add", "SELECT COUNT(*) FROM uc_custom_broker WHERE serverName = '新柜台'",
        [user](const QString &t) {
            MRVHttpCustomBroker b;
            b.userId = user;
            b.serverName = QStringLiteral("新柜台");
            b.brokerId = "6666";
            b.serverType = "QS";
            b.tradeAddress = "127.0.0.1:1";
            return MRVHttpResult(MRVHttpUserCenter::addCustomBroker(b, t));
        });
    row("ratios", "ratio/add", "SELECT COUNT(*) FROM uc_ratio WHERE accountId = 9", [user](const QString &t) {
        MRVHttpRatio r;
        r.userId = user;
        r.accountId = 9;
        r.ratio = 50;
        return MRVHttpResult(MRVHttpUserCenter::addRatio(t, {r}));
    });
    row("favourites", "userinstrument/addList", "SELECT COUNT(*) FROM uc_user_instrument WHERE instrumentId = 'ag2406'",
        [user](const QString &t) {
            MRVUserInstrument i;
            i.instrumentId = "ag2406";
            i.groupId = 1;
            return MRVHttpResult(MRVHttpUserCenter::addUserInstrumentList({i}, t, user));
        });
    row("registration", "admin/regist", "SELECT COUNT(*) FROM uc_user WHERE userName = 'neu'", [](const QString &) {
        return MRVHttpResult(MRVHttpUserCenter::adminRegist("neu", "pw-neu-1", 3));
    });
}

void TestHttpWritesOnce::storedThenClosedIsSentOnce()
{
    QFETCH(WriteRow, row);
    UserPeer peer;
    QVERIFY(peer.start());
    // Only the first request meets the fault: a second one would be answered as the user centre
    // answers a repeat (a second record, or a refusal of one), never hidden by the fault.
    sim::UserCentreFault closed(sim::UserCentreFault::StoredClose);
    closed.times = 1;
    peer.server.setFault(row.path, closed);

    g_replyWarnings.clear();
    g_previousHandler = qInstallMessageHandler(recordReplyWarnings);
    const MRVHttpResult result = row.write(peer.token);
    // The reply ends once and is not read after its end, also once its last queued work has run.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qInstallMessageHandler(g_previousHandler);
    QVERIFY2(g_replyWarnings.isEmpty(), qPrintable(g_replyWarnings.join(QLatin1Char('\n'))));
    // No answer came: the write's outcome is unknown to the terminal, never a success or a refusal;
    // and it is known at once, not after the time-out (status 500).
    QCOMPARE(result.statusCode, 0);

    int stored = -1;
    peer.server.withDatabase([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        if (q.exec(row.count) && q.next())
            stored = q.value(0).toInt();
    });
    QCOMPARE(stored, 1);
    // Also where the user centre refuses a repeat, so that no second record could show one.
    QCOMPARE(peer.server.requestLog().filter(row.path).size(), 1);
}

QTEST_GUILESS_MAIN(TestHttpWritesOnce)
#include "tst_httpwritesonce.moc"
