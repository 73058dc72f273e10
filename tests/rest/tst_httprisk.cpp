/*
 * Checks the risk calls of MRVHttpRisk from request body to parsed result. Two tests need no
 * request: one compares the key sets of the bodies, the other feeds JSON to the rule reader. The
 * rest send real calls to a UserPeer that is created and started before each test function and
 * deleted after it, so records never carry over between tests. Within a test the order matters,
 * because ids returned by an add are passed on to later updates, applications and deletes.
 * Failures are checked through the result too: its status, its code, and the data left at defaults
 * or empty.
 */
#include "support/userpeer.h"
#include "rest/mrvhttprisk.h"

#include <QJsonDocument>
#include <QtTest>

namespace {

// Fields not named here keep the record's defaults. The lifecycle test relies on that for valid,
// which is expected back as 1 although it is never set.
MRVRiskRule newRule(const QString &comment)
{
    MRVRiskRule r;
    r.userId = UserPeer::userIdValue;
    r.actionType = "1";
    r.actionSubtype = "DSQP";
    r.comment = comment;
    r.param1Value = "50000";
    r.action1Code = "OPENDENY";
    r.action2Code = "SENDRISK";
    r.action2Param = "5";
    return r;
}

// Sorting lets a body be compared with one fixed text, whatever order its fields were inserted in.
QStringList sortedKeys(const QJsonObject &o)
{
    QStringList keys = o.keys();
    keys.sort();
    return keys;
}

// Builds one link between a rule and an account. Pass id 0 for an application still to be added;
// ruleId has to come from an earlier successful addRiskRule.
MRVRiskRuleApply apply(qint64 id, qint64 ruleId, qint64 accountId)
{
    MRVRiskRuleApply a;
    a.id = id;
    a.userId = UserPeer::userIdValue;
    a.riskRuleId = ruleId;
    a.accountId = accountId;
    return a;
}

} // namespace

// Qt Test runs init() and cleanup() around each test function, and for ruleReading around each
// data row, so m_peer is valid only while one of them runs. A failed check returns early from the
// test, and cleanup() still frees the peer.
class TestHttpRisk : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup() { delete m_peer; m_peer = nullptr; }

    void ruleBodyKeys();
    void ruleReading_data();
    void ruleReading();
    void ruleLifecycle();
    void accountData();
    void applications();
    void catalogues();
    void failedHeads();

private:
    UserPeer *m_peer = nullptr;
};

void TestHttpRisk::init()
{
    m_peer = new UserPeer;
    // A failed check in init() makes Qt Test skip the test function, so no call is made to a peer
    // that did not start.
    QVERIFY(m_peer->start());
}

void TestHttpRisk::ruleBodyKeys()
{
    // Empty texts go out as empty strings, never left out; add never carries the id.
    MRVRiskRule r = newRule(QString());
    // The id is set on purpose: its absence from the add body then comes from the flag passed as
    // false, not from an unset id.
    r.id = 42;
    const QJsonObject add = MRVHttpRisk::riskRuleBody(r, false);
    const QJsonObject update = MRVHttpRisk::riskRuleBody(r, true);
    // The update list below has 20 names; without id that leaves the 19 of an add.
    QCOMPARE(add.size(), 19);
    QCOMPARE(update.size(), 20);
    QVERIFY(!add.contains("id"));
    QCOMPARE(update.value("id").toDouble(), 42.0);
    QCOMPARE(sortedKeys(update).join(','),
             QStringLiteral("action1Code,action1Param,action2Code,action2Param,action3Code,action3Param,action4Code,"
                            "action4Param,actionSubtype,actionType,comment,conditionProductValue,conditionTimeValue,id,"
                            "param1Value,param2Value,param3Value,param4Value,userId,valid"));
    // A missing key gives an undefined value, which fails isString(). The check therefore covers
    // both a comment left out and one sent as null, though the rule was built with a null QString.
    QVERIFY(add.value("comment").isString());
    QVERIFY(add.value("userId").isDouble());
    QVERIFY(add.value("valid").isDouble());
}

// The text form carries neither valid nor the comment and action4 fields. The flag is appended to
// it for that reason, and the rows say nothing of the others.
void TestHttpRisk::ruleReading_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected"); // the text form, then " valid:" and the flag

    // A missing valid reads as 0, while a new record holds 1, so reading an empty object is not
    // the same as keeping a default record.
    QTest::newRow("missing keys give the readers' fall-backs, valid 0")
        << QByteArray("{}") << "ID:0 actionType: actionSubtype: param1Value: param2Value: param3Value: param4Value: "
                               "conditionProductValue: conditionTimeValue: action1Code: action1Param: action2Code: "
                               "action2Param: action3Code: action3Param: userId:0 valid:0";
    // The text "42" becomes the number 42, the numbers 15 and 0.5 become the texts "15" and "0.5",
    // and the unknown key "other" is ignored.
    QTest::newRow("numbers as texts and texts as ids")
        << QByteArray(R"({"id":"42","userId":7,"param1Value":15,"action1Param":0.5,"valid":1,"other":3})")
        << "ID:42 actionType: actionSubtype: param1Value:15 param2Value: param3Value: param4Value: "
           "conditionProductValue: conditionTimeValue: action1Code: action1Param:0.5 action2Code: "
           "action2Param: action3Code: action3Param: userId:7 valid:1";
}

void TestHttpRisk::ruleReading()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    // Malformed JSON would also give an empty object here and look like the first row, so keep the
    // text of new rows valid.
    const MRVRiskRule r = MRVHttpRisk::readRiskRule(QJsonDocument::fromJson(json).object());
    QCOMPARE(r.toString() + " valid:" + QString::number(r.valid), expected);
}

void TestHttpRisk::ruleLifecycle()
{
    const QString token = m_peer->token;
    // The peer accepts only the exact key sets, so these succeed only with the right bodies.
    const MRVRiskRuleResult added = MRVHttpRisk::addRiskRule(newRule("动态权益"), token);
    QVERIFY2(added.isSuccess(), qPrintable(added.message));
    QVERIFY(added.data.id > 0);
    QCOMPARE(added.data.comment, QStringLiteral("动态权益"));
    QCOMPARE(added.data.action2Param, QStringLiteral("5"));
    QCOMPARE(added.data.userId, UserPeer::userIdValue);
    QCOMPARE(added.data.valid, 1);

    // The update starts from the returned record because it needs the id the peer assigned;
    // newRule() would send 0.
    MRVRiskRule changed = added.data;
    changed.comment = "改名";
    changed.conditionTimeValue = "09:00:00-11:30:00";
    const MRVRiskRuleResult updated = MRVHttpRisk::updateRiskRule(changed, token);
    QVERIFY2(updated.isSuccess(), qPrintable(updated.message));
    QCOMPARE(updated.data.id, added.data.id);
    QCOMPARE(updated.data.conditionTimeValue, QStringLiteral("09:00:00-11:30:00"));

    MRVRiskRuleListResult list = MRVHttpRisk::getRiskRule(m_peer->userId(), token);
    QVERIFY(list.isSuccess());
    // One entry shows that the update replaced the stored rule and did not add a second one.
    QCOMPARE(list.data.size(), 1);
    QCOMPARE(list.data.first().comment, QStringLiteral("改名"));

    QVERIFY(MRVHttpRisk::deleteRiskRule(added.data.id, token).isSuccess());
    QVERIFY(MRVHttpRisk::getRiskRule(m_peer->userId(), token).data.isEmpty());
    const MRVHttpResult again = MRVHttpRisk::deleteRiskRule(added.data.id, token);
    // The HTTP exchange itself succeeds and the refusal is only in the code, so statusCode alone
    // cannot tell a caller whether the delete worked.
    QCOMPARE(again.statusCode, 200);
    QVERIFY(again.code != 0);
    QVERIFY(!again.message.isEmpty());
    // A failed update keeps the default record.
    const MRVRiskRuleResult gone = MRVHttpRisk::updateRiskRule(changed, token);
    QVERIFY(!gone.isSuccess());
    // The rule sent still holds its old id and the new comment; neither may show up in the result
    // of a refused update.
    QCOMPARE(gone.data.id, qint64(0));
    QCOMPARE(gone.data.valid, 1);
}

void TestHttpRisk::accountData()
{
    const QString token = m_peer->token;
    const QString user = m_peer->userId();
    QVERIFY(MRVHttpRisk::getRiskAccountData(user, "1", token).data.isEmpty());

    // The add's ids travel as texts: the peer refuses numbers there.
    MRVRiskAccountData d;
    // The half checks that the fraction survives both directions: a value cut to 1000000 would
    // fail the comparison below.
    d.accountBaseCapital = 1000000.5;
    d.accountCredit = 200000;
    const MRVRiskAccountDataResult added = MRVHttpRisk::addRiskAccountData(user, "1", d, token);
    QVERIFY2(added.isSuccess(), qPrintable(added.message));
    QVERIFY(added.data.id > 0);
    QCOMPARE(added.data.accountId, qint64(1));
    QCOMPARE(added.data.accountBaseCapital, 1000000.5);

    // A second add finds the stored record: a code above 100 still carries it.
    const MRVRiskAccountDataResult twice = MRVHttpRisk::addRiskAccountData(user, "1", d, token);
    QCOMPARE(twice.code, 101);
    // A caller that stops at isSuccess() misses the stored record. The id tells the cases apart:
    // it is the first add's id here, but 0 for the refused account at the end.
    QVERIFY(!twice.isSuccess());
    QCOMPARE(twice.data.id, added.data.id);

    MRVRiskAccountData changed = added.data;
    changed.accountCredit = 300000;
    const MRVRiskAccountDataResult updated = MRVHttpRisk::updateRiskAccountData(changed, token);
    QVERIFY2(updated.isSuccess(), qPrintable(updated.message));
    QCOMPARE(updated.data.accountCredit, 300000.0);

    // A second account is stored so that the filter has something to leave out: asking for "1"
    // gives one record, and an empty account text gives both.
    QVERIFY(MRVHttpRisk::addRiskAccountData(user, "2", d, token).isSuccess());
    const MRVRiskAccountDataListResult one = MRVHttpRisk::getRiskAccountData(user, "1", token);
    QCOMPARE(one.data.size(), 1);
    QCOMPARE(one.data.first().accountCredit, 300000.0);
    QCOMPARE(MRVHttpRisk::getRiskAccountData(user, QString(), token).data.size(), 2);

    // Another user's account: refused, the record stays at its defaults.
    const MRVRiskAccountDataResult foreign = MRVHttpRisk::addRiskAccountData(user, "6", d, token);
    QVERIFY(!foreign.isSuccess());
    QCOMPARE(foreign.data.id, qint64(0));
}

void TestHttpRisk::applications()
{
    const QString token = m_peer->token;
    const qint64 r1 = MRVHttpRisk::addRiskRule(newRule("a"), token).data.id;
    const qint64 r2 = MRVHttpRisk::addRiskRule(newRule("b"), token).data.id;
    // A failed add leaves id 0, so this stops the test before applications are built on rules that
    // do not exist.
    QVERIFY(r1 > 0 && r2 > 0);

    const MRVRiskRuleApplyResult added = MRVHttpRisk::addRiskRuleApply({apply(0, r1, 1), apply(0, r2, 2)}, token);
    QVERIFY2(added.isSuccess(), qPrintable(added.message));
    QCOMPARE(added.data.size(), 2);
    QVERIFY(added.data.at(0).id > 0);
    // The reply keeps the order of the request: the second entry belongs to the second rule.
    QCOMPARE(added.data.at(1).riskRuleId, r2);

    // Applying a rule twice: a code above 100 with the stored application.
    const MRVRiskRuleApplyResult twice = MRVHttpRisk::addRiskRuleApply({apply(0, r1, 1)}, token);
    QCOMPARE(twice.code, 101);
    QCOMPARE(twice.data.size(), 1);
    QCOMPARE(twice.data.first().id, added.data.at(0).id);

    // Still two, so the repeated application stored nothing new.
    QCOMPARE(MRVHttpRisk::getRiskRuleApply(m_peer->userId(), token).data.size(), 2);

    // One call for the list: the ids joined by commas; an unknown id counts as failed.
    const MRVRiskRuleApplyDeleteResult removed =
        MRVHttpRisk::deleteRiskRuleApply({added.data.at(0), added.data.at(1), apply(999, r1, 1)}, token);
    // The call counts as successful although one of its three ids failed; a caller who needs all
    // of them gone has to read failedCount.
    QVERIFY(removed.isSuccess());
    QCOMPARE(removed.succeededCount, 2);
    QCOMPARE(removed.failedCount, 1);
    QVERIFY(MRVHttpRisk::getRiskRuleApply(m_peer->userId(), token).data.isEmpty());
    // With ids 1 and 2 the path would end in 1,2,999. Finding it in the request log shows that the
    // ids went out together and in the order given.
    QVERIFY(m_peer->server.requestLog().join('\n').contains(
        QStringLiteral("riskruleapply/delete/%1,%2,999").arg(added.data.at(0).id).arg(added.data.at(1).id)));
}

void TestHttpRisk::catalogues()
{
    const MRVRiskTemplateListResult templates = MRVHttpRisk::getRiskTemplate(m_peer->userId(), m_peer->token);
    QVERIFY(templates.isSuccess());
    // Counts and positions follow the catalogue the peer serves, so changing its entries or their
    // order means changing the numbers in this test.
    QCOMPARE(templates.data.size(), 6);
    const MRVRiskTemplate t = templates.data.at(2);
    QCOMPARE(t.actionSubtype, QStringLiteral("CDCS"));
    QVERIFY(t.toString().contains("conditionProduct:1 conditionTime:0"));
    QCOMPARE(t.param1Define, QStringLiteral("次数"));
    QVERIFY(t.param2Define.isEmpty());
    QCOMPARE(t.valid, 1);
    const MRVRiskActionListResult actions = MRVHttpRisk::getRiskAction(m_peer->userId(), m_peer->token);
    QCOMPARE(actions.data.size(), 4);
    QCOMPARE(actions.data.at(2).actionCode, QStringLiteral("SENDRISK"));
    QCOMPARE(actions.data.at(2).param1Define, QStringLiteral("间隔分钟"));
}

void TestHttpRisk::failedHeads()
{
    // A rule is stored first so that the empty lists below mean something: this user does have a
    // rule, and only the failure keeps it out.
    QVERIFY(MRVHttpRisk::addRiskRule(newRule("x"), m_peer->token).isSuccess());
    // No token, another user's list, a server error and a refusing code: each leaves the list empty.
    const MRVRiskRuleListResult noToken = MRVHttpRisk::getRiskRule(m_peer->userId(), QString());
    QCOMPARE(noToken.code, int(sim::UserCentreServer::tokenRefusedCode));
    QVERIFY(noToken.data.isEmpty());
    const MRVRiskRuleListResult others = MRVHttpRisk::getRiskRule("2", m_peer->token);
    QVERIFY(!others.isSuccess());
    QVERIFY(others.data.isEmpty());
    // A user without rules reads an empty list, the first user's rule not in it.
    const QString secondToken = m_peer->server.issueTokens(2, QStringLiteral("trader2")).token;
    // The same user id that was refused above now succeeds with its own token, so the refusal came
    // from pairing it with another user's token.
    const MRVRiskRuleListResult none = MRVHttpRisk::getRiskRule("2", secondToken);
    QVERIFY2(none.isSuccess(), qPrintable(none.message));
    QVERIFY(none.data.isEmpty());

    m_peer->server.setFault("riskrule/getRiskRule", sim::UserCentreFault(sim::UserCentreFault::Status));
    const MRVRiskRuleListResult status = MRVHttpRisk::getRiskRule(m_peer->userId(), m_peer->token);
    QCOMPARE(status.statusCode, 500);
    QVERIFY(status.data.isEmpty());

    // This fault takes the place of the status fault on the same path. The code and the message
    // must both reach the result unchanged.
    sim::UserCentreFault refusal(sim::UserCentreFault::CodeWithMessage);
    refusal.code = 3;
    m_peer->server.setFault("riskrule/getRiskRule", refusal);
    const MRVRiskRuleListResult coded = MRVHttpRisk::getRiskRule(m_peer->userId(), m_peer->token);
    QCOMPARE(coded.code, 3);
    QCOMPARE(coded.message, refusal.message);
    QVERIFY(coded.data.isEmpty());
}

// The guiless main creates a QCoreApplication, which Qt's networking needs, without requiring a
// display.
QTEST_GUILESS_MAIN(TestHttpRisk)
#include "tst_httprisk.moc"
