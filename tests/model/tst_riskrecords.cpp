/*
 * Checks the text forms of the risk rule, the risk template and the record that applies a rule to
 * an account. Each test fills a record and compares toString with the literal text, so field
 * order, labels and the blanks between them are fixed, and fields still empty keep their label.
 */
#include "model/mrvriskruleapply.h"
#include "model/mrvriskrule.h"
#include "model/mrvrisktemplate.h"

#include <QtTest>

class TestRiskRecords : public QObject
{
    Q_OBJECT
private slots:
    void ruleText();
    void templateAndApplyText();
};

void TestRiskRecords::ruleText()
{
    MRVRiskRule r;
    r.id = 5;
    r.userId = 7;
    r.actionType = "A";
    r.actionSubtype = "B";
    QCOMPARE(r.toString(),
             QStringLiteral("ID:5 actionType:A actionSubtype:B param1Value: param2Value: param3Value: param4Value: "
                            "conditionProductValue: conditionTimeValue: action1Code: action1Param: action2Code: "
                            "action2Param: action3Code: action3Param: userId:7"));
    // The comment and the fourth action are no part of it; a value holding "%2" stays as typed.
    r.comment = "name";
    r.action4Code = "FORCECLOSE";
    // Were the placeholders filled one at a time, this %2 would take the value meant for a later
    // field.
    r.param1Value = "%2";
    r.conditionTimeValue = "09:00:00-10:00:00";
    const QString text = r.toString();
    QVERIFY(!text.contains("name"));
    QVERIFY(!text.contains("FORCECLOSE"));
    QVERIFY(text.contains(" param1Value:%2 param2Value: "));
    QVERIFY(text.contains("conditionTimeValue:09:00:00-10:00:00 "));
}

void TestRiskRecords::templateAndApplyText()
{
    MRVRiskTemplate t;
    t.id = 3;
    t.actionType = "TRADE";
    t.actionSubtype = "CDCS";
    t.descText = "撤单{1}次";
    t.param1Define = "次数";
    t.conditionProduct = 1;
    t.action1Code = "OPENDENY";
    // description has no place in the expected text, unlike descText.
    t.description = "help";
    QCOMPARE(t.toString(),
             QStringLiteral("ID:3 actionType:TRADE actionSubtype:CDCS descText:撤单{1}次 param1Define:次数 "
                            "param2Define: param3Define: param4Define: conditionProduct:1 conditionTime:0 "
                            "action1Code:OPENDENY action2Code: action3Code: action4Code:"));
    MRVRiskRuleApply a;
    a.id = 5;
    a.userId = 7;
    a.riskRuleId = 9;
    // valid is left alone here, so valid:1 in the text shows its default.
    a.accountId = 12;
    QCOMPARE(a.toString(), QStringLiteral("ID:5 userId:7 riskRuleId:9 accountId:12 valid:1"));
}

QTEST_GUILESS_MAIN(TestRiskRecords)
#include "tst_riskrecords.moc"
