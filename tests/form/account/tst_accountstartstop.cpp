// The account table starting, stopping and querying statements of accounts on both roads against
// the simulated trade server, counter front and quote server (all in-process on port 0).
#include "custom/mrvmessagebox.h"
#include "form/account/settlementinfodetail.h"
#include "form/account/tabwidgetaccountaccount.h"
#include "manager/mrvaccountcommands.h"
#include "manager/mrvautologinlogoutmanager.h"
#include "manager/bothroads.h"
#include "service/mrvbrokerinfomanager.h"
#include "service/mrvmasterdatamanager.h"
#include "service/mrvusersettingmanager.h"
#include "manager/mrvtraderdatamanager.h"
#include "manager/simthread.h"
#include "manager/userlogrecorder.h"
#include "model/mrvhttpmaster.h"
#include "manager/mrvmetatypes.h"
#include "sim/counterfront.h"
#include "sim/tradeaccounts.h"
#include "support/modaldriver.h"
#include "support/testworkspace.h"
#include "util/mrvexchangetime.h"

#include "localctp/localmanager/loctradeprocessmanager.h"
#include "localctp/localmanager/loctradeprocessunit.h"
#include "localctp/localmanager/locunitenvironment.h"
#include "trade/mrvtrader.h"
#include "trade/mrvtradermanager.h"

#include <QApplication>
#include <QMessageBox>
#include <QDateEdit>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

namespace {

const QString cloudPassword = QStringLiteral("Cl0ud-Secret!");

MRVHttpAccount account(qint64 id, MRVAccountRoad road, const QString &broker, const QString &name,
                       const QString &password)
{
    MRVHttpAccount a;
    a.id = id;
    a.localRemoteType = qint8(road);
    a.brokerid = broker;
    a.accountName = name;
    a.accountPassword = password;
    return a;
}

// Counts the local statements the hub hands out, per account id.
class StatementCounter : public ITraderDataSingleAccountListener
{
public:
    StatementCounter() { MRVTraderDataManager::getInstance()->addListener(this); }
    ~StatementCounter() { MRVTraderDataManager::getInstance()->removeListener(this); }
    void settlementInfoReceived(MRVTraderDataManager::TraderData *account, const LOCSettlementInfo &) override
    {
        if (account)
            ++received[account->account.id];
    }
    QMap<qint64, int> received;
};

} // namespace

class TestAccountStartStop : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void startsThatCannotBeginAreReported();
    void aFailedStartLeavesTheStopFree();
    void mixedStartAllThenStopAllAfterRebuild();
    void onlyTheUsersStartsAndStopsChangeTheStoredList();
    void startsAreRefusedInTheLogoutWindow();
    void refusedLoginShowsInItsRowOnly();
    void settlementStatementsOfTheAskedAccount();
    void logoutDuringAStartEndsItOnBothRoads();
    void secondRecordOfOneAccountIsNotStarted();
    void startOnADeletedCustomBrokerSaysWhy();
    void aStopDuringAStartEndsOnlyWhatItStops();
    void stopAllDuringStartAllEndsItForTheRowsNotYetRunning();
    void aStopDuringAPacedLocalStartEndsItForTheRowsItNames_data();
    void aStopDuringAPacedLocalStartEndsItForTheRowsItNames();
    void droppedLinksAreSaidOnceAndSoIsTheirReturn();
    void aLogoutDuringAnOutageLeavesTheNextLoginNoReturn();
    void aStopDuringAnOutageEndsTheAccountsTries();
    void aStopEndsATryUnderWay();
    void aDroppedLocalAccountLogsInAgainUnlessTheUserStopsIt();
    void aDroppedLocalAccountIsNotTriedAgain_data();
    void aDroppedLocalAccountIsNotTriedAgain();

private:
    int cloudSessions()
    {
        int n = 0;
        m_sim.onPeers([&n](sim::SimPeers &p) { n = p.trade().sessions().size(); });
        return n;
    }
    QList<MRVHttpAccount> allAccounts() const
    {
        return {m_cloud1, m_cloud2, m_cloudNoPassword, m_cloudRefused, m_local1, m_local2, m_localUnknownBroker,
                m_localUnknownBroker2};
    }
    QStringList boxTexts() const
    {
        QStringList out;
        for (const auto &b : m_boxes)
            out << b.title + QLatin1Char('/') + b.text;
        return out;
    }
    void waitStopped(const QList<MRVHttpAccount> &accounts);
    static int status(const MRVHttpAccount &a)
    {
        return int(MRVTraderDataManager::getInstance()->findTraderDataByAccountID(a.id)->status);
    }
    int loginAttempts(const MRVHttpAccount &a)
    {
        int n = 0;
        m_sim.onPeers([this, &a, &n](sim::SimPeers &) { n = m_tradeAccounts->loginAttempts(a.accountName); });
        return n;
    }
    // The trade server goes away (its listener closed, the links dropped) or comes back.
    void tradeOutage(bool down, const QList<MRVHttpAccount> &dropped = {})
    {
        m_sim.onPeers([this, down, dropped](sim::SimPeers &p) {
            if (down)
                p.trade().frames().setFault(sim::Fault::Refuse);
            else
                p.trade().frames().clearFault();
            for (const MRVHttpAccount &a : dropped)
                m_tradeAccounts->dropLongConnection(a.accountName);
        });
    }
    // Two drops and returns of a running account: two periods in which a trader still trying
    // would have logged in, and in which whatever its thread had still to read was read.
    void twoPeriods(const MRVHttpAccount &marker)
    {
        for (int i = 0; i < 2; ++i) {
            const int tries = loginAttempts(marker);
            tradeOutage(false, {marker});
            QTRY_VERIFY_WITH_TIMEOUT(loginAttempts(marker) > tries && status(marker) == 5, 20000);
        }
    }
    int row(qint64 id) const { return m_tab->rowOfAccountId(id); }
    // The logins of the account the counter front received since its requests were cleared.
    int counterLogins(const MRVHttpAccount &a) const;
    // The table shows these accounts, "全部启动", and each is confirmed in time.
    bool startAllConfirmed(const QList<MRVHttpAccount> &accounts)
    {
        m_tab->accountChangedSlot(accounts, false);
        m_tab->startAllAccounts();
        return std::all_of(accounts.cbegin(), accounts.cend(), [](const MRVHttpAccount &a) {
            return QTest::qWaitFor([&a] { return status(a) == 5; }, 20000);
        });
    }

    TestWorkspace m_workspace;
    sim::CounterFront m_counter;
    SimThread m_sim;
    sim::TradeAccounts *m_tradeAccounts = nullptr; // on the peers' thread
    std::unique_ptr<QWidget> m_window;
    TabWidgetAccountAccount *m_tab = nullptr;
    QList<MRVMessageBox::Box> m_boxes;
    MRVHttpAccount m_cloud1 = account(701, MRVAccountRoad::Cloud, "9999", "cloud1", cloudPassword);
    MRVHttpAccount m_cloud2 = account(702, MRVAccountRoad::Cloud, "9999", "cloud2", cloudPassword);
    MRVHttpAccount m_cloudNoPassword = account(703, MRVAccountRoad::Cloud, "9999", "cloud3", QString());
    MRVHttpAccount m_cloudRefused = account(704, MRVAccountRoad::Cloud, "9999", "cloud4", cloudPassword);
    MRVHttpAccount m_local1 = account(801, MRVAccountRoad::Local, "9999", "880001", "123456");
    MRVHttpAccount m_local2 = account(802, MRVAccountRoad::Local, "9999", "880002", "123456");
    MRVHttpAccount m_localUnknownBroker = account(803, MRVAccountRoad::Local, "7777", "880003", "123456");
    MRVHttpAccount m_localUnknownBroker2 = account(804, MRVAccountRoad::Local, "7778", "880004", "123456");
    MRVHttpAccount m_cloud5 = account(705, MRVAccountRoad::Cloud, "9999", "cloud5", cloudPassword);
    MRVHttpAccount m_cloud6 = account(706, MRVAccountRoad::Cloud, "9999", "cloud6", cloudPassword);
    MRVHttpAccount m_cloud7 = account(707, MRVAccountRoad::Cloud, "9999", "cloud7", cloudPassword);
    MRVHttpAccount m_local5 = account(805, MRVAccountRoad::Local, "9999", "880005", "123456");
};

void TestAccountStartStop::initTestCase()
{
    QVERIFY(m_workspace.isValid());
    registerSharedMetaTypes();
    MRVMessageBox::setPresenter([this](const MRVMessageBox::Box &box) {
        m_boxes << box;
        return QMessageBox::Ok;
    });
    qputenv("KORVEL_COUNTER_RECONNECT_MS", "20");
    m_counter.addAccount(sim::CounterFront::account(QStringLiteral("9999"), QStringLiteral("880002"),
                                                    QStringLiteral("123456")));
    m_counter.addAccount(sim::CounterFront::account(QStringLiteral("9999"), QStringLiteral("880005"),
                                                    QStringLiteral("123456")));
    QVERIFY(m_counter.listen(0));
    m_counter.book(QStringLiteral("9999"), QStringLiteral("880001")).statement = QStringLiteral("结算单 880001");
    m_counter.book(QStringLiteral("9999"), QStringLiteral("880001")).statementsByDate.insert(
        QStringLiteral("20261214"), QStringLiteral("日结算单 880001"));
    m_counter.book(QStringLiteral("9999"), QStringLiteral("880001")).statementsByDate.insert(
        QStringLiteral("202612"), QStringLiteral("月结算单 880001"));
    m_counter.book(QStringLiteral("9999"), QStringLiteral("880002")).statement = QStringLiteral("结算单 880002");
    const QString front = QStringLiteral("tcp://127.0.0.1:%1").arg(m_counter.port());
    m_sim.startPeers([this, front](sim::SimPeers &p) {
        p.brokerList().setCounterFront(front);
        auto *accounts = new sim::TradeAccounts(p.trade(), &p);
        m_tradeAccounts = accounts;
        for (const MRVHttpAccount &a : {m_cloud1, m_cloud2, m_cloudNoPassword, m_cloudRefused, m_cloud5, m_cloud6, m_cloud7})
            accounts->addAccount(a.accountName, cloudPassword);
        sim::TradeAccounts::LoginScript refuse;
        refuse.outcome = sim::TradeAccounts::LoginOutcome::Refuse;
        accounts->setLoginScript(m_cloudRefused.accountName, refuse);
    });

    QVERIFY(startBothRoads(m_sim.tradePort()));
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    hub->addAccountInit(allAccounts(), {});
}

void TestAccountStartStop::cleanupTestCase()
{
    m_window.reset();
    MRVTraderManager::getInstance()->stopAllTradingSync();
    MRVTraderManager::getInstance()->clearAllTraders();
    // The cleared traders are deleted later on the manager's thread: ending it runs those
    // deletions now rather than leaving them to race the process's end (a leak under load).
    MRVTraderManager::getInstance()->shutdown();
    LOCTradeProcessManager *m = LOCTradeProcessManager::getInstance();
    m->stopAllProcessUnits();
    for (const MRVHttpAccount &a : {m_local1, m_local2, m_localUnknownBroker, m_localUnknownBroker2}) {
        if (LOCTradeProcessUnit *unit = m->getProcessUnit(QString::number(a.id)))
            QVERIFY(unit->wait(10000));
    }
    MRVMessageBox::setPresenter(nullptr);
}

void TestAccountStartStop::init()
{
    m_boxes.clear();
    m_window = std::make_unique<QWidget>();
    m_tab = new TabWidgetAccountAccount(nullptr, m_window.get());
    m_tab->accountChangedSlot(MRVTraderDataManager::getInstance()->getAllAccounts(), true);
}

void TestAccountStartStop::cleanup()
{
    m_window.reset();
    m_tab = nullptr;
}

void TestAccountStartStop::waitStopped(const QList<MRVHttpAccount> &accounts)
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    for (const MRVHttpAccount &a : accounts) {
        QTRY_VERIFY_WITH_TIMEOUT(!(QList<int>{1, 2, 3, 5, 7}.contains(hub->findTraderDataByAccountID(a.id)->status)),
                                 15000);
    }
}

void TestAccountStartStop::startsThatCannotBeginAreReported()
{
    UserLogRecorder log;
    const QString user = MRVUserManager::instance()->getUserName();
    // The table shows a cloud account without password and two local accounts whose brokers the
    // broker list does not know, beside one that starts.
    m_tab->accountChangedSlot({m_cloudNoPassword, m_localUnknownBroker, m_localUnknownBroker2, m_local2}, false);
    m_tab->startAllAccounts();
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 2, 15000);
    // Each road reports when its own starts are done: on a loaded machine either may come first.
    QStringList texts = boxTexts();
    texts.sort();
    QCOMPARE(texts, (QStringList{"启动本地账户/以下账户启动发生了错误：880003,880004",
                                 "启动远程账户/以下账户启动发生了错误：cloud3"}));
    QTRY_VERIFY(log.contains(QStringLiteral("3:用户%1的远程账户启动部分失败，失败的账户名为cloud3").arg(user)));
    QTRY_VERIFY(log.contains(QStringLiteral("3:用户%1本地账户启动部分失败，失败的账户名为880003,880004").arg(user)));
    QTRY_COMPARE_WITH_TIMEOUT(m_tab->table()->item(row(802), 3)->text(), QStringLiteral("已确认"), 15000);

    // All of a road failing gives the total line.
    m_boxes.clear();
    m_tab->accountChangedSlot({m_localUnknownBroker}, false);
    m_tab->startAllAccounts();
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 1, 15000);
    QTRY_VERIFY(log.contains(QStringLiteral("3:用户%1本地账户启动失败，失败的账户名为880003").arg(user)));

    // The stop of the running one from the menu.
    m_tab->accountChangedSlot({m_local2}, false);
    m_tab->table()->setCurrentCell(0, 1);
    m_tab->traderStopActionTriggeredSlot(false);
    waitStopped({m_local2});
    QTRY_VERIFY(log.contains(QStringLiteral("1:用户%1进行账户停止，停止的账户名为880002").arg(user)));
}

// The box about an account that cannot start, shown as a real box while another account starts,
// blocks no window: the trader's "全部停止" goes through at once, and the box stays up beside it.
void TestAccountStartStop::aFailedStartLeavesTheStopFree()
{
    MRVMessageBox::setPresenter(nullptr);
    auto presenter = qScopeGuard([this] {
        MRVMessageBox::setPresenter([this](const MRVMessageBox::Box &box) {
            m_boxes << box;
            return QMessageBox::Ok;
        });
    });
    bool modal = false;
    QTimer watch;
    watch.setInterval(5);
    connect(&watch, &QTimer::timeout, [&] {
        if (QWidget *box = QApplication::activeModalWidget()) {
            modal = true;
            box->close();
        }
    });
    watch.start();
    const auto shownBox = [] () -> QMessageBox * {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (box && box->isVisible() && box->text().contains(QStringLiteral("cloud3")))
                return box;
        }
        return nullptr;
    };
    m_window->show();
    m_tab->accountChangedSlot({m_cloudNoPassword, m_local2}, false);
    m_tab->startAllAccounts();
    QTRY_VERIFY_WITH_TIMEOUT(shownBox() || modal, 15000);
    QVERIFY(!modal);
    QMessageBox *box = shownBox();
    QCOMPARE(box->windowTitle(), QStringLiteral("启动远程账户"));
    QTRY_COMPARE_WITH_TIMEOUT(int(MRVTraderDataManager::getInstance()->findTraderDataByAccountID(m_local2.id)->status), 5, 20000);
    m_tab->stopAllAccounts();
    waitStopped({m_local2});
    QVERIFY(!modal);
    QVERIFY(shownBox());
    box->close();
    QTRY_VERIFY(!shownBox());
}

void TestAccountStartStop::mixedStartAllThenStopAllAfterRebuild()
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    m_tab->accountChangedSlot({m_local1, m_cloud1, m_cloud2}, false);
    m_tab->startAllAccounts();
    for (qint64 id : {701, 702, 801}) {
        QTRY_COMPARE_WITH_TIMEOUT(int(hub->findTraderDataByAccountID(id)->status), 5, 20000);
        QCOMPARE(m_tab->table()->item(row(id), 3)->text(), QStringLiteral("已确认"));
        QCOMPARE(m_tab->rows().at(row(id)).status, 5);
    }
    QVERIFY2(m_boxes.isEmpty(), qPrintable(boxTexts().join(',')));

    // Leaving a group view rebuilds with new rows: they take the hub's state, so stop-all stops
    // every running account and start-all has nothing to do.
    m_tab->accountChangedSlot({m_cloud1}, false);
    m_tab->accountChangedSlot({m_local1, m_cloud1, m_cloud2}, false);
    m_tab->startAllAccounts();
    QCOMPARE(boxTexts(), QStringList{"启动账户/没有需要启动的账户"});
    m_boxes.clear();
    m_tab->stopAllAccounts();
    waitStopped({m_local1, m_cloud1, m_cloud2});
    QVERIFY2(m_boxes.isEmpty(), qPrintable(boxTexts().join(',')));
}

void TestAccountStartStop::onlyTheUsersStartsAndStopsChangeTheStoredList()
{
    // The list the next login starts is read from the store, as a run killed or ended by "退出"
    // (no close, no logout) leaves it.
    MRVUserSettingManager *settings = MRVUserSettingManager::instance();
    const QString user = QStringLiteral("trader01");
    const auto stored = [settings, user] { return settings->getActiveAccounts(user); };
    settings->setActiveAccounts(user, {});
    settings->beginActiveAccounts(user);
    auto end = qScopeGuard([settings] { settings->endActiveAccounts(); });
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();

    m_tab->accountChangedSlot({m_cloud1, m_cloud2, m_local1, m_local2}, false);
    m_tab->startAllAccounts();
    const QStringList four = {"cloud1@701", "cloud2@702", "880001@801", "880002@802"};
    QCOMPARE(stored(), four);
    for (qint64 id : {701, 702, 801, 802})
        QTRY_COMPARE_WITH_TIMEOUT(int(hub->findTraderDataByAccountID(id)->status), 5, 20000);

    // The user stops one of the four from its row.
    m_tab->table()->setCurrentCell(row(802), 1);
    m_tab->traderStopActionTriggeredSlot(false);
    waitStopped({m_local2});
    const QStringList three = {"cloud1@701", "cloud2@702", "880001@801"};
    QCOMPARE(stored(), three);

    // A stop the user did not ask for (the automatic logout's, through the same port) takes nothing
    // out; a start of the same account again puts it back once.
    MRVAccountCommands::forEachRoad({m_cloud2, m_local1}, [](MRVAccountCommands *road, const QList<MRVHttpAccount> &some) {
        road->stopAccounts(some, nullptr, {});
    });
    waitStopped({m_cloud2, m_local1});
    QCOMPARE(stored(), three);
    m_tab->table()->setCurrentCell(row(702), 1);
    m_tab->traderStartActionTriggeredSlot(false);
    QTRY_COMPARE_WITH_TIMEOUT(int(hub->findTraderDataByAccountID(702)->status), 5, 20000);
    QCOMPARE(stored(), (QStringList{"cloud1@701", "880001@801", "cloud2@702"}));

    m_tab->stopAllAccounts();
    waitStopped({m_cloud1, m_cloud2});
    QVERIFY(stored().isEmpty());
    QVERIFY2(m_boxes.isEmpty(), qPrintable(boxTexts().join(',')));
}

void TestAccountStartStop::startsAreRefusedInTheLogoutWindow()
{
    UserLogRecorder log;
    MRVAutoLoginLogoutManager *logout = MRVAutoLoginLogoutManager::getInstance();
    MRVQuoteServerStatusModel clock;
    clock.year = 2026;
    clock.month = 12;
    clock.day = 14;
    clock.hour = 8;
    clock.minute = 0;
    logout->setQuoteServerStatus(clock);
    QTRY_COMPARE(logout->getState(), 1);
    m_tab->startAllAccounts();
    m_tab->startSelectedAccounts();
    m_tab->table()->setCurrentCell(row(701), 1);
    m_tab->traderStartActionTriggeredSlot(false);
    QCOMPARE(boxTexts(), (QStringList{"无法启动/当前时间段禁止启动账户", "无法启动/当前时间段禁止启动账户", "无法启动/当前时间段禁止启动账户"}));
    QTRY_COMPARE(log.lines().count(QStringLiteral("1:当前时间段禁止启动账户")), 3);
    // Stops still work (here: nothing runs).
    m_boxes.clear();
    m_tab->stopAllAccounts();
    QCOMPARE(boxTexts(), QStringList{"停止账户/没有需要停止的账户"});
    clock.hour = 10;
    logout->setQuoteServerStatus(clock);
    QTRY_COMPARE(logout->getState(), 0);
}

void TestAccountStartStop::refusedLoginShowsInItsRowOnly()
{
    m_tab->table()->setCurrentCell(row(704), 1);
    m_tab->traderStartActionTriggeredSlot(false);
    QTRY_COMPARE_WITH_TIMEOUT(m_tab->table()->item(row(704), 3)->text(), QStringLiteral("登录失败"), 15000);
    QTest::qWait(100);
    QVERIFY2(m_boxes.isEmpty(), qPrintable(boxTexts().join(',')));
    m_tab->stopAllAccounts();
    waitStopped({m_cloudRefused});
}

void TestAccountStartStop::settlementStatementsOfTheAskedAccount()
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    MRVUserManager::instance()->setLoginType(MultipleAccountLogin);
    m_tab->accountChangedSlot({m_local1, m_local2}, false);
    m_tab->startAllAccounts();
    for (qint64 id : {801, 802})
        QTRY_COMPARE_WITH_TIMEOUT(int(hub->findTraderDataByAccountID(id)->status), 5, 20000);

    // The menu asks without a date; the dialog shows the asked account's statement only.
    m_tab->table()->setCurrentCell(0, 1);
    QString shown;
    whenModal<SettlementInfoDetail>([&shown](SettlementInfoDetail *d) {
        auto *text = d->findChild<QTextEdit *>(QStringLiteral("textEdit"));
        QTRY_COMPARE(text->toPlainText(), QStringLiteral("结算单 880001"));
        shown = text->toPlainText();
        // The date reads in Chinese, whatever the system's language.
        auto *date = d->findChild<QDateEdit *>(QStringLiteral("dateEdit"));
        QCOMPARE(date->text(), MRVExchangeTime::now().date().toString(QStringLiteral("yyyy年MM月dd日")));
        QCOMPARE(date->locale().language(), QLocale::Chinese);
        d->reject();
    });
    m_tab->SettlementInfoTriggeredSlot(false);
    QCOMPARE(shown, QStringLiteral("结算单 880001"));
    SettlementInfoDetail *dialog = m_tab->settlementInfoDetail();
    auto *text = dialog->findChild<QTextEdit *>(QStringLiteral("textEdit"));

    // Another account's statement, asked for elsewhere, does not replace it once it has arrived.
    StatementCounter statements;
    MRVAccountCommands::forAccount(m_local2)->querySettlementInfo(QStringLiteral("802"), QuerySettlementInfoPlain,
                                                                  QString(), nullptr, {});
    QTRY_COMPARE(statements.received.value(802), 1);
    QCOMPARE(text->toPlainText(), QStringLiteral("结算单 880001"));

    // Day and month: eight and six characters of the chosen day.
    dialog->findChild<QDateEdit *>(QStringLiteral("dateEdit"))->setDate(QDate(2026, 12, 14));
    const int before = m_counter.requests().size();
    m_tab->querySettlementInfo(dialog->tradingDay(), 0);
    QTRY_COMPARE(text->toPlainText(), QStringLiteral("日结算单 880001"));
    m_tab->querySettlementInfo(dialog->tradingDay(), 1);
    QTRY_COMPARE(text->toPlainText(), QStringLiteral("月结算单 880001"));
    QStringList days;
    const QList<sim::CounterRequest> requests = m_counter.requests();
    for (int i = 0; i < requests.size(); ++i) {
        if (requests.at(i).type == 16)
            days << requests.at(i).tradingDay;
    }
    QVERIFY(days.contains(QString()));
    QCOMPARE(days.mid(days.size() - 2), (QStringList{"20261214", "202612"}));
    Q_UNUSED(before)

    // A statement the counter refuses is said in the dialog with the counter's text, on both the
    // day and the month query, instead of leaving it blank.
    sim::CounterFront::Fault refused;
    refused.kind = sim::CounterFront::FaultKind::ErrorAnswer;
    refused.errorId = 44;
    refused.errorMessage = QStringLiteral("CTP:结算单尚未生成");
    m_counter.setFault(counterwire::QrySettlementInfo, refused);
    for (int type : {0, 1}) {
        m_tab->querySettlementInfo(dialog->tradingDay(), type);
        QTRY_COMPARE(text->toPlainText(), QStringLiteral("查询结算信息失败：CTP:结算单尚未生成"));
        text->clear();
    }
    m_counter.clearFaults();

    // A cloud account's statement comes back in its answer, asked without a date.
    m_tab->accountChangedSlot({m_local1, m_local2, m_cloud1}, false);
    m_tab->table()->setCurrentCell(2, 1);
    m_tab->startSelectedAccounts();
    QTRY_COMPARE_WITH_TIMEOUT(int(hub->findTraderDataByAccountID(701)->status), 5, 20000);
    whenModal<SettlementInfoDetail>([&shown](SettlementInfoDetail *d) {
        auto *text = d->findChild<QTextEdit *>(QStringLiteral("textEdit"));
        QTRY_VERIFY(text->toPlainText().contains(QStringLiteral("cloud1")));
        shown = text->toPlainText();
        d->reject();
    });
    m_tab->SettlementInfoTriggeredSlot(false);
    QVERIFY2(shown.contains(QStringLiteral("cloud1")), qPrintable(shown));
    QCOMPARE(dialog->expectedAccountId(), qint64(701));

    // An account of no known road has no statement to ask for: the user is told so, and the dialog
    // does not come back with the previous account's statement.
    MRVHttpAccount roadless = account(709, MRVAccountRoad::Cloud, QStringLiteral("9999"), QStringLiteral("noroad"),
                                      QString());
    roadless.localRemoteType = 0;
    m_tab->accountChangedSlot({m_local1, m_local2, m_cloud1, roadless}, false);
    m_tab->table()->setCurrentCell(3, 1);
    bool reopened = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&reopened] {
        if (auto *d = qobject_cast<SettlementInfoDetail *>(QApplication::activeModalWidget())) {
            reopened = true;
            d->reject();
        }
    });
    watch.start(5);
    m_boxes.clear();
    m_tab->SettlementInfoTriggeredSlot(false);
    QCOMPARE(boxTexts(), QStringList{"查询结算信息/账户noroad的交易方式未知，无法查询结算信息"});
    QVERIFY(!reopened);
    QVERIFY(text->toPlainText().isEmpty());

    m_tab->stopAllAccounts();
    waitStopped({m_local1, m_local2, m_cloud1});
    MRVUserManager::instance()->setLoginType(NobodyLoggedIn);
}


void TestAccountStartStop::logoutDuringAStartEndsItOnBothRoads()
{
    UserLogRecorder log;
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    MRVTraderManager *cloud = MRVTraderManager::getInstance();
    LOCTradeProcessManager *local = LOCTradeProcessManager::getInstance();
    const QList<MRVHttpAccount> accounts{m_cloud1, m_cloud2, m_local1, m_local2};
    // Long pauses after each start: the logout falls into the start of both roads.
    cloud->setStartPauseMs(1500);
    local->setPacing(1500, 20);
    auto restore = qScopeGuard([this, hub, cloud, local] {
        cloud->setStartPauseMs(5);
        local->setPacing(1, 20);
        hub->addAccountInit(allAccounts(), {});
    });

    // The logout's stop runs as the first local account reports, in the pause after its start.
    bool loggedOut = false;
    int logoutResult = 0;
    QMetaObject::Connection trigger =
        connect(local, &LOCTradeProcessManager::signalLOCTraderStatusChanged, this, [&loggedOut, &logoutResult, hub] {
            if (loggedOut)
                return;
            loggedOut = true;
            logoutResult = hub->stopAndClearAllAccounts();
        });
    hub->startInitAccounts(accounts);
    disconnect(trigger);
    QVERIFY(loggedOut);

    // Both starts end there and say which accounts they left.
    const QString ended = QStringLiteral("1:账户启动已被停止，未启动的账户名为");
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(ended + QStringLiteral("880002")), 15000);
    auto cloudEnded = [&log, &ended] {
        for (const QString &line : log.lines()) {
            if (line.startsWith(ended) && line.endsWith(QStringLiteral("cloud2")))
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(cloudEnded(), 15000);
    // A cloud account caught connecting may outlast the logout's bound on a loaded machine: that
    // logout reports the failure, and the user's next one, after the start has ended, succeeds.
    if (logoutResult < 0)
        QVERIFY(hub->stopAndClearAllAccounts() >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(!cloud->findTrader(QStringLiteral("702")), 15000);
    LOCTradeProcessUnit *unit = local->getProcessUnit(QStringLiteral("802"));
    QVERIFY(!unit || !unit->isWorking());
    // Nobody is logged in at either peer any more.
    QTRY_COMPARE_WITH_TIMEOUT(m_counter.sessionCount(), 0, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(cloudSessions(), 0, 15000);

    // The next login starts them all, and they stop.
    cloud->setStartPauseMs(5);
    local->setPacing(1, 20);
    hub->addAccountInit(accounts, {});
    hub->startInitAccounts(accounts);
    for (const MRVHttpAccount &a : accounts)
        QTRY_COMPARE_WITH_TIMEOUT(int(hub->findTraderDataByAccountID(a.id)->status), 5, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(cloudSessions(), 2, 15000);
    m_tab->accountChangedSlot(accounts, false);
    m_tab->stopAllAccounts();
    waitStopped(accounts);
    QTRY_COMPARE_WITH_TIMEOUT(m_counter.sessionCount(), 0, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(cloudSessions(), 0, 15000);
}
void TestAccountStartStop::aStopDuringAStartEndsOnlyWhatItStops()
{
    UserLogRecorder log;
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    MRVTraderManager *cloud = MRVTraderManager::getInstance();
    LOCTradeProcessManager *local = LOCTradeProcessManager::getInstance();
    hub->addAccountInit({m_cloud5, m_cloud6, m_cloud7, m_local5}, {});
    const auto status = [hub](qint64 id) { return int(hub->findTraderDataByAccountID(id)->status); };
    // One account of each road already runs.
    MRVAccountCommands::forEachRoad({m_cloud5, m_local2}, [](MRVAccountCommands *road, const QList<MRVHttpAccount> &some) {
        road->startAccounts(some, nullptr, {});
    });
    for (qint64 id : {705, 802})
        QTRY_COMPARE_WITH_TIMEOUT(status(id), 5, 20000);

    // Long pauses after each start: the stops fall into the starts.
    cloud->setStartPauseMs(1500);
    local->setPacing(1500, 20);
    auto restore = qScopeGuard([cloud, local] {
        cloud->setStartPauseMs(5);
        local->setPacing(1, 20);
    });
    const QList<MRVHttpAccount> cloudFour{m_cloud1, m_cloud2, m_cloud6, m_cloud7};
    MRVAccountCommands::forRoad(MRVAccountRoad::Cloud)->startAccounts(cloudFour, nullptr, {});
    MRVAccountCommands::forRoad(MRVAccountRoad::Cloud)->stopAccounts({m_cloud5}, nullptr, {});
    // The local start runs here; the stop of the other local account comes in its first pause.
    bool stopped = false;
    QMetaObject::Connection trigger =
        connect(local, &LOCTradeProcessManager::signalLOCTraderStatusChanged, this, [this, &stopped] {
            if (stopped)
                return;
            stopped = true;
            MRVAccountCommands::forRoad(MRVAccountRoad::Local)->stopAccounts({m_local2}, nullptr, {});
        });
    MRVAccountCommands::forRoad(MRVAccountRoad::Local)->startAccounts({m_local1, m_local5}, nullptr, {});
    disconnect(trigger);
    QVERIFY(stopped);

    // Every account started is confirmed; only the stopped ones stop.
    for (qint64 id : {701, 702, 706, 707, 801, 805})
        QTRY_COMPARE_WITH_TIMEOUT(status(id), 5, 20000);
    waitStopped({m_cloud5, m_local2});
    QVERIFY2(log.lines().filter(QStringLiteral("账户启动已被停止")).isEmpty(), qPrintable(log.lines().join(',')));

    // A stop of the account a start is about to begin leaves that one out, and says so.
    const QList<MRVHttpAccount> started{m_cloud1, m_cloud2, m_cloud6, m_cloud7, m_local1, m_local5};
    MRVAccountCommands::forEachRoad(started, [](MRVAccountCommands *road, const QList<MRVHttpAccount> &some) {
        road->stopAccounts(some, nullptr, {});
    });
    waitStopped(started);
    MRVAccountCommands::forRoad(MRVAccountRoad::Cloud)->startAccounts({m_cloud1, m_cloud6}, nullptr, {});
    MRVAccountCommands::forRoad(MRVAccountRoad::Cloud)->stopAccounts({m_cloud6}, nullptr, {});
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("1:账户启动已被停止，未启动的账户名为cloud6")), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(status(701), 5, 20000);
    QVERIFY(cloud->findTrader(QStringLiteral("706"))->isStopped());
    MRVAccountCommands::forRoad(MRVAccountRoad::Cloud)->stopAccounts({m_cloud1}, nullptr, {});
    waitStopped({m_cloud1});
}

// "全部停止" pressed while "全部启动" paces its starts names every row, running or not yet: the
// start under way leaves them all out and says so, and none is confirmed after the stop.
void TestAccountStartStop::stopAllDuringStartAllEndsItForTheRowsNotYetRunning()
{
    UserLogRecorder log;
    MRVTraderManager *cloud = MRVTraderManager::getInstance();
    cloud->setStartPauseMs(1500);
    auto restore = qScopeGuard([cloud] { cloud->setStartPauseMs(5); });
    const QList<MRVHttpAccount> four{m_cloud1, m_cloud2, m_cloud6, m_cloud7};
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    for (const MRVHttpAccount &a : four) {
        if (!hub->findTraderDataByAccountID(a.id))
            hub->addAccountInit({a}, {});
    }
    m_tab->accountChangedSlot(four, false);
    m_tab->startAllAccounts();
    // No row runs yet (the trader manager may have begun the first account on its thread).
    m_tab->stopAllAccounts();
    const auto leftOut = [&log] {
        const QStringList lines = log.lines().filter(QStringLiteral("1:账户启动已被停止，未启动的账户名为"));
        return lines.isEmpty() ? QString() : lines.constLast();
    };
    QTRY_VERIFY2_WITH_TIMEOUT(leftOut().endsWith(QStringLiteral("cloud2,cloud6,cloud7")),
                              qPrintable(log.lines().join(QLatin1Char('\n'))), 15000);
    // Whatever had begun is stopped too: none of them runs after the user's stop.
    waitStopped(four);
    for (const MRVHttpAccount &a : four) {
        QVERIFY(status(a) != 5);
        QVERIFY(!cloud->findTrader(QString::number(a.id)) || cloud->findTrader(QString::number(a.id))->isStopped());
    }
}

void TestAccountStartStop::aStopDuringAPacedLocalStartEndsItForTheRowsItNames_data()
{
    QTest::addColumn<bool>("tickedOnly");
    QTest::newRow("全部停止") << false;
    QTest::newRow("选中停止") << true;
}

// The local road's paced "全部启动" runs on the GUI thread, pausing between accounts; the user's stop
// comes in its first pause. It ends the start for every row it names, running or not yet, and only
// for those: the start says which it left out, and none of them runs afterwards.
void TestAccountStartStop::aStopDuringAPacedLocalStartEndsItForTheRowsItNames()
{
    QFETCH(bool, tickedOnly);
    UserLogRecorder log;
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    LOCTradeProcessManager *local = LOCTradeProcessManager::getInstance();
    if (!hub->findTraderDataByAccountID(m_local5.id))
        hub->addAccountInit({m_local5}, {});
    const QList<MRVHttpAccount> three{m_local1, m_local2, m_local5};
    m_tab->accountChangedSlot(three, false);
    // The stop of the ticked names the first and the last account; the middle one starts as asked.
    for (const MRVHttpAccount &a : three)
        m_tab->table()->item(row(a.id), 0)->setCheckState(a.id == m_local2.id ? Qt::Unchecked : Qt::Checked);
    local->setPacing(1500, 20);
    auto restore = qScopeGuard([this, local, three] {
        local->setPacing(1, 20);
        for (const MRVHttpAccount &a : three)
            m_tab->table()->item(row(a.id), 0)->setCheckState(Qt::Checked);
    });
    // The stop comes once the first account's row reads as on its way (the start's pause follows).
    bool stopped = false;
    QMetaObject::Connection trigger = connect(local, &LOCTradeProcessManager::signalLOCTraderStatusChanged, this,
                                              [this, &stopped, tickedOnly] {
                                                  if (stopped || !QList<int>{1, 2, 3, 5}.contains(status(m_local1)))
                                                      return;
                                                  stopped = true;
                                                  if (tickedOnly)
                                                      m_tab->stopSelectedAccounts();
                                                  else
                                                      m_tab->stopAllAccounts();
                                              });
    m_tab->startAllAccounts();
    disconnect(trigger);
    QVERIFY(stopped);

    const QList<MRVHttpAccount> named = tickedOnly ? QList<MRVHttpAccount>{m_local1, m_local5} : three;
    const QString leftOut = tickedOnly ? QStringLiteral("880005") : QStringLiteral("880002,880005");
    QTRY_VERIFY2_WITH_TIMEOUT(log.contains(QStringLiteral("1:账户启动已被停止，未启动的账户名为") + leftOut),
                              qPrintable(log.lines().join(QLatin1Char('\n'))), 15000);
    if (tickedOnly)
        QTRY_COMPARE_WITH_TIMEOUT(status(m_local2), 5, 20000);
    waitStopped(named);
    for (const MRVHttpAccount &a : named) {
        QVERIFY(status(a) != 5);
        LOCTradeProcessUnit *unit = local->getProcessUnit(QString::number(a.id));
        QVERIFY(!unit || unit->isStopped());
    }
    QVERIFY2(m_boxes.isEmpty(), qPrintable(boxTexts().join(',')));
    m_tab->stopAllAccounts();
    waitStopped(three);
}

void TestAccountStartStop::droppedLinksAreSaidOnceAndSoIsTheirReturn()
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    const QList<MRVHttpAccount> accounts{m_cloud1, m_cloud2, m_local1, m_local2};
    QVERIFY(startAllConfirmed(accounts));
    UserLogRecorder log;
    const auto dropLines = [&log] { return log.lines().filter(QStringLiteral("的连接已断开")); };

    // The user stops one account of each road: that is no dropped link.
    m_tab->accountChangedSlot({m_cloud2, m_local2}, false);
    m_tab->stopAllAccounts();
    waitStopped({m_cloud2, m_local2});

    // The trade server and the counter front drop the others' connections: one line names both,
    // and none the stopped ones (their line would have come first).
    m_sim.onPeers([this](sim::SimPeers &) { m_tradeAccounts->dropLongConnection(m_cloud1.accountName); });
    m_counter.disconnectAll();
    QTRY_VERIFY_WITH_TIMEOUT(!dropLines().isEmpty(), 20000);
    QCOMPARE(dropLines(), QStringList{QStringLiteral("3:账号cloud1、880001的连接已断开")});

    // Both log in again by themselves (the cloud one's return may share the drop's moment), the
    // local one perhaps by the start here first; the stopped ones, started by the user, are no
    // return.
    MRVAccountCommands::forRoad(MRVAccountRoad::Local)->startAccounts({m_local1, m_local2}, nullptr, {});
    MRVAccountCommands::forRoad(MRVAccountRoad::Cloud)->startAccounts({m_cloud2}, nullptr, {});
    for (const MRVHttpAccount &a : accounts)
        QTRY_COMPARE_WITH_TIMEOUT(int(hub->findTraderDataByAccountID(a.id)->status), 5, 20000);
    const auto backLines = [&log] { return log.lines().filter(QStringLiteral("已重新连接")).join(QLatin1Char('|')); };
    QTRY_VERIFY2_WITH_TIMEOUT(backLines().contains(QStringLiteral("cloud1")) && backLines().contains(QStringLiteral("880001")),
                              qPrintable(log.lines().join(QLatin1Char('|'))), 20000);
    QVERIFY2(!backLines().contains(QStringLiteral("cloud2")) && !backLines().contains(QStringLiteral("880002")),
             qPrintable(backLines()));

    m_tab->accountChangedSlot(accounts, false);
    m_tab->stopAllAccounts();
    waitStopped(accounts);
    QCOMPARE(dropLines().size(), 1);
}

void TestAccountStartStop::aLogoutDuringAnOutageLeavesTheNextLoginNoReturn()
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    const QList<MRVHttpAccount> accounts{m_cloud1, m_cloud2, m_local1};
    auto restore = qScopeGuard([this, hub] {
        m_sim.onPeers([this](sim::SimPeers &) { m_tradeAccounts->setLoginScript(m_cloud1.accountName, {}); });
        hub->addAccountInit(allAccounts(), {});
    });
    QVERIFY(startAllConfirmed(accounts));
    UserLogRecorder log;
    const auto backLines = [&log] { return log.lines().filter(QStringLiteral("已重新连接")).join(QLatin1Char('|')); };

    // The trade server drops cloud1 and refuses its logins, the counter front drops 880001: both
    // stay down, and the user logs out.
    m_sim.onPeers([this](sim::SimPeers &) {
        sim::TradeAccounts::LoginScript refuse;
        refuse.outcome = sim::TradeAccounts::LoginOutcome::Refuse;
        m_tradeAccounts->setLoginScript(m_cloud1.accountName, refuse);
        m_tradeAccounts->dropLongConnection(m_cloud1.accountName);
    });
    // The counter holds the logins the local engine tries meanwhile.
    m_counter.holdAnswers(counterwire::UserLogin, true);
    auto answerLogins = qScopeGuard([this] {
        m_counter.holdAnswers(counterwire::UserLogin, false);
        m_counter.releaseHeldAnswers();
    });
    m_counter.disconnectAll();
    QTRY_VERIFY2_WITH_TIMEOUT(log.contains(QStringLiteral("3:账号cloud1、880001的连接已断开")),
                              qPrintable(log.lines().join(QLatin1Char('|'))), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(int(hub->findTraderDataByAccountID(m_local1.id)->status), int(TraderStatusDisconnected),
                              15000);
    QTRY_VERIFY_WITH_TIMEOUT(MRVTraderManager::getInstance()->findTrader(QStringLiteral("701"))->isStopped(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(MRVAccountCommands::forRoad(MRVAccountRoad::Local)->isReconnecting(QStringLiteral("801")),
                             15000);
    QVERIFY(hub->stopAndClearAllAccounts() >= 0);
    // The logout is the user's stop: the local engine's tries end too.
    QVERIFY(!MRVAccountCommands::forRoad(MRVAccountRoad::Local)->isReconnecting(QStringLiteral("801")));
    answerLogins.dismiss();
    m_counter.holdAnswers(counterwire::UserLogin, false);
    m_counter.releaseHeldAnswers();

    // The next login starts them afresh: no return from an outage.
    m_sim.onPeers([this](sim::SimPeers &) { m_tradeAccounts->setLoginScript(m_cloud1.accountName, {}); });
    hub->addAccountInit(allAccounts(), {});
    hub->startInitAccounts(accounts);
    for (const MRVHttpAccount &a : accounts)
        QTRY_COMPARE_WITH_TIMEOUT(int(hub->findTraderDataByAccountID(a.id)->status), 5, 20000);
    // A drop and return of cloud2 after them: its line comes after any the starts could have said.
    m_sim.onPeers([this](sim::SimPeers &) { m_tradeAccounts->dropLongConnection(m_cloud2.accountName); });
    QTRY_VERIFY2_WITH_TIMEOUT(backLines().contains(QStringLiteral("cloud2")), qPrintable(log.lines().join(QLatin1Char('|'))),
                              20000);
    QVERIFY2(!backLines().contains(QStringLiteral("cloud1")) && !backLines().contains(QStringLiteral("880001")),
             qPrintable(backLines()));

    m_tab->accountChangedSlot(accounts, false);
    m_tab->stopAllAccounts();
    waitStopped(accounts);
}

QTEST_MAIN(TestAccountStartStop)
#include "tst_accountstartstop.moc"

void TestAccountStartStop::secondRecordOfOneAccountIsNotStarted()
{
    // The user centre holds a second record (another id) of cloud1 at the same broker.
    UserLogRecorder log;
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    const MRVHttpAccount twin = account(705, MRVAccountRoad::Cloud, "9999", "cloud1", cloudPassword);
    hub->addAccountInit({twin}, {});
    auto removeTwin = qScopeGuard([hub, twin] { hub->removeAccount(twin); });
    m_tab->accountChangedSlot(hub->getAllAccounts(), true);
    const QString why = QStringLiteral("3:账户cloud1（期货公司9999）在用户中心有两条记录（ID 701 与 705），"
                                       "同一资金账户只启动一条，ID 705 未启动");

    // The login's start of both: the first record starts, the second does not, and the log says why.
    hub->startInitAccounts({m_cloud1, twin});
    QTRY_COMPARE_WITH_TIMEOUT(int(hub->findTraderDataByAccountID(701)->status), 5, 20000);
    QTRY_VERIFY(log.contains(why));
    QVERIFY(!MRVTraderManager::getInstance()->findTrader(QStringLiteral("705")));
    QCOMPARE(int(hub->findTraderDataByAccountID(705)->status), 0);

    // The table's start of the second while the first trades: refused with a box.
    m_tab->table()->setCurrentCell(row(705), 1);
    m_tab->traderStartActionTriggeredSlot(false);
    QCOMPARE(boxTexts(), QStringList{"启动账户/以下账户与已启动或一同启动的账户是同一资金账户，未启动：cloud1"});
    QVERIFY(!MRVTraderManager::getInstance()->findTrader(QStringLiteral("705")));
    QCOMPARE(int(hub->findTraderDataByAccountID(705)->status), 0);

    m_tab->stopAllAccounts();
    waitStopped({m_cloud1});
}

void TestAccountStartStop::startOnADeletedCustomBrokerSaysWhy()
{
    UserLogRecorder log;
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    MRVHttpAccount orphan = account(706, MRVAccountRoad::Cloud, "9999", "cloud6", cloudPassword);
    orphan.customBrokerId = 99; // deleted since
    hub->addAccountInit({orphan}, {});
    auto removeOrphan = qScopeGuard([hub, orphan] { hub->removeAccount(orphan); });
    m_tab->accountChangedSlot(hub->getAllAccounts(), true);
    m_tab->table()->setCurrentCell(row(706), 1);
    m_tab->traderStartActionTriggeredSlot(false);
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 1, 15000);
    QTRY_VERIFY(log.contains(QStringLiteral("3:用户%1以下账户的自定义交易服务器已不存在，无法启动，请重新选择交易服务器：cloud6")
                                 .arg(MRVUserManager::instance()->getUserName())));
}

void TestAccountStartStop::aStopDuringAnOutageEndsTheAccountsTries()
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    MRVTraderManager *traders = MRVTraderManager::getInstance();
    auto restore = qScopeGuard([this] { tradeOutage(false); });
    const QList<MRVHttpAccount> accounts{m_cloud1, m_cloud2};
    QVERIFY(startAllConfirmed(accounts));

    // The trade server goes away: both accounts keep trying to come back by themselves.
    tradeOutage(true, accounts);
    QTRY_VERIFY_WITH_TIMEOUT(traders->isReconnecting(QStringLiteral("701")), 15000);

    // The menu's stop of cloud1 between two tries: no refusal, and its tries end.
    m_tab->table()->setCurrentCell(row(m_cloud1.id), 1);
    m_tab->traderStopActionTriggeredSlot(false);
    QCOMPARE(boxTexts(), QStringList());
    // The stop itself is waited for: the row read "已断开" since the drop.
    QTRY_VERIFY_WITH_TIMEOUT(!traders->findTrader(QStringLiteral("701"))->isKeepConnected(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(status(m_cloud1), int(TraderStatusDisconnected), 15000);
    QVERIFY(!traders->isReconnecting(QStringLiteral("701")));
    const int stoppedTries = loginAttempts(m_cloud1);
    twoPeriods(m_cloud2); // the server is back: cloud2 returns by itself, cloud1 does not
    QCOMPARE(loginAttempts(m_cloud1), stoppedTries);
    QCOMPARE(status(m_cloud1), int(TraderStatusDisconnected));

    // "全部停止" during the next outage takes cloud2, whatever its row reads between two tries.
    tradeOutage(true, {m_cloud2});
    QTRY_VERIFY_WITH_TIMEOUT(traders->isReconnecting(QStringLiteral("702")), 15000);
    m_tab->stopAllAccounts();
    QCOMPARE(boxTexts(), QStringList());
    QTRY_VERIFY_WITH_TIMEOUT(!traders->findTrader(QStringLiteral("702"))->isKeepConnected(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(status(m_cloud2), int(TraderStatusDisconnected), 15000);
    QVERIFY(!traders->isReconnecting(QStringLiteral("702")));
    const int triesAtStop = loginAttempts(m_cloud1) + loginAttempts(m_cloud2);
    hub->addAccountInit({m_cloud5}, {});
    m_tab->accountChangedSlot({m_cloud1, m_cloud2, m_cloud5}, false);
    tradeOutage(false);
    hub->startInitAccounts({m_cloud5});
    QTRY_COMPARE_WITH_TIMEOUT(status(m_cloud5), 5, 20000);
    twoPeriods(m_cloud5);
    QCOMPARE(loginAttempts(m_cloud1) + loginAttempts(m_cloud2), triesAtStop);
    for (const MRVHttpAccount &a : accounts)
        QCOMPARE(status(a), int(TraderStatusDisconnected));

    m_tab->stopAllAccounts();
    waitStopped({m_cloud5});
}

void TestAccountStartStop::aStopEndsATryUnderWay()
{
    auto restore = qScopeGuard([this] { tradeOutage(false); });
    const QList<MRVHttpAccount> accounts{m_cloud1, m_cloud2};
    QVERIFY(startAllConfirmed(accounts));
    tradeOutage(true, {m_cloud1});
    MRVTrader *trader = MRVTraderManager::getInstance()->findTrader(QStringLiteral("701"));
    QTRY_VERIFY_WITH_TIMEOUT(trader->isReconnecting(), 15000);

    // The stop comes while a try is under way, before its refusal is read: it ends the try there,
    // and the refusal is no "连接错误" of an account the user stopped.
    bool tried = false;
    QMetaObject::invokeMethod(
        trader,
        [trader, &tried] {
            tried = trader->connectStart() && trader->getStatus() == TraderStatusConnecting;
            trader->connectStop();
        },
        Qt::BlockingQueuedConnection);
    QVERIFY(tried);
    QTRY_COMPARE_WITH_TIMEOUT(status(m_cloud1), int(TraderStatusDisconnected), 15000);
    twoPeriods(m_cloud2);
    QCOMPARE(status(m_cloud1), int(TraderStatusDisconnected));

    m_tab->stopAllAccounts();
    waitStopped({m_cloud2});
}

int TestAccountStartStop::counterLogins(const MRVHttpAccount &a) const
{
    int n = 0;
    for (const sim::CounterRequest &r : m_counter.requests())
        n += r.type == counterwire::UserLogin && r.userId == a.accountName ? 1 : 0;
    return n;
}

void TestAccountStartStop::aDroppedLocalAccountLogsInAgainUnlessTheUserStopsIt()
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    LOCTradeProcessManager *engine = LOCTradeProcessManager::getInstance();
    MRVAccountCommands *local = MRVAccountCommands::forRoad(MRVAccountRoad::Local);
    engine->setReloginIntervalMs(50);
    const QList<MRVHttpAccount> accounts{m_local1, m_local2, m_local5};
    hub->addAccountInit({m_local5}, {});
    m_tab->accountChangedSlot(accounts, false);
    m_tab->startAllAccounts();
    for (const MRVHttpAccount &a : accounts)
        QTRY_COMPARE_WITH_TIMEOUT(status(a), 5, 20000);
    UserLogRecorder log;
    const auto holdLogins = qScopeGuard([this] {
        m_counter.holdAnswers(counterwire::UserLogin, false);
        m_counter.releaseHeldAnswers();
    });

    // The counter drops them with its front still open but holds every login: each dropped unit
    // ends with its library, and the engine logs each one in again, as the cloud road does.
    m_counter.holdAnswers(counterwire::UserLogin, true);
    m_counter.clearRequests();
    m_counter.disconnectAll();
    for (const MRVHttpAccount &a : accounts) {
        QTRY_VERIFY_WITH_TIMEOUT(counterLogins(a) >= 1, 20000);
        QVERIFY(local->isReconnecting(QString::number(a.id)));
    }

    // The user stops 880001 as the one ticked and 880002 by "全部停止" (the only row shown): their
    // tries end, whatever state the try under way is in.
    for (const MRVHttpAccount &a : accounts)
        m_tab->table()->item(row(a.id), 0)->setCheckState(a.id == m_local1.id ? Qt::Checked : Qt::Unchecked);
    m_tab->stopSelectedAccounts();
    m_tab->accountChangedSlot({m_local2}, false);
    m_tab->stopAllAccounts();
    m_tab->accountChangedSlot(accounts, false);
    QVERIFY2(m_boxes.isEmpty(), qPrintable(boxTexts().join(',')));
    waitStopped({m_local1, m_local2});
    QVERIFY(!local->isReconnecting(QString::number(m_local1.id)));
    QVERIFY(!local->isReconnecting(QString::number(m_local2.id)));
    QVERIFY(local->isReconnecting(QString::number(m_local5.id)));

    // The front answers again: the account the user left logs in by itself, and only it.
    m_counter.holdAnswers(counterwire::UserLogin, false);
    m_counter.releaseHeldAnswers();
    QTRY_COMPARE_WITH_TIMEOUT(status(m_local5), 5, 20000);
    QTRY_VERIFY(!local->isReconnecting(QString::number(m_local5.id)));
    const auto backLines = [&log] { return log.lines().filter(QStringLiteral("已重新连接")).join(QLatin1Char('|')); };
    QTRY_VERIFY2_WITH_TIMEOUT(backLines().contains(m_local5.accountName), qPrintable(log.lines().join(QLatin1Char('|'))),
                              20000);
    QVERIFY2(!backLines().contains(m_local1.accountName) && !backLines().contains(m_local2.accountName),
             qPrintable(backLines()));
    // Nothing tries the stopped ones any more: no outage is left to try.
    for (const MRVHttpAccount &a : {m_local1, m_local2}) {
        QCOMPARE(status(a), int(TraderStatusDisconnected));
        QVERIFY(engine->getProcessUnit(QString::number(a.id))->isStopped());
    }

    m_tab->stopAllAccounts();
    waitStopped(accounts);
    engine->setReloginIntervalMs(3000);
}

void TestAccountStartStop::aDroppedLocalAccountIsNotTriedAgain_data()
{
    QTest::addColumn<bool>("refused");
    // The counter refuses the new login (the password changed meanwhile): tried once, not again.
    QTest::newRow("login refused") << true;
    // The daily logout window begins during the outage: the account waits for the user.
    QTest::newRow("logout window") << false;
}

void TestAccountStartStop::aDroppedLocalAccountIsNotTriedAgain()
{
    QFETCH(bool, refused);
    LOCTradeProcessManager *engine = LOCTradeProcessManager::getInstance();
    MRVAccountCommands *local = MRVAccountCommands::forRoad(MRVAccountRoad::Local);
    const QString id = QString::number(m_local5.id);
    MRVTraderDataManager::getInstance()->addAccountInit({m_local5}, {});
    QVERIFY(startAllConfirmed({m_local5}));
    UserLogRecorder log;
    MRVQuoteServerStatusModel clock;
    clock.hour = 10;
    const auto restore = qScopeGuard([&] {
        m_counter.holdAnswers(counterwire::UserLogin, false);
        m_counter.releaseHeldAnswers();
        m_counter.addAccount(sim::CounterFront::account(QStringLiteral("9999"), m_local5.accountName,
                                                        QStringLiteral("123456")));
        MRVAutoLoginLogoutManager::getInstance()->setQuoteServerStatus(clock);
        engine->setReloginIntervalMs(3000);
    });
    if (refused) {
        m_counter.addAccount(sim::CounterFront::account(QStringLiteral("9999"), m_local5.accountName,
                                                        QStringLiteral("changed")));
    } else {
        m_counter.holdAnswers(counterwire::UserLogin, true);
    }
    engine->setReloginIntervalMs(50);
    m_counter.clearRequests();
    m_counter.disconnectAll();
    QTRY_VERIFY_WITH_TIMEOUT(counterLogins(m_local5) == 1, 20000);
    if (refused) {
        QTRY_VERIFY_WITH_TIMEOUT(!local->isReconnecting(id), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(log.lines().contains(QStringLiteral(
                                     "2:账户880005的重新登录被柜台拒绝，不再自动重新登录，请检查账户后手动启动")),
                                 10000);
    } else {
        QVERIFY(local->isReconnecting(id));
        clock.hour = 19;
        clock.minute = 56;
        MRVAutoLoginLogoutManager::getInstance()->setQuoteServerStatus(clock);
        clock.hour = 10;
        clock.minute = 0;
        QTRY_VERIFY_WITH_TIMEOUT(!local->isReconnecting(id), 20000);
        // The try under way was stopped by the window's own stop or ends unanswered; none follows.
        m_counter.holdAnswers(counterwire::UserLogin, false);
        m_counter.releaseHeldAnswers();
    }
    QTRY_VERIFY_WITH_TIMEOUT(engine->getProcessUnit(id)->isStopped(), 20000);
    QCOMPARE(counterLogins(m_local5), 1);
    QCOMPARE(status(m_local5), int(TraderStatusDisconnected));
    // The drop's line is written before the next test's drops could share it.
    QTRY_VERIFY_WITH_TIMEOUT(!log.lines().filter(QStringLiteral("880005的连接已断开")).isEmpty(), 20000);
}
