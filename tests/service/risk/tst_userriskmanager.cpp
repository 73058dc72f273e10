/*
 * Checks how the risk cache keeps two views of the same rules in step: a flat list in load order,
 * and rules grouped under the category whose code equals their actionType. The fixture loads a
 * small fixed data set into the shared master data and cache before each test. A data-driven test
 * then applies one add, update or delete per row and compares the return value and both views as
 * compact strings. A separate sequence covers two categories sharing one code, where the views can
 * drift apart.
 */
#include "service/mrvmasterdatamanager.h"
#include "service/risk/mrvuserriskmanager.h"
#include "support/logcapture.h"

#include <QtTest>

namespace {

MRVHttpMaster category(const QString &code, const QString &name)
{
    MRVHttpMaster m;
    m.value1 = code;
    m.value2 = name;
    return m;
}

// The comment doubles as a marker: fixture rules leave it empty, so a rule written by an operation
// stands out in the expected strings.
MRVRiskRule rule(qint64 id, const QString &type, const QString &comment = QString())
{
    MRVRiskRule r;
    r.id = id;
    r.userId = 7;
    r.actionType = type;
    r.comment = comment;
    return r;
}

// Order and duplicates are kept, so "1,2,3,9=x" shows both that rule 9 carries the comment x and
// that it was appended last.
QString ids(const QList<MRVRiskRule> &rules)
{
    QStringList out;
    for (const MRVRiskRule &r : rules)
        out << QString::number(r.id) + (r.comment.isEmpty() ? QString() : QLatin1Char('=') + r.comment);
    return out.join(QLatin1Char(','));
}

// "code:ids|code:ids" of every category in order, rule ids with their comments.
QString categories()
{
    QStringList out;
    // The cache exposes categories by code only: walk the master data's order, taking each code's
    // first category; the duplicate code's second category is reached by the sequence test.
    for (const auto &info : MRVMasterDataManager::instance()->getRiskCategories()) {
        const MRVRiskCategory c = MRVUserRiskManager::instance()->getRiskCategory(info.code);
        out << c.code + QLatin1Char(':') + ids(c.rules);
    }
    // The master data yields CAPITAL, TRADE, CAPITAL, and the lookup by code gives the same first
    // category twice. Dropping the repeated text turns "CAPITAL:1", "TRADE:2", "CAPITAL:1" into
    // "CAPITAL:1|TRADE:2".
    out.removeDuplicates();
    return out.join(QLatin1Char('|'));
}

} // namespace

class TestUserRiskManager : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void loadGroupsByCategory();
    void operations_data();
    void operations();
    void duplicateCodeKeepsSecondCategory();
    void applicationsByAccount();
};

// Qt Test runs this before every test function and every data row. Both managers are singletons,
// so without this reset a row would start from the changes of the row before it.
void TestUserRiskManager::init()
{
    // Two categories share a code, as a master-data slip would make them.
    MRVMasterDataManager::instance()->clear();
    MRVMasterDataManager::instance()->addRiskCategories(
        {category("CAPITAL", "资金风控"), category("TRADE", "交易风控"), category("CAPITAL", "资金风控二")});
    MRVRiskTemplate t1;
    t1.id = 1;
    t1.actionType = "CAPITAL";
    MRVRiskTemplate t2;
    t2.id = 2;
    t2.actionType = "NONE";
    MRVRiskRuleApply a;
    a.accountId = 12;
    // Rule 3 and template 2 name codes that no category has, which gives the tests entries that
    // exist in the flat lists only.
    MRVUserRiskManager::instance()->replaceRiskData({t1, t2}, {rule(1, "CAPITAL"), rule(2, "TRADE"), rule(3, "ORPHAN")},
                                                    {a});
}

void TestUserRiskManager::loadGroupsByCategory()
{
    MRVUserRiskManager *cache = MRVUserRiskManager::instance();
    bool found = false;
    const MRVRiskCategory capital = cache->getRiskCategory("CAPITAL", &found);
    QVERIFY(found);
    // Of the two categories with this code, the lookup returns the one added first.
    QCOMPARE(capital.name, QStringLiteral("资金风控"));
    QCOMPARE(capital.templates.size(), 1);
    QCOMPARE(ids(capital.rules), QStringLiteral("1"));
    // A missing category: the empty one, with or without the flag.
    QVERIFY(cache->getRiskCategory("NONE", &found).code.isEmpty());
    // The earlier successful lookup left the flag true, so this also proves that a miss resets it.
    QVERIFY(!found);
    QVERIFY(cache->getRiskCategory("NONE").rules.isEmpty());
    // Rules and templates of no category stay in the flat lists only.
    QCOMPARE(ids(cache->getRiskRules()), QStringLiteral("1,2,3"));
    QCOMPARE(cache->getRiskTemplates().size(), 2);
}

void TestUserRiskManager::operations_data()
{
    // Each row must stream its values in this column order and with these types, hence the qint64
    // casts: a plain int would not match the id column.
    QTest::addColumn<QString>("op");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("categoriesAfter");
    QTest::addColumn<QString>("rulesAfter");

    QTest::newRow("add to a missing category") << "add" << qint64(9) << "NONE" << false << "CAPITAL:1|TRADE:2"
                                               << "1,2,3";
    QTest::newRow("add") << "add" << qint64(9) << "CAPITAL" << true << "CAPITAL:1,9=x|TRADE:2" << "1,2,3,9=x";
    // An add does not look for an existing id: the second rule 1 is appended to both views and the
    // first stays unchanged.
    QTest::newRow("add a duplicate id") << "add" << qint64(1) << "CAPITAL" << true << "CAPITAL:1,1=x|TRADE:2"
                                        << "1,2,3,1=x";
    QTest::newRow("update") << "update" << qint64(2) << "TRADE" << true << "CAPITAL:1|TRADE:2=x" << "1,2=x,3";
    // Rule 2 is in the flat list but grouped under TRADE. The category decides: the update returns
    // false and neither view changes.
    QTest::newRow("update a rule not in its category") << "update" << qint64(2) << "CAPITAL" << false
                                                       << "CAPITAL:1|TRADE:2" << "1,2,3";
    QTest::newRow("update a rule of no category") << "update" << qint64(3) << "ORPHAN" << false
                                                  << "CAPITAL:1|TRADE:2" << "1,2,3";
    // An emptied category stays listed, as "TRADE:".
    QTest::newRow("delete") << "delete" << qint64(2) << "TRADE" << true << "CAPITAL:1|TRADE:" << "1,3";
    QTest::newRow("delete from a missing category") << "delete" << qint64(1) << "NONE" << false
                                                    << "CAPITAL:1|TRADE:2" << "1,2,3";
}

void TestUserRiskManager::operations()
{
    QFETCH(QString, op);
    QFETCH(qint64, id);
    QFETCH(QString, code);
    QFETCH(bool, result);
    QFETCH(QString, categoriesAfter);
    QFETCH(QString, rulesAfter);

    MRVUserRiskManager *cache = MRVUserRiskManager::instance();
    const MRVRiskRule r = rule(id, code, "x");
    bool got = false;
    if (op == "add")
        got = cache->addRiskRule(r, code);
    else if (op == "update")
        got = cache->updateRiskRule(r, code);
    else
        got = cache->deleteRiskRule(r, code);
    QCOMPARE(got, result);
    QCOMPARE(categories(), categoriesAfter);
    QCOMPARE(ids(cache->getRiskRules()), rulesAfter);
}

void TestUserRiskManager::duplicateCodeKeepsSecondCategory()
{
    // Both "CAPITAL" categories hold rule 1 after the load. Deleting it empties the first and the
    // flat list; the second still holds it, so the cache logs and recovers on the next changes.
    MRVUserRiskManager *cache = MRVUserRiskManager::instance();
    LogCapture log;
    QVERIFY(cache->deleteRiskRule(rule(1, "CAPITAL"), "CAPITAL"));
    QCOMPARE(ids(cache->getRiskRules()), QStringLiteral("2,3"));
    QCOMPARE(ids(cache->getRiskCategory("CAPITAL").rules), QString());

    // The second category still holds rule 1, so the update succeeds there. The flat list has lost
    // it, so the rule is appended at the end instead of regaining its old place.
    QVERIFY(cache->updateRiskRule(rule(1, "CAPITAL", "y"), "CAPITAL"));
    QCOMPARE(log.count(QStringLiteral("未能找到对应的RiskRule更新，改为添加:ID:1 actionType:CAPITAL")), 1);
    QCOMPARE(ids(cache->getRiskRules()), QStringLiteral("2,3,1=y"));

    // This delete takes rule 1 from the second category and the flat list. With no holder left,
    // the next one returns false.
    QVERIFY(cache->deleteRiskRule(rule(1, "CAPITAL"), "CAPITAL"));
    QCOMPARE(ids(cache->getRiskRules()), QStringLiteral("2,3"));
    QVERIFY(!cache->deleteRiskRule(rule(1, "CAPITAL"), "CAPITAL"));

    // Held by a category but gone from the flat list: the delete is logged.
    cache->replaceRiskData({}, {rule(1, "CAPITAL")}, {});
    // The first delete empties the first category and the flat list. The second finds the rule
    // only in the other category, so it returns true but logs the missing flat entry. The count of
    // 1 spans the whole test, so the earlier deletes logged no such line.
    QVERIFY(cache->deleteRiskRule(rule(1, "CAPITAL"), "CAPITAL"));
    QVERIFY(cache->deleteRiskRule(rule(1, "CAPITAL"), "CAPITAL"));
    QCOMPARE(log.count(QStringLiteral("未能找到对应的RiskRule删除:ID:1")), 1);
}

void TestUserRiskManager::applicationsByAccount()
{
    MRVUserRiskManager *cache = MRVUserRiskManager::instance();
    QCOMPARE(cache->getRiskRuleApplyByAccount(12).size(), 1);
    QVERIFY(cache->getRiskRuleApplyByAccount(13).isEmpty());
}

QTEST_GUILESS_MAIN(TestUserRiskManager)
#include "tst_userriskmanager.moc"
