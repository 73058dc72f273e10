/*
 * Checks what callers of the local trade process manager get when an account has no running unit.
 * Starting, stopping and ordering all report through a completion that receives a command object,
 * and the tests cast it to the expected command and read its result fields. The completions run
 * before the call returns, so the results can be compared on the next line. The manager is one
 * shared instance, so the tests rely on none of them leaving a unit behind.
 */
#include "localctp/localmanager/loccommandtexts.h"
#include "localctp/localmanager/loctradecommandreqctpcondorderinsert.h"
#include "localctp/localmanager/loctradecommandreqorderinsert.h"
#include "localctp/localmanager/loctradecommandstartunit.h"
#include "localctp/localmanager/loctradecommandstopunit.h"
#include "localctp/localmanager/loctradeprocessmanager.h"
#include "support/logcapture.h"
#include "support/testworkspace.h"
#include "quote/mrvinstrumentresolver.h"

#include <QtTest>

// An account marked as local, with a name made from its id: 40 gives "loc40". The password is a
// marker text that startFailsForEveryAccount looks for in the log.
static MRVHttpAccount account(qint64 id)
{
    MRVHttpAccount a;
    a.id = id;
    a.localRemoteType = 1;
    a.accountName = QStringLiteral("loc%1").arg(id);
    a.accountPassword = QStringLiteral("never-logged");
    return a;
}

// Without a local engine the manager has no units and answers every call as for an account
// without one.
class TestLocTradeProcessManager : public QObject
{
    Q_OBJECT
private slots:
    void startFailsForEveryAccount_data();
    void startFailsForEveryAccount();
    void stopSkipsAccountsWithoutUnits();
    void lookupsFindNothing();
    void requestsCompleteAtOnceWithNoUnit();
    void texts();

private:
    LOCTradeProcessManager *manager() { return LOCTradeProcessManager::getInstance(); }
    TestWorkspace m_workspace;
};

// An empty list gives outcome 0, as nothing failed. With one or three accounts all of them fail,
// which gives 2.
void TestLocTradeProcessManager::startFailsForEveryAccount_data()
{
    QTest::addColumn<int>("accounts");
    QTest::addColumn<int>("outcome");
    QTest::newRow("none: nothing failed") << 0 << 0;
    QTest::newRow("one") << 1 << 2;
    QTest::newRow("three") << 3 << 2;
}

void TestLocTradeProcessManager::startFailsForEveryAccount()
{
    QFETCH(int, accounts);
    QFETCH(int, outcome);
    QList<MRVHttpAccount> list;
    for (int i = 0; i < accounts; ++i)
        list << account(40 + i);
    LogCapture log;
    int calls = 0;
    // The lambda holds references to locals, which works because it is called before startTrading
    // returns. A failed check inside it leaves only the lambda, so the count of calls is compared
    // outside.
    manager()->startTrading(list, [&](LOCTradeCommandBase *command) {
        ++calls;
        auto *start = dynamic_cast<LOCTradeCommandStartUnit *>(command);
        QVERIFY(start);
        QCOMPARE(start->m_commandType, 1);
        QCOMPARE(start->m_accountList.size(), accounts);
        // The failed list is as long as the request: with three accounts, ids 40 to 42, all three
        // are reported back.
        QCOMPARE(start->m_failedAccountList.size(), accounts);
        QCOMPARE(start->m_resultType, outcome);
    });
    QCOMPARE(calls, 1); // before startTrading returned
    QCOMPARE(log.count(QStringLiteral("startTrading开始")), 1);
    QVERIFY(!log.contains(QStringLiteral("never-logged")));
    // A start without a completion has to be accepted too.
    manager()->startTrading(list, nullptr);
}

void TestLocTradeProcessManager::stopSkipsAccountsWithoutUnits()
{
    int calls = 0;
    manager()->stopTrading({account(40), account(41)}, [&](LOCTradeCommandBase *command) {
        ++calls;
        auto *stop = dynamic_cast<LOCTradeCommandStopUnit *>(command);
        QVERIFY(stop);
        QCOMPARE(stop->m_commandType, 2);
        // Unlike a start, stopping an account that has no unit is no failure: the failed list
        // stays empty and the result is 0.
        QVERIFY(stop->m_failedAccountList.isEmpty());
        QCOMPARE(stop->m_resultType, 0);
    });
    QCOMPARE(calls, 1);
    // With no units there is nothing to stop, and that counts as success.
    QVERIFY(manager()->stopAllProcessUnits());
}

void TestLocTradeProcessManager::lookupsFindNothing()
{
    QVERIFY(!manager()->getProcessUnit("40"));
    // 6 is the status that locProcessUnitStatusText words as invalid; an unknown account gets it
    // instead of an error.
    QCOMPARE(manager()->getProcessUnitStatus("40"), 6);
    QVERIFY(!manager()->removeProcessUnit("40"));
}

void TestLocTradeProcessManager::requestsCompleteAtOnceWithNoUnit()
{
    LogCapture log;
    // Both start at 0, which neither request reports, so the values 3 and -2 below show that the
    // completion ran.
    int type = 0;
    int result = 0;
    manager()->reqOrderInsert("40", MRVInstrumentResolver::resolve("rb2605"),
                              TradeDirectionBuy, TradeOffsetOpen, 3500, 1, 7, TradeOrderLimitPrice,
                              TradeHedgeSpeculation, [&](LOCTradeCommandBase *c) {
                                  QVERIFY(dynamic_cast<LOCTradeCommandReqOrderInsert *>(c));
                                  type = c->m_commandType;
                                  result = c->m_result;
                              });
    QCOMPARE(type, 3);
    // -2 is the result whose text, checked in texts, says that the account was not found.
    QCOMPARE(result, -2);
    QVERIFY(log.contains(QStringLiteral("未能找到对应的tradeID：40")));

    manager()->reqCTPConditionOrderInsert("41", MRVInstrumentResolver::resolve("rb2605"),
                                          ConditionDirectionSell, ConditionOffsetClose,
                                          ConditionTriggerGreater, 3500, ConditionPriceCustom, 3501, 1,
                                          ConditionValidToday, 8, [&](LOCTradeCommandBase *c) {
                                              QVERIFY(dynamic_cast<LOCTradeCommandReqCTPCondOrderInsert *>(c));
                                              type = c->m_commandType;
                                              result = c->m_result;
                                          });
    // The variables still held 3 from the first request, so 56 shows that the second completion
    // ran as well.
    QCOMPARE(type, 56);
    QCOMPARE(result, -2);
    // An empty completion is never called and nothing fails.
    manager()->reqOrderInsert("40", MRVInstrumentResolver::resolve("rb2605"),
                              TradeDirectionBuy, TradeOffsetOpen, 3500, 1, 7, TradeOrderLimitPrice,
                              TradeHedgeSpeculation, nullptr);
}

void TestLocTradeProcessManager::texts()
{
    QCOMPARE(locCommandResultText(0), QStringLiteral("成功"));
    QCOMPARE(locCommandResultText(-2), QStringLiteral("未能找到该账户"));
    QCOMPARE(locCommandResultText(-4), QStringLiteral("未能找到该账户的CTP对象"));
    QCOMPARE(locCommandResultText(-5), QStringLiteral("柜台前置没有应答"));
    // -6 has no text of its own and falls back to one that carries the number, so an unknown code
    // can still be read from the message.
    QCOMPARE(locCommandResultText(-6), QStringLiteral("无法识别的错误代码:-6"));
    QCOMPARE(locProcessUnitStatusText(2), QStringLiteral("已确认"));
    QCOMPARE(locProcessUnitStatusText(6), QStringLiteral("无效状态"));
    QCOMPARE(closeAndBackhandReturnTypeText(CloseAndBackhandNoPosition), QStringLiteral("未能找到持仓"));
    // 5 is cast in as a value without a text of its own, to reach the fallback.
    QCOMPARE(closeAndBackhandReturnTypeText(CloseAndBackhandReturnType(5)), QStringLiteral("无效状态"));
}

QTEST_GUILESS_MAIN(TestLocTradeProcessManager)
#include "tst_loctradeprocessmanager.moc"
