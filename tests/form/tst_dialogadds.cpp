// Every dialog that adds a record to the user centre, typed into as a user does, at every point
// where the add can fail: the user centre ends with exactly one record, the user is told once and
// truthfully, and the record is where its window reads it.
#include "custom/mrvmessagebox.h"
#include "form/account/accountinputdialog.h"
#include "form/account/custombrokerdialog.h"
#include "form/account/newaccountgroup.h"
#include "form/risk/riskaccountdatadialog.h"
#include "form/risk/riskapplymaindialog.h"
#include "form/risk/riskpeer.h"
#include "form/risk/risksettingdetaildialog.h"
#include "form/shell/shellmetatypes.h"
#include "manager/mrvtraderdatamanager.h"
#include "manager/simthread.h"
#include "rest/httpclient.h"
#include "rest/mrvhttprestframe.h"
#include "service/accountgroup/mrvuseraccountgroupmanager.h"
#include "service/mrvbrokerinfomanager.h"
#include "service/mrvmasterdatamanager.h"
#include "service/mrvusercaches.h"
#include "sim/faultproxy.h"
#include "support/typing.h"
#include "util/mrvlogging.h"
#include "ui_accountinputdialog.h"
#include "ui_custombrokerdialog.h"
#include "ui_newaccountgroup.h"
#include "ui_riskaccountdatadialog.h"
#include "ui_riskapplymaindialog.h"
#include "ui_risksettingdetaildialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

#include <functional>
#include <memory>

using sim::UserCentreFault;

namespace {

// The pair means what the receiving list needs: in useMasterData a server type's code and its
// name, or the trade server's host and port.
MRVHttpMaster master(const QString &v1, const QString &v2 = QString())
{
    MRVHttpMaster m;
    m.value1 = v1;
    m.value2 = v2;
    return m;
}

// The id must stay 1: the SQL of the risk data and risk apply paths counts rows with accountId =
// 1, and the test inserts its starting capital row for that same account.
MRVHttpAccount riskAccount()
{
    MRVHttpAccount a;
    a.id = 1;
    a.accountName = QStringLiteral("80001001");
    return a;
}

// The first six values double as indexes into the failures list of the data function, which passes
// the loop counter as the failure. A value inserted or moved among them gives rows the wrong name,
// so new ones belong after NewDialog. MemoChanged and the proxy values are passed by name.
enum Failure {
    Refused,
    ReplyLost,
    ClosedAfterStore,
    ReplyAfterTimeOut,
    StoredAfterTheCheck,
    NewDialog,
    MemoChanged,
    // Through a proxy in front of the user centre, after it stored the add: the reply cut halfway
    // and the link reset; the reply held by the proxy until the client gives up.
    ProxyCut,
    ProxyHeld,
};

// One add dialog: how it is opened and typed into, what OK is, what it shows in its own label, and
// where the stored record is read by the windows.
struct DialogPath
{
    QString name;
    QString restPath;
    // Has to give a single count, and its WHERE clause must match what open types in. The test
    // wants 0 before the first OK and 1 at the end, so a doubled add shows up as 2.
    QString countSql;
    // A new dialog, shown, its fields typed; memo: the account dialog's memo.
    std::function<QDialog *(const QString &memo)> open;
    std::function<void(QDialog *)> ok;
    std::function<QString(QDialog *)> label; // the dialog's error line, empty when it has none
    std::function<bool()> shown;
    QString refused;  // told at the user centre's refusal ("服务器内部错误")
    QString unsure;   // told when the add got no answer and is not found stored
    QString asked;    // the question before an add goes again while an earlier one is unsure
    QString success;  // told when stored; empty: the dialog closes without a word
};

} // namespace

// Each row pairs one dialog with one failure. The test starts a new RiskPeer, arms a single fault
// on the dialog's add path, opens the dialog and presses OK as often as the failure calls for,
// collecting the messages. It then compares the messages, the dialog's result, the row count in
// the database and what the windows read. The watch timer acts during the add to change time-outs,
// addresses or held requests, and cleanup undoes these settings before the next row.
class TestDialogAdds : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void everyAddDialogAtEveryFailure_data();
    void everyAddDialogAtEveryFailure();

private:
    QList<DialogPath> paths();
    void useMasterData();
    // The add's client gives up after a short wait (long enough for a loaded machine to deliver the
    // request); once reached, the calls after it (the reads) wait as long as they need.
    void shortWaitUntil(std::function<bool()> reached);
    // The add goes through a proxy that breaks its reply once the user centre stored it (held there
    // until the proxy's fault is set); the calls after it go to the user centre directly.
    void breakTheStoredAddsReply(const sim::FaultProxy::Faults &faults);
    // OK on the dialog; what it told the user, boxes and a changed error line, in order.
    QStringList pressOk(const DialogPath &path, QDialog *dialog);
    // Asks the database through the peer, not through the REST client, so armed faults and short
    // time-outs do not touch the count. An empty result counts as 0.
    int stored(const DialogPath &path) { return m_peer->select(path.countSql).value(0).toInt(); }

    SimThread m_sim;
    std::unique_ptr<RiskPeer> m_peer;
    std::unique_ptr<sim::FaultProxy> m_proxy;
    QStringList m_boxes;
    // One timer serves both watchers. Each row connects its own lambda, so cleanup has to
    // disconnect as well as stop it, or lambdas of earlier rows would run again.
    QTimer m_watch;
    qint64 m_ruleId = 0;
};

void TestDialogAdds::initTestCase()
{
    registerShellMetaTypes();
    initLogging(0, nullptr);
    // Boxes are recorded in place of being shown, so no row stops at a modal box. The stored form
    // is title, one space, text, which is why the expected strings start with the title, as in
    // "添加错误 服务器内部错误".
    MRVMessageBox::setPresenter([this](const MRVMessageBox::Box &box) {
        m_boxes << box.title + QLatin1Char(' ') + box.text;
        // A question whether to add again: the user waits for the first add.
        return box.buttons.testFlag(QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok;
    });
    m_sim.startPeers([](sim::SimPeers &p) {
        sim::SimBroker b;
        b.brokerId = QStringLiteral("9999");
        b.brokerName = QStringLiteral("华岳期货");
        b.defGroup = QStringLiteral("DEZ");
        b.counterType = QStringLiteral("DEZ");
        b.frontAddresses = QStringList{QStringLiteral("tcp://127.0.0.1:41205")};
        p.brokerList().setBrokers({b});
    });
    // Has to follow startPeers, because the trade server entry takes its port from the running
    // simulation.
    useMasterData();
    MRVBrokerInfoManager *brokers = MRVBrokerInfoManager::getInstance();
    brokers->setWaitTimes(5000, 10);
    brokers->reloadKnownGroups();
    QVERIFY(brokers->initBrokerInfo());
    MRVTraderDataManager::getInstance()->initConnections();
}

// Called at the start and again in every row after the peer's reload, so that the dialogs find the
// server types and the trade server each time.
void TestDialogAdds::useMasterData()
{
    MRVMasterDataManager *md = MRVMasterDataManager::instance();
    md->addCtpServerTypes({master("DEZ", "顶点"), master("QS", "期货公司"), master("CUSTOM", "自定义")});
    md->addTradeServers({master("127.0.0.1", QString::number(m_sim.tradePort()))});
}

// The watch goes first: its lambdas use m_peer and may refer to locals of the finished test
// function, so none may fire once those are gone. Held requests are released before the peer is
// destroyed. The caches and accounts are emptied because a record left from one row would let the
// next row's shown() pass without its own add. The peer is null when a row ended before making
// one.
void TestDialogAdds::cleanup()
{
    m_watch.stop();
    m_watch.disconnect();
    Corvash::Http::HttpClient::setDefaultTimeoutMs(Corvash::Http::HttpClient::defaultTimeoutMs);
    if (m_peer)
        m_peer->server.releaseHeld();
    MRVUserCaches::clear();
    MRVTraderDataManager::getInstance()->stopAndClearAllAccounts();
    m_peer.reset();
    m_proxy.reset();
    m_boxes.clear();
}

void TestDialogAdds::cleanupTestCase()
{
    // The presenter captured this object, so it must not outlive the test.
    MRVMessageBox::setPresenter(nullptr);
}

// Works on the default time-out: the add starts with 2 seconds, and once reached() holds the
// default becomes 30 seconds for the calls that follow. Polling every 5 ms leaves ample time to
// raise it before the add gives up and the checking read begins. The condition may capture locals
// of the test function, since cleanup disconnects it.
void TestDialogAdds::shortWaitUntil(std::function<bool()> reached)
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

// Three steps: the add travels through the proxy and is held at the user centre, the watch then
// arms the proxy and points the client back at the direct address, and last the add is released.
// The store thus happens with a working request and only the reply is broken.
void TestDialogAdds::breakTheStoredAddsReply(const sim::FaultProxy::Faults &faults)
{
    m_proxy = std::make_unique<sim::FaultProxy>(sim::FaultProxy::Wire::Raw);
    QVERIFY(m_proxy->listen(m_peer->server.port()));
    const QString direct = m_peer->server.baseUrl();
    // The copy is needed because replace changes its string in place, and direct must keep the
    // original for the way back. The colon and slash around the number keep the match to the port.
    MRVHttpRestFrame::setBaseUrl(QString(direct).replace(QStringLiteral(":%1/").arg(m_peer->server.port()),
                                                         QStringLiteral(":%1/").arg(m_proxy->port())));
    Corvash::Http::HttpClient::setDefaultTimeoutMs(2000);
    connect(&m_watch, &QTimer::timeout, this, [this, faults, direct] {
        if (m_peer->server.heldRequests() == 0)
            return;
        m_watch.stop();
        // The order matters: releasing before the faults are set could let the reply through
        // whole, and releasing before the address is restored could send the checking read through
        // the broken proxy.
        m_proxy->setFaults(faults);
        MRVHttpRestFrame::setBaseUrl(direct);
        Corvash::Http::HttpClient::setDefaultTimeoutMs(30000);
        m_peer->server.releaseHeld();
    });
    m_watch.start(5);
}

QStringList TestDialogAdds::pressOk(const DialogPath &path, QDialog *dialog)
{
    // Drops anything told while the dialog opened, so that the result holds only what this OK
    // caused.
    m_boxes.clear();
    const QString before = path.label(dialog);
    path.ok(dialog);
    QStringList told = m_boxes;
    const QString after = path.label(dialog);
    // An error line counts only when its text changed, so a line left from the previous OK is not
    // taken for a second message. The same text set again is therefore not reported.
    if (!after.isEmpty() && after != before)
        told << after;
    m_boxes.clear();
    return told;
}

// Called both for the row names and inside each row, which picks its dialog by index, so the order
// must be the same each time. The account has to stay first, because the changed-memo row
// addresses it as 0.
QList<DialogPath> TestDialogAdds::paths()
{
    QList<DialogPath> out;
    const QString lostReply = QStringLiteral("服务器端发生错误");
    const QString mayBeStored = QStringLiteral("可能已经保存，再次添加时会先核对");

    DialogPath account;
    account.name = "account";
    account.restPath = "account/add";
    account.countSql = "SELECT COUNT(*) FROM uc_account WHERE accountName = '90077'";
    account.open = [](const QString &memo) {
        auto *d = new AccountInputDialog({}, nullptr);
        d->show();
        QTest::keyClicks(d->form()->edtAccount, QStringLiteral("90077"));
        QTest::keyClicks(d->form()->edtPassword, QStringLiteral("pw"));
        typeAsAUser(d->form()->edtMemo, memo);
        return d;
    };
    account.ok = [](QDialog *d) {
        // The cast holds because ok and label are only handed the dialog that the same path's open
        // made.
        QTest::mouseClick(static_cast<AccountInputDialog *>(d)->form()->okButton, Qt::LeftButton);
    };
    account.label = [](QDialog *d) { return static_cast<AccountInputDialog *>(d)->form()->lblErrorMessage->text(); };
    account.shown = [] {
        for (const MRVHttpAccount &a : MRVTraderDataManager::getInstance()->getAllAccounts()) {
            if (a.accountName == QStringLiteral("90077"))
                return true;
        }
        return false;
    };
    account.refused = "服务器内部错误";
    account.unsure = lostReply + "，账户90077" + mayBeStored;
    // Unlike the other questions this one does not warn of a double save: the account is one
    // record by account and broker, so adding it again cannot make two.
    account.asked = "添加账户 上次添加的账户90077没有收到用户中心的答复，现在还没有保存，但稍后仍可能保存。仍要再次添加吗？";
    out << account;

    DialogPath broker;
    broker.name = "custom broker";
    broker.restPath = "custombroker/add";
    broker.countSql = "SELECT COUNT(*) FROM uc_custom_broker WHERE serverName = '重试柜台'";
    broker.open = [](const QString &) {
        auto *d = new CustomBrokerDialog(nullptr);
        d->show();
        d->loadCustomBroker();
        Ui::CustomBrokerDialog *ui = d->form();
        typeAsAUser(ui->edtBrokerServerName, QStringLiteral("重试柜台"));
        QTest::keyClicks(ui->edtBrokerID, QStringLiteral("6161"));
        QTest::keyClicks(ui->edtTradeServer, QStringLiteral("127.0.0.1:41205"));
        // The typed address joins the broker's server list only through this button, so it must be
        // pressed before OK.
        QTest::mouseClick(ui->btnTradeServerAdd, Qt::LeftButton);
        return d;
    };
    broker.ok = [](QDialog *d) {
        QTest::mouseClick(static_cast<CustomBrokerDialog *>(d)->form()->okButton, Qt::LeftButton);
    };
    broker.label = [](QDialog *) { return QString(); };
    broker.shown = [] {
        for (const MRVHttpCustomBroker &b : MRVUserManager::instance()->getCustomBrokers()) {
            if (b.serverName == QStringLiteral("重试柜台"))
                return true;
        }
        return false;
    };
    broker.refused = "添加错误 服务器内部错误";
    broker.unsure = "添加错误 " + lostReply + "，服务器“重试柜台”" + mayBeStored;
    broker.asked = "添加自定义服务器 上次添加的服务器“重试柜台”没有收到用户中心的答复，现在还没有保存，但稍后仍可能保存。"
                   "再次添加，它可能保存两次。仍要再次添加吗？";
    // Only this path and the risk account data announce success. The others leave it empty, and
    // then the closing dialog is the only sign.
    broker.success = "添加成功 自定义服务器添加成功";
    out << broker;

    DialogPath group;
    group.name = "group";
    group.restPath = "accountgroup/add";
    group.countSql = "SELECT COUNT(*) FROM uc_account_group WHERE accountGroupName = '早盘组'";
    group.open = [](const QString &) {
        auto *d = new NewAccountGroup(nullptr);
        d->show();
        typeAsAUser(d->form()->accountGroupName, QStringLiteral("早盘组"));
        return d;
    };
    group.ok = [](QDialog *d) {
        QTest::mouseClick(static_cast<NewAccountGroup *>(d)->form()->accountGroupOK, Qt::LeftButton);
    };
    group.label = [](QDialog *d) { return static_cast<NewAccountGroup *>(d)->form()->lblErrorMessage->text(); };
    group.shown = [] {
        for (const MRVAccountGroupField &g : MRVUserAccountGroupManager::instance()->getAccountGroupFieldList()) {
            if (g.accountGroupName == QStringLiteral("早盘组"))
                return true;
        }
        return false;
    };
    group.refused = "服务器内部错误";
    group.unsure = lostReply + "，账户组“早盘组”" + mayBeStored;
    group.asked = "添加账户组名称 上次添加的账户组“早盘组”没有收到用户中心的答复，现在还没有保存，但稍后仍可能保存。"
                  "再次添加，它可能保存两次。仍要再次添加吗？";
    out << group;

    DialogPath rule;
    rule.name = "risk rule";
    rule.restPath = "riskrule/add";
    rule.countSql = "SELECT COUNT(*) FROM uc_risk_rule WHERE comment = '一次'";
    rule.open = [](const QString &) {
        const MRVRiskCategory category = MRVUserRiskManager::instance()->getRiskCategory("1");
        auto *d = new RiskSettingDetailDialog("1", category.name, category.templates, nullptr);
        d->show();
        // A subtype is chosen before its parameter is typed. The comment typed last is what
        // countSql looks for, so the rule that the test itself adds beforehand is not counted.
        d->subtypeButtons().at(0)->click();
        QTest::keyClicks(d->form()->edtParam1, QStringLiteral("500"));
        typeAsAUser(d->form()->edtRiskRuleComment, QStringLiteral("一次"));
        return d;
    };
    rule.ok = [](QDialog *d) {
        QTest::mouseClick(static_cast<RiskSettingDetailDialog *>(d)->form()->okButton, Qt::LeftButton);
    };
    rule.label = [](QDialog *) { return QString(); };
    rule.shown = [] { return true; }; // checked on the accepted editor's result below
    rule.refused = "添加错误 服务器内部错误";
    rule.unsure = "添加错误 " + lostReply + "，规则" + mayBeStored;
    rule.asked = "添加风控规则 上次添加的同一规则没有收到用户中心的答复，现在还没有保存，但稍后仍可能保存。"
                 "再次添加，它可能保存两次。仍要再次添加吗？";
    out << rule;

    DialogPath data;
    data.name = "risk account data";
    data.restPath = "riskaccountdata/add";
    data.countSql = "SELECT COUNT(*) FROM uc_risk_account_data WHERE accountId = 1";
    data.open = [](const QString &) {
        auto *d = new RiskAccountDataDialog(riskAccount(), nullptr);
        d->show();
        QTest::keyClicks(d->form()->edtBaseCapital, QStringLiteral("4321"));
        return d;
    };
    data.ok = [](QDialog *d) {
        QTest::mouseClick(static_cast<RiskAccountDataDialog *>(d)->form()->okButton, Qt::LeftButton);
    };
    data.label = [](QDialog *) { return QString(); };
    data.shown = [] { return true; }; // no list files it: its dialogs read it when they open
    data.refused = "风控数据登录 服务器内部错误";
    data.unsure = "风控数据登录 " + lostReply + "\n风控数据可能已经保存，请重新打开后核对";
    data.asked = "风控数据登录 上次登录的风控数据没有收到用户中心的答复，现在还没有保存，但稍后仍可能保存。"
                 "再次登录，它可能保存两次。仍要再次登录吗？";
    data.success = "风控数据登录 风控数据登录成功";
    out << data;

    DialogPath apply;
    apply.name = "risk apply";
    apply.restPath = "riskruleapply/add";
    apply.countSql = QStringLiteral("SELECT COUNT(*) FROM uc_risk_rule_apply WHERE accountId = 1");
    // Needs the capital row and the rule that the test put into the database before the reload.
    // The category is found by its id in the item data, not by position, and clicked at the centre
    // of its rectangle, which visualItemRect gives in viewport coordinates. Then the first
    // available rule is selected and applied.
    apply.open = [this](const QString &) {
        const MRVRiskAccountDataListResult read =
            MRVHttpRisk::getRiskAccountData(QString::number(RiskPeer::userId), "1", m_peer->token);
        auto *d = new RiskApplyMainDialog(riskAccount(), read.data.value(0),
                                          MRVMasterDataManager::instance()->getRiskCategories(), nullptr);
        d->show();
        QTreeWidget *tree = d->form()->trvRiskCategory;
        QTreeWidgetItem *root = tree->topLevelItem(0);
        for (int i = 0; i < root->childCount(); ++i) {
            if (root->child(i)->data(0, Qt::UserRole).toString() == QStringLiteral("1"))
                QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(root->child(i)).center());
        }
        d->form()->tblAvailableRule->selectRow(0);
        QTest::mouseClick(d->form()->btnApply, Qt::LeftButton);
        return d;
    };
    apply.ok = [](QDialog *d) {
        QTest::mouseClick(static_cast<RiskApplyMainDialog *>(d)->form()->okButton, Qt::LeftButton);
    };
    apply.label = [](QDialog *) { return QString(); };
    // Exactly one, so a rule loaded twice into the cache fails here even if the database count
    // were right.
    apply.shown = [] { return MRVUserRiskManager::instance()->getRiskRuleApplyByAccount(1).size() == 1; };
    apply.refused = "风控加载错误 服务器内部错误";
    apply.unsure = "风控加载错误 " + lostReply + "，风控规则" + mayBeStored;
    apply.asked = "风控加载 上次加载的1条风控规则没有收到用户中心的答复，现在还没有保存，但稍后仍可能保存。"
                  "再次加载，它们可能保存两次。仍要再次加载吗？";
    out << apply;
    return out;
}

// Six dialogs by six failures give 36 rows, the two proxy failures add 12 and the changed memo
// one, 49 in all.
void TestDialogAdds::everyAddDialogAtEveryFailure_data()
{
    QTest::addColumn<int>("path");
    QTest::addColumn<int>("failure");
    const QStringList failures{"refused",
                               "stored, reply lost",
                               "stored, closed without reply",
                               "reply after the time-out",
                               "stored after the next check",
                               "again from a new dialog"};
    const QList<DialogPath> all = paths();
    for (int p = 0; p < all.size(); ++p) {
        for (int f = 0; f < failures.size(); ++f)
            QTest::newRow(qPrintable(all.at(p).name + QStringLiteral(", ") + failures.at(f))) << p << f;
    }
    for (int p = 0; p < all.size(); ++p) {
        QTest::newRow(qPrintable(all.at(p).name + QStringLiteral(", reply cut by a proxy"))) << p << int(ProxyCut);
        QTest::newRow(qPrintable(all.at(p).name + QStringLiteral(", reply held by a proxy"))) << p << int(ProxyHeld);
    }
    // The account is the same record by account and broker: a memo changed before the next OK
    // takes up the stored account and changes its memo.
    QTest::newRow("account, retried with a changed memo") << 0 << int(MemoChanged);
}

void TestDialogAdds::everyAddDialogAtEveryFailure()
{
    QFETCH(int, path);
    QFETCH(int, failure);
    m_peer = std::make_unique<RiskPeer>();
    QVERIFY(m_peer->started);
    m_ruleId = m_peer->addRule("1", "RZKS", "5", "B");
    QVERIFY(m_ruleId > 0);
    m_peer->exec("INSERT INTO uc_risk_account_data (userId, accountId, accountBaseCapital, accountCredit, valid) "
                 "VALUES (1, 1, 100, 0, 1)");
    QVERIFY(m_peer->reload());
    useMasterData();
    MRVUserManager::instance()->setMaxAccount(20);
    MRVUserManager::instance()->setCustomBrokers({});
    MRVUserAccountGroupManager::instance()->refreshAccountGroupField(QString::number(RiskPeer::userId), m_peer->token);
    const DialogPath c = paths().at(path);
    // This dialog adds the very kind of row inserted above, so that row is removed to make its
    // count start at 0. The other paths keep it.
    if (c.restPath == QStringLiteral("riskaccountdata/add"))
        m_peer->exec("DELETE FROM uc_risk_account_data");
    QCOMPARE(stored(c), 0);

    UserCentreFault fault;
    switch (Failure(failure)) {
    case Refused:
        fault = UserCentreFault(UserCentreFault::CodeWithMessage);
        break;
    case ReplyLost:
    case ReplyAfterTimeOut:
        fault = UserCentreFault(UserCentreFault::LateReply);
        // Both delays outlast the client's 2 seconds. At 600000 ms the reply does not come within
        // the row; at 5000 ms it arrives about 3 seconds after the client gave up and must do no
        // harm.
        fault.delayMs = failure == ReplyLost ? 600000 : 5000;
        shortWaitUntil([this, &c] { return stored(c) > 0; });
        break;
    // No short wait is needed: the closed connection ends the request by itself.
    case ClosedAfterStore:
        fault = UserCentreFault(UserCentreFault::StoredClose);
        break;
    case StoredAfterTheCheck:
    case NewDialog:
    case MemoChanged:
        fault = UserCentreFault(UserCentreFault::Hold);
        shortWaitUntil([this] { return m_peer->server.heldRequests() > 0; });
        break;
    case ProxyCut:
    case ProxyHeld: {
        fault = UserCentreFault(UserCentreFault::Hold);
        sim::FaultProxy::Faults broken;
        if (failure == ProxyCut)
            broken.resetAtKind = sim::FaultProxy::anyKind;
        else
            broken.heldKinds = {0};
        breakTheStoredAddsReply(broken);
        break;
    }
    }
    // Only the first add meets the fault. A second one would go through normally and be stored, so
    // a needless repeat shows in the final count.
    fault.times = 1;
    m_peer->server.setFault(c.restPath, fault);

    std::unique_ptr<QDialog> dialog(c.open(QStringLiteral("早盘")));
    QStringList told = pressOk(c, dialog.get());
    QStringList expected;
    // A silent dialog adds no entry at all, not an empty string, so the list comparison also
    // proves that nothing was said.
    const auto success = [&c] { return c.success.isEmpty() ? QStringList() : QStringList{c.success}; };
    switch (Failure(failure)) {
    case Refused:
        // The user centre said no and stored nothing: the next OK is a plain add.
        QCOMPARE(stored(c), 0);
        QVERIFY(dialog->isVisible());
        told << pressOk(c, dialog.get());
        expected << c.refused << success();
        break;
    case ReplyLost:
    case ClosedAfterStore:
    case ReplyAfterTimeOut:
    case ProxyCut:
    case ProxyHeld:
        // The read after the missing answer finds what the add stored.
        expected << success();
        break;
    case StoredAfterTheCheck:
        QVERIFY(dialog->isVisible());
        // OK again while the add still waits at the user centre: the user is asked, and waits.
        told << pressOk(c, dialog.get());
        // The presenter answered No to the question, so the second OK sent no new add and the
        // first is still held unstored. After the release the third OK finds it and reports
        // success.
        QCOMPARE(stored(c), 0);
        m_peer->server.releaseHeld();
        QTRY_COMPARE_WITH_TIMEOUT(stored(c), 1, 15000);
        told << pressOk(c, dialog.get());
        expected << c.unsure << c.asked << success();
        break;
    case NewDialog:
        QVERIFY(dialog->isVisible());
        // The unsure add must be remembered outside the dialog: a new one with the same input has
        // to take up the stored record and finish without adding another.
        dialog->reject();
        m_peer->server.releaseHeld();
        QTRY_COMPARE_WITH_TIMEOUT(stored(c), 1, 15000);
        dialog.reset(c.open(QStringLiteral("早盘")));
        told << pressOk(c, dialog.get());
        expected << c.unsure << success();
        break;
    case MemoChanged: {
        QVERIFY(dialog->isVisible());
        m_peer->server.releaseHeld();
        QTRY_COMPARE_WITH_TIMEOUT(stored(c), 1, 15000);
        auto *input = static_cast<AccountInputDialog *>(dialog.get());
        input->form()->edtMemo->clear();
        typeAsAUser(input->form()->edtMemo, QStringLiteral("午盘"));
        told << pressOk(c, dialog.get());
        // Nothing follows the first message, since the account dialog closes without a word. The
        // memo read back from the database shows that the stored account was changed.
        expected << c.unsure;
        QCOMPARE(m_peer->select("SELECT memo FROM uc_account WHERE accountName = '90077'"), QStringList{"午盘"});
        break;
    }
    }
    // Comparing whole lists checks wording, order and number together, so a message told twice
    // fails as well.
    QCOMPARE(told, expected);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QVERIFY(!dialog->isVisible());
    QCOMPARE(stored(c), 1);
    QVERIFY(c.shown());
    // The cast gives null for the other dialogs. For the rule, whose shown() is always true, this
    // is the real check: the id handed to the caller must be that of the stored row.
    if (auto *editor = qobject_cast<RiskSettingDetailDialog *>(dialog.get())) {
        const QStringList id = m_peer->select("SELECT id FROM uc_risk_rule WHERE comment = '一次'");
        QCOMPARE(QString::number(editor->m_addRiskRuleResult.data.id), id.value(0));
    }
}

QTEST_MAIN(TestDialogAdds)
#include "tst_dialogadds.moc"
