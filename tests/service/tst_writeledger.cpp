#include "form/risk/riskpeer.h"
#include "manager/mrvtraderdatamanager.h"
#include "rest/httpclient.h"
#include "service/accountgroup/mrvuseraccountandgroupmanager.h"
#include "service/accountgroup/mrvuseraccountgroupmanager.h"
#include "service/mrvusercaches.h"
#include "service/mrvusermanager.h"
#include "service/mrvwriteledger.h"
#include "service/mrvordergroupmanager.h"
#include "rest/mrvhttpaccountgroup.h"
#include "rest/mrvhttptimecondorder.h"
#include "rest/mrvhttpusercenter.h"
#include "service/timecondorder/mrvusertimecondordermanager.h"

#include <QRegularExpression>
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
    // The add of the same record with one field the user typed changed; empty where the user
    // centre keeps one record per key whatever the other fields hold.
    std::function<Outcome(bool *late)> attemptChanged;
};

template <class Record>
AddPathCase pathCase(const QString &name, const QString &restPath, const QString &countSql,
                     MRVWriteLedger::Path<Record> path, Record record, std::function<void(const Record &)> file,
                     std::function<void()> settle = {}, std::function<void(Record *)> change = {})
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
    if (change) {
        Record changed = record;
        change(&changed);
        c.attemptChanged = [path, changed, file](bool *late) {
            const MRVWriteLedger::Added<Record> added = MRVWriteLedger::instance()->add(path, changed);
            *late = added.late;
            if (added.isStored())
                file(added.stored);
            return added.outcome;
        };
    }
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
        [] { MRVUserTimeCondOrderManager::instance()->getTriggeredTimeCondOrderRules(); },
        // A sell where the first was a buy: another rule of the same account, instrument and time.
        [](MRVTimeCondOrderRule *r) { r->tradeDirection = 1; });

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
        },
        // Another limit of the same template.
        [](MRVRiskRule *r) { r->param1Value = "800"; });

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
        [](const MRVHttpCustomBroker &b) { MRVUserManager::instance()->addCustomBroker(b); }, {},
        [](MRVHttpCustomBroker *b) { b->tradeAddress = "127.0.0.1:2"; });
    return out;
}

enum Failure { RefusedFirst, ReplyLost, ClosedAfterStore, ReplyAfterTimeOut, StoredAfterTheCheck, NewDialog };

// One kind's edit and delete as its window runs them through its service: an edit starts from what
// the user centre holds after an unsure write (held), then sends the record with one field set.
struct WriteCase
{
    QString name;
    QString editPath; // empty: the user centre offers no edit of the kind
    QString deletePath;
    std::function<qint64(RiskPeer &)> seed; // one record stored and filed; its id
    // The field as stored and as filed; empty where there is no such record.
    std::function<QString(RiskPeer &, qint64)> stored;
    std::function<QString(qint64)> filed;
    std::function<Outcome(qint64, const QString &)> edit;
    std::function<Outcome(qint64)> remove;
};

// The cached record with the id, as the window would take it from its list.
template <class Record>
bool cachedById(const QList<Record> &list, qint64 id, Record *out)
{
    for (const Record &r : list) {
        if (r.id == id) {
            *out = r;
            return true;
        }
    }
    return false;
}

QString firstColumn(RiskPeer &peer, const QString &sql)
{
    const QStringList rows = peer.select(sql);
    return rows.isEmpty() ? QString() : rows.first();
}

QList<WriteCase> writeCases()
{
    QList<WriteCase> out;

    WriteCase risk;
    risk.name = "risk rule";
    risk.editPath = "riskrule/update";
    risk.deletePath = "riskrule/delete";
    risk.seed = [](RiskPeer &peer) {
        const qint64 id = peer.addRule("1", "DSQP", "1", QStringLiteral("改删"));
        return peer.reload() ? id : 0;
    };
    risk.stored = [](RiskPeer &peer, qint64 id) {
        return firstColumn(peer, QStringLiteral("SELECT param1Value FROM uc_risk_rule WHERE id = %1").arg(id));
    };
    risk.filed = [](qint64 id) {
        MRVRiskRule r;
        return cachedById(MRVUserRiskManager::instance()->getRiskRules(), id, &r) ? r.param1Value : QString();
    };
    risk.edit = [risk](qint64 id, const QString &value) {
        MRVRiskRule r;
        if (!cachedById(MRVUserRiskManager::instance()->getRiskRules(), id, &r))
            return MRVWriteLedger::Gone;
        const Outcome held = MRVUserRiskManager::instance()->heldRule(&r);
        if (held != MRVWriteLedger::Stored)
            return held;
        r.param1Value = value;
        return MRVUserRiskManager::instance()->editRule(r).outcome;
    };
    risk.remove = [](qint64 id) {
        MRVRiskRule r;
        if (!cachedById(MRVUserRiskManager::instance()->getRiskRules(), id, &r))
            return MRVWriteLedger::Gone;
        return MRVUserRiskManager::instance()->deleteRule(r).outcome;
    };
    out << risk;

    WriteCase time;
    time.name = "time rule";
    time.editPath = "timecondorderrule/update";
    time.deletePath = "timecondorderrule/delete";
    time.seed = [](RiskPeer &peer) {
        MRVTimeCondOrderRule r;
        r.userId = RiskPeer::userId;
        r.accountId = 1;
        r.instrumentId = QStringLiteral("rb2405");
        r.time = QStringLiteral("14:00:50");
        r.volume = 1;
        const MRVHttpTimeCondOrderRuleResult added = MRVHttpTimeCondOrder::addTimeCondOrderRule(r, peer.token);
        MRVUserTimeCondOrderManager::instance()->loadTimeCondOrderRules(QString::number(RiskPeer::userId), peer.token);
        return added.isSuccess() ? added.data.id : 0;
    };
    time.stored = [](RiskPeer &peer, qint64 id) {
        return firstColumn(peer, QStringLiteral("SELECT volume FROM uc_time_rule WHERE id = %1").arg(id));
    };
    const auto timeRules = [] { return MRVUserTimeCondOrderManager::instance()->getTimeCondOrderRules(); };
    time.filed = [timeRules](qint64 id) {
        MRVTimeCondOrderRule r;
        return cachedById(timeRules(), id, &r) ? QString::number(r.volume) : QString();
    };
    time.edit = [timeRules](qint64 id, const QString &value) {
        MRVTimeCondOrderRule r;
        if (!cachedById(timeRules(), id, &r))
            return MRVWriteLedger::Gone;
        MRVUserTimeCondOrderManager *rules = MRVUserTimeCondOrderManager::instance();
        const Outcome held = rules->heldRule(&r, false);
        if (held != MRVWriteLedger::Stored)
            return held;
        r.volume = value.toInt();
        return rules->editRule(r, false).outcome;
    };
    time.remove = [timeRules](qint64 id) {
        MRVTimeCondOrderRule r;
        if (!cachedById(timeRules(), id, &r))
            return MRVWriteLedger::Gone;
        return MRVUserTimeCondOrderManager::instance()->deleteRule(r, false).outcome;
    };
    out << time;

    WriteCase broker;
    broker.name = "custom broker";
    broker.editPath = "custombroker/update";
    broker.deletePath = "custombroker/delete";
    broker.seed = [](RiskPeer &peer) {
        MRVHttpCustomBroker b;
        b.userId = RiskPeer::userId;
        b.serverName = QStringLiteral("改删柜台");
        b.brokerId = "7777";
        b.serverType = "QS";
        b.tradeAddress = "127.0.0.1:1";
        const MRVHttpCustomBrokerResult added = MRVHttpUserCenter::addCustomBroker(b, peer.token);
        MRVUserManager::instance()->addCustomBroker(added.data);
        return added.isSuccess() ? added.data.id : 0;
    };
    broker.stored = [](RiskPeer &peer, qint64 id) {
        return firstColumn(peer, QStringLiteral("SELECT tradeAddress FROM uc_custom_broker WHERE id = %1").arg(id));
    };
    broker.filed = [](qint64 id) {
        const MRVHttpCustomBroker b = MRVUserManager::instance()->findCustomBroker(id);
        return b.id == id ? b.tradeAddress : QString();
    };
    broker.edit = [](qint64 id, const QString &value) {
        MRVHttpCustomBroker b = MRVUserManager::instance()->findCustomBroker(id);
        if (b.id != id)
            return MRVWriteLedger::Gone;
        b.tradeAddress = "127.0.0.1:" + value;
        return MRVUserManager::instance()->editCustomBroker(b).outcome;
    };
    broker.remove = [](qint64 id) {
        const MRVHttpCustomBroker b = MRVUserManager::instance()->findCustomBroker(id);
        if (b.id != id)
            return MRVWriteLedger::Gone;
        return MRVUserManager::instance()->removeCustomBroker(b).outcome;
    };
    out << broker;

    WriteCase group;
    group.name = "account group";
    group.deletePath = "accountgroup/delete";
    group.seed = [](RiskPeer &peer) {
        MRVAccountGroupField g;
        g.accountGroupName = QStringLiteral("改删组");
        const MRVHttpAccountGroupResult added = MRVHttpAccountGroup::addAccountGroup(g, peer.token, RiskPeer::userId);
        MRVUserAccountGroupManager::instance()->refreshAccountGroupField(QString::number(RiskPeer::userId), peer.token);
        return added.isSuccess() ? added.group.id : 0;
    };
    group.stored = [](RiskPeer &peer, qint64 id) {
        return firstColumn(peer, QStringLiteral("SELECT accountGroupName FROM uc_account_group WHERE id = %1").arg(id));
    };
    const auto groups = [] { return MRVUserAccountGroupManager::instance()->getAccountGroupFieldList(); };
    group.filed = [groups](qint64 id) {
        MRVAccountGroupField g;
        return cachedById(groups(), id, &g) ? g.accountGroupName : QString();
    };
    group.remove = [groups](qint64 id) {
        MRVAccountGroupField g;
        if (!cachedById(groups(), id, &g))
            return MRVWriteLedger::Gone;
        return MRVUserAccountGroupManager::instance()->deleteGroup(g).outcome;
    };
    out << group;

    WriteCase member;
    member.name = "group member";
    member.deletePath = "accountandgroup/deletebyid";
    member.seed = [](RiskPeer &peer) {
        MRVAccountAndGroupField l;
        l.userId = RiskPeer::userId;
        l.accountId = 8;
        l.accountGroupId = 2;
        l.accountName = "10001008";
        l.accountGroupName = QStringLiteral("本地组");
        const MRVHttpAccountAndGroupResult added = MRVHttpAccountGroup::addAccountAndGroup(l, peer.token);
        MRVUserAccountAndGroupManager::instance()->refreshAccountAndGroupField(QString::number(RiskPeer::userId),
                                                                              peer.token);
        return added.isSuccess() ? added.link.id : 0;
    };
    member.stored = [](RiskPeer &peer, qint64 id) {
        return firstColumn(peer, QStringLiteral("SELECT accountId FROM uc_account_and_group WHERE id = %1").arg(id));
    };
    const auto links = [] { return MRVUserAccountAndGroupManager::instance()->getAccountAndGroupFieldList(); };
    member.filed = [links](qint64 id) {
        MRVAccountAndGroupField l;
        return cachedById(links(), id, &l) ? QString::number(l.accountId) : QString();
    };
    member.remove = [links](qint64 id) {
        MRVAccountAndGroupField l;
        if (!cachedById(links(), id, &l))
            return MRVWriteLedger::Gone;
        return MRVUserAccountAndGroupManager::instance()->deleteLink(l).outcome;
    };
    out << member;
    return out;
}

enum Verb { Edit, Delete };
// How the first write's reply fails: held until after the time-out, the connection reset once the
// write is done, the write done and its answer never sent, the connection closed before anything.
enum WriteFailure { Held, ResetAfterDone, SilentAfterDone, ClosedUnheard };
enum Next { SameAgain, EditNext, DeleteNext };

} // namespace

class TestWriteLedger : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void everyAddPathAtEveryFailure_data();
    void everyAddPathAtEveryFailure();
    void anUnsureAddIsTakenUpOnlyByTheSameRecord_data();
    void anUnsureAddIsTakenUpOnlyByTheSameRecord();
    void everyEditAndDeleteAtEveryFailure_data();
    void everyEditAndDeleteAtEveryFailure();
    void backgroundCallsNeverHoldTheUsersWait();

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

void TestWriteLedger::anUnsureAddIsTakenUpOnlyByTheSameRecord_data()
{
    QTest::addColumn<int>("path");
    QTest::addColumn<bool>("changed");
    const QList<AddPathCase> paths = addPaths();
    for (int p = 0; p < paths.size(); ++p) {
        if (!paths.at(p).attemptChanged)
            continue;
        QTest::newRow(qPrintable(paths.at(p).name + QStringLiteral(", the same record again"))) << p << false;
        QTest::newRow(qPrintable(paths.at(p).name + QStringLiteral(", one field changed"))) << p << true;
    }
}

// An add whose answer never came and that the user centre stored late is the same add only for the
// same record as typed: another record of the kind (another limit, a sell for a buy) is a new add,
// and the first stays as it was stored.
void TestWriteLedger::anUnsureAddIsTakenUpOnlyByTheSameRecord()
{
    QFETCH(int, path);
    QFETCH(bool, changed);
    Corvash::Http::HttpClient::setDefaultTimeoutMs(30000);
    m_peer = std::make_unique<Peer>();
    QVERIFY(m_peer->started);
    QVERIFY(m_peer->reload());
    MRVUserTimeCondOrderManager::instance()->loadTimeCondOrderRules(QString::number(Peer::userId), m_peer->token);
    const AddPathCase c = addPaths().at(path);
    const auto stored = [this, &c] { return m_peer->select(c.countSql).value(0).toInt(); };
    sim::UserCentreFault fault(sim::UserCentreFault::Hold);
    fault.times = 1;
    m_peer->server.setFault(c.restPath, fault);
    shortWaitUntil([this] { return m_peer->server.heldRequests() > 0; });
    bool late = false;
    QCOMPARE(c.attempt(false, &late), MRVWriteLedger::Unsure);
    m_peer->server.releaseHeld();
    QTRY_COMPARE(stored(), 1);
    const QString rowsSql = QString(c.countSql).replace("COUNT(*)", "*");
    const QStringList first = m_peer->select(rowsSql);

    const int adds = m_peer->requests(c.restPath).size();
    if (changed) {
        QCOMPARE(c.attemptChanged(&late), MRVWriteLedger::Stored);
        QVERIFY(!late);
        QCOMPARE(stored(), 2);
        QCOMPARE(m_peer->requests(c.restPath).size(), adds + 1);
        // The first is untouched: no update went out for it.
        QVERIFY(m_peer->select(rowsSql).contains(first.first()));
        // The first is listed once a read that runs anyway has filed it.
        if (!c.settle)
            return;
        c.settle();
    } else {
        QCOMPARE(c.attempt(false, &late), MRVWriteLedger::Stored);
        QVERIFY(late);
        QCOMPARE(stored(), 1);
        QCOMPARE(m_peer->requests(c.restPath).size(), adds);
    }
    QVERIFY(c.shown());
}

void TestWriteLedger::everyEditAndDeleteAtEveryFailure_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("verb");
    QTest::addColumn<int>("failure");
    QTest::addColumn<int>("next");
    const QStringList verbs{"edit", "delete"};
    const QStringList failures{"held", "reset after done", "silent after done", "closed unheard"};
    const QStringList nexts{"the same again", "then an edit", "then a delete"};
    const QList<WriteCase> kinds = writeCases();
    for (int k = 0; k < kinds.size(); ++k) {
        for (int v = 0; v < verbs.size(); ++v) {
            if (v == Edit && kinds.at(k).editPath.isEmpty())
                continue;
            for (int f = 0; f < failures.size(); ++f) {
                for (int n = 0; n < nexts.size(); ++n) {
                    if (n == EditNext && kinds.at(k).editPath.isEmpty())
                        continue;
                    QTest::newRow(qPrintable(QStringLiteral("%1, %2 %3, %4")
                                                 .arg(kinds.at(k).name, verbs.at(v), failures.at(f), nexts.at(n))))
                        << k << v << f << n;
                }
            }
        }
    }
}

// Every edit and delete whose answer goes astray: what the windows list (the caches) is what the
// user centre holds whenever the ledger is sure of it; an unsure write is settled by the next write
// of the record, which starts from what the user centre holds; a delete the user centre answers
// with "不存在" (done by the write that got no answer) takes the row away.
void TestWriteLedger::everyEditAndDeleteAtEveryFailure()
{
    QFETCH(int, kind);
    QFETCH(int, verb);
    QFETCH(int, failure);
    QFETCH(int, next);
    // The fixture's own calls wait as long as a loaded machine needs; only the failing write is cut short.
    Corvash::Http::HttpClient::setDefaultTimeoutMs(30000);
    m_peer = std::make_unique<Peer>();
    QVERIFY(m_peer->started);
    QVERIFY(m_peer->reload());
    const WriteCase c = writeCases().at(kind);
    const qint64 id = c.seed(*m_peer);
    QVERIFY(id > 0);
    const QString before = c.stored(*m_peer, id);
    QVERIFY(!before.isEmpty());
    QCOMPARE(c.filed(id), before);
    const auto stored = [this, &c, id] { return c.stored(*m_peer, id); };
    const auto sameAsStored = [&c, &stored, id] { return c.filed(id) == stored(); };
    const QString path = verb == Edit ? c.editPath : c.deletePath;
    const auto write = [&c, verb, id](const QString &value) { return verb == Edit ? c.edit(id, value) : c.remove(id); };
    const QString wanted = verb == Edit ? QStringLiteral("2") : QString();
    const auto done = [&] { return verb == Edit ? stored() != before : stored().isEmpty(); };

    sim::UserCentreFault fault;
    switch (WriteFailure(failure)) {
    case Held:
        fault = sim::UserCentreFault(sim::UserCentreFault::Hold);
        shortWaitUntil([this] { return m_peer->server.heldRequests() > 0; });
        break;
    case ResetAfterDone:
        fault = sim::UserCentreFault(sim::UserCentreFault::StoredClose);
        break;
    case SilentAfterDone:
        fault = sim::UserCentreFault(sim::UserCentreFault::LateReply);
        fault.delayMs = 600000;
        shortWaitUntil(done);
        break;
    case ClosedUnheard:
        fault = sim::UserCentreFault(sim::UserCentreFault::Close);
        break;
    }
    fault.times = 1;
    m_peer->server.setFault(path, fault);
    const Outcome first = write(wanted);
    const Outcome doneOutcome = verb == Edit ? MRVWriteLedger::Stored : MRVWriteLedger::Gone;
    switch (WriteFailure(failure)) {
    case Held:
        // Not done when the read after the time-out looked: unsure, and the row as it was.
        QCOMPARE(first, MRVWriteLedger::Unsure);
        QCOMPARE(c.filed(id), before);
        m_peer->server.releaseHeld();
        QTRY_VERIFY(done());
        break;
    case ResetAfterDone:
    case SilentAfterDone:
        // Done, and the read after the missing answer says so.
        QCOMPARE(first, doneOutcome);
        QVERIFY(sameAsStored());
        break;
    case ClosedUnheard:
        // Never reached the user centre, or was sent again once the connection closed: either way
        // the ledger says what the read found.
        QVERIFY2(first == MRVWriteLedger::Unsure || first == doneOutcome, qPrintable(QString::number(first)));
        if (first != MRVWriteLedger::Unsure)
            QVERIFY(sameAsStored());
        break;
    }
    Corvash::Http::HttpClient::setDefaultTimeoutMs(30000);
    m_watch.stop();

    const bool existsNow = !stored().isEmpty();
    const int writesBefore = m_peer->requests(QString()).filter(QRegularExpression("^(PUT|DELETE) ")).size();
    Outcome then = MRVWriteLedger::Refused;
    switch (Next(next)) {
    case SameAgain:
        then = write(wanted);
        break;
    case EditNext:
        then = c.edit(id, QStringLiteral("3"));
        break;
    case DeleteNext:
        then = c.remove(id);
        break;
    }
    const int writes = m_peer->requests(QString()).filter(QRegularExpression("^(PUT|DELETE) ")).size() - writesBefore;
    // One write at most, and none for a record the user centre no longer holds and the ledger
    // knew to be unsure: the read before it finds it gone.
    QVERIFY2(writes <= 1, qPrintable(QString::number(writes)));
    if (!existsNow) {
        QCOMPARE(then, MRVWriteLedger::Gone);
    } else if (next == DeleteNext || (next == SameAgain && verb == Delete)) {
        QCOMPARE(then, MRVWriteLedger::Gone);
        QVERIFY(stored().isEmpty());
    } else {
        QCOMPARE(then, MRVWriteLedger::Stored);
        QCOMPARE(stored(), c.filed(id));
        if (next == EditNext)
            QVERIFY(stored().endsWith(QLatin1Char('3')));
    }
    // Whatever happened, the window lists what the user centre holds.
    QVERIFY2(sameAsStored(), qPrintable(c.filed(id) + " / " + stored()));
}

// The token refresh and the trading-status poll never wait in a local event loop: a box the user
// answers while either is held ends at once, and the write the user then confirmed goes out and is
// answered while both are still held.
void TestWriteLedger::backgroundCallsNeverHoldTheUsersWait()
{
    m_peer = std::make_unique<Peer>();
    QVERIFY(m_peer->started);
    QVERIFY(m_peer->reload());
    const qint64 id = m_peer->addRule("1", "DSQP", "1", QStringLiteral("后台"));
    QVERIFY(m_peer->reload());
    m_peer->server.setFault("admin/refresh", sim::UserCentreFault(sim::UserCentreFault::Hold));
    m_peer->server.setFault("serverstatus/getTradingStatus", sim::UserCentreFault(sim::UserCentreFault::Hold));
    MRVUserManager *users = MRVUserManager::instance();
    MRVOrderGroupManager *groups = MRVOrderGroupManager::instance();

    // A box's own loop: both background calls start while it runs, and the user answers it once
    // they are out.
    QEventLoop box;
    QTimer answer;
    connect(&answer, &QTimer::timeout, &box, [this, &box] {
        if (m_peer->server.heldRequests() >= 2)
            box.quit();
    });
    answer.start(5);
    users->setRefreshIntervalMs(10);
    users->startRefreshTimer();
    groups->setPollIntervalMs(10);
    box.exec();
    answer.stop();
    groups->stopPolling();
    users->stopRefreshTimer();
    QVERIFY(users->isRefreshing());
    QVERIFY(groups->isPolling());

    MRVRiskRule rule;
    QVERIFY(cachedById(MRVUserRiskManager::instance()->getRiskRules(), id, &rule));
    QCOMPARE(MRVUserRiskManager::instance()->deleteRule(rule).outcome, MRVWriteLedger::Gone);
    QVERIFY(users->isRefreshing());
    QVERIFY(groups->isPolling());

    m_peer->server.clearFaults();
    m_peer->server.releaseHeld();
    QTRY_VERIFY(!users->isRefreshing() && !groups->isPolling());
    users->setRefreshIntervalMs(MRVUserManager::defaultRefreshIntervalMs);
    groups->setPollIntervalMs(MRVOrderGroupManager::defaultPollIntervalMs);
}

QTEST_MAIN(TestWriteLedger)
#include "tst_writeledger.moc"
