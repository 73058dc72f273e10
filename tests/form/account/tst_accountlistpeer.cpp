// The account list against the simulated user centre: ratio changes reach it coalesced, in one
// batch at a time, and a failed batch is sent again without overwriting newer values; a deleted
// account's ratio is dropped.
#include "custom/loadingwidget.h"
#include "custom/mrvmessagebox.h"
#include "form/account/tabwidgetaccountaccount.h"
#include "service/mrvaccountratiouploader.h"
#include "service/mrvusermanager.h"
#include "service/mrvusersettingmanager.h"
#include "manager/mrvtraderdatamanager.h"
#include "manager/usercentresession.h"
#include "manager/userlogrecorder.h"
#include "manager/mrvmetatypes.h"
#include "support/logcapture.h"
#include "support/testworkspace.h"
#include "rest/httpclient.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QScopeGuard>
#include <QTimer>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

namespace {

MRVHttpAccount account(qint64 id)
{
    MRVHttpAccount a;
    a.id = id;
    a.userId = UserCentreSession::userId;
    a.localRemoteType = 2;
    a.accountName = QStringLiteral("acc%1").arg(id);
    return a;
}

} // namespace

class TestAccountListPeer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void changesReachTheUserCentreCoalesced();
    void replyCountsAreLogged();
    void failedBatchIsSentAgainWithoutOverwritingNewerValues_data();
    void failedBatchIsSentAgainWithoutOverwritingNewerValues();
    void partlyStoredBatchNamesOnlyTheRefused();
    void timedOutBatchCountsMinusOne();
    void pendingRatiosGoUpBeforeLogout();
    void deletedAccountsRatioIsDropped_data();
    void deletedAccountsRatioIsDropped();
    void refusedDeleteKeepsTheRatio();
    void ratioJournalledBeforeAKillGoesUpAtTheNextLogin();
    void ratioStoredElsewhereSinceIsNotOverwrittenUnseen_data();
    void ratioStoredElsewhereSinceIsNotOverwrittenUnseen();

private:
    QDoubleSpinBox *box(int row) const
    {
        return qobject_cast<QDoubleSpinBox *>(m_tab->table()->cellWidget(row, 7));
    }
    QStringList ratios() { return m_session->select(QStringLiteral("SELECT accountId, ratio FROM uc_ratio ORDER BY accountId")); }
    bool finishBatch()
    {
        QSignalSpy done(m_tab->ratioUploader(), &MRVAccountRatioUploader::batchFinished);
        m_tab->ratioUploader()->tick();
        return done.wait(10000);
    }

    TestWorkspace m_workspace;
    std::unique_ptr<UserCentreSession> m_session;
    std::unique_ptr<TabWidgetAccountAccount> m_tab;
};

void TestAccountListPeer::initTestCase()
{
    QVERIFY(m_workspace.isValid());
    registerSharedMetaTypes();
}

void TestAccountListPeer::init()
{
    m_session = std::make_unique<UserCentreSession>();
    QVERIFY(m_session->started);
    m_session->exec(QStringLiteral("DELETE FROM uc_ratio"));
    for (qint64 id : {9001, 9002, 9003, 9004})
        m_session->exec(QStringLiteral("INSERT INTO uc_account (id, userId, accountName) VALUES (%1, 1, 'acc%1')").arg(id));
    MRVTraderDataManager::getInstance()->addAccountInit({account(9001), account(9002), account(9003)}, {});
    m_tab = std::make_unique<TabWidgetAccountAccount>(nullptr, nullptr);
    m_tab->accountChangedSlot(MRVTraderDataManager::getInstance()->getAllAccounts(), true);
}

void TestAccountListPeer::cleanup()
{
    m_tab.reset();
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    for (const MRVHttpAccount &a : hub->getAllAccounts())
        hub->removeAccount(a);
    m_session.reset();
    Corvash::Http::HttpClient::setDefaultTimeoutMs(Corvash::Http::HttpClient::defaultTimeoutMs);
}

void TestAccountListPeer::changesReachTheUserCentreCoalesced()
{
    // Ten steps of one box, one typed value in another and a change of a third, within one period.
    for (int i = 0; i < 10; ++i)
        box(0)->stepUp();
    box(1)->setValue(0.29);
    box(2)->setValue(3);
    QTRY_COMPARE(m_tab->ratioUploader()->pending().size(), 3);
    QCOMPARE(MRVTraderDataManager::getInstance()->findTraderDataByAccountID(9002)->multiplier, 29);
    QCOMPARE(m_tab->ratioUploader()->pending(), (QMap<qint64, int>{{9001, 110}, {9002, 29}, {9003, 300}}));

    QVERIFY(finishBatch());
    QCOMPARE(m_session->requests(QStringLiteral("ratio/add")).size(), 1);
    QCOMPARE(ratios(), (QStringList{"9001|110", "9002|29", "9003|300"}));
    // A period without changes sends nothing.
    m_tab->ratioUploader()->tick();
    QVERIFY(!m_tab->ratioUploader()->isUploading());
    QCOMPARE(m_session->requests(QStringLiteral("ratio/add")).size(), 1);
}

void TestAccountListPeer::replyCountsAreLogged()
{
    // Two known records, one known record of an account that is not the user's, one new record.
    m_session->exec(QStringLiteral("INSERT INTO uc_ratio (userId, accountId, ratio) VALUES (1, 9001, 100), (1, 9002, 100), (1, 9999, 100)"));
    for (qint64 id : {9001, 9002, 9999, 9004})
        m_tab->ratioUploader()->queue(account(id), 150);
    LogCapture log;
    QVERIFY(finishBatch());
    QVERIFY2(log.contains(QStringLiteral("收到了ratioAddRatio的应答：uc:2 ucf:1 ac:1 acf:0")), qPrintable(log.lines().join('\n')));
}

void TestAccountListPeer::failedBatchIsSentAgainWithoutOverwritingNewerValues_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("line");
    QTest::newRow("refused") << int(sim::UserCentreFault::Status)
                             << QStringLiteral("3:用户demo账户倍率上传失败，服务器端发生错误");
    // No reply is no refusal: the batch may have been stored.
    QTest::newRow("no reply") << int(sim::UserCentreFault::Close)
                              << QStringLiteral("3:用户demo账户倍率上传未收到应答，倍率可能已保存，将再次上传");
}

void TestAccountListPeer::failedBatchIsSentAgainWithoutOverwritingNewerValues()
{
    QFETCH(int, fault);
    QFETCH(QString, line);
    UserLogRecorder userLog;
    m_session->server.setFault(QStringLiteral("ratio/add"),
                               sim::UserCentreFault(sim::UserCentreFault::Kind(fault)));
    m_tab->ratioUploader()->queue(account(9001), 150);
    m_tab->ratioUploader()->queue(account(9002), 250);
    QSignalSpy done(m_tab->ratioUploader(), &MRVAccountRatioUploader::batchFinished);
    m_tab->ratioUploader()->tick();
    QVERIFY(m_tab->ratioUploader()->isUploading());
    // While the batch is out: a newer value of one account; a tick starts no second batch.
    m_tab->ratioUploader()->queue(account(9001), 160);
    m_tab->ratioUploader()->tick();
    QVERIFY(done.wait(10000));
    QCOMPARE(done.last().at(0).toBool(), false);
    // A connection closed without a reply may be tried once more by the HTTP layer itself.
    if (fault == sim::UserCentreFault::Status)
        QCOMPARE(m_session->requests(QStringLiteral("ratio/add")).size(), 1);
    else
        QVERIFY(!m_session->requests(QStringLiteral("ratio/add")).isEmpty());
    QCOMPARE(m_tab->ratioUploader()->pending(), (QMap<qint64, int>{{9001, 160}, {9002, 250}}));
    QTRY_VERIFY(userLog.contains(line));
    QVERIFY(fault == sim::UserCentreFault::Status || !userLog.lines().filter(QStringLiteral("服务器端")).size());

    // Sent again once the user centre answers; nothing older overwrote anything.
    m_session->server.clearFaults();
    QVERIFY(finishBatch());
    QCOMPARE(ratios(), (QStringList{"9001|160", "9002|250"}));
    QVERIFY(m_tab->ratioUploader()->pending().isEmpty());
}

void TestAccountListPeer::partlyStoredBatchNamesOnlyTheRefused()
{
    // Code 0, but the record of an account the user centre does not hold for the user is refused.
    UserLogRecorder userLog;
    QStringList boxes;
    MRVMessageBox::setPresenter([&boxes](const MRVMessageBox::Box &b) {
        boxes << b.title + QLatin1Char('/') + b.text;
        return QMessageBox::Ok;
    });
    const auto presenter = qScopeGuard([] { MRVMessageBox::setPresenter(nullptr); });
    for (qint64 id : {9001, 9002, 9003, 9999})
        m_tab->ratioUploader()->queue(account(id), 150);
    QSignalSpy done(m_tab->ratioUploader(), &MRVAccountRatioUploader::batchFinished);
    m_tab->ratioUploader()->tick();
    QVERIFY(done.wait(10000));
    QCOMPARE(done.last().at(0).toBool(), false);
    QCOMPARE(ratios(), (QStringList{"9001|150", "9002|150", "9003|150"}));
    QVERIFY(m_tab->ratioUploader()->pending().isEmpty());
    QTRY_VERIFY(userLog.contains(QStringLiteral("3:用户demo以下账户的倍率被用户中心拒绝，不再上传：acc9999")));
    // Neither the stored nor the refused records go again.
    m_tab->ratioUploader()->tick();
    QVERIFY(!m_tab->ratioUploader()->isUploading());
    QCOMPARE(m_session->requests(QStringLiteral("ratio/add")).size(), 1);
    // The logout's box names only the refused account.
    m_tab->clearPendingRatios();
    QCOMPARE(boxes, QStringList{"上传账户倍率/以下账户的倍率未能保存到用户中心：acc9999"});
    QCOMPARE(m_session->requests(QStringLiteral("ratio/add")).size(), 1);
}

void TestAccountListPeer::timedOutBatchCountsMinusOne()
{
    Corvash::Http::HttpClient::setDefaultTimeoutMs(200);
    sim::UserCentreFault fault(sim::UserCentreFault::Delay);
    fault.delayMs = 1500;
    m_session->server.setFault(QStringLiteral("ratio/add"), fault);
    m_tab->ratioUploader()->queue(account(9003), 120);
    LogCapture log;
    QVERIFY(finishBatch());
    QVERIFY(log.contains(QStringLiteral("收到了ratioAddRatio的应答：uc:-1 ucf:-1 ac:-1 acf:-1")));
    QCOMPARE(m_tab->ratioUploader()->pending(), (QMap<qint64, int>{{9003, 120}}));
    m_session->server.clearFaults();
    Corvash::Http::HttpClient::setDefaultTimeoutMs(Corvash::Http::HttpClient::defaultTimeoutMs);
}

void TestAccountListPeer::pendingRatiosGoUpBeforeLogout()
{
    // A change just before the logout (no tick since) and one whose batch the user centre holds:
    // the wait for it turns the events under the loading indicator, which locks input.
    m_session->server.setFault(QStringLiteral("ratio/add"), sim::UserCentreFault(sim::UserCentreFault::Hold));
    QWidget window;
    m_tab->setParent(&window);
    window.show();
    m_tab->ratioUploader()->queue(account(9001), 130);
    m_tab->ratioUploader()->tick();
    m_tab->ratioUploader()->queue(account(9003), 330);
    bool locked = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        if (m_session->server.heldRequests() == 0)
            return;
        locked = qobject_cast<LoadingWidget *>(QApplication::activeModalWidget()) != nullptr;
        m_session->server.releaseHeld();
    });
    poll.start(10);
    m_tab->clearPendingRatios();
    poll.stop();
    m_tab->setParent(nullptr);
    QVERIFY(locked);
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(!m_tab->ratioUploader()->isUploading());
    QVERIFY(m_tab->ratioUploader()->pending().isEmpty());
    QCOMPARE(ratios(), (QStringList{"9001|130", "9003|330"}));
}

void TestAccountListPeer::deletedAccountsRatioIsDropped_data()
{
    QTest::addColumn<bool>("inFlight");
    QTest::newRow("queued") << false;
    QTest::newRow("in a batch on its way") << true;
}

void TestAccountListPeer::deletedAccountsRatioIsDropped()
{
    QFETCH(bool, inFlight);
    QStringList boxes;
    MRVMessageBox::setPresenter([&boxes](const MRVMessageBox::Box &b) {
        boxes << b.title + QLatin1Char('/') + b.text;
        return b.buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    });
    const auto presenter = qScopeGuard([] { MRVMessageBox::setPresenter(nullptr); });
    UserLogRecorder userLog;
    const QString failed = QStringLiteral("3:用户demo账户倍率上传失败，1条倍率未能保存");

    // The ratios of 9001 and 9002 change, then 9001 is deleted (the user centre drops it).
    box(0)->setValue(1.5);
    box(1)->setValue(2.5);
    QTRY_COMPARE(m_tab->ratioUploader()->pending().size(), 2);
    QSignalSpy done(m_tab->ratioUploader(), &MRVAccountRatioUploader::batchFinished);
    if (inFlight) {
        m_session->server.setFault(QStringLiteral("ratio/add"), sim::UserCentreFault(sim::UserCentreFault::Hold));
        m_tab->ratioUploader()->tick();
        QTRY_COMPARE(m_session->server.heldRequests(), 1);
    }
    m_tab->table()->selectRow(m_tab->rowOfAccountId(9001));
    m_tab->traderDeleteActionTriggeredSlot(false);
    QCOMPARE(boxes, (QStringList{"删除/确定要删除该账户吗?", "删除账户/账户删除成功"}));
    if (inFlight) {
        // The batch that left with 9001 stores 9002; the user centre's refusal of 9001 is no
        // failure of the user's, and nothing is queued again.
        m_session->server.clearFaults();
        m_session->server.releaseHeld();
        QVERIFY(done.wait(10000));
        QCOMPARE(done.last().at(0).toBool(), true);
        QVERIFY(m_tab->ratioUploader()->pending().isEmpty());
    } else {
        // 9002's ratio is stored by the next batch.
        QCOMPARE(m_tab->ratioUploader()->pending(), (QMap<qint64, int>{{9002, 250}}));
        QVERIFY(finishBatch());
        QCOMPARE(done.last().at(0).toBool(), true);
    }
    // Nothing fails again and the logout box stays away.
    QCOMPARE(ratios(), QStringList{"9002|250"});
    boxes.clear();
    m_tab->clearPendingRatios();
    QVERIFY(boxes.isEmpty());
    // The log thread hands lines over in order: once a later line is in, every failure line is.
    MRVLogManager::getInstance()->addLog(LogInfo, QStringLiteral("end of the ratio batches"));
    QTRY_VERIFY(userLog.contains(QStringLiteral("1:end of the ratio batches")));
    QCOMPARE(userLog.lines().count(failed), 0);
    QVERIFY(userLog.lines().filter(QStringLiteral("拒绝")).isEmpty());
}

void TestAccountListPeer::ratioJournalledBeforeAKillGoesUpAtTheNextLogin()
{
    MRVUserSettingManager *settings = MRVUserSettingManager::instance();
    QVERIFY(settings->setPendingChanges(QStringLiteral("demo"), MRVUserSettingManager::PendingQueue::Ratios, {}));
    m_session->exec(QStringLiteral("INSERT INTO uc_ratio (userId, accountId, ratio) VALUES (1, 9001, 150)"));
    MRVTraderDataManager::getInstance()->setAccountMultiplier(9001, 150);
    m_tab->accountChangedSlot(MRVTraderDataManager::getInstance()->getAllAccounts(), true);
    // Stepped from 1.50 to 1.55, and the program killed in the same second: no tick, no flush.
    box(0)->setValue(1.55);
    QTRY_COMPARE(m_tab->ratioUploader()->pending(), (QMap<qint64, int>{{9001, 155}}));
    m_tab.reset();
    QCOMPARE(ratios(), QStringList{"9001|150"});

    // The next run: the same user logs in with the stored 1.50 loaded.
    MRVTraderDataManager::getInstance()->setAccountMultiplier(9001, 150);
    m_tab = std::make_unique<TabWidgetAccountAccount>(nullptr, nullptr);
    m_tab->accountChangedSlot(MRVTraderDataManager::getInstance()->getAllAccounts(), true);
    QSignalSpy done(m_tab->ratioUploader(), &MRVAccountRatioUploader::batchFinished);
    MRVUserManager::instance()->emitCustomLogin(MultipleAccountLogin);
    QVERIFY(done.wait(10000));
    QCOMPARE(ratios(), QStringList{"9001|155"});
    // Orders are sized with what the user set last.
    QCOMPARE(MRVTraderDataManager::getInstance()->findTraderDataByAccountID(9001)->multiplier, 155);
    QCOMPARE(box(0)->value(), 1.55);
    QVERIFY(settings->getPendingChanges(QStringLiteral("demo"), MRVUserSettingManager::PendingQueue::Ratios).isEmpty());
}

void TestAccountListPeer::ratioStoredElsewhereSinceIsNotOverwrittenUnseen_data()
{
    QTest::addColumn<bool>("overwrite");
    QTest::newRow("keep the user centre's") << false;
    QTest::newRow("write this terminal's") << true;
}

// 2.00 set against a stored 1.50 and journalled (the session was taken over, or the run killed);
// another terminal of the user stored 3.00 since. The next login asks, showing both.
void TestAccountListPeer::ratioStoredElsewhereSinceIsNotOverwrittenUnseen()
{
    QFETCH(bool, overwrite);
    QStringList boxes;
    MRVMessageBox::setPresenter([&boxes, overwrite](const MRVMessageBox::Box &b) {
        boxes << b.title + QLatin1Char('/') + b.text;
        return overwrite ? QMessageBox::Yes : QMessageBox::No;
    });
    const auto presenter = qScopeGuard([] { MRVMessageBox::setPresenter(nullptr); });
    MRVUserSettingManager *settings = MRVUserSettingManager::instance();
    QVERIFY(settings->setPendingChanges(QStringLiteral("demo"), MRVUserSettingManager::PendingQueue::Ratios, {}));
    m_session->exec(QStringLiteral("INSERT INTO uc_ratio (userId, accountId, ratio) VALUES (1, 9001, 150)"));
    MRVTraderDataManager::getInstance()->setAccountMultiplier(9001, 150);
    m_tab->accountChangedSlot(MRVTraderDataManager::getInstance()->getAllAccounts(), true);
    box(0)->setValue(2);
    QTRY_COMPARE(m_tab->ratioUploader()->pending(), (QMap<qint64, int>{{9001, 200}}));
    m_tab.reset();
    m_session->exec(QStringLiteral("UPDATE uc_ratio SET ratio = 300 WHERE accountId = 9001"));

    MRVTraderDataManager::getInstance()->setAccountMultiplier(9001, 300);
    m_tab = std::make_unique<TabWidgetAccountAccount>(nullptr, nullptr);
    m_tab->accountChangedSlot(MRVTraderDataManager::getInstance()->getAllAccounts(), true);
    QSignalSpy done(m_tab->ratioUploader(), &MRVAccountRatioUploader::batchFinished);
    MRVUserManager::instance()->emitCustomLogin(MultipleAccountLogin);
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().contains(QStringLiteral("acc9001：用户中心现为3.00，本机未保存的为2.00")), qPrintable(boxes.first()));
    if (overwrite)
        QVERIFY(done.wait(10000));
    QCOMPARE(ratios(), QStringList{overwrite ? "9001|200" : "9001|300"});
    QCOMPARE(MRVTraderDataManager::getInstance()->findTraderDataByAccountID(9001)->multiplier, overwrite ? 200 : 300);
    QCOMPARE(box(0)->value(), overwrite ? 2.0 : 3.0);
    QVERIFY(settings->getPendingChanges(QStringLiteral("demo"), MRVUserSettingManager::PendingQueue::Ratios).isEmpty());
}

void TestAccountListPeer::refusedDeleteKeepsTheRatio()
{
    QStringList boxes;
    MRVMessageBox::setPresenter([&boxes](const MRVMessageBox::Box &b) {
        boxes << b.title + QLatin1Char('/') + b.text;
        return b.buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    });
    const auto presenter = qScopeGuard([] { MRVMessageBox::setPresenter(nullptr); });
    box(0)->setValue(1.5);
    QTRY_COMPARE(m_tab->ratioUploader()->pending(), (QMap<qint64, int>{{9001, 150}}));
    m_session->server.setFault(QStringLiteral("account/delete"), sim::UserCentreFault(sim::UserCentreFault::Status));
    m_tab->table()->selectRow(m_tab->rowOfAccountId(9001));
    m_tab->traderDeleteActionTriggeredSlot(false);
    QCOMPARE(boxes.last(), QStringLiteral("删除账户/服务器端发生错误"));
    // The user centre keeps the account, and with it the ratio the user set.
    QCOMPARE(m_tab->ratioUploader()->pending(), (QMap<qint64, int>{{9001, 150}}));
    m_session->server.clearFaults();
    QVERIFY(finishBatch());
    QCOMPARE(ratios(), QStringList{"9001|150"});
}

QTEST_MAIN(TestAccountListPeer)
#include "tst_accountlistpeer.moc"
