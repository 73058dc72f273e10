#include "form/risk/riskpeer.h"
#include "manager/mrvtraderdatamanager.h"
#include "rest/httpclient.h"
#include "service/accountgroup/mrvuseraccountandgroupmanager.h"
#include "service/accountgroup/mrvuseraccountgroupmanager.h"
#include "service/mrvusercaches.h"
#include "service/mrvusermanager.h"
#include "service/mrvwriteledger.h"
#include "service/timecondorder/mrvusertimecondordermanager.h"

#include <QtTest>

#include <functional>
#include <memory>

// Every add path of the terminal through the session's ledger, at every point where the user
// centre can fail an add: in every case it ends with exactly one record, the outcomes tell the user
// once what happened, and the record is filed where the windows read it.
namespace {

using Outcome = MRVWriteLedger::Outcome;
using Peer = RiskPeer;

// One add path, its record type erased: attempt() runs the add as its dialog does (a stored record
// filed in the path's cache), settle() runs the read that already runs for it, if any.
struct AddPathCase
{
    QString name;
    QString restPath;
    QString countSql;
    std::function<Outcome(bool again, bool *late)> attempt;
    std::function<bool()> shown; // the stored record is filed where its window reads it
    std::function<void()> settle; // empty: no read runs by itself; the next add settles
};

template <class Record>
AddPathCase pathCase(const QString &name, const QString &restPath, const QString &countSql,
                     MRVWriteLedger::Path<Record> path, Record record, std::function<void(const Record &)> file,
                     std::function<void()> settle = {})
{
    AddPathCase c;
    c.name = name;
    c.restPath = restPath;
    c.countSql = countSql;
    c.attempt = [path, record, file](bool again, bool *late) {
        const MRVWriteLedger::Added<Record> added = MRVWriteLedger::instance()->add(path, record, again);
        *late = added.late;
        if (added.isStored())
            file(added.stored);
        return added.outcome;
    };
    c.shown = [path, record] {
        QList<Record> read;
        if (!path.readStored(&read))
            return false;
        for (const Record &r : read) {
            if (path.keyOf(r) == path.keyOf(record) && path.isFiled(r))
                return true;
        }
        return false;
    };
    c.settle = std::move(settle);
    return c;
}

QList<AddPathCase> addPaths()
{
    const qint64 user = UserCentreSession::userId;
    QList<AddPathCase> out;

    MRVTimeCondOrderRule rule;
    rule.userId = user;
    rule.accountId = 1;
    rule.instrumentId = QStringLiteral("rb2405");
    rule.time = QStringLiteral("21:30:00");
    rule.volume = 6;
    out << pathCase<MRVTimeCondOrderRule>(
        "time rule", "timecondorderrule/add", "SELECT COUNT(*) FROM uc_time_rule WHERE instrumentId = 'rb2405'",
        MRVUserTimeCondOrderManager::addPath(), rule,
        [](const MRVTimeCondOrderRule &r) { MRVUserTimeCondOrderManager::instance()->updateTimeCondOrderRule(r); },
        // The trigger poll reads every rule of the user.
        [] { MRVUserTimeCondOrderManager::instance()->getTriggeredTimeCondOrderRules(); });

    MRVRiskRule risk;
    risk.userId = user;
    risk.actionType = "1";
    risk.actionSubtype = "DSQP";
    risk.param1Value = "500";
    risk.comment = QStringLiteral("一次");
    risk.action1Code = "OPENDENY";
    out << pathCase<MRVRiskRule>(
        "risk rule", "riskrule/add", "SELECT COUNT(*) FROM uc_risk_rule WHERE comment = '一次'",
        MRVUserRiskManager::addPath(), risk,
        [](const MRVRiskRule &r) { MRVUserRiskManager::instance()->addRiskRule(r, r.actionType); },
        // The risk window's load reads every rule.
        [] {
            const MRVUserManager *users = MRVUserManager::instance();
            MRVUserRiskManager::instance()->loadRiskData(QString::number(users->getUserId()), users->getToken());
        });

    MRVRiskAccountData data;
    data.userId = user;
    data.accountId = 3;
    data.accountBaseCapital = 1500000;
    data.accountCredit = 20000;
    data.valid = 1;
    AddPathCase accountData = pathCase<MRVRiskAccountData>(
        "risk account data", "riskaccountdata/add", "SELECT COUNT(*) FROM uc_risk_account_data WHERE accountId = 3",
        MRVUserRiskManager::accountDataAddPath(), data, [](const MRVRiskAccountData &) {});
    // No list files an account's risk data: its dialogs read it when they open.
    accountData.shown = [] { return true; };
    out << accountData;

    MRVAccountGroupField group;
    group.accountGroupName = QStringLiteral("早盘组");
    out << pathCase<MRVAccountGroupField>(
        "group", "accountgroup/add", "SELECT COUNT(*) FROM uc_account_group WHERE accountGroupName = '早盘组'",
        MRVUserAccountGroupManager::addPath(), group,
        [](const MRVAccountGroupField &g) { MRVUserAccountGroupManager::instance()->addAccountGroupField(g); },
        // The account window's refresh reads every group.
        [] {
            const MRVUserManager *users = MRVUserManager::instance();
            MRVUserAccountGroupManager::instance()->refreshAccountGroupField(QString::number(users->getUserId()),
                                                                              users->getToken());
        });

    MRVAccountAndGroupField link;
    link.userId = user;
    link.accountId = 9;
    link.accountGroupId = 2;
    link.accountName = "10001009";
    link.accountGroupName = QStringLiteral("本地组");
    out << pathCase<MRVAccountAndGroupField>(
        "group member", "accountandgroup/add",
        "SELECT COUNT(*) FROM uc_account_and_group WHERE accountId = 9 AND accountGroupId = 2",
        MRVUserAccountAndGroupManager::addPath(), link,
        [](const MRVAccountAndGroupField &l) { MRVUserAccountAndGroupManager::instance()->addAccountAndGroupField(l); });

    MRVHttpAccount account;
    account.userId = user;
    account.accountName = "10001010";
    account.accountPassword = "p";
    account.brokerid = "9999";
    account.memo = QStringLiteral("新账户");
    account.localRemoteType = 1;
    out << pathCase<MRVHttpAccount>(
        "account", "account/add", "SELECT COUNT(*) FROM uc_account WHERE accountName = '10001010'",
        MRVTraderDataManager::accountAddPath(), account,
        [](const MRVHttpAccount &a) { MRVTraderDataManager::getInstance()->addAccount(a); });

    MRVHttpCustomBroker broker;
    broker.userId = user;
    broker.serverName = QStringLiteral("新柜台");
    broker.brokerId = "6666";
    broker.serverType = "QS";
    broker.tradeAddress = "127.0.0.1:1";
    out << pathCase<MRVHttpCustomBroker>(
        "custom broker", "custombroker/add", "SELECT COUNT(*) FROM uc_custom_broker WHERE serverName = '新柜台'",
        MRVUserManager::customBrokerAddPath(), broker,
        [](const MRVHttpCustomBroker &b) { MRVUserManager::instance()->addCustomBroker(b); });
    return out;
}

enum Failure { RefusedFirst, ReplyLost, ClosedAfterStore, ReplyAfterTimeOut, StoredAfterTheCheck, NewDialog };

} // namespace

class TestWriteLedger : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void everyAddPathAtEveryFailure_data();
    void everyAddPathAtEveryFailure();

private:
    // The add's client gives up after a short wait; calls made once the user centre holds or has
    // stored the add (the reads after it) wait as long as they need.
    void shortWaitUntil(std::function<bool()> reached);

    std::unique_ptr<Peer> m_peer;
    QTimer m_watch;
};

void TestWriteLedger::cleanup()
{
    m_watch.stop();
    m_watch.disconnect();
    Corvash::Http::HttpClient::setDefaultTimeoutMs(Corvash::Http::HttpClient::defaultTimeoutMs);
    if (m_peer)
        m_peer->server.releaseHeld();
    MRVUserCaches::clear();
    MRVTraderDataManager::getInstance()->stopAndClearAllAccounts();
    m_peer.reset();
}

void TestWriteLedger::shortWaitUntil(std::function<bool()> reached)
{
    Corvash::Http::HttpClient::setDefaultTimeoutMs(2000);
    connect(&m_watch, &QTimer::timeout, this, [this, reached] {
        if (!reached())
            return;
        Corvash::Http::HttpClient::setDefaultTimeoutMs(30000);
        m_watch.stop();
    });
    m_watch.start(5);
}

void TestWriteLedger::everyAddPathAtEveryFailure_data()
{
    QTest::addColumn<int>("path");
    QTest::addColumn<int>("failure");
    const QStringList failures{"refused", "stored, reply lost", "stored, closed without reply", "reply after the time-out",
                               "stored after the next check", "again from a new dialog"};
    const QList<AddPathCase> paths = addPaths();
    for (int p = 0; p < paths.size(); ++p) {
        for (int f = 0; f < failures.size(); ++f)
            QTest::newRow(qPrintable(paths.at(p).name + QStringLiteral(", ") + failures.at(f))) << p << f;
    }
}

void TestWriteLedger::everyAddPathAtEveryFailure()
{
    QFETCH(int, path);
    QFETCH(int, failure);
    m_peer = std::make_unique<Peer>();
    QVERIFY(m_peer->started);
    QVERIFY(m_peer->reload());
    MRVUserTimeCondOrderManager::instance()->loadTimeCondOrderRules(QString::number(Peer::userId), m_peer->token);
    MRVUserAccountGroupManager::instance()->refreshAccountGroupField(QString::number(Peer::userId), m_peer->token);
    MRVUserAccountAndGroupManager::instance()->refreshAccountAndGroupField(QString::number(Peer::userId), m_peer->token);
    const AddPathCase c = addPaths().at(path);
    const auto stored = [this, &c] { return m_peer->select(c.countSql).value(0).toInt(); };
    QCOMPARE(stored(), 0);

    sim::UserCentreFault fault;
    switch (Failure(failure)) {
    case RefusedFirst:
        fault = sim::UserCentreFault(sim::UserCentreFault::CodeWithMessage);
        break;
    case ReplyLost:
    case ReplyAfterTimeOut:
        fault = sim::UserCentreFault(sim::UserCentreFault::LateReply);
        fault.delayMs = failure == ReplyLost ? 600000 : 5000;
        shortWaitUntil([&stored] { return stored() > 0; });
        break;
    case ClosedAfterStore:
        fault = sim::UserCentreFault(sim::UserCentreFault::StoredClose);
        break;
    case StoredAfterTheCheck:
    case NewDialog:
        fault = sim::UserCentreFault(sim::UserCentreFault::Hold);
        shortWaitUntil([this] { return m_peer->server.heldRequests() > 0; });
        break;
    }
    fault.times = 1;
    m_peer->server.setFault(c.restPath, fault);

    bool late = false;
    QList<Outcome> told{c.attempt(false, &late)};
    switch (Failure(failure)) {
    case RefusedFirst:
        // The user centre said no and stored nothing: the next add is a plain one.
        QCOMPARE(stored(), 0);
        told << c.attempt(false, &late);
        QCOMPARE(told, (QList<Outcome>{MRVWriteLedger::Refused, MRVWriteLedger::Stored}));
        QVERIFY(!late);
        break;
    case ReplyLost:
    case ClosedAfterStore:
    case ReplyAfterTimeOut:
        // The read after the missing answer finds what the add stored.
        QCOMPARE(told, QList<Outcome>{MRVWriteLedger::Stored});
        QVERIFY(late);
        break;
    case StoredAfterTheCheck:
        QCOMPARE(told, QList<Outcome>{MRVWriteLedger::Unsure});
        // OK again while the add still waits at the user centre: nothing is sent, the user is asked.
        told << c.attempt(false, &late);
        QCOMPARE(told.last(), MRVWriteLedger::Pending);
        QCOMPARE(stored(), 0);
        m_peer->server.releaseHeld();
        QTRY_COMPARE(stored(), 1);
        // The read that runs anyway files the late arrival: shown before it can fire unseen.
        if (c.settle)
            c.settle();
        // The same add again, whoever's read found the stored one: it is taken up, not stored twice.
        told << c.attempt(false, &late);
        QCOMPARE(told.last(), MRVWriteLedger::Stored);
        QVERIFY(late);
        break;
    case NewDialog:
        QCOMPARE(told, QList<Outcome>{MRVWriteLedger::Unsure});
        m_peer->server.releaseHeld();
        QTRY_COMPARE(stored(), 1);
        // A new dialog, the same record: the stored one is taken up.
        told << c.attempt(false, &late);
        QCOMPARE(told.last(), MRVWriteLedger::Stored);
        QVERIFY(late);
        break;
    }
    QCOMPARE(stored(), 1);
    QVERIFY(c.shown());
}

QTEST_MAIN(TestWriteLedger)
#include "tst_writeledger.moc"
