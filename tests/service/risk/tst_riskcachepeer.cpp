#include "service/mrvmasterdatamanager.h"
#include "service/risk/mrvuserriskmanager.h"
#include "manager/userlogrecorder.h"
#include "support/userpeer.h"
#include "rest/mrvhttprisk.h"

#include <QtTest>

namespace {

// "id=comment" of each rule, in order.
QString show(const QList<MRVRiskRule> &rules)
{
    QStringList out;
    for (const MRVRiskRule &r : rules)
        out << QString::number(r.id) + QLatin1Char('=') + r.comment;
    return out.join(QLatin1Char(','));
}

MRVRiskRule newRule(const QString &type, const QString &comment)
{
    MRVRiskRule r;
    r.userId = UserPeer::userIdValue;
    r.actionType = type;
    r.actionSubtype = "X";
    r.comment = comment;
    return r;
}

} // namespace

// The cache against the simulated user centre: each change the windows make at the server and
// then hand to the cache leaves it as a fresh load would.
class TestRiskCachePeer : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup() { delete m_peer; m_peer = nullptr; }
    void changesFollowTheServer();
    void failedLoadIsReported();

private:
    // The rules and first category as the server has them now, through a load of their own.
    QString serverRules() const { return show(MRVHttpRisk::getRiskRule(m_peer->userId(), m_peer->token).data); }
    UserPeer *m_peer = nullptr;
};

void TestRiskCachePeer::init()
{
    MRVMasterDataManager *md = MRVMasterDataManager::instance();
    md->clear();
    MRVHttpMaster capital;
    capital.value1 = "1";
    capital.value2 = "资金风控";
    MRVHttpMaster trade;
    trade.value1 = "3";
    trade.value2 = "交易风控";
    md->addRiskCategories({capital, trade});
    m_peer = new UserPeer;
    QVERIFY(m_peer->start());
}

void TestRiskCachePeer::changesFollowTheServer()
{
    MRVUserRiskManager *cache = MRVUserRiskManager::instance();
    const QString token = m_peer->token;
    QVERIFY(MRVHttpRisk::addRiskRule(newRule("1", "seed"), token).isSuccess());
    QVERIFY(cache->loadRiskData(m_peer->userId(), token));
    QCOMPARE(cache->getRiskTemplates().size(), 6);
    QCOMPARE(cache->getRiskCategory("1").templates.size(), 2);
    QCOMPARE(show(cache->getRiskRules()), serverRules());

    const MRVRiskRuleResult added = MRVHttpRisk::addRiskRule(newRule("3", "新规则"), token);
    QVERIFY(added.isSuccess());
    QVERIFY(cache->addRiskRule(added.data, added.data.actionType));
    QCOMPARE(show(cache->getRiskRules()), serverRules());
    QCOMPARE(show(cache->getRiskCategory("3").rules), show({added.data}));

    MRVRiskRule changed = added.data;
    changed.comment = "改过";
    const MRVRiskRuleResult updated = MRVHttpRisk::updateRiskRule(changed, token);
    QVERIFY(updated.isSuccess());
    QVERIFY(cache->updateRiskRule(updated.data, updated.data.actionType));
    QCOMPARE(show(cache->getRiskRules()), serverRules());
    QCOMPARE(cache->getRiskCategory("3").rules.first().comment, QStringLiteral("改过"));

    QVERIFY(MRVHttpRisk::deleteRiskRule(updated.data.id, token).isSuccess());
    QVERIFY(cache->deleteRiskRule(updated.data, updated.data.actionType));
    QCOMPARE(show(cache->getRiskRules()), serverRules());
    QVERIFY(cache->getRiskCategory("3").rules.isEmpty());

    // Applications are read again after the window wrote them.
    MRVRiskRuleApply a;
    a.userId = UserPeer::userIdValue;
    a.riskRuleId = cache->getRiskRules().first().id;
    a.accountId = 3;
    QVERIFY(MRVHttpRisk::addRiskRuleApply({a}, token).isSuccess());
    QVERIFY(cache->getRiskRuleApplyByAccount(3).isEmpty());
    QVERIFY(cache->refreshRiskRuleApply(m_peer->userId(), token));
    QCOMPARE(cache->getRiskRuleApplyByAccount(3).size(), 1);
    // A failed refresh keeps them.
    QVERIFY(!cache->refreshRiskRuleApply(m_peer->userId(), QString()));
    QCOMPARE(cache->getRiskRuleApplyByAccount(3).size(), 1);
}

void TestRiskCachePeer::failedLoadIsReported()
{
    MRVUserRiskManager *cache = MRVUserRiskManager::instance();
    QVERIFY(MRVHttpRisk::addRiskRule(newRule("1", "seed"), m_peer->token).isSuccess());
    UserLogRecorder userLog;
    m_peer->server.setFault("riskrule/getRiskRule", sim::UserCentreFault(sim::UserCentreFault::Status));
    // Empty rules after a failed read are reported, not shown as "no rules".
    QVERIFY(!cache->loadRiskData(m_peer->userId(), m_peer->token));
    QVERIFY(cache->getRiskRules().isEmpty());
    QCOMPARE(cache->getRiskTemplates().size(), 6);
    QTRY_VERIFY(userLog.contains(QStringLiteral("3:读取风控规则失败: 服务器端发生错误")));
    QCOMPARE(userLog.lines().size(), 1);
    // A read that gets no reply at all is said as no answer.
    m_peer->server.setFault("riskrule/getRiskRule", sim::UserCentreFault(sim::UserCentreFault::Close));
    QVERIFY(!cache->loadRiskData(m_peer->userId(), m_peer->token));
    QTRY_VERIFY(userLog.contains(QStringLiteral("3:读取风控规则失败: 用户中心没有应答")));
}

QTEST_GUILESS_MAIN(TestRiskCachePeer)
#include "tst_riskcachepeer.moc"
