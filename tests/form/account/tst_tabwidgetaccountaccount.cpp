// The account table against the data hub: rows, check boxes and their signal, cells from the hub's
// reports, the menu's enable rule, row marks, ratio changes, the settlement dialog's statement
// filter and the single-account strip. Starting, stopping and uploading run against the simulated
// peers in tst_accountlistpeer.
#include "custom/mrvcheckboxtableheaderview.h"
#include "custom/mrvinputpolicy.h"
#include "form/detail/accountdetailposition.h"
#include "custom/mrvmessagebox.h"
#include "form/account/settlementinfodetail.h"
#include "form/shell/singleaccountinfoshow.h"
#include "form/account/tabwidgetaccountaccount.h"
#include "service/mrvaccountratiouploader.h"
#include "manager/mrvtraderdatamanager.h"
#include "service/mrvusermanager.h"
#include "manager/mrvmetatypes.h"
#include "support/logcapture.h"
#include "support/testworkspace.h"
#include "support/typing.h"
#include "support/wheelinput.h"
#include "util/mrvstringutil.h"

#include <QDoubleSpinBox>
#include <QScrollBar>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>

namespace {

MRVHttpAccount account(qint64 id, MRVAccountRoad road, const QString &name)
{
    MRVHttpAccount a;
    a.id = id;
    a.userId = 1;
    a.localRemoteType = qint8(road);
    a.accountName = name;
    a.memo = QStringLiteral("memo%1").arg(id);
    return a;
}

QList<qint64> idsOf(const QList<MRVHttpAccount> &accounts)
{
    QList<qint64> ids;
    for (const MRVHttpAccount &a : accounts)
        ids << a.id;
    return ids;
}

MRVAccountModel funds(double fund, double available, double risk, double profit, double option)
{
    MRVAccountModel m;
    m.fund = fund;
    m.available = available;
    m.risk = risk;
    m.positionProfit = profit;
    m.extraAmount = option;
    return m;
}

} // namespace

class TestTabWidgetAccountAccount : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void rowsAndCheckBoxes();
    void rebuildKeepsTicksAndRows();
    void headerBoxTicksAllAndFollowsRows();
    void cellsFollowTheHub();
    void singleAccountLoginLocksTheRunningAccount();
    void startedCountFollowsTheStart();
    void menuEnableRule_data();
    void menuEnableRule();
    void contextMenuEntries();
    void rowMarksBothWays();
    void ratioChangeReachesTheAccountOfItsBox();
    void typedRatioIsTheNumberTyped_data();
    void typedRatioIsTheNumberTyped();
    void pushesBetweenKeysKeepTheTypedRatio_data();
    void pushesBetweenKeysKeepTheTypedRatio();
    void wheelOverRatiosScrollsTheList();
    void programFocusMovesNoList();
    void settlementDialogShowsOnlyTheAskedAccount();
    void strip();
    void screenshots();

private:
    QTableWidget *table() const { return m_tab->table(); }
    QString cell(int row, int col) const
    {
        QTableWidgetItem *item = table()->item(row, col);
        return item ? item->text() : QStringLiteral("<none>");
    }
    QDoubleSpinBox *ratioBox(int row) const { return qobject_cast<QDoubleSpinBox *>(table()->cellWidget(row, 7)); }

    TestWorkspace m_workspace;
    MRVHttpAccount m_cloud = account(501, MRVAccountRoad::Cloud, QStringLiteral("cloud501"));
    MRVHttpAccount m_local = account(601, MRVAccountRoad::Local, QStringLiteral("local601"));
    MRVHttpAccount m_cloud2 = account(502, MRVAccountRoad::Cloud, QStringLiteral("cloud502"));
    std::unique_ptr<QWidget> m_window;
    AccountDetailPosition *m_positions = nullptr;
    TabWidgetAccountAccount *m_tab = nullptr;
    QList<MRVMessageBox::Box> m_boxes;
};

void TestTabWidgetAccountAccount::initTestCase()
{
    QVERIFY(m_workspace.isValid());
    registerSharedMetaTypes();
    MRVMessageBox::setPresenter([this](const MRVMessageBox::Box &box) {
        m_boxes << box;
        return QMessageBox::Ok;
    });
}

void TestTabWidgetAccountAccount::init()
{
    m_boxes.clear();
    m_window = std::make_unique<QWidget>();
    m_tab = new TabWidgetAccountAccount(nullptr, m_window.get());
    m_positions = new AccountDetailPosition(m_window.get());
    m_tab->setPositionTab(m_positions);
    MRVTraderDataManager::getInstance()->addAccountInit({m_cloud, m_local, m_cloud2}, {});
}

void TestTabWidgetAccountAccount::cleanup()
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    m_window.reset();
    for (const MRVHttpAccount &a : hub->getAllAccounts())
        hub->removeAccount(a);
    MRVUserManager::instance()->setLoginType(NobodyLoggedIn);
}

void TestTabWidgetAccountAccount::rowsAndCheckBoxes()
{
    QCOMPARE(table()->rowCount(), 3);
    QCOMPARE(table()->columnCount(), 13);
    QCOMPARE(cell(0, 1), m_cloud.accountName);
    QCOMPARE(cell(1, 2), m_local.memo);
    QCOMPARE(cell(0, 3), QStringLiteral("未连接"));
    QCOMPARE(table()->item(1, 0)->checkState(), Qt::Checked);
    QCOMPARE(m_tab->firstAccountRow(), 0);
    QCOMPARE(m_tab->getAccountAt(2).id, m_cloud2.id);
    QCOMPARE(m_tab->getAccountAt(-1).id, qint64(0));
    QCOMPARE(ratioBox(1)->value(), 1.0);
    // Every ratio up to the widest shows whole: a box cut to "1.2" reads as another ratio.
    QVERIFY2(ratioBox(0)->sizeHint().width() <= table()->columnWidth(7),
             qPrintable(QStringLiteral("%1 > %2").arg(ratioBox(0)->sizeHint().width()).arg(table()->columnWidth(7))));

    QSignalSpy selected(m_tab, &TabWidgetAccountAccount::selectedAccountChanged);
    table()->item(1, 0)->setCheckState(Qt::Unchecked);
    QCOMPARE(selected.size(), 1);
    QCOMPARE(idsOf(selected.at(0).at(0).value<QList<MRVHttpAccount>>()), (QList<qint64>{501, 502}));
    QVERIFY(!MRVTraderDataManager::getInstance()->findTraderDataByAccountID(601)->checked);
    QVERIFY(!m_tab->checkHeader()->isChecked());
    // The same state again changes nothing.
    table()->item(1, 0)->setCheckState(Qt::Unchecked);
    QCOMPARE(selected.size(), 1);

    // A double click toggles the box only in a user-centre login.
    table()->itemDoubleClicked(table()->item(1, 1));
    QCOMPARE(selected.size(), 1);
    MRVUserManager::instance()->emitCustomLogin(MultipleAccountLogin);
    emit table()->itemDoubleClicked(table()->item(1, 1));
    QCOMPARE(table()->item(1, 0)->checkState(), Qt::Checked);
    QCOMPARE(idsOf(selected.at(1).at(0).value<QList<MRVHttpAccount>>()), (QList<qint64>{501, 601, 502}));
}

void TestTabWidgetAccountAccount::rebuildKeepsTicksAndRows()
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    hub->slotTraderStatusChanged(QStringLiteral("501"), TraderStatusConfirmed);
    table()->item(1, 0)->setCheckState(Qt::Unchecked);
    QSignalSpy selected(m_tab, &TabWidgetAccountAccount::selectedAccountChanged);
    LogCapture log;

    m_tab->accountChangedSlot({m_local, m_cloud}, false);
    QCOMPARE(table()->rowCount(), 2);
    QCOMPARE(cell(0, 1), m_local.accountName);
    // The unticked account stays unticked, in the table and in the hub; one signal with the ticked.
    QCOMPARE(table()->item(0, 0)->checkState(), Qt::Unchecked);
    QVERIFY(!m_tab->rows().at(0).checked);
    QCOMPARE(selected.size(), 1);
    QCOMPARE(idsOf(selected.at(0).at(0).value<QList<MRVHttpAccount>>()), (QList<qint64>{501}));
    QVERIFY(!hub->findTraderDataByAccountID(601)->checked);
    QVERIFY(!m_tab->checkHeader()->isChecked());
    // The rebuild clears the positions tab's marks.
    QVERIFY(m_positions->highlightedAccounts().isEmpty());

    // A row that was kept keeps its state; a new row takes the hub's, not 0.
    QCOMPARE(m_tab->rows().at(1).status, 5);
    m_tab->accountChangedSlot({m_cloud2}, false);
    hub->slotTraderStatusChanged(QStringLiteral("502"), TraderStatusConfirmed);
    m_tab->accountChangedSlot({m_local, m_cloud, m_cloud2}, false);
    QCOMPARE(m_tab->rows().at(1).status, 5);
    QCOMPARE(m_tab->rows().at(2).status, 5);
    // Accounts new to the table come ticked, in the hub as well.
    QVERIFY(m_tab->rows().at(0).checked && hub->findTraderDataByAccountID(601)->checked);
    QVERIFY(m_tab->checkHeader()->isChecked());

    // An empty list empties the table and says so.
    selected.clear();
    m_tab->accountChangedSlot({}, true);
    QCOMPARE(table()->rowCount(), 0);
    QCOMPARE(selected.size(), 1);
    QVERIFY(selected.at(0).at(0).value<QList<MRVHttpAccount>>().isEmpty());
    QCOMPARE(m_tab->firstAccountRow(), -1);
}

void TestTabWidgetAccountAccount::headerBoxTicksAllAndFollowsRows()
{
    for (int r = 0; r < 3; ++r)
        table()->item(r, 0)->setCheckState(Qt::Unchecked);
    QSignalSpy selected(m_tab, &TabWidgetAccountAccount::selectedAccountChanged);
    // The tabs hear of the whole tick once, not once per row: each telling rebuilds them over the
    // day's orders.
    emit m_tab->checkHeader()->checkStatusChanged(true);
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().first().value<QList<MRVHttpAccount>>().size(), 3);
    QVERIFY(m_tab->checkHeader()->isChecked());
    emit m_tab->checkHeader()->checkStatusChanged(false);
    QCOMPARE(selected.size(), 2);
    QVERIFY(selected.last().first().value<QList<MRVHttpAccount>>().isEmpty());
    emit m_tab->checkHeader()->checkStatusChanged(false); // nothing changes: nothing told
    QCOMPARE(selected.size(), 2);
    emit m_tab->checkHeader()->checkStatusChanged(true);
    QCOMPARE(selected.size(), 3);
    table()->item(2, 0)->setCheckState(Qt::Unchecked);
    QVERIFY(!m_tab->checkHeader()->isChecked());
    table()->item(2, 0)->setCheckState(Qt::Checked);
    QVERIFY(m_tab->checkHeader()->isChecked());
}

void TestTabWidgetAccountAccount::cellsFollowTheHub()
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    // At a rebuild only positive figures show.
    hub->slotTraderAccountChanged(QStringLiteral("501"), funds(1000, 0, 0.1234, -5, 7), true);
    m_tab->accountChangedSlot(hub->getAllAccounts(), false);
    QCOMPARE(cell(0, 8), QStringLiteral("1000.00"));
    QCOMPARE(cell(0, 9), QStringLiteral("7.00"));
    QCOMPARE(cell(0, 10), QString());
    QCOMPARE(cell(0, 11), QStringLiteral("12.34%"));
    QCOMPARE(cell(0, 12), QString());
    QCOMPARE(cell(2, 8), QString()); // the preset -1.0

    // A push writes every value whatever its sign; the profit is coloured by it.
    const struct
    {
        double profit;
        QString text;
        QColor colour;
    } cases[] = {{-5, "-5.00", QColor(0, 200, 0)}, {0, "0.00", QColor(0, 0, 0)}, {3.5, "3.50", QColor(200, 0, 0)}};
    for (const auto &c : cases) {
        hub->slotTraderAccountChanged(QStringLiteral("501"), funds(-1.0, 0, 0.5, c.profit, 0), false);
        QCOMPARE(cell(0, 8), QStringLiteral("-1.00"));
        QCOMPARE(cell(0, 10), QStringLiteral("0.00"));
        QCOMPARE(cell(0, 11), QStringLiteral("——")); // no usage ratio over an equity of 0 or below
        QCOMPARE(cell(0, 12), c.text);
        QCOMPARE(table()->item(0, 12)->foreground().color(), c.colour);
    }
    hub->slotTraderAccountChanged(QStringLiteral("501"), funds(-500, 0, -4, 0, 0), false);
    QCOMPARE(cell(0, 11), QStringLiteral("——"));
    hub->slotTraderAccountChanged(QStringLiteral("501"), funds(2000, 0, 0.5, 0, 0), false);
    QCOMPARE(cell(0, 11), QStringLiteral("50.00%"));

    // Permissions from the account-status push; a later entry of a kind wins.
    using Entry = MRVTradePushAccountStatusMessage::AccountStatusData;
    Entry open, close, warn, open2;
    open.statusKind = 1;
    open.statusValue = 0;
    close.statusKind = 2;
    close.statusValue = 1;
    warn.statusKind = 3;
    warn.statusValue = 1;
    open2.statusKind = 1;
    open2.statusValue = 2;
    hub->slotTraderAccountStatus(QStringLiteral("501"), PushAccountStatusType(1), 1, {open, close, warn, open2});
    QCOMPARE(cell(0, 4), QStringLiteral("可"));
    QCOMPARE(cell(0, 5), QStringLiteral("部"));
    QCOMPARE(cell(0, 6), QStringLiteral("有"));

    // The states of a stopped account clear funds and permissions; others leave them.
    for (MRVTraderStatus stopped : {TraderStatusNotConnected, TraderStatusLoginFailed, TraderStatusDisconnected,
                                    TraderStatusConnectionError}) {
        hub->slotTraderStatusChanged(QStringLiteral("501"), TraderStatusConfirmed);
        hub->slotTraderAccountChanged(QStringLiteral("501"), funds(10, 9, 0.1, -2, 1), false);
        hub->slotTraderAccountStatus(QStringLiteral("501"), PushAccountStatusType(1), 2, {open});
        hub->slotTraderStatusChanged(QStringLiteral("501"), TraderStatusConfirming);
        QCOMPARE(cell(0, 8), QStringLiteral("10.00"));
        hub->slotTraderStatusChanged(QStringLiteral("501"), stopped);
        QCOMPARE(cell(0, 3), MRVStringUtil::getTraderStatusText(stopped));
        for (int col : {4, 5, 6, 8, 9, 10, 11, 12})
            QCOMPARE(cell(0, col), QString());
        QCOMPARE(table()->item(0, 12)->foreground().color(), QColor(0, 0, 0));
    }
    // Reports for an account without a row change nothing.
    m_tab->accountChangedSlot({m_local}, false);
    hub->slotTraderAccountChanged(QStringLiteral("501"), funds(10, 9, 0.1, -2, 1), false);
    QCOMPARE(table()->rowCount(), 1);
    QCOMPARE(cell(0, 8), QString());
}

void TestTabWidgetAccountAccount::singleAccountLoginLocksTheRunningAccount()
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    MRVUserManager::instance()->emitCustomLogin(SingleAccountLogin);
    QCOMPARE(m_tab->loginType(), 0);
    hub->slotTraderStatusChanged(QStringLiteral("501"), TraderStatusConfirming);
    QVERIFY(!(table()->item(0, 0)->flags() & Qt::ItemIsEnabled));
    QVERIFY(table()->item(2, 0)->flags() & Qt::ItemIsEnabled);
    QSignalSpy selected(m_tab, &TabWidgetAccountAccount::selectedAccountChanged);
    emit table()->itemDoubleClicked(table()->item(0, 1));
    QCOMPARE(table()->item(0, 0)->checkState(), Qt::Checked);
    QVERIFY(selected.isEmpty());
}

// While a start runs the tab says how many accounts are up (those already up trade meanwhile) and
// how many are still on their way; a stop takes them out of the count.
void TestTabWidgetAccountAccount::startedCountFollowsTheStart()
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    m_window->show();
    auto *count = m_tab->findChild<QLabel *>(QStringLiteral("lblStartedCount"));
    QVERIFY(count);
    QVERIFY(!count->isVisible());
    const struct
    {
        MRVTraderStatus cloud, local, cloud2;
        QString text; // empty: the count is not shown
    } steps[] = {
        {TraderStatusConnecting, TraderStatusConnecting, TraderStatusLoggingIn, QStringLiteral("已启动0个账户，3个启动中")},
        {TraderStatusConfirmed, TraderStatusConfirming, TraderStatusLoggingIn, QStringLiteral("已启动1个账户，2个启动中")},
        {TraderStatusConfirmed, TraderStatusLoginFailed, TraderStatusConfirmed, QStringLiteral("已启动2个账户")},
        {TraderStatusDisconnected, TraderStatusLoginFailed, TraderStatusConfirmed, QStringLiteral("已启动1个账户")},
        {TraderStatusDisconnected, TraderStatusLoginFailed, TraderStatusNotConnected, QString()},
    };
    for (const auto &step : steps) {
        hub->slotTraderStatusChanged(QStringLiteral("501"), step.cloud);
        hub->slotTraderStatusChanged(QStringLiteral("601"), step.local);
        hub->slotTraderStatusChanged(QStringLiteral("502"), step.cloud2);
        QCOMPARE(count->isVisible(), !step.text.isEmpty());
        if (!step.text.isEmpty())
            QCOMPARE(count->text(), step.text);
    }
    // A rebuild of the rows counts them again.
    hub->slotTraderStatusChanged(QStringLiteral("502"), TraderStatusConfirmed);
    m_tab->accountChangedSlot({m_local}, false);
    QVERIFY(!count->isVisible());
}

void TestTabWidgetAccountAccount::menuEnableRule_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("loginType");
    QTest::addColumn<qint64>("userId");
    QTest::addColumn<int>("road");
    // start, stop, delete, edit, settlement, new account, cloud risk shown
    QTest::addColumn<QString>("enabled");
    const char *const byStatus[] = {"S.DE.NR", ".T..XNR", ".T..XNR", ".....NR", "S.DE.NR",
                                    ".T..XNR", ".T..XNR", ".....NR", "S.DE.NR", "S.DE.NR"};
    for (int s = 0; s < 10; ++s)
        QTest::addRow("status %d", s) << s << 1 << qint64(1) << 2 << QString::fromLatin1(byStatus[s]);
    QTest::addRow("no hub record") << -1 << 1 << qint64(1) << 2 << QStringLiteral(".....NR");
    QTest::addRow("single-account login") << 0 << 0 << qint64(-1) << 1 << QStringLiteral("S......");
    QTest::addRow("before any login") << 8 << 2 << qint64(-1) << 1 << QStringLiteral("S.DE...");
    QTest::addRow("local road") << 5 << 1 << qint64(3) << 1 << QStringLiteral(".T..XN.");
    QTest::addRow("state out of range") << 12 << 1 << qint64(3) << 0 << QStringLiteral(".T..XN.");
}

void TestTabWidgetAccountAccount::menuEnableRule()
{
    QFETCH(int, status);
    QFETCH(int, loginType);
    QFETCH(qint64, userId);
    QFETCH(int, road);
    QFETCH(QString, enabled);
    const MRVAccountRoad r = road == 2 ? MRVAccountRoad::Cloud : road == 1 ? MRVAccountRoad::Local : MRVAccountRoad::None;
    const auto s = TabWidgetAccountAccount::menuState(status, loginType, userId, r);
    QString got;
    got += s.start ? 'S' : '.';
    got += s.stop ? 'T' : '.';
    got += s.deleteAccount ? 'D' : '.';
    got += s.edit ? 'E' : '.';
    got += s.settlement ? 'X' : '.';
    got += s.newAccount ? 'N' : '.';
    got += s.cloudRiskVisible ? 'R' : '.';
    QCOMPARE(got, enabled);
}

void TestTabWidgetAccountAccount::contextMenuEntries()
{
    QStringList texts;
    for (QAction *a : m_tab->contextMenu()->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    QCOMPARE(texts, (QStringList{"启动", "停止", "删除", "编辑", "查询结算信息", "-", "添加至账户组", "切换账户组",
                                 "退出账户组", "移除此账户组中账号", "新增账户组名称", "删除账户组", "-", "新增账户", "-",
                                 "加载风控规则(云端)"}));
    QStringList quick;
    for (QAction *a : m_tab->quickStartGroupMenu()->actions())
        quick << (a->isSeparator() ? QStringLiteral("-") : a->text());
    QCOMPARE(quick, (QStringList{"添加至账户组", "切换账户组", "退出账户组", "移除此账户组中账号", "-", "新增账户组名称",
                                 "删除账户组"}));

    // The menu's entries follow the row's live state.
    MRVTraderDataManager::getInstance()->slotLOCTraderStatusChanged(QStringLiteral("601"), TraderStatusConfirmed);
    m_tab->updateMenuFor(1);
    QList<QAction *> actions = m_tab->contextMenu()->actions();
    QVERIFY(!actions.at(0)->isEnabled());
    QVERIFY(actions.at(1)->isEnabled());
    QVERIFY(actions.at(4)->isEnabled());
    QVERIFY(!actions.at(15)->isVisible());
    m_tab->updateMenuFor(0);
    QVERIFY(actions.at(0)->isEnabled());
    QVERIFY(actions.at(15)->isVisible());
    // The group lists are filled only when about to show.
    QVERIFY(m_tab->contextMenu()->actions().at(6)->menu()->actions().isEmpty());

    // Without a selection the menu is not shown and the actions refuse.
    m_boxes.clear();
    m_tab->traderStartActionTriggeredSlot(false);
    m_tab->traderStopActionTriggeredSlot(false);
    m_tab->SettlementInfoTriggeredSlot(false);
    QStringList refusals;
    for (const auto &b : qAsConst(m_boxes))
        refusals << b.title + '/' + b.text;
    QCOMPARE(refusals, (QStringList{"启动账户/未选中启动对象", "停止账户/未选中停止对象", "选中账户/请至少选中一个账户"}));
}

void TestTabWidgetAccountAccount::rowMarksBothWays()
{
    const QColor orange(255, 153, 51);
    table()->setCurrentCell(1, 2);
    QCOMPARE(m_tab->markedRows(), QList<int>{1});
    QCOMPARE(table()->item(1, 0)->background().color(), orange);
    QCOMPARE(idsOf(m_positions->highlightedAccounts()), QList<qint64>{601});

    AccountDetailPosition::PositionTableData held;
    held.m_instrumentID = QStringLiteral("rb2605");
    held.m_accountItems = {{501, QStringLiteral("cloud501"), 1, 0, 1}, {502, QStringLiteral("cloud502"), 2, 2, 0}};
    m_tab->highlightPositionAccounts(held);
    QCOMPARE(m_tab->markedRows(), (QList<int>{0, 2}));
    QVERIFY(table()->selectedItems().isEmpty());
    QCOMPARE(table()->item(1, 0)->background().color().alpha(), 0);
    QCOMPARE(table()->item(2, 12)->background().color(), orange);

    table()->setCurrentCell(2, 1);
    QCOMPARE(m_tab->markedRows(), QList<int>{2});
    m_tab->highlightPositionAccounts(AccountDetailPosition::PositionTableData());
    QVERIFY(m_tab->markedRows().isEmpty());
    QCOMPARE(table()->item(2, 1)->background().color().alpha(), 0);
}

void TestTabWidgetAccountAccount::ratioChangeReachesTheAccountOfItsBox()
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    QDoubleSpinBox *box = ratioBox(1);
    QCOMPARE(box->property("SpinboxPropertyRow").toInt(), 1);
    box->setValue(0.29);
    box->setValue(0.3);
    // The change arrives queued, after the box has finished with it.
    QCOMPARE(hub->findTraderDataByAccountID(601)->multiplier, 100);
    QTRY_COMPARE(hub->findTraderDataByAccountID(601)->multiplier, 30);
    QCOMPARE(m_tab->ratioUploader()->pending(), (QMap<qint64, int>{{601, 30}}));

    box->setValue(0.29);
    QTRY_COMPARE(hub->findTraderDataByAccountID(601)->multiplier, 29);
    QCOMPARE(m_tab->ratioUploader()->pending().value(601), 29);

    // A rebuild between a change and its delivery: the row now belongs to another account, the
    // change still reaches its own.
    QDoubleSpinBox *old = ratioBox(1);
    old->setValue(2.5);
    m_tab->accountChangedSlot({m_cloud2, m_cloud, m_local}, false);
    QTRY_COMPARE(hub->findTraderDataByAccountID(601)->multiplier, 250);
    QCOMPARE(hub->findTraderDataByAccountID(501)->multiplier, 100);
    QCOMPARE(ratioBox(2)->value(), 2.5);

    // A box whose row is gone delivers nothing.
    QDoubleSpinBox *gone = ratioBox(0);
    gone->setValue(3);
    delete gone;
    QTest::qWait(20);
    QCOMPARE(hub->findTraderDataByAccountID(502)->multiplier, 100);

    // Without a hub record the box shows 1.00 and cannot change.
    m_tab->accountChangedSlot({account(999, MRVAccountRoad::Cloud, QStringLiteral("x"))}, false);
    QCOMPARE(ratioBox(0)->value(), 1.0);
    QVERIFY(!ratioBox(0)->isEnabled());
    m_tab->ratioUploader()->flush(); // no user centre: logged, dropped
}

void TestTabWidgetAccountAccount::typedRatioIsTheNumberTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("multiplier");
    QTest::addColumn<QString>("shown"); // once the focus left
    QTest::newRow("point") << "1.5" << 150 << "1.50";
    QTest::newRow("comma") << "1,5" << 150 << "1.50";
    QTest::newRow("full width") << QStringLiteral("１．５") << 150 << "1.50";
    QTest::newRow("exponent") << "2e3" << 200 << "2.00";
    QTest::newRow("two points") << "0.5.5" << 50 << "0.50";
}

// A ratio typed key by key is read as every typed number is: a comma is the point, full-width
// digits are digits, and a key that cannot belong to the number joins no digits; the box shows the
// ratio in force once the focus leaves.
void TestTabWidgetAccountAccount::typedRatioIsTheNumberTyped()
{
    QFETCH(QString, typed);
    QFETCH(int, multiplier);
    QFETCH(QString, shown);
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QDoubleSpinBox *box = ratioBox(1);
    QLineEdit *edit = box->findChild<QLineEdit *>();
    QApplication::setActiveWindow(m_window.get());
    box->setFocus(Qt::TabFocusReason);
    edit->selectAll();
    typeAsAUser(box, typed);
    box->clearFocus();
    QTRY_COMPARE(hub->findTraderDataByAccountID(601)->multiplier, multiplier);
    QCOMPARE(edit->text(), shown);
    m_tab->ratioUploader()->flush(); // no user centre: logged, dropped
}

void TestTabWidgetAccountAccount::pushesBetweenKeysKeepTheTypedRatio_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("multiplier");
    QTest::newRow("3, 0.5") << "30.5" << 3050;
    QTest::newRow("2, 5") << "25" << 2500;
    QTest::newRow("1, .5") << "1.5" << 150;
}

// A quote's profit, the funds and the permissions of the row being typed in, and of another row,
// arrive between two keys of its ratio: the box keeps every key, and the ratio in force once the
// focus leaves, and queued for the user centre, is the number typed.
void TestTabWidgetAccountAccount::pushesBetweenKeysKeepTheTypedRatio()
{
    QFETCH(QString, typed);
    QFETCH(int, multiplier);
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    hub->slotTraderStatusChanged(QStringLiteral("501"), TraderStatusConfirmed);
    hub->slotTraderStatusChanged(QStringLiteral("502"), TraderStatusConfirmed);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QDoubleSpinBox *box = ratioBox(0);
    QLineEdit *edit = box->findChild<QLineEdit *>();
    QApplication::setActiveWindow(m_window.get());
    box->setFocus(Qt::TabFocusReason);
    edit->selectAll();
    MRVTradePushAccountStatusMessage::AccountStatusData open;
    open.statusKind = 1;
    open.statusValue = 1;
    int pushes = 0;
    QString sofar;
    for (const QChar c : typed) {
        QTest::keyClick(box, c.toLatin1());
        sofar += c;
        ++pushes;
        for (const QString &id : {QStringLiteral("501"), QStringLiteral("502")}) {
            hub->slotTraderAccountChanged(id, funds(1000 + pushes, 900, 0.1, -pushes, 0), false);
            hub->slotTraderAccountStatus(id, PushAccountStatusType(1), pushes, {open});
        }
        QCoreApplication::processEvents();
        QCOMPARE(edit->text(), sofar);
        QVERIFY(box->hasFocus());
    }
    QCOMPARE(cell(0, 12), QStringLiteral("-%1.00").arg(pushes));
    box->clearFocus();
    QTRY_COMPARE(hub->findTraderDataByAccountID(501)->multiplier, multiplier);
    QCOMPARE(hub->findTraderDataByAccountID(502)->multiplier, 100);
    QCOMPARE(m_tab->ratioUploader()->pending().value(501), multiplier); // what goes to the user centre
    QVERIFY(!m_tab->ratioUploader()->pending().contains(502));
    m_tab->ratioUploader()->flush(); // no user centre: logged, dropped
}

// Scrolling a long account list over "倍率" scrolls it: no ratio the user is not editing changes,
// none reaches the hub or the upload. The ratio being edited still takes the wheel.
void TestTabWidgetAccountAccount::wheelOverRatiosScrollsTheList()
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    QList<MRVHttpAccount> accounts{m_cloud, m_local, m_cloud2};
    for (qint64 id = 700; id < 740; ++id)
        accounts << account(id, MRVAccountRoad::Cloud, QStringLiteral("c%1").arg(id));
    hub->addAccountInit(accounts, {});
    m_tab->accountChangedSlot(hub->getAllAccounts(), false);
    QCOMPARE(table()->rowCount(), accounts.size());
    m_positions->hide(); // it lies over the account table in this bare window
    m_tab->resize(700, 300);
    m_window->resize(700, 300);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));

    QScrollBar *scroll = table()->verticalScrollBar();
    QCOMPARE(scroll->value(), 0);
    for (int notch = 0; notch < 3; ++notch)
        turnWheelOver(ratioBox(1), -1);
    QVERIFY(scroll->value() > 0);
    QCoreApplication::processEvents();
    for (int row = 0; row < accounts.size(); ++row)
        QCOMPARE(ratioBox(row)->value(), 1.0);
    QCOMPARE(hub->findTraderDataByAccountID(601)->multiplier, 100);
    QVERIFY(m_tab->ratioUploader()->pending().isEmpty());

    table()->scrollToTop();
    const QString faults = wheelStepsWithoutFocus({ratioBox(2)});
    QVERIFY2(faults.isEmpty(), qPrintable(faults));
    QCoreApplication::processEvents();
    m_tab->ratioUploader()->flush(); // the turn of the clicked box; no user centre: logged, dropped

    // A clicked ratio, the pointer a few rows off, the wheel turned towards it: the list scrolls the
    // clicked box under the pointer and on past it; the box never takes a notch.
    QStringList moved;
    for (int direction : {1, -1}) {
        for (int rowsOff = 1; rowsOff <= 3; ++rowsOff) {
            table()->scrollToItem(table()->item(10, 0), QAbstractItemView::PositionAtTop);
            const int clicked = 14;
            const int pointed = clicked + direction * rowsOff;
            QDoubleSpinBox *box = ratioBox(clicked);
            QTest::mouseClick(box->findChild<QLineEdit *>(), Qt::LeftButton);
            QVERIFY(box->hasFocus());
            const QPoint at = ratioBox(pointed)->mapTo(m_window.get(), ratioBox(pointed)->rect().center());
            const int before = scroll->value();
            for (int notch = 0; notch < 5; ++notch)
                turnWheelAt(m_window.get(), at, direction);
            QVERIFY(scroll->value() != before);
            if (box->value() != 1.0)
                moved << QStringLiteral("%1 rows %2: %3").arg(rowsOff).arg(direction > 0 ? "below" : "above").arg(box->value());
            box->setValue(1.0);
            box->clearFocus();
        }
    }
    QVERIFY2(moved.isEmpty(), qPrintable(moved.join(QLatin1Char('\n'))));
    QCoreApplication::processEvents();
    QVERIFY(m_tab->ratioUploader()->pending().isEmpty());
    m_tab->ratioUploader()->flush(); // no user centre: logged, dropped
}

// A ratio box the program gives the focus to leaves the list where it is: the tick column and the
// tick-all box stay in view. A tab switch gives it, as the account tab's page comes back with the
// box it last had focused; the program's own setFocus does the same.
void TestTabWidgetAccountAccount::programFocusMovesNoList()
{
    MRVInputPolicy::install();
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    QList<MRVHttpAccount> accounts{m_cloud, m_local, m_cloud2};
    for (qint64 id = 700; id < 740; ++id)
        accounts << account(id, MRVAccountRoad::Cloud, QStringLiteral("c%1").arg(id));
    hub->addAccountInit(accounts, {});
    m_tab->accountChangedSlot(hub->getAllAccounts(), false);
    m_positions->hide();
    m_tab->resize(360, 300);
    QTabWidget tabs;
    auto *elsewhere = new QLineEdit;
    tabs.addTab(m_window.get(), QStringLiteral("账户"));
    tabs.addTab(elsewhere, QStringLiteral("别处"));
    tabs.resize(380, 340);
    tabs.setCurrentIndex(1);
    tabs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tabs));
    QApplication::setActiveWindow(&tabs);
    elsewhere->setFocus(Qt::MouseFocusReason);
    QScrollBar *across = table()->horizontalScrollBar();
    QScrollBar *down = table()->verticalScrollBar();

    ratioBox(30)->setFocus();
    tabs.setCurrentIndex(0);
    QVERIFY(ratioBox(30)->hasFocus());
    QVERIFY(across->maximum() > 0);
    QVERIFY(down->maximum() > 0);
    QCoreApplication::processEvents();
    QCOMPARE(across->value(), 0);
    QCOMPARE(down->value(), 0);

    ratioBox(20)->setFocus();
    QVERIFY(ratioBox(20)->hasFocus());
    QCoreApplication::processEvents();
    QCOMPARE(across->value(), 0);
    QCOMPARE(down->value(), 0);
    // The window goes back to its own owner.
    tabs.removeTab(0);
    m_window->setParent(nullptr);
}

void TestTabWidgetAccountAccount::settlementDialogShowsOnlyTheAskedAccount()
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    SettlementInfoDetail dialog(m_tab, m_window.get());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("查询结算信息"));
    // The exchanges' date (China's), whatever the machine's zone.
    QCOMPARE(dialog.tradingDay(),
             QDateTime::currentDateTimeUtc().toOffsetFromUtc(8 * 3600).date().toString(QStringLiteral("yyyyMMdd")));
    auto *text = dialog.findChild<QTextEdit *>(QStringLiteral("textEdit"));
    QVERIFY(text->isReadOnly());

    LOCSettlementInfo statement;
    statement.m_content = QStringLiteral("601 的结算单");
    dialog.expectStatement(601);
    hub->slotSettlementInfoQuery(QStringLiteral("601"), statement);
    QCOMPARE(text->toPlainText(), statement.m_content);

    // Another account's statement and a cloud answer for another account are not shown.
    LOCSettlementInfo other;
    other.m_content = QStringLiteral("别的账户");
    MRVTraderDataManager::getInstance()->addAccount(account(602, MRVAccountRoad::Local, QStringLiteral("local602")));
    hub->slotSettlementInfoQuery(QStringLiteral("602"), other);
    SettlementInfoData cloud;
    cloud.content = QStringLiteral("云端");
    dialog.showSettlementInfo(501, cloud);
    QCOMPARE(text->toPlainText(), statement.m_content);

    // A new query empties the text; its answer fills it.
    dialog.expectStatement(501);
    QVERIFY(text->toPlainText().isEmpty());
    dialog.showSettlementInfo(501, cloud);
    QCOMPARE(text->toPlainText(), cloud.content);
}

void TestTabWidgetAccountAccount::strip()
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    SingleAccountInfoShow strip;
    auto label = [&strip](const char *name) { return strip.findChild<QLabel *>(QLatin1String(name))->text(); };
    // The replay filled nothing yet; the list signal names the accounts, the last one stays.
    hub->slotTraderAccountChanged(QStringLiteral("501"), funds(100, 80, 0.1234, -3, 0), true);
    strip.accountChangedSlot({m_cloud}, false);
    QCOMPARE(label("accountName"), m_cloud.accountName);
    QCOMPARE(label("state"), QStringLiteral("未连接"));
    QCOMPARE(label("quanYi"), QStringLiteral("100.00"));
    QCOMPARE(label("zijinShiyonglu"), QStringLiteral("12.34%"));
    QCOMPARE(label("dingshiFuying"), QString());
    QCOMPARE(label("qiquanshizhi"), QStringLiteral("--"));
    strip.accountChangedSlot({account(777, MRVAccountRoad::Cloud, QStringLiteral("nohub"))}, false);
    QCOMPARE(label("state"), QString());
    QCOMPARE(label("quanYi"), QString());

    hub->slotTraderStatusChanged(QStringLiteral("501"), TraderStatusConfirmed);
    QCOMPARE(label("state"), QStringLiteral("已确认"));
    hub->slotTraderAccountChanged(QStringLiteral("501"), funds(100, 80, 0.1234, -3, 2), false);
    QCOMPARE(label("dingshiFuying"), QStringLiteral("-3.00"));
    QCOMPARE(label("qiquanshizhi"), QStringLiteral("2.00"));
    // The same rule as the account table's: no usage ratio over an equity of 0 or below.
    hub->slotTraderAccountChanged(QStringLiteral("501"), funds(-100, -150, -4, -3, 2), false);
    QCOMPARE(label("zijinShiyonglu"), QStringLiteral("——"));
    hub->slotTraderStatusChanged(QStringLiteral("501"), TraderStatusDisconnected);
    for (const char *name : {"quanYi", "keyongZijin", "zijinShiyonglu", "dingshiFuying"})
        QCOMPARE(label(name), QString());
    QCOMPARE(label("qiquanshizhi"), QStringLiteral("2.00"));

    strip.removeTraderDataListener();
    hub->slotTraderAccountChanged(QStringLiteral("501"), funds(5, 5, 0.5, 5, 5), false);
    QCOMPARE(label("quanYi"), QString());
}

void TestTabWidgetAccountAccount::screenshots()
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    hub->slotTraderStatusChanged(QStringLiteral("501"), TraderStatusConfirmed);
    hub->slotTraderAccountChanged(QStringLiteral("501"), funds(1250000, 830000.5, 0.3362, -1520, 12000), false);
    hub->slotLOCTraderStatusChanged(QStringLiteral("601"), TraderStatusConfirmed);
    hub->slotTraderAccountChanged(QStringLiteral("601"), funds(502000, 480000, 0.0432, 880, 0), false);
    m_window->resize(1100, 260);
    m_tab->resize(1100, 260);
    table()->setCurrentCell(1, 1);
    QVERIFY(m_tab->grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/accounttable.png")));
    m_tab->updateMenuFor(1);
    QMenu *menu = m_tab->contextMenu();
    menu->adjustSize();
    QVERIFY(menu->grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/accounttablemenu.png")));

    SettlementInfoDetail dialog(m_tab, nullptr);
    dialog.expectStatement(601);
    LOCSettlementInfo statement;
    statement.m_content = QStringLiteral("交易结算单(盯市)\n客户号 880001   日期 20261214\n期初结存 500000.00  期末结存 502000.00");
    hub->slotSettlementInfoQuery(QStringLiteral("601"), statement);
    QVERIFY(dialog.grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/settlementdialog.png")));
    MRVAccountCommandResult refused;
    refused.road = MRVAccountRoad::Local;
    refused.settlementInfo.errorCode = 44;
    refused.settlementInfo.errorMessage = QStringLiteral("CTP:结算单尚未生成");
    dialog.answerHandler(601, false)(refused);
    QVERIFY(dialog.grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/settlementrefused.png")));

    SingleAccountInfoShow strip;
    strip.accountChangedSlot({m_cloud}, false);
    hub->slotTraderAccountChanged(QStringLiteral("501"), funds(1250000, 830000.5, 0.3362, -1520, 12000), false);
    strip.resize(1222, 46);
    QVERIFY(strip.grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/singleaccountstrip.png")));
}

QTEST_MAIN(TestTabWidgetAccountAccount)
#include "tst_tabwidgetaccountaccount.moc"
