// The time-condition rule window, the log tab, the new-rule road of the rule editor with its
// confirmation dialog, and the edit road, against the simulated user centre and quote server.
#include "../../manager/usercentresession.h"
#include "../../manager/userlogrecorder.h"
#include "custom/mrvdoublespinboxpriceex.h"
#include "form/condition/conditionforminputs.h"
#include "form/condition/ctpconditionorderconfirmdialog.h"
#include "form/timecondorder/timecondorderconfirmdialog.h"
#include "form/timecondorder/timecondorderlogform.h"
#include "form/timecondorder/timecondordermainform.h"
#include "form/timecondorder/timecondordersettingdetaildialog.h"
#include "form/timecondorder/timecondrulerows.h"
#include "form/timecondorder/updatetimerangecondorderdialog.h"
#include "manager/mrvautologinlogoutmanager.h"
#include "manager/mrvtraderdatamanager.h"
#include "quote/mrvinstrumentquotefollower.h"
#include "service/mrvusersettingmanager.h"
#include "service/timecondorder/mrvtimecondorderpoller.h"
#include "service/timecondorder/mrvusertimecondordermanager.h"
#include "ruleeditorpeer.h"
#include "sim/marketclock.h"
#include "sim/tradeaccounts.h"
#include "sim/tradebook.h"
#include "sim/usercentreroutes.h"
#include "sim/usercentretimerules.h"
#include "support/confirmvolumes.h"
#include "support/modaldriver.h"
#include "support/typing.h"
#include "util/mrvexchangetime.h"
#include "ui_timecondorderlogform.h"
#include "ui_timecondordermainform.h"
#include "ui_timecondordersettingdetaildialog.h"
#include "ui_updatetimerangecondorderdialog.h"
#include "rest/httpclient.h"
#include "rest/mrvhttptimecondorder.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>

namespace {

const QDate day(2024, 1, 2);

struct Fault
{
    sim::UserCentreFault fault;
    QString text;
};

} // namespace

Q_DECLARE_METATYPE(sim::UserCentreFault)

class TestTimeCondOrderWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void windowShowsBothCaches();
    void confirmationDialog();
    void confirmationZeroInEveryRowIsSaid();
    void confirmationTypedVolumes_data();
    void confirmationTypedVolumes();
    void newRulesForTheTickedAccounts();
    void refusedAccounts();
    void timedOutAddIsStoredOnce();
    void anAddStoredAfterTheReadIsFiledOnTheNextOk();
    void everyFailureOfAnAdd_data();
    void everyFailureOfAnAdd();
    void everyEndOfAnAddThenTheNextAdd_data();
    void everyEndOfAnAddThenTheNextAdd();
    void aPollDueInAnAddsWaitIsSentAfterIt();
    void aLateStoredAddIsUpdatedNotDoubled();
    void localAccountsAreNamedAndLeftOut();
    void aSecondRecordOfOneAccountGetsNoRule();
    void inputRefusals();
    void typedNumbersAreStoredAsTyped_data();
    void typedNumbersAreStoredAsTyped();
    void keysBetweenQuotesAreStoredAsTyped();
    void aShareAboveWhatARuleTakesIsRefused();
    void rememberedTime();
    void editKeepsTheRulesIdentity();
    void editKeepsWhatTheUserLeftAlone();
    void returnInTheInstrumentFieldTakesTheIdOnly();
    void editLeavesTheServersStateAlone_data();
    void editLeavesTheServersStateAlone();
    void openRelativeRuleSurvivesAnEdit();
    void storedRuleIsEditedAsStored_data();
    void storedRuleIsEditedAsStored();
    void outcomes_data();
    void outcomes();
    void noSelectionAndNo();
    void staleRowsActOnTheirOwnRule();
    void anotherUsersLogin();
    void pollsOnlyWithAUser();
    void pollsMarkFiredRules();
    void aRunningListFollowsTheTradingDay();
    void rulesOfEachValidityAcrossTheWeekend();
    void closingWithAPollInFlight();
    void screenshots();

private:
    // "大于等于 3400" for 2 lots at the market's opposite price; adjust changes it before it is stored.
    qint64 storeRule(const QString &instrument, const QString &time, qint64 accountId = 2,
                     const std::function<void(MRVTimeCondOrderRule &)> &adjust = {});
    qint64 storeRangeRule(const QString &instrument, const QString &product,
                          const QString &time = QStringLiteral("10:00:00"));
    void load();
    void addAccount(qint64 id, const QString &name, int ratio);
    void clearAccounts();
    QStringList boxes() const;
    QVariantMap row(qint64 id);
    // Answers the next rule editor: fill runs on it, then OK; a refused editor is closed.
    void answerEditor(std::function<void(TimeCondOrderSettingDetailDialog *)> fill);
    // A new-rule editor on rb2405 for account 2, its trigger box open, confirmations answered OK.
    std::unique_ptr<TimeCondOrderSettingDetailDialog> openNewRuleEditor();
    // rb2405 at the market, no price condition: nothing the add's outcome does not decide.
    static bool fillAtMarket(TimeCondOrderSettingDetailDialog *d);
    // OK clicked as a user does; the boxes it shows join told.
    void clickOk(TimeCondOrderSettingDetailDialog *d, QStringList *told);
    // A new editor from the window, filled and confirmed by act: false when act could not fill it or
    // it stayed open (then closed). What the window said after it joins told.
    bool addInNewEditor(TimeCondOrderMainForm &w, const std::function<bool(TimeCondOrderSettingDetailDialog *)> &act,
                        QStringList *told);
    // Calls made from now wait a short time until reached; once reached, the calls after it (the
    // reads) wait as long as they need.
    void shortWaitUntil(std::function<bool()> reached);
    // The user centre holds the requests to path (the first `times` of them) until releaseHeld(), so
    // that the first ends by the client's time-out, however slow the machine: only the clients made
    // until the server holds it wait the short time-out, the reads and calls after it the usual one.
    void holdForTimeOut(const QString &path, int times = -1);

    RuleEditorPeer m_peer;
    std::unique_ptr<UserCentreSession> m_user;
    QList<MRVHttpAccount> m_accounts;
    QMessageBox::StandardButton m_answer = QMessageBox::Yes;
    QList<RuleEditorPeer::Box> m_questions;
    QTimer m_heldWatch;
};

void TestTimeCondOrderWindow::initTestCase()
{
    qRegisterMetaType<QList<MRVTimeCondOrderRule>>("QList<MRVTimeCondOrderRule>");
    QVERIFY(m_peer.start());
    QVERIFY(m_peer.waitReady());
}

void TestTimeCondOrderWindow::init()
{
    m_peer.reset();
    m_user = std::make_unique<UserCentreSession>();
    QVERIFY(m_user->started);
    sim::setUserCentreClock(m_user->server, QDateTime(day, QTime(9, 0)));
    m_answer = QMessageBox::Yes;
    m_questions.clear();
    MRVMessageBox::setPresenter([this](const MRVMessageBox::Box &box) {
        if (box.kind == MRVMessageBox::Question) {
            m_questions << RuleEditorPeer::Box{box.title, box.text, box.parent != nullptr};
            return m_answer;
        }
        m_peer.boxes << RuleEditorPeer::Box{box.title, box.text, box.parent != nullptr};
        return QMessageBox::Ok;
    });
    MRVUserTimeCondOrderManager::instance()->clear();
    timeCondOrderDefaultTime = QStringLiteral("09:00:00");
}

void TestTimeCondOrderWindow::cleanup()
{
    m_heldWatch.stop();
    m_heldWatch.disconnect();
    TimeCondOrderConfirmDialog::setRunner({});
    clearAccounts();
    MRVUserTimeCondOrderManager::instance()->clear();
    m_user.reset();
    Corvash::Http::HttpClient::setDefaultTimeoutMs(30000);
}

void TestTimeCondOrderWindow::cleanupTestCase()
{
    m_peer.stop();
}

qint64 TestTimeCondOrderWindow::storeRule(const QString &instrument, const QString &time, qint64 accountId,
                                          const std::function<void(MRVTimeCondOrderRule &)> &adjust)
{
    MRVTimeCondOrderRule r;
    r.userId = UserCentreSession::userId;
    r.accountId = accountId;
    r.instrumentId = instrument;
    r.time = time;
    r.triggerMode = 3;
    r.triggerPrice = 3400;
    r.priceOrderMode = 0;
    r.volume = 2;
    if (adjust)
        adjust(r);
    const MRVHttpTimeCondOrderRuleResult added = MRVHttpTimeCondOrder::addTimeCondOrderRule(r, m_user->token);
    return added.isSuccess() ? added.data.id : 0;
}

qint64 TestTimeCondOrderWindow::storeRangeRule(const QString &instrument, const QString &product, const QString &time)
{
    MRVTimeCondOrderRule r;
    r.userId = UserCentreSession::userId;
    r.accountId = 2;
    r.instrumentId = instrument;
    r.productId = product;
    r.time = time;
    r.volume = 1;
    r.istimerangeorder = 1;
    const MRVHttpTimeCondOrderRuleResult added = MRVHttpTimeCondOrder::addRangeOrder(r, m_user->token);
    return added.isSuccess() ? added.data.id : 0;
}

void TestTimeCondOrderWindow::load()
{
    QVERIFY(MRVUserTimeCondOrderManager::instance()->loadTimeCondOrderRules(QString::number(UserCentreSession::userId),
                                                                            m_user->token));
}

void TestTimeCondOrderWindow::addAccount(qint64 id, const QString &name, int ratio)
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    MRVHttpAccount a;
    a.id = id;
    a.accountName = name;
    a.localRemoteType = 2;
    MRVTraderDataManager::TraderData *td = hub->addAccount(a);
    td->multiplier = ratio;
    hub->setAccountChecked(a, true);
    m_accounts << a;
}

void TestTimeCondOrderWindow::clearAccounts()
{
    for (const MRVHttpAccount &a : qAsConst(m_accounts))
        MRVTraderDataManager::getInstance()->removeAccount(a);
    m_accounts.clear();
}

QStringList TestTimeCondOrderWindow::boxes() const
{
    QStringList out;
    for (const RuleEditorPeer::Box &b : m_peer.boxes)
        out << b.title + QLatin1Char('/') + b.text;
    return out;
}

QVariantMap TestTimeCondOrderWindow::row(qint64 id)
{
    QVariantMap out;
    m_user->server.withDatabase([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT * FROM uc_time_rule WHERE id = %1").arg(id));
        if (!q.next())
            return;
        for (int i = 0; i < q.record().count(); ++i)
            out.insert(q.record().fieldName(i), q.value(i));
    });
    return out;
}

void TestTimeCondOrderWindow::answerEditor(std::function<void(TimeCondOrderSettingDetailDialog *)> fill)
{
    whenModal<TimeCondOrderSettingDetailDialog>([fill](TimeCondOrderSettingDetailDialog *d) {
        if (fill)
            fill(d);
        d->okButtonClicked(false);
        if (d->isVisible())
            d->reject();
    });
}

bool TestTimeCondOrderWindow::fillAtMarket(TimeCondOrderSettingDetailDialog *d)
{
    d->form()->edtInstrumentID->setText(QStringLiteral("rb2405"));
    return d->inputs()->afterInstrumentSelected(QStringLiteral("rb2405"));
}

void TestTimeCondOrderWindow::clickOk(TimeCondOrderSettingDetailDialog *d, QStringList *told)
{
    m_peer.boxes.clear();
    QTest::mouseClick(d->form()->ptnOk, Qt::LeftButton);
    *told << boxes();
    m_peer.boxes.clear();
}

bool TestTimeCondOrderWindow::addInNewEditor(TimeCondOrderMainForm &w,
                                             const std::function<bool(TimeCondOrderSettingDetailDialog *)> &act,
                                             QStringList *told)
{
    bool done = false;
    whenModal<TimeCondOrderSettingDetailDialog>([&](TimeCondOrderSettingDetailDialog *d) {
        done = act(d) && !d->isVisible();
        if (d->isVisible())
            d->reject();
    });
    w.addButtonClicked(false);
    *told << boxes();
    return done;
}

void TestTimeCondOrderWindow::holdForTimeOut(const QString &path, int times)
{
    sim::UserCentreFault hold(sim::UserCentreFault::Hold);
    hold.times = times;
    m_user->server.setFault(path, hold);
    shortWaitUntil([this] { return m_user->server.heldRequests() > 0; });
}

void TestTimeCondOrderWindow::shortWaitUntil(std::function<bool()> reached)
{
    Corvash::Http::HttpClient::setDefaultTimeoutMs(1000);
    m_heldWatch.disconnect();
    connect(&m_heldWatch, &QTimer::timeout, this, [this, reached] {
        if (!reached())
            return;
        Corvash::Http::HttpClient::setDefaultTimeoutMs(30000);
        m_heldWatch.stop();
    });
    m_heldWatch.start(5);
}

void TestTimeCondOrderWindow::windowShowsBothCaches()
{
    const qint64 a = storeRule("rb2405", "09:30:00");
    const qint64 b = storeRule("ag2406", "14:00:00");
    const qint64 r = storeRangeRule("IF2401", "IF");
    QVERIFY(a && b && r);
    load();
    TimeCondOrderMainForm w;
    Ui::TimeCondOrderMainFormClass *ui = w.form();
    QCOMPARE(w.windowTitle(), QStringLiteral("时间条件单"));
    QCOMPARE(w.minimumSize(), QSize(980, 680));
    QCOMPARE(ui->stackedWidget->currentIndex(), 0);
    QCOMPARE(ui->timeCondOrder->rowCount(), 2);
    QCOMPARE(ui->timeCondOrder->horizontalHeaderItem(0)->text(), QStringLiteral("现有时间条件单规则"));
    QCOMPARE(ui->timeCondOrder->horizontalHeaderItem(0)->font().pointSize(), 15);
    QCOMPARE(ui->timeCondOrder->item(0, 0)->text(),
             QStringLiteral("合约:rb2405,时间条件:时间>=09:30:00时，买开， 触发价格:大于等于 3400.00"));
    QCOMPARE(w.timeRows()->ruleIdAt(1), b);
    QCOMPARE(ui->timeRangCondTab->rowCount(), 1);
    QCOMPARE(ui->timeRangCondTab->item(0, 0)->text(), QStringLiteral("沪深"));
    QCOMPARE(ui->addButton->minimumSize(), QSize(100, 50));
    QCOMPARE(ui->addButton->font().family(), QStringLiteral("Arial"));
    QCOMPARE(w.poller()->interval(), 6000);
    QTest::mouseClick(ui->timeRangeCondBtn, Qt::LeftButton);
    QCOMPARE(ui->stackedWidget->currentIndex(), 1);
    QTest::mouseClick(ui->timeCondBtn, Qt::LeftButton);
    QCOMPARE(ui->stackedWidget->currentIndex(), 0);

    // Rules deleted with their account leave the list; an unknown one leaves the others alone.
    MRVTimeCondOrderRule gone;
    gone.id = a;
    MRVTimeCondOrderRule unknown;
    unknown.id = 424242;
    w.FlushTimeCondTabSlot({gone, unknown});
    QCOMPARE(ui->timeCondOrder->rowCount(), 1);
    QCOMPARE(w.timeRows()->ruleIdAt(0), b);
}

void TestTimeCondOrderWindow::confirmationDialog()
{
    MRVUserSettingManager *settings = MRVUserSettingManager::instance();
    MRVUserSettingManager::OrderInsertOption delayed;
    delayed.key = QStringLiteral("3");
    delayed.accountName = QStringLiteral("acc3");
    delayed.timingMode = 1;
    delayed.delaySeconds = 30;
    settings->setUserOrderInsertOption({delayed});
    settings->saveUserOrderInsertOption(MRVUserManager::instance()->getUserName());

    TimeCondOrderConfirmDialog d;
    QCOMPARE(d.windowTitle(), QStringLiteral("时间条件单确认"));
    TimeCondOrderConfirmInfo info;
    info.instrumentId = QStringLiteral("rb2110");
    info.priceOrderMode = 0;
    info.direction = 1;
    info.offset = 2;
    info.accounts = {qMakePair(qMakePair(QStringLiteral("2"), QStringLiteral("acc2")), 1),
                     qMakePair(qMakePair(QStringLiteral("3"), QStringLiteral("acc3")), 2)};
    d.setOrderConfirmInfo(info);
    QCOMPARE(d.orderDetailText(), QStringLiteral("rb2110，对手价，卖，平仓"));
    QCOMPARE(d.totalText(), QStringLiteral("共3手"));
    // The total follows the boxes, so it always says what OK sends.
    d.volumeBoxes().at(0)->setValue(5);
    d.volumeBoxes().at(1)->setValue(0);
    QCOMPARE(d.totalText(), QStringLiteral("共5手"));
    d.okButtonClicked(false);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(d.confirmedVolumes.size(), 2);
    QCOMPARE(d.confirmedVolumes.at(0).second, 5);
    QCOMPARE(d.confirmedVolumes.at(1).second, 0);
    // This dialog has no timing: the conditional window's confirmation still offers 30 s, from
    // memory and from the saved settings alike.
    settings->loadUserOrderInsertOption(MRVUserManager::instance()->getUserName());
    CTPConditionOrderConfirmInfo order;
    order.instrument.instrument.m_instrumentID = QStringLiteral("rb2110");
    order.accounts << OrderConfirmAccountInfo{QStringLiteral("3"), QStringLiteral("acc3"), 1};
    CTPConditionOrderConfirmDialog orderConfirm;
    orderConfirm.setConditionOrderConfirmInfo(order);
    QCOMPARE(orderConfirm.rows().at(0).timing.timing->currentText(), QStringLiteral("指定时间后"));
    QCOMPARE(orderConfirm.rows().at(0).timing.seconds->value(), 30);

    TimeCondOrderConfirmDialog typed;
    info.priceOrderMode = 3;
    info.price = 3500.5;
    info.accounts.clear();
    typed.setOrderConfirmInfo(info);
    QCOMPARE(typed.orderDetailText(), QStringLiteral("rb2110，3500.50，卖，平仓"));
    QCOMPARE(typed.totalText(), QStringLiteral("共0手"));
}

// "0" typed in every row stores no rule and says so; the dialog stays open.
void TestTimeCondOrderWindow::confirmationZeroInEveryRowIsSaid()
{
    TimeCondOrderConfirmDialog d;
    TimeCondOrderConfirmInfo info;
    info.instrumentId = QStringLiteral("rb2110");
    info.accounts = {qMakePair(qMakePair(QStringLiteral("2"), QStringLiteral("acc2")), 1),
                     qMakePair(qMakePair(QStringLiteral("3"), QStringLiteral("acc3")), 2)};
    d.setOrderConfirmInfo(info);
    const QString fault = ConfirmVolumes::zeroInEveryRow(&d, d.volumeBoxes(), d.findChild<QPushButton *>(QStringLiteral("okButton")));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY(d.confirmedVolumes.isEmpty());
}

void TestTimeCondOrderWindow::confirmationTypedVolumes_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("total");
    QTest::addColumn<int>("sent"); // the first row's volume handed back; -1: refused, the dialog stays open
    QTest::newRow("exponent") << "1e3" << "1e3" << "共2手" << -1;
    QTest::newRow("comma") << "1,000" << "1.000" << "共2手" << -1;
    QTest::newRow("full width") << QStringLiteral("１２") << "12" << "共14手" << 12;
}

// A row's volume typed key by key, read as every volume box reads it: a text that is no volume
// stays as typed and is refused, never read as 13, 1000 or the box's last value.
void TestTimeCondOrderWindow::confirmationTypedVolumes()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, total);
    QFETCH(int, sent);
    TimeCondOrderConfirmDialog d;
    TimeCondOrderConfirmInfo info;
    info.instrumentId = QStringLiteral("rb2110");
    info.accounts = {qMakePair(qMakePair(QStringLiteral("2"), QStringLiteral("acc2")), 1),
                     qMakePair(qMakePair(QStringLiteral("3"), QStringLiteral("acc3")), 2)};
    d.setOrderConfirmInfo(info);
    d.show();
    QSpinBox *box = d.volumeBoxes().at(0);
    box->setFocus();
    box->selectAll();
    typeAsAUser(box, typed);
    QTest::mouseClick(d.findChild<QPushButton *>(QStringLiteral("okButton")), Qt::LeftButton);
    QCOMPARE(box->text(), shown);
    QCOMPARE(d.totalText(), total);
    if (sent < 0) {
        QVERIFY(d.isVisible());
        QVERIFY(d.confirmedVolumes.isEmpty());
        QCOMPARE(m_peer.boxes.size(), 1);
        QCOMPARE(m_peer.boxes.at(0).title + ' ' + m_peer.boxes.at(0).text, QStringLiteral("输入参数 请输入正确的手数"));
    } else {
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(m_peer.boxes.isEmpty());
        QCOMPARE(d.confirmedVolumes.size(), 2);
        QCOMPARE(d.confirmedVolumes.at(0).second, sent);
        QCOMPARE(d.confirmedVolumes.at(1).second, 2);
    }
}

void TestTimeCondOrderWindow::newRulesForTheTickedAccounts()
{
    addAccount(2, QStringLiteral("acc2"), 100);
    addAccount(3, QStringLiteral("acc3"), 50);
    addAccount(4, QStringLiteral("acc4"), 30);
    TimeCondOrderMainForm w;
    QList<int> offered;
    TimeCondOrderConfirmDialog::setRunner([&offered](TimeCondOrderConfirmDialog *d) {
        for (QSpinBox *box : d->volumeBoxes())
            offered << box->value();
        d->okButtonClicked(false);
        return d->result();
    });
    const bool counted = m_peer.counted(QStringLiteral("rb2405"));
    answerEditor([](TimeCondOrderSettingDetailDialog *d) {
        d->form()->edtInstrumentID->setText(QStringLiteral("rb2405"));
        d->inputs()->afterInstrumentSelected(QStringLiteral("rb2405"));
        d->form()->timeEdit->setTime(QTime(10, 15, 30));
        d->form()->spnVolumeInput->setValue(3);
    });
    w.addButtonClicked(false);
    QCOMPARE(offered, (QList<int>{3, 1, 0}));
    QCOMPARE(boxes(), QStringList{"添加时间条件单规则/添加成功"});
    QCOMPARE(w.form()->timeCondOrder->rowCount(), 2);
    QCOMPARE(MRVUserTimeCondOrderManager::instance()->getTimeCondOrderRules().size(), 2);
    const QStringList stored = m_user->select(
        "SELECT accountId, volume, triggerMode, CAST(triggerPrice AS INTEGER), CAST(customOrderPrice AS INTEGER), "
        "valid, time FROM uc_time_rule ORDER BY id");
    QCOMPARE(stored, (QStringList{"2|3|-1|0|-100000000|1|10:15:30", "3|1|-1|0|-100000000|1|10:15:30"}));
    // The accepted editor gave its subscription back.
    QTRY_COMPARE(m_peer.counted(QStringLiteral("rb2405")), counted);
}

void TestTimeCondOrderWindow::refusedAccounts()
{
    // Account 6 is not the user's: the user centre refuses it with a message.
    addAccount(6, QStringLiteral("acc6"), 100);
    addAccount(2, QStringLiteral("acc2"), 100);
    TimeCondOrderConfirmDialog::setRunner([](TimeCondOrderConfirmDialog *d) {
        d->okButtonClicked(false);
        return d->result();
    });
    {
        TimeCondOrderSettingDetailDialog d;
        d.form()->edtInstrumentID->setText(QStringLiteral("rb2405"));
        QVERIFY(d.inputs()->afterInstrumentSelected(QStringLiteral("rb2405")));
        d.okButtonClicked(false);
        QCOMPARE(boxes(), QStringList{"添加错误/无权使用该账户"});
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.addedRuleResults.size(), 1);
        QCOMPARE(d.addedRuleResults.first().data.accountId, 2);
    }
    clearAccounts();
    m_peer.boxes.clear();
    addAccount(6, QStringLiteral("acc6"), 100);
    addAccount(7, QStringLiteral("acc7"), 100);
    m_user->server.setFault("timecondorderrule/add", sim::UserCentreFault(sim::UserCentreFault::CodeWithMessage));
    TimeCondOrderSettingDetailDialog d;
    d.form()->edtInstrumentID->setText(QStringLiteral("rb2405"));
    QVERIFY(d.inputs()->afterInstrumentSelected(QStringLiteral("rb2405")));
    d.open();
    d.okButtonClicked(false);
    QCOMPARE(boxes(), (QStringList{"添加错误/服务器内部错误", "添加错误/服务器内部错误"}));
    QVERIFY(d.isVisible());
    QVERIFY(d.addedRuleResults.isEmpty());
    // A success that carries no stored rule files nothing.
    m_peer.boxes.clear();
    sim::UserCentreFault noRule(sim::UserCentreFault::CodeWithoutMessage);
    noRule.code = 0;
    m_user->server.setFault("timecondorderrule/add", noRule);
    d.okButtonClicked(false);
    QCOMPARE(boxes(), (QStringList{"添加错误/未能收到服务器端的响应", "添加错误/未能收到服务器端的响应"}));
    QVERIFY(d.isVisible());
    QVERIFY(d.addedRuleResults.isEmpty());
    d.reject();
}

// An add that times out after the user centre stored the rule: the editor finds the stored rule
// and files it, so a second OK cannot store it twice; when it cannot tell, it says so.
void TestTimeCondOrderWindow::timedOutAddIsStoredOnce()
{
    addAccount(2, QStringLiteral("acc2"), 100);
    TimeCondOrderConfirmDialog::setRunner([](TimeCondOrderConfirmDialog *d) {
        d->okButtonClicked(false);
        return d->result();
    });
    Corvash::Http::HttpClient::setDefaultTimeoutMs(2000);
    m_user->server.setFault("timecondorderrule/add", sim::UserCentreFault(sim::UserCentreFault::LateReply));
    bool leftOpen = false;
    // OK, and OK again, as a user does once the server answers, while the editor stays open.
    whenModal<TimeCondOrderSettingDetailDialog>([&](TimeCondOrderSettingDetailDialog *d) {
        d->form()->edtInstrumentID->setText(QStringLiteral("rb2405"));
        d->inputs()->afterInstrumentSelected(QStringLiteral("rb2405"));
        d->form()->timeEdit->setTime(QTime(10, 15, 30));
        d->okButtonClicked(false);
        leftOpen = d->isVisible();
        m_user->server.clearFaults();
        if (d->isVisible())
            d->okButtonClicked(false);
    });
    TimeCondOrderMainForm w;
    w.addButtonClicked(false);
    QVERIFY(!leftOpen);
    QCOMPARE(boxes(), QStringList{"添加时间条件单规则/添加成功"});
    QCOMPARE(m_user->select("SELECT COUNT(*) FROM uc_time_rule"), QStringList{"1"});
    const QList<MRVTimeCondOrderRule> cached = MRVUserTimeCondOrderManager::instance()->getTimeCondOrderRules();
    QCOMPARE(cached.size(), 1);
    QCOMPARE(m_user->select("SELECT id FROM uc_time_rule"), QStringList{QString::number(cached.first().id)});
    QCOMPARE(w.form()->timeCondOrder->rowCount(), 1);

    // The rules cannot be read either: the box says the rule may be stored and shows it.
    m_peer.boxes.clear();
    m_user->server.setFault("timecondorderrule/add", sim::UserCentreFault(sim::UserCentreFault::LateReply));
    m_user->server.setFault("timecondorderrule/getTimeCondOrderRule", sim::UserCentreFault(sim::UserCentreFault::Status));
    answerEditor([](TimeCondOrderSettingDetailDialog *d) {
        d->form()->edtInstrumentID->setText(QStringLiteral("rb2405"));
        d->inputs()->afterInstrumentSelected(QStringLiteral("rb2405"));
        d->form()->timeEdit->setTime(QTime(14, 0));
        d->form()->spnVolumeInput->setValue(4);
    });
    w.addButtonClicked(false);
    QCOMPARE(m_peer.boxes.size(), 1);
    QCOMPARE(m_peer.boxes.first().title, QStringLiteral("添加错误"));
    const QString text = m_peer.boxes.first().text;
    QVERIFY2(text.startsWith(QStringLiteral("服务器端发生错误，账户acc2，4手，合约:rb2405,时间条件:时间>=14:00:00时，买开"))
                 && text.endsWith(QStringLiteral("可能已经保存，再次添加时会先核对")),
             qPrintable(text));
    QCOMPARE(MRVUserTimeCondOrderManager::instance()->getTimeCondOrderRules().size(), 1);
    m_user->server.clearFaults();
}

// The user centre stores the timed-out add only after the editor's read: the next OK reads again
// and files the stored rule instead of storing a second one.
void TestTimeCondOrderWindow::anAddStoredAfterTheReadIsFiledOnTheNextOk()
{
    addAccount(2, QStringLiteral("acc2"), 100);
    TimeCondOrderConfirmDialog::setRunner([](TimeCondOrderConfirmDialog *d) {
        d->okButtonClicked(false);
        return d->result();
    });
    holdForTimeOut(QStringLiteral("timecondorderrule/add"), 1);
    int boxesAfterFirst = -1;
    whenModal<TimeCondOrderSettingDetailDialog>([&](TimeCondOrderSettingDetailDialog *d) {
        d->form()->edtInstrumentID->setText(QStringLiteral("rb2405"));
        d->inputs()->afterInstrumentSelected(QStringLiteral("rb2405"));
        d->form()->timeEdit->setTime(QTime(10, 15, 30));
        d->okButtonClicked(false);
        boxesAfterFirst = m_peer.boxes.size();
        // The add arrives after the read that followed its time-out.
        m_user->server.releaseHeld();
        QTRY_COMPARE_WITH_TIMEOUT(m_user->select("SELECT COUNT(*) FROM uc_time_rule"), QStringList{"1"}, 10000);
        if (d->isVisible())
            d->okButtonClicked(false);
        if (d->isVisible())
            d->reject();
    });
    TimeCondOrderMainForm w;
    w.addButtonClicked(false);
    QCOMPARE(boxesAfterFirst, 1);
    QCOMPARE(m_peer.boxes.first().title, QStringLiteral("添加错误"));
    QCOMPARE(m_user->select("SELECT COUNT(*) FROM uc_time_rule"), QStringList{"1"});
    const QList<MRVTimeCondOrderRule> cached = MRVUserTimeCondOrderManager::instance()->getTimeCondOrderRules();
    QCOMPARE(cached.size(), 1);
    QCOMPARE(m_user->select("SELECT id FROM uc_time_rule"), QStringList{QString::number(cached.first().id)});
}

namespace {
enum AddFailure { AddRefused, AddReplyLost, AddClosedAfterStore, AddReplyAfterTimeOut, AddStoredAfterTheCheck, AddNewEditor };
}

void TestTimeCondOrderWindow::everyFailureOfAnAdd_data()
{
    QTest::addColumn<int>("failure");
    QTest::newRow("refused") << int(AddRefused);
    QTest::newRow("stored, reply lost") << int(AddReplyLost);
    QTest::newRow("stored, closed without reply") << int(AddClosedAfterStore);
    QTest::newRow("reply after the time-out") << int(AddReplyAfterTimeOut);
    QTest::newRow("stored after the next check") << int(AddStoredAfterTheCheck);
    QTest::newRow("again from a new editor") << int(AddNewEditor);
}

// The new-rule editor, OK clicked as a user does, at every point where the add can fail: the user
// centre ends with one rule, the user is told once and truthfully, and the one rule armed at the
// user centre is the one the window lists.
void TestTimeCondOrderWindow::everyFailureOfAnAdd()
{
    QFETCH(int, failure);
    addAccount(2, QStringLiteral("acc2"), 100);
    TimeCondOrderConfirmDialog::setRunner([](TimeCondOrderConfirmDialog *c) {
        c->okButtonClicked(false);
        return c->result();
    });
    const auto stored = [this] { return m_user->select(QStringLiteral("SELECT id FROM uc_time_rule")); };
    sim::UserCentreFault fault;
    switch (AddFailure(failure)) {
    case AddRefused:
        fault = sim::UserCentreFault(sim::UserCentreFault::CodeWithMessage);
        break;
    case AddReplyLost:
    case AddReplyAfterTimeOut:
        fault = sim::UserCentreFault(sim::UserCentreFault::LateReply);
        fault.delayMs = failure == AddReplyLost ? 600000 : 5000;
        shortWaitUntil([&stored] { return !stored().isEmpty(); });
        break;
    case AddClosedAfterStore:
        fault = sim::UserCentreFault(sim::UserCentreFault::StoredClose);
        break;
    case AddStoredAfterTheCheck:
    case AddNewEditor:
        fault = sim::UserCentreFault(sim::UserCentreFault::Hold);
        shortWaitUntil([this] { return m_user->server.heldRequests() > 0; });
        break;
    }
    fault.times = 1;
    m_user->server.setFault(QStringLiteral("timecondorderrule/add"), fault);
    // Asked whether to add again while the first add may still be stored, the user does not say
    // yes: the editor's question is a box of its own, told below.
    const QString unsure = QStringLiteral("添加错误/服务器端发生错误，账户acc2，1手，");
    const QString success = QStringLiteral("添加时间条件单规则/添加成功");
    QStringList told;
    const auto fill = fillAtMarket;
    const auto ok = [this, &told](TimeCondOrderSettingDetailDialog *d) { clickOk(d, &told); };
    bool filled = false;
    bool leftOpen = false;
    whenModal<TimeCondOrderSettingDetailDialog>([&](TimeCondOrderSettingDetailDialog *d) {
        if (!(filled = fill(d))) {
            d->reject();
            return;
        }
        ok(d);
        switch (AddFailure(failure)) {
        case AddRefused:
            // Nothing stored: the next OK is a plain add.
            if (stored().isEmpty() && d->isVisible())
                ok(d);
            break;
        case AddStoredAfterTheCheck:
            // OK again while the add still waits at the user centre: the user is asked and waits.
            if (!d->isVisible())
                break;
            ok(d);
            if (!stored().isEmpty())
                break;
            m_user->server.releaseHeld();
            if (QTest::qWaitFor([&stored] { return !stored().isEmpty(); }, 15000) && d->isVisible())
                ok(d);
            break;
        case AddNewEditor:
            if (d->isVisible())
                d->reject();
            break;
        default:
            break;
        }
        leftOpen = d->isVisible();
        if (leftOpen)
            d->reject();
    });
    TimeCondOrderMainForm w;
    w.addButtonClicked(false);
    told << boxes();
    m_peer.boxes.clear();
    QVERIFY(filled);
    QVERIFY2(!leftOpen, qPrintable(told.join('|')));
    if (failure == AddNewEditor) {
        m_user->server.releaseHeld();
        QTRY_COMPARE_WITH_TIMEOUT(stored().size(), 1, 15000);
        const bool added = addInNewEditor(w, [&](TimeCondOrderSettingDetailDialog *d) {
            if (!fill(d))
                return false;
            ok(d);
            return true;
        }, &told);
        QVERIFY2(added, qPrintable(told.join('|')));
    }

    switch (AddFailure(failure)) {
    case AddRefused:
        QCOMPARE(told, (QStringList{"添加错误/服务器内部错误", success}));
        QVERIFY(m_questions.isEmpty());
        break;
    case AddReplyLost:
    case AddClosedAfterStore:
    case AddReplyAfterTimeOut:
        QCOMPARE(told, QStringList{success});
        QVERIFY(m_questions.isEmpty());
        break;
    case AddStoredAfterTheCheck:
    case AddNewEditor:
        // Told it may be stored; asked before it could be added twice; told it is stored.
        QVERIFY2(told.size() == (failure == AddNewEditor ? 2 : 3) && told.first().startsWith(unsure),
                 qPrintable(told.join('|')));
        if (failure == AddStoredAfterTheCheck)
            QVERIFY2(told.at(1).startsWith(QStringLiteral("添加时间条件单规则/上次添加的规则没有收到用户中心的答复，现在还没有"
                                                          "保存，但稍后仍可能保存：账户acc2，1手，")),
                     qPrintable(told.at(1)));
        QCOMPARE(told.last(), success);
        break;
    }
    const QStringList ids = stored();
    QCOMPARE(ids.size(), 1);
    const QList<MRVTimeCondOrderRule> cached = MRVUserTimeCondOrderManager::instance()->getTimeCondOrderRules();
    QCOMPARE(cached.size(), 1);
    QCOMPARE(QString::number(cached.first().id), ids.first());
    QCOMPARE(w.form()->timeCondOrder->rowCount(), 1);
}

namespace {
// How the editor's first OK ends for every ticked account.
enum RuleAddEnd { EndRefused, EndReplyLost, EndUnsure, EndAskedNo, EndAskedYes };
// Who finds a rule the user centre stored after the add's check: the editor's read at the next OK,
// or the log tab's poll before it.
enum RuleFinder { FoundByEditor, FoundByPoll };
// What the trader does next: OK again in the same editor (the same rule, 3 lots now, 3 lots whose
// first change of the late rule the user centre refuses, or another time), or close it and add from
// a new one.
enum RuleNext { NextSameEditor, NextSameEditorNewVolume, NextChangeRefused, NextSameEditorNewTime, NextNewEditor };
} // namespace

void TestTimeCondOrderWindow::everyEndOfAnAddThenTheNextAdd_data()
{
    QTest::addColumn<int>("accounts");
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("finder");
    QTest::addColumn<int>("next");
    const QStringList ends{"refused", "reply lost", "unsure", "asked again: no", "asked again: yes"};
    const QStringList finders{"editor reads", "poll files"};
    const QStringList nexts{"same editor", "same editor, 3 lots", "3 lots, change refused once", "same editor, 14:00",
                            "new editor"};
    for (int accounts = 1; accounts <= 2; ++accounts) {
        for (int end = EndRefused; end <= EndAskedYes; ++end) {
            // Ends that close the editor have no next add; a refusal leaves nothing to find.
            const bool closes = end == EndReplyLost || end == EndAskedYes;
            const int lastFinder = end == EndUnsure || end == EndAskedNo ? FoundByPoll : FoundByEditor;
            for (int finder = FoundByEditor; finder <= lastFinder; ++finder) {
                for (int next = NextSameEditor; next <= (closes ? NextSameEditor : NextNewEditor); ++next) {
                    // Only a late rule is changed rather than added.
                    if ((next == NextChangeRefused || next == NextSameEditorNewTime) && end == EndRefused)
                        continue;
                    QString name = QStringLiteral("%1 account(s), %2").arg(accounts).arg(ends.at(end));
                    if (lastFinder == FoundByPoll)
                        name += QStringLiteral(", ") + finders.at(finder);
                    if (!closes)
                        name += QStringLiteral(", ") + nexts.at(next);
                    QTest::newRow(qPrintable(name)) << accounts << end << finder << next;
                }
            }
        }
    }
}

// The new-rule editor for one or two cloud accounts, its first OK ended every way an add can end,
// the late rule found by the editor or by the log tab's poll, then the trader's next add: the user
// centre ends with one rule per account, of the volume last confirmed; the trader is told once and
// truthfully; the rules armed are the ones the window lists.
void TestTimeCondOrderWindow::everyEndOfAnAddThenTheNextAdd()
{
    QFETCH(int, accounts);
    QFETCH(int, end);
    QFETCH(int, finder);
    QFETCH(int, next);
    load();
    addAccount(2, QStringLiteral("acc2"), 100);
    if (accounts == 2)
        addAccount(3, QStringLiteral("acc3"), 100);
    // Yes or no questions are answered by m_answer and told apart from the boxes that tell.
    MRVMessageBox::setPresenter([this](const MRVMessageBox::Box &box) {
        if (box.buttons.testFlag(QMessageBox::Yes)) {
            m_questions << RuleEditorPeer::Box{box.title, box.text, box.parent != nullptr};
            return m_answer;
        }
        m_peer.boxes << RuleEditorPeer::Box{box.title, box.text, box.parent != nullptr};
        return QMessageBox::Ok;
    });
    TimeCondOrderConfirmDialog::setRunner([](TimeCondOrderConfirmDialog *c) {
        c->okButtonClicked(false);
        return c->result();
    });
    const auto count = [this] { return m_user->select(QStringLiteral("SELECT COUNT(*) FROM uc_time_rule")).value(0).toInt(); };
    sim::UserCentreFault fault;
    switch (RuleAddEnd(end)) {
    case EndRefused:
        fault = sim::UserCentreFault(sim::UserCentreFault::CodeWithMessage);
        break;
    case EndReplyLost:
        fault = sim::UserCentreFault(sim::UserCentreFault::LateReply);
        fault.delayMs = 600000;
        shortWaitUntil([&count, accounts] { return count() == accounts; });
        break;
    case EndUnsure:
    case EndAskedNo:
        fault = sim::UserCentreFault(sim::UserCentreFault::Hold);
        shortWaitUntil([this, accounts] { return m_user->server.heldRequests() == accounts; });
        break;
    case EndAskedYes:
        // Closed unhandled: nothing is stored, so the add sent again on "yes" is the only one.
        fault = sim::UserCentreFault(sim::UserCentreFault::Close);
        break;
    }
    fault.times = accounts;
    m_user->server.setFault(QStringLiteral("timecondorderrule/add"), fault);

    QStringList told;
    const auto fill = fillAtMarket;
    const auto ok = [this, &told](TimeCondOrderSettingDetailDialog *d) { clickOk(d, &told); };
    const auto landed = [this, &count, accounts] {
        m_user->server.releaseHeld();
        return QTest::qWaitFor([&count, accounts] { return count() == accounts; }, 15000);
    };
    bool filled = false;
    bool leftOpen = false;
    bool stored = true;
    whenModal<TimeCondOrderSettingDetailDialog>([&](TimeCondOrderSettingDetailDialog *d) {
        if (!(filled = fill(d))) {
            d->reject();
            return;
        }
        ok(d);
        if (end == EndAskedNo) {
            // OK again while the adds still wait at the user centre: asked, the trader waits.
            m_answer = QMessageBox::No;
            ok(d);
            m_answer = QMessageBox::Yes;
        } else if (end == EndAskedYes) {
            ok(d);
        }
        if (end == EndUnsure || end == EndAskedNo) {
            stored = landed();
            if (finder == FoundByPoll)
                MRVUserTimeCondOrderManager::instance()->getTriggeredTimeCondOrderRules();
        }
        if (d->isVisible() && next != NextNewEditor) {
            if (next == NextSameEditorNewTime)
                d->form()->timeEdit->setTime(QTime(14, 0));
            else if (next != NextSameEditor)
                d->form()->spnVolumeInput->setValue(3);
            if (next == NextChangeRefused) {
                sim::UserCentreFault refused(sim::UserCentreFault::CodeWithMessage);
                refused.times = accounts;
                m_user->server.setFault(QStringLiteral("timecondorderrule/update"), refused);
                ok(d);
            }
            ok(d);
        }
        leftOpen = d->isVisible() && next != NextNewEditor;
        if (d->isVisible())
            d->reject();
    });
    TimeCondOrderMainForm w;
    w.addButtonClicked(false);
    told << boxes();
    m_peer.boxes.clear();
    QVERIFY(filled && stored);
    QVERIFY2(!leftOpen, qPrintable(told.join('|')));
    if (next == NextNewEditor) {
        const bool added = addInNewEditor(w, [&](TimeCondOrderSettingDetailDialog *d) {
            if (!fill(d))
                return false;
            ok(d);
            return true;
        }, &told);
        QVERIFY2(added, qPrintable(told.join('|')));
    }

    // Told: each account's failure once, in the shared words where it may be stored, a refused
    // change as refused, then success.
    const int failures = end == EndReplyLost ? 0 : accounts;
    const int refusedChanges = next == NextChangeRefused ? accounts : 0;
    QCOMPARE(told.size(), failures + refusedChanges + 1);
    for (int i = 0; i < failures + refusedChanges; ++i) {
        const QString &t = told.at(i);
        if (end == EndRefused || i >= failures)
            QCOMPARE(t, QStringLiteral("添加错误/服务器内部错误"));
        else
            QVERIFY2(t.startsWith(QStringLiteral("添加错误/服务器端发生错误，账户acc")) && t.endsWith(QStringLiteral("可能已经保存，再次添加时会先核对")),
                     qPrintable(t));
    }
    QCOMPARE(told.last(), QStringLiteral("添加时间条件单规则/添加成功"));
    QCOMPARE(m_questions.size(), end == EndAskedNo || end == EndAskedYes ? accounts : 0);

    const QString volume = next == NextSameEditorNewVolume || next == NextChangeRefused ? QStringLiteral("3")
                                                                                        : QStringLiteral("1");
    const QString time = next == NextSameEditorNewTime ? QStringLiteral("14:00:00") : QStringLiteral("09:00:00");
    QStringList wanted{"2|" + volume + "|" + time};
    if (accounts == 2)
        wanted << "3|" + volume + "|" + time;
    QCOMPARE(m_user->select("SELECT accountId, volume, time FROM uc_time_rule ORDER BY accountId"), wanted);
    QList<qint64> ids;
    for (const MRVTimeCondOrderRule &r : MRVUserTimeCondOrderManager::instance()->getTimeCondOrderRules())
        ids << r.id;
    std::sort(ids.begin(), ids.end());
    QStringList cached;
    for (qint64 id : qAsConst(ids))
        cached << QString::number(id);
    QCOMPARE(cached, m_user->select("SELECT id FROM uc_time_rule ORDER BY id"));
    QCOMPARE(w.form()->timeCondOrder->rowCount(), accounts);
}

// The log tab's poll falls due while an editor's add waits at the user centre: it is sent once the
// add's wait has ended, not inside it, where its own wait would hold the user's add until both end.
void TestTimeCondOrderWindow::aPollDueInAnAddsWaitIsSentAfterIt()
{
    addAccount(2, QStringLiteral("acc2"), 100);
    TimeCondOrderConfirmDialog::setRunner([](TimeCondOrderConfirmDialog *c) {
        c->okButtonClicked(false);
        return c->result();
    });
    load();
    TimeCondOrderLogForm log;
    log.setPollInterval(20);
    log.slotInitRefreshTimeCondOrderRuleTable(7);
    QVERIFY(log.pollTimer());
    log.pollTimer()->start();
    const QString pollPath = QStringLiteral("timecondorderrule/getLastTimeCondOrderRule");
    const auto polls = [this, &pollPath] { return m_user->server.requestLog().filter(pollPath).size(); };
    QTRY_VERIFY(polls() > 0);
    holdForTimeOut(QStringLiteral("timecondorderrule/add"), 1);
    TimeCondOrderSettingDetailDialog d;
    d.show();
    d.form()->edtInstrumentID->setText(QStringLiteral("rb2405"));
    QVERIFY(d.inputs()->afterInstrumentSelected(QStringLiteral("rb2405")));
    // The add waits out its time at the user centre, and the read after it finds nothing: the user
    // is told, and no poll went inside either wait.
    int ticksInAWait = 0;
    connect(log.pollTimer(), &QTimer::timeout, this, [&ticksInAWait] {
        ticksInAWait += Corvash::Http::HttpClient::isWaiting() ? 1 : 0;
    });
    const int before = polls();
    QTest::mouseClick(d.form()->ptnOk, Qt::LeftButton);
    QVERIFY(ticksInAWait > 0);
    QCOMPARE(boxes().size(), 1);
    QVERIFY2(boxes().first().contains(QStringLiteral("可能已经保存，再次添加时会先核对")), qPrintable(boxes().first()));
    QCOMPARE(polls(), before);
    QTRY_VERIFY(polls() > before);
    m_user->server.releaseHeld();
    log.pollTimer()->stop();
}

// Of two accounts' adds one times out (stored late by the user centre) and one succeeds: the editor
// stays open rather than saying "添加成功"; a new editor's add for that account, now of 3 lots,
// changes the late-stored 2-lot rule instead of storing a second one beside it.
void TestTimeCondOrderWindow::aLateStoredAddIsUpdatedNotDoubled()
{
    addAccount(2, QStringLiteral("acc2"), 100);
    addAccount(3, QStringLiteral("acc3"), 100);
    TimeCondOrderConfirmDialog::setRunner([](TimeCondOrderConfirmDialog *d) {
        d->okButtonClicked(false);
        return d->result();
    });
    holdForTimeOut(QStringLiteral("timecondorderrule/add"), 1);
    const auto fill = [](int volume) {
        return [volume](TimeCondOrderSettingDetailDialog *d) {
            d->form()->edtInstrumentID->setText(QStringLiteral("rb2405"));
            d->inputs()->afterInstrumentSelected(QStringLiteral("rb2405"));
            d->form()->timeEdit->setTime(QTime(10, 15, 30));
            d->form()->spnVolumeInput->setValue(volume);
        };
    };
    bool leftOpen = false;
    whenModal<TimeCondOrderSettingDetailDialog>([&](TimeCondOrderSettingDetailDialog *d) {
        fill(2)(d);
        d->okButtonClicked(false);
        leftOpen = d->isVisible();
        d->reject();
    });
    TimeCondOrderMainForm w;
    w.addButtonClicked(false);
    QVERIFY(leftOpen);
    QCOMPARE(m_peer.boxes.size(), 1);
    QVERIFY2(m_peer.boxes.first().text.contains(QStringLiteral("可能已经保存，再次添加时会先核对")), qPrintable(m_peer.boxes.first().text));
    // The other account's rule is filed and shown all the same.
    QCOMPARE(MRVUserTimeCondOrderManager::instance()->getTimeCondOrderRules().size(), 1);
    QCOMPARE(w.form()->timeCondOrder->rowCount(), 1);
    // The user centre stores the timed-out add now.
    m_user->server.releaseHeld();
    QTRY_COMPARE_WITH_TIMEOUT(m_user->select("SELECT COUNT(*) FROM uc_time_rule"), QStringList{"2"}, 10000);

    m_peer.boxes.clear();
    clearAccounts();
    addAccount(2, QStringLiteral("acc2"), 100);
    answerEditor(fill(3));
    w.addButtonClicked(false);
    QCOMPARE(boxes(), QStringList{"添加时间条件单规则/添加成功"});
    QCOMPARE(m_user->select("SELECT accountId, volume FROM uc_time_rule ORDER BY accountId"),
             (QStringList{"2|3", "3|2"}));
    QCOMPARE(MRVUserTimeCondOrderManager::instance()->getTimeCondOrderRules().size(), 2);
    QCOMPARE(w.form()->timeCondOrder->rowCount(), 2);
}

// A fired rule places orders for cloud accounts only: the editor names the ticked local accounts and
// stores rules for the others.
void TestTimeCondOrderWindow::localAccountsAreNamedAndLeftOut()
{
    addAccount(2, QStringLiteral("acc2"), 100);
    addAccount(3, QStringLiteral("acc3"), 100);
    MRVHttpAccount local = m_accounts.last();
    local.localRemoteType = 1;
    MRVTraderDataManager::getInstance()->findTraderDataByAccountID(3)->account = local;
    QStringList offered;
    TimeCondOrderConfirmDialog::setRunner([&offered](TimeCondOrderConfirmDialog *d) {
        offered << QString::number(d->volumeBoxes().size());
        d->okButtonClicked(false);
        return d->result();
    });
    {
        TimeCondOrderSettingDetailDialog d;
        d.form()->edtInstrumentID->setText(QStringLiteral("rb2405"));
        QVERIFY(d.inputs()->afterInstrumentSelected(QStringLiteral("rb2405")));
        d.okButtonClicked(false);
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }
    QCOMPARE(boxes(), QStringList{"无法下时间条件单/下列本地账户无法下时间条件单：acc3"});
    QCOMPARE(offered, QStringList{"1"});
    QCOMPARE(m_user->select("SELECT accountId FROM uc_time_rule"), QStringList{"2"});

    // Only local accounts ticked: nothing to confirm, nothing stored.
    m_peer.boxes.clear();
    offered.clear();
    MRVTraderDataManager::getInstance()->setAccountChecked(m_accounts.first(), false);
    TimeCondOrderSettingDetailDialog d;
    d.form()->edtInstrumentID->setText(QStringLiteral("rb2405"));
    QVERIFY(d.inputs()->afterInstrumentSelected(QStringLiteral("rb2405")));
    d.okButtonClicked(false);
    QCOMPARE(boxes(), (QStringList{"无法下时间条件单/下列本地账户无法下时间条件单：acc3",
                                   "无法下时间条件单/没有账户可以下时间条件单"}));
    QVERIFY(offered.isEmpty());
    QCOMPARE(m_user->select("SELECT COUNT(*) FROM uc_time_rule"), QStringList{"1"});
}

// Two records of one real account, both ticked: a rule for each would fire two orders to the one
// account. The second record is named by its memo and gets none.
void TestTimeCondOrderWindow::aSecondRecordOfOneAccountGetsNoRule()
{
    addAccount(2, QStringLiteral("80001001"), 100);
    addAccount(5, QStringLiteral("80001001"), 100);
    MRVTraderDataManager::getInstance()->findTraderDataByAccountID(5)->account.memo = QStringLiteral("第二条");
    QStringList offered;
    TimeCondOrderConfirmDialog::setRunner([&offered](TimeCondOrderConfirmDialog *d) {
        offered << QString::number(d->volumeBoxes().size());
        d->okButtonClicked(false);
        return d->result();
    });
    TimeCondOrderSettingDetailDialog d;
    d.form()->edtInstrumentID->setText(QStringLiteral("rb2405"));
    QVERIFY(d.inputs()->afterInstrumentSelected(QStringLiteral("rb2405")));
    d.okButtonClicked(false);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(boxes(), QStringList{"无法下时间条件单/下列记录与所选的另一条记录是同一资金账户，不添加规则：80001001（第二条）"});
    QCOMPARE(offered, QStringList{"1"});
    QCOMPARE(m_user->select("SELECT accountId FROM uc_time_rule"), QStringList{"2"});
}

// What the user left alone goes back as stored: a trigger price finer than the product's decimals
// and a volume beyond the volume box's range.
void TestTimeCondOrderWindow::editKeepsWhatTheUserLeftAlone()
{
    const qint64 id = storeRule("rb2405", "09:30:00", 2, [](MRVTimeCondOrderRule &r) {
        r.triggerPrice = 3401;
        r.volume = 1500;
    });
    QVERIFY(id > 0);
    load();
    TimeCondOrderMainForm w;
    w.form()->timeCondOrder->selectRow(0);
    answerEditor([](TimeCondOrderSettingDetailDialog *d) {
        QCOMPARE(d->form()->spnPriceConditionInput->value(), 3401.0);
        QCOMPARE(d->form()->spnVolumeInput->value(), 1500);
        QTest::mouseClick(d->form()->btnDirection, Qt::LeftButton);
    });
    w.updateButtonClicked(false);
    QCOMPARE(boxes(), QStringList{"修改时间条件单规则/修改成功"});
    const QVariantMap stored = row(id);
    QCOMPARE(stored.value("tradeDirection").toInt(), 1);
    QCOMPARE(stored.value("triggerPrice").toDouble(), 3401.0);
    QCOMPARE(stored.value("volume").toInt(), 1500);
}

// Return in the instrument field takes the id and nothing else, in a stored rule's editor and in a
// new one: the editor stays open showing the new instrument's price mode, nothing is stored and no
// confirmation comes up.
void TestTimeCondOrderWindow::returnInTheInstrumentFieldTakesTheIdOnly()
{
    addAccount(2, QStringLiteral("acc2"), 1);
    int confirmations = 0;
    TimeCondOrderConfirmDialog::setRunner([&confirmations](TimeCondOrderConfirmDialog *d) {
        ++confirmations;
        d->reject();
        return d->result();
    });
    auto typeAndReturn = [](TimeCondOrderSettingDetailDialog *d, const QString &typed) {
        QLineEdit *edit = d->form()->edtInstrumentID;
        QApplication::setActiveWindow(d);
        edit->setFocus(Qt::MouseFocusReason);
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        // The list of completions dismissed, as a user does with Esc: Return goes to the field.
        QWidget *popup = edit->completer()->popup();
        if (popup->isVisible())
            QTest::keyClick(popup, Qt::Key_Escape);
        QVERIFY(!popup->isVisible());
        QTest::keyClick(edit, Qt::Key_Return);
    };

    const qint64 id = storeRule("rb2405", "09:30:00", 2, [](MRVTimeCondOrderRule &r) {
        r.priceOrderMode = ConditionFormInputs::Typed;
        r.customOrderPrice = 1000;
    });
    QVERIFY(id > 0);
    load();
    TimeCondOrderMainForm w;
    w.form()->timeCondOrder->selectRow(0);
    bool open = false;
    QString instrument;
    int mode = -1;
    whenModal<TimeCondOrderSettingDetailDialog>([&](TimeCondOrderSettingDetailDialog *d) {
        typeAndReturn(d, QStringLiteral("CU2403"));
        open = d->isVisible();
        instrument = d->inputs()->instrument().m_instrumentID;
        mode = d->inputs()->priceMode();
        d->reject();
    });
    w.updateButtonClicked(false);
    QVERIFY(open);
    QCOMPARE(instrument, QStringLiteral("cu2403"));
    QCOMPARE(mode, int(ConditionFormInputs::Opponent));
    QVERIFY(m_user->requests("timecondorderrule/update").isEmpty());
    QCOMPARE(row(id).value("instrumentId").toString(), QStringLiteral("rb2405"));

    const int adds = m_user->requests("timecondorderrule/add").size(); // the stored rule's
    TimeCondOrderSettingDetailDialog d;
    d.show();
    typeAndReturn(&d, QStringLiteral("rb2405"));
    QVERIFY(d.isVisible());
    QCOMPARE(d.inputs()->instrument().m_instrumentID, QStringLiteral("rb2405"));
    QCOMPARE(confirmations, 0);
    QCOMPARE(m_user->requests("timecondorderrule/add").size(), adds);
}

void TestTimeCondOrderWindow::inputRefusals()
{
    addAccount(2, QStringLiteral("acc2"), 100);
    int confirmations = 0;
    TimeCondOrderConfirmDialog::setRunner([&confirmations](TimeCondOrderConfirmDialog *d) {
        ++confirmations;
        d->okButtonClicked(false);
        return d->result();
    });
    TimeCondOrderSettingDetailDialog d;
    Ui::TimeCondOrderSettingDetailDialogClass *ui = d.form();
    d.okButtonClicked(false);
    // Only the resolved instrument, whose product and quote the editor shows, is stored: a typed
    // id the editor does not follow yet is taken first, and nothing is stored with that OK.
    ui->edtInstrumentID->setText(QStringLiteral("rb2405"));
    d.okButtonClicked(false);
    QCOMPARE(d.inputs()->instrument().m_instrumentID, QStringLiteral("rb2405"));
    // A typed id is taken or refused before anything is stored: a typo is refused, a case
    // difference names rb2405 (taken, the field shows it); neither stores a rule.
    for (const char *typed : {"rb241", "RB2405"}) {
        ui->edtInstrumentID->setText(QLatin1String(typed));
        d.okButtonClicked(false);
        QCOMPARE(ui->edtInstrumentID->text(), QStringLiteral("rb2405"));
    }
    ui->edtInstrumentID->setText(QStringLiteral("rb2405"));
    {
        // As a user leaves it, before the box interprets the text.
        QLineEdit *time = ui->timeEdit->findChild<QLineEdit *>();
        const QSignalBlocker quiet(time);
        time->setText(QString());
        d.okButtonClicked(false);
    }
    ui->timeEdit->setTime(QTime(9, 30));
    QTest::mouseClick(ui->btnPriceCondition, Qt::LeftButton);
    ui->spnPriceConditionInput->findChild<QLineEdit *>()->setText(QStringLiteral("x"));
    d.okButtonClicked(false);
    QTest::mouseClick(ui->btnPriceCondition, Qt::LeftButton);
    QTest::mouseClick(ui->btnPriceCondition, Qt::LeftButton);
    QTest::mouseClick(ui->btnPriceCondition, Qt::LeftButton);
    QTest::mouseClick(ui->btnPriceCondition, Qt::LeftButton);
    QCOMPARE(d.triggerMode(), -1);
    // A plain instrument's explicit price must be a price.
    QLineEdit *price = ui->spnPriceOrderInput->findChild<QLineEdit *>();
    price->setText(QStringLiteral("0"));
    QTRY_COMPARE(d.inputs()->priceMode(), int(ConditionFormInputs::Typed));
    d.okButtonClicked(false);
    const QString unknown = QStringLiteral("合约输入错误/输入的合约不存在");
    QCOMPARE(boxes(), (QStringList{"输入参数/请输入合约", unknown, "输入参数/请输入时间",
                                   "输入参数/请输入触发价格", "下单价格错误/请输入正确的下单价格"}));
    QVERIFY(m_user->requests("timecondorderrule/add").isEmpty());
    QCOMPARE(confirmations, 0);

    // A spread's may be 0 or below.
    m_peer.boxes.clear();
    const QString spread = QStringLiteral("SP m2401&m2405");
    ui->edtInstrumentID->setText(spread);
    QVERIFY(d.inputs()->afterInstrumentSelected(spread));
    price->setText(QStringLiteral("-5"));
    QTRY_COMPARE(d.inputs()->priceMode(), int(ConditionFormInputs::Typed));
    d.okButtonClicked(false);
    QCOMPARE(boxes(), QStringList());
    QCOMPARE(d.addedRuleResults.size(), 1);
    QCOMPARE(d.addedRuleResults.first().data.customOrderPrice, -5.0);
    QCOMPARE(d.addedRuleResults.first().data.priceOrderMode, 3);
}

std::unique_ptr<TimeCondOrderSettingDetailDialog> TestTimeCondOrderWindow::openNewRuleEditor()
{
    addAccount(2, QStringLiteral("acc2"), 100); // before the editor, which takes the ticked accounts
    TimeCondOrderConfirmDialog::setRunner([](TimeCondOrderConfirmDialog *c) {
        c->okButtonClicked(false);
        return c->result();
    });
    auto d = std::make_unique<TimeCondOrderSettingDetailDialog>();
    d->show();
    QApplication::setActiveWindow(d.get());
    Ui::TimeCondOrderSettingDetailDialogClass *ui = d->form();
    ui->edtInstrumentID->setText(QStringLiteral("rb2405"));
    if (!d->inputs()->afterInstrumentSelected(QStringLiteral("rb2405"))
        || !QTest::qWaitFor([&d] { return !d->inputs()->follower()->isQuotePending(); }, 10000))
        return nullptr;
    QTest::mouseClick(ui->btnPriceCondition, Qt::LeftButton);
    if (d->triggerMode() == -1)
        return nullptr;
    return d;
}

void TestTimeCondOrderWindow::typedNumbersAreStoredAsTyped_data()
{
    // Typed by keys into the new-rule editor on rb2405 (tick 1): a text that is not the number it
    // seems is refused and nothing reaches the user centre; a proper one is stored as typed. The
    // other two boxes hold trigger 3400, price 3401 and 2 lots, typed the same way.
    QTest::addColumn<QString>("field"); // "trigger", "price" or "volume"
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("box");   // the refusal; empty when OK stores the rule
    QTest::addColumn<QString>("stored"); // "trigger|price|volume" of the rule stored, after the refusal
                                         // with the box typed again as the others are
    const QString trigger = QStringLiteral("输入参数/请输入触发价格");
    const QString offTrigger = QStringLiteral("价格条件错误/请输入正确的触发条件价格");
    const QString price = QStringLiteral("下单价格错误/请输入正确的下单价格");
    const QString volume = QStringLiteral("输入参数/请输入正确的手数");
    const QString defaults = QStringLiteral("3400|3401|2");
    QTest::newRow("trigger 1e3") << "trigger" << "1e3" << trigger << defaults;
    QTest::newRow("trigger 3,400 (3.4, off the grid)") << "trigger" << "3,400" << offTrigger << defaults;
    QTest::newRow("trigger full width") << "trigger" << QString::fromUtf8("３４１０") << QString() << "3410|3401|2";
    QTest::newRow("trigger 3405,0") << "trigger" << "3405,0" << QString() << "3405|3401|2";
    QTest::newRow("price 1e3") << "price" << "1e3" << price << defaults;
    QTest::newRow("price 3,401 (3.401, off the grid)") << "price" << "3,401" << price << defaults;
    QTest::newRow("price full width") << "price" << QString::fromUtf8("３４２０") << QString() << "3400|3420|2";
    QTest::newRow("volume 1e3") << "volume" << "1e3" << volume << defaults;
    QTest::newRow("volume 1,000") << "volume" << "1,000" << volume << defaults;
    QTest::newRow("volume full width") << "volume" << QString::fromUtf8("３") << QString() << "3400|3401|3";
}

void TestTimeCondOrderWindow::typedNumbersAreStoredAsTyped()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, box);
    QFETCH(QString, stored);
    const std::unique_ptr<TimeCondOrderSettingDetailDialog> editor = openNewRuleEditor();
    QVERIFY(editor);
    TimeCondOrderSettingDetailDialog &d = *editor;
    Ui::TimeCondOrderSettingDetailDialogClass *ui = d.form();
    const QHash<QString, QAbstractSpinBox *> fields{
        {QStringLiteral("trigger"), ui->spnPriceConditionInput},
        {QStringLiteral("price"), ui->spnPriceOrderInput},
        {QStringLiteral("volume"), ui->spnVolumeInput}};
    const auto type = [&fields](const QString &name, const QString &text) {
        QLineEdit *edit = fields.value(name)->findChild<QLineEdit *>();
        edit->setFocus(Qt::MouseFocusReason);
        edit->selectAll();
        typeAsAUser(edit, text);
    };
    const QHash<QString, QString> defaults{
        {QStringLiteral("trigger"), QStringLiteral("3400")},
        {QStringLiteral("price"), QStringLiteral("3401")},
        {QStringLiteral("volume"), QStringLiteral("2")}};
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        type(it.key(), it.key() == field ? typed : it.value());
    QTest::mouseClick(ui->ptnOk, Qt::LeftButton);
    if (!box.isEmpty()) {
        QCOMPARE(boxes(), QStringList{box});
        QVERIFY(d.isVisible());
        QVERIFY(m_user->requests("timecondorderrule/add").isEmpty());
        m_peer.boxes.clear();
        type(field, defaults.value(field));
        QTest::mouseClick(ui->ptnOk, Qt::LeftButton);
    }
    QCOMPARE(boxes(), QStringList());
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(m_user->requests("timecondorderrule/add").size(), 1);
    QCOMPARE(m_user->select("SELECT triggerPrice, customOrderPrice, volume, priceOrderMode FROM uc_time_rule"),
             QStringList{stored + QStringLiteral("|3")});
}

// Quotes arrive between the keys of the trigger, the price and the volume of a new rule: the
// rule stored is the one typed.
void TestTimeCondOrderWindow::keysBetweenQuotesAreStoredAsTyped()
{
    const std::unique_ptr<TimeCondOrderSettingDetailDialog> editor = openNewRuleEditor();
    QVERIFY(editor);
    TimeCondOrderSettingDetailDialog &d = *editor;
    Ui::TimeCondOrderSettingDetailDialogClass *ui = d.form();
    int pushes = 0;
    const auto between = [&] {
        ++pushes;
        MRVInstrumentQuoteModel q;
        q.m_instrumentCode = QStringLiteral("rb2405");
        q.m_updateTime = d.inputs()->quote().m_updateTime + 1; // after the held quote: a live push
        q.m_lastPrice = q.sell1Price = 3500 + pushes;
        q.buy1Price = 3499 + pushes;
        q.sell1Volume = q.buy1Volume = 3;
        emit m_peer.manager->signalOutInstrumentSimpleQuoteChanged(q);
        QCoreApplication::processEvents();
    };
    const auto type = [&](QAbstractSpinBox *box, const QString &text) {
        QLineEdit *edit = box->findChild<QLineEdit *>();
        edit->setFocus(Qt::MouseFocusReason);
        edit->selectAll();
        typeKeysWithBetween(edit, text, between);
        QCOMPARE(edit->text(), text);
    };
    type(ui->spnPriceConditionInput, QStringLiteral("3600"));
    type(ui->spnPriceOrderInput, QStringLiteral("3601"));
    type(ui->spnVolumeInput, QStringLiteral("2"));
    between();
    QCOMPARE(d.inputs()->quote().m_lastPrice, float(3500 + pushes)); // every push was taken
    QTest::mouseClick(ui->ptnOk, Qt::LeftButton);
    QCOMPARE(boxes(), QStringList());
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(m_user->select("SELECT triggerPrice, customOrderPrice, volume, priceOrderMode FROM uc_time_rule"),
             QStringList{QStringLiteral("3600|3601|2|3")});
}

// A rule takes at most the editor's 1000 lots: a ratio of 150 on 700 is refused, not cut to 1000.
void TestTimeCondOrderWindow::aShareAboveWhatARuleTakesIsRefused()
{
    addAccount(2, QStringLiteral("acc2"), 150);
    addAccount(3, QStringLiteral("acc3"), 100);
    int confirmations = 0;
    TimeCondOrderConfirmDialog::setRunner([&confirmations](TimeCondOrderConfirmDialog *) {
        ++confirmations;
        return int(QDialog::Rejected);
    });
    TimeCondOrderSettingDetailDialog d;
    d.form()->edtInstrumentID->setText(QStringLiteral("rb2405"));
    QVERIFY(d.inputs()->afterInstrumentSelected(QStringLiteral("rb2405")));
    d.form()->spnVolumeInput->setValue(700);
    d.okButtonClicked(false);
    QCOMPARE(boxes(), QStringList{"手数错误/下列账户按倍率计算的手数超过单笔上限1000手：acc2"});
    QCOMPARE(confirmations, 0);
}

void TestTimeCondOrderWindow::rememberedTime()
{
    {
        TimeCondOrderSettingDetailDialog first;
        QCOMPARE(first.form()->timeEdit->text(), QStringLiteral("09:00:00"));
        // The time, not the text its locale writes, is remembered.
        first.form()->timeEdit->setLocale(QLocale(QLocale::Arabic, QLocale::Egypt));
        first.form()->timeEdit->setTime(QTime(13, 45, 5));
        // Refused (no instrument), the time is remembered all the same.
        first.okButtonClicked(false);
    }
    TimeCondOrderSettingDetailDialog next;
    QCOMPARE(next.form()->timeEdit->text(), QStringLiteral("13:45:05"));
}

void TestTimeCondOrderWindow::editKeepsTheRulesIdentity()
{
    const qint64 id = storeRule("rb2405", "09:30:00", 3);
    load();
    TimeCondOrderMainForm w;
    w.form()->timeCondOrder->selectRow(0);
    answerEditor([](TimeCondOrderSettingDetailDialog *d) {
        QCOMPARE(d->form()->edtInstrumentID->text(), QStringLiteral("rb2405"));
        QCOMPARE(d->form()->timeEdit->text(), QStringLiteral("09:30:00"));
        QCOMPARE(d->triggerMode(), 3);
        QCOMPARE(d->form()->spnVolumeInput->value(), 2);
        d->form()->spnVolumeInput->setValue(7);
        QTest::mouseClick(d->form()->btnDirection, Qt::LeftButton);
    });
    w.updateButtonClicked(false);
    QCOMPARE(boxes(), QStringList{"修改时间条件单规则/修改成功"});
    const QVariantMap stored = row(id);
    QCOMPARE(stored.value("userId").toLongLong(), UserCentreSession::userId);
    QCOMPARE(stored.value("accountId").toLongLong(), 3);
    QCOMPARE(stored.value("volume").toInt(), 7);
    QCOMPARE(stored.value("tradeDirection").toInt(), 1);
    QCOMPARE(m_user->select("SELECT COUNT(*) FROM uc_time_rule"), QStringList{"1"});
    QCOMPARE(MRVUserTimeCondOrderManager::instance()->getTimeCondOrderRules().first().volume, 7);
    QVERIFY(w.form()->timeCondOrder->item(0, 0)->text().contains(QStringLiteral("卖开")));
}

void TestTimeCondOrderWindow::editLeavesTheServersStateAlone_data()
{
    QTest::addColumn<bool>("range");
    QTest::newRow("time rules") << false;
    QTest::newRow("time-range rules") << true;
}

void TestTimeCondOrderWindow::editLeavesTheServersStateAlone()
{
    QFETCH(bool, range);
    // The user centre orders fired rules of cloud account 80001002 on the trade server.
    sim::TradeAccounts accounts(m_peer.peers->trade());
    sim::serveCloudAccounts(m_user->server, accounts);
    sim::InstrumentTerms rb = sim::TradeAccounts::defaultInstruments().first();
    rb.instrumentId = QStringLiteral("rb2405");
    accounts.setInstrument(rb);
    accounts.setMarket(QStringLiteral("rb2405"), 3400, 5, 3402, 5, 3401);
    sim::TradeBook *book = accounts.book(QStringLiteral("80001002"));
    QVERIFY(book);
    const auto store = [&](const QString &time) {
        return range ? storeRangeRule("rb2405", "rb", time) : storeRule("rb2405", time);
    };
    const qint64 fired = store("09:30:00");
    const qint64 invalid = store("11:00:00");
    load();
    TimeCondOrderMainForm w;
    // The cache stays as loaded: no tick of the window's poll marks the fired range rule.
    w.poller()->stop();
    const auto poll = [this, range] {
        const QString user = QString::number(UserCentreSession::userId);
        QVERIFY((range ? MRVHttpTimeCondOrder::getLastTimeRangeCondOrderRule(user, m_user->token)
                       : MRVHttpTimeCondOrder::getLastTimeCondOrderRule(user, m_user->token))
                    .isSuccess());
        // The trigger hooks hand their orders over before the reply leaves.
        QCoreApplication::sendPostedEvents();
    };
    // Edits the rule of a row with volume 5; serverMoves runs while the editor is open.
    const auto edit = [&](int row, int volume, std::function<void()> serverMoves) {
        if (range) {
            w.form()->timeRangCondTab->setCurrentCell(row, 1);
            whenModal<UpdateTimeRangeCondOrderDialog>([=](UpdateTimeRangeCondOrderDialog *d) {
                if (serverMoves)
                    serverMoves();
                d->form()->spnVolumeInput->setValue(volume);
                d->okButtonClicked(false);
                if (d->isVisible())
                    d->reject();
            });
            w.updateTimeRangeCondButtonClicked(false);
        } else {
            w.form()->timeCondOrder->selectRow(row);
            answerEditor([=](TimeCondOrderSettingDetailDialog *d) {
                if (serverMoves)
                    serverMoves();
                d->form()->spnVolumeInput->setValue(volume);
            });
            w.updateButtonClicked(false);
        }
    };
    // The server fires the one and ends the other after the editor read them from the cache.
    edit(0, 5, [&] {
        m_user->exec(QStringLiteral("UPDATE uc_time_rule SET valid = 0, overdue = 1 WHERE id = %1").arg(invalid));
        sim::setUserCentreClock(m_user->server, QDateTime(day, QTime(10, 5)));
        poll();
    });
    QTRY_COMPARE(book->orders().size(), 1);
    edit(1, 5, nullptr);
    QCOMPARE(boxes(), (QStringList{"修改时间条件单规则/修改成功", "修改时间条件单规则/修改成功"}));
    // Neither rule fires again, not even once the ended one's time has come.
    sim::setUserCentreClock(m_user->server, QDateTime(day, QTime(11, 30)));
    poll();
    QCOMPARE(book->orders().size(), 1);
    const QStringList stored = m_user->select(
        "SELECT id, volume, triggerState, valid, overdue, tradingDate FROM uc_time_rule ORDER BY id");
    QCOMPARE(stored, (QStringList{QStringLiteral("%1|5|1|1|0|20240102").arg(fired),
                                  QStringLiteral("%1|5|0|0|1|").arg(invalid)}));

    // Without the server's state nothing is sent: its read fails, or no longer holds the rule.
    const QString update = range ? "timecondorderrule/updateTimeRangeCondOrderRule" : "timecondorderrule/update";
    m_peer.boxes.clear();
    m_user->server.clearRequestLog();
    m_user->server.setFault(range ? "timecondorderrule/getTimeRangeCondOrderRule" : "timecondorderrule/getTimeCondOrderRule",
                            sim::UserCentreFault(sim::UserCentreFault::Status));
    edit(0, 6, nullptr);
    m_user->server.clearFaults();
    m_user->exec(QStringLiteral("DELETE FROM uc_time_rule WHERE id = %1").arg(fired));
    edit(0, 6, nullptr);
    QCOMPARE(boxes(), (QStringList{"修改错误/服务器端发生错误", "修改错误/服务器端已无此规则"}));
    QVERIFY(m_user->requests(update).isEmpty());
}

void TestTimeCondOrderWindow::openRelativeRuleSurvivesAnEdit()
{
    MRVTimeCondOrderRule r;
    r.userId = UserCentreSession::userId;
    r.accountId = 2;
    r.instrumentId = QStringLiteral("rb2405");
    r.timeOrOpen = 1;
    r.qianOrHou = 1;
    r.seconds = 300;
    r.triggerMode = -1;
    r.triggerPrice = 0;
    r.priceOrderMode = 3;
    r.customOrderPrice = 3512;
    r.volume = 1;
    const qint64 id = MRVHttpTimeCondOrder::addTimeCondOrderRule(r, m_user->token).data.id;
    QVERIFY(id > 0);
    load();
    TimeCondOrderLogForm log;
    log.slotInitRefreshTimeCondOrderRuleTable(7);
    log.form()->timeCondOrderTable->selectRow(0);
    QSignalSpy updated(&log, &TimeCondOrderLogForm::signalUpdateTimeCondOrderRule);
    answerEditor([](TimeCondOrderSettingDetailDialog *d) {
        QVERIFY(d->form()->radioButtonOpen->isChecked());
        QVERIFY(!d->form()->radioButtonOpen->isEnabled());
        QVERIFY(d->form()->radioButtonHou->isChecked());
        QCOMPARE(d->form()->spinBoxHou->value(), 300);
        QVERIFY(!d->form()->timeEdit->isEnabled());
        QCOMPARE(d->inputs()->priceMode(), int(ConditionFormInputs::Typed));
        // The price stays as stored, also after the user left the box.
        MRVDoubleSpinBoxPriceEx *price = d->form()->spnPriceOrderInput;
        for (int i = 0; i < 2; ++i) {
            QFocusEvent in(QEvent::FocusIn);
            QApplication::sendEvent(price, &in);
            QFocusEvent out(QEvent::FocusOut);
            QApplication::sendEvent(price, &out);
        }
        QCOMPARE(price->value(), 3512.0);
    });
    log.updateButtonClicked(false);
    QCOMPARE(boxes(), QStringList{"修改时间条件单规则/修改成功"});
    const QVariantMap stored = row(id);
    QCOMPARE(stored.value("seconds").toInt(), 300);
    QCOMPARE(stored.value("qianOrHou").toInt(), 1);
    QCOMPARE(stored.value("timeOrOpen").toInt(), 1);
    QCOMPARE(stored.value("customOrderPrice").toDouble(), 3512.0);
    QCOMPARE(updated.count(), 1);
    QCOMPARE(updated.first().first().value<MRVTimeCondOrderRule>().id, id);

    // Seconds typed as the user types them: a text that is no number of seconds is refused and
    // nothing is stored ("1,5" is not 15), a number goes as typed.
    for (const auto &[typed, stored] : {std::pair<QString, int>{"1,5", 300}, {"1e2", 300}, {"120", 120}}) {
        m_peer.boxes.clear();
        log.form()->timeCondOrderTable->selectRow(0);
        answerEditor([typed = typed](TimeCondOrderSettingDetailDialog *d) {
            QSpinBox *seconds = d->form()->spinBoxHou;
            seconds->setFocus(Qt::TabFocusReason);
            seconds->findChild<QLineEdit *>()->selectAll();
            QTest::keyClicks(seconds, typed);
        });
        log.updateButtonClicked(false);
        QCOMPARE(boxes(), QStringList{stored == 300 ? "输入参数/请输入正确的秒数" : "修改时间条件单规则/修改成功"});
        QCOMPARE(row(id).value("seconds").toInt(), stored);
    }

    // Turned into a clock-time rule: the picked time and the trigger price go as the boxes' values,
    // whatever digits and separators their locales write in their texts.
    m_peer.boxes.clear();
    log.form()->timeCondOrderTable->selectRow(0);
    answerEditor([](TimeCondOrderSettingDetailDialog *d) {
        QTest::mouseClick(d->form()->radioButtonTime, Qt::LeftButton);
        QTimeEdit *time = d->form()->timeEdit;
        QVERIFY(time->isEnabled());
        time->setLocale(QLocale(QLocale::Arabic, QLocale::Egypt));
        time->setTime(QTime(10, 15, 30));
        QCOMPARE(time->text(), QStringLiteral("١٠:١٥:٣٠"));
        QTest::mouseClick(d->form()->btnPriceCondition, Qt::LeftButton);
        QDoubleSpinBox *trigger = d->form()->spnPriceConditionInput;
        trigger->setLocale(QLocale(QLocale::German, QLocale::Germany));
        trigger->setGroupSeparatorShown(true);
        trigger->setValue(3600);
        QCOMPARE(trigger->text(), QStringLiteral("3.600"));
    });
    log.updateButtonClicked(false);
    QCOMPARE(boxes(), QStringList{"修改时间条件单规则/修改成功"});
    const QVariantMap clock = row(id);
    QCOMPARE(clock.value("timeOrOpen").toInt(), 0);
    QCOMPARE(clock.value("time").toString(), QStringLiteral("10:15:30"));
    QCOMPARE(clock.value("qianOrHou").toInt(), -1);
    QCOMPARE(clock.value("seconds").toInt(), -1);
    QCOMPARE(clock.value("triggerMode").toInt(), 0);
    QCOMPARE(clock.value("triggerPrice").toDouble(), 3600.0);
    QCOMPARE(clock.value("customOrderPrice").toDouble(), 3512.0);
}

void TestTimeCondOrderWindow::storedRuleIsEditedAsStored_data()
{
    QTest::addColumn<QString>("time");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("stored"); // the time after a change of the volume alone; empty: refused
    QTest::addColumn<QString>("box");
    const QString ok = QStringLiteral("修改时间条件单规则/修改成功");
    QTest::newRow("HH:mm:ss") << "09:30:00" << 2 << "09:30:00" << ok;
    QTest::newRow("HH:mm") << "09:30" << 2 << "09:30:00" << ok;
    QTest::newRow("H:mm:ss") << "9:30:05" << 2 << "09:30:05" << ok;
    QTest::newRow("with milliseconds") << "21:05:07.000" << 2 << "21:05:07" << ok;
    QTest::newRow("unreadable time") << "9h30" << 2 << "" << "修改错误/规则的触发时间无法读取：9h30";
    QTest::newRow("unknown price mode") << "09:30:00" << 7 << "" << "修改错误/规则的下单价格方式无法读取：7";
}

// A stored rule opens as stored, in the usual time shapes; one the editor cannot show as stored is
// refused by name and cannot be saved, so a change elsewhere never writes the editor's own time
// or price mode over it.
void TestTimeCondOrderWindow::storedRuleIsEditedAsStored()
{
    QFETCH(QString, time);
    QFETCH(int, mode);
    QFETCH(QString, stored);
    QFETCH(QString, box);
    const qint64 id = storeRule("rb2405", "09:30:00", 2, [mode](MRVTimeCondOrderRule &r) { r.priceOrderMode = mode; });
    QVERIFY(id > 0);
    m_user->exec(QStringLiteral("UPDATE uc_time_rule SET time = '%1' WHERE id = %2").arg(time).arg(id));
    load();
    TimeCondOrderMainForm w;
    w.form()->timeCondOrder->selectRow(0);
    bool okEnabled = true;
    answerEditor([&okEnabled](TimeCondOrderSettingDetailDialog *d) {
        okEnabled = d->form()->ptnOk->isEnabled();
        d->form()->spnVolumeInput->setValue(3);
    });
    w.updateButtonClicked(false);
    QCOMPARE(boxes(), QStringList{box});
    QCOMPARE(okEnabled, !stored.isEmpty());
    const QVariantMap after = row(id);
    QCOMPARE(after.value("time").toString(), stored.isEmpty() ? time : stored);
    QCOMPARE(after.value("volume").toInt(), stored.isEmpty() ? 2 : 3);
    QCOMPARE(after.value("priceOrderMode").toInt(), mode);
}

void TestTimeCondOrderWindow::outcomes_data()
{
    QTest::addColumn<bool>("logTab");
    QTest::addColumn<bool>("edit");
    QTest::addColumn<sim::UserCentreFault>("fault");
    QTest::addColumn<QString>("text");

    sim::UserCentreFault withMessage(sim::UserCentreFault::CodeWithMessage);
    withMessage.message = QStringLiteral("规则已失效");
    // Held until the client gave up (see outcomes()).
    sim::UserCentreFault slow(sim::UserCentreFault::Hold);
    sim::UserCentreFault notFound(sim::UserCentreFault::Status);
    notFound.status = 404;
    const QList<QPair<sim::UserCentreFault, QString>> faults{
        {withMessage, QStringLiteral("规则已失效")},
        {sim::UserCentreFault(sim::UserCentreFault::CodeWithoutMessage), QStringLiteral("未能收到服务器端的响应")},
        {slow, QStringLiteral("服务器端发生错误")},
        {notFound, QStringLiteral("服务器端发生错误,错误码404")},
        {sim::UserCentreFault(sim::UserCentreFault::Close), QStringLiteral("服务器端发生错误,错误码0")},
        {sim::UserCentreFault(sim::UserCentreFault::EmptyBody), QStringLiteral("未能收到服务器端的响应")},
    };
    const QStringList names{"code with message", "empty message", "time-out", "404", "no connection", "empty 200"};
    sim::UserCentreFault noRule(sim::UserCentreFault::CodeWithoutMessage);
    noRule.code = 0;
    for (int view = 0; view < 2; ++view) {
        // An update answered with success but no stored rule files nothing.
        QTest::newRow(qPrintable(QStringLiteral("%1 edit success without a rule").arg(view ? "log" : "window")))
            << bool(view) << true << noRule << QStringLiteral("未能收到服务器端的响应");
        for (int edit = 0; edit < 2; ++edit) {
            for (int i = 0; i < faults.size(); ++i) {
                const QString name = QStringLiteral("%1 %2 %3")
                                         .arg(view ? "log" : "window", edit ? "edit" : "delete", names.at(i));
                QTest::newRow(qPrintable(name)) << bool(view) << bool(edit) << faults.at(i).first << faults.at(i).second;
            }
            QTest::newRow(qPrintable(QStringLiteral("%1 %2 success").arg(view ? "log" : "window", edit ? "edit" : "delete")))
                << bool(view) << bool(edit) << sim::UserCentreFault() << QString();
        }
    }
}

void TestTimeCondOrderWindow::outcomes()
{
    QFETCH(bool, logTab);
    QFETCH(bool, edit);
    QFETCH(sim::UserCentreFault, fault);
    QFETCH(QString, text);
    const qint64 id = storeRule("rb2405", "09:30:00");
    storeRule("ag2406", "14:00:00");
    load();
    TimeCondOrderMainForm w;
    TimeCondOrderLogForm log;
    log.slotInitRefreshTimeCondOrderRuleTable(7);
    QTableWidget *table = logTab ? log.form()->timeCondOrderTable : w.form()->timeCondOrder;
    table->selectRow(0);
    const QString path = edit ? QStringLiteral("timecondorderrule/update") : QStringLiteral("timecondorderrule/delete");
    // Only the time-out waits for the client's time-out; every other answer comes however late.
    if (fault.kind == sim::UserCentreFault::Hold)
        holdForTimeOut(path);
    else
        m_user->server.setFault(path, fault);
    if (edit) {
        answerEditor([](TimeCondOrderSettingDetailDialog *d) { d->form()->spnVolumeInput->setValue(9); });
        logTab ? log.updateButtonClicked(false) : w.updateButtonClicked(false);
    } else {
        logTab ? log.deleteButtonClicked(false) : w.deleteButtonClicked(false);
    }
    const bool ok = text.isEmpty();
    const QString title = edit ? QStringLiteral("修改错误") : QStringLiteral("删除错误");
    const QString success = edit ? QStringLiteral("修改时间条件单规则/修改成功") : QStringLiteral("删除时间条件单规则/删除成功");
    QCOMPARE(boxes(), QStringList{ok ? success : title + QLatin1Char('/') + text});
    MRVUserTimeCondOrderManager *cache = MRVUserTimeCondOrderManager::instance();
    if (ok && !edit) {
        QCOMPARE(cache->getTimeCondOrderRules().size(), 1);
        QCOMPARE(table->rowCount(), 1);
    } else {
        QCOMPARE(cache->getTimeCondOrderRules().size(), 2);
        QCOMPARE(cache->getTimeCondOrderRules().first().volume, ok ? 9 : 2);
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(w.timeRows()->ruleIdAt(0), id);
    }
    m_user->server.clearFaults();
}

void TestTimeCondOrderWindow::noSelectionAndNo()
{
    storeRule("rb2405", "09:30:00");
    storeRangeRule("IF2401", "IF");
    load();
    TimeCondOrderMainForm w;
    TimeCondOrderLogForm log;
    log.slotInitRefreshTimeCondOrderRuleTable(7);
    // Selection variants do nothing without a selection; buttons tell.
    w.updateTimeCondSlot(false);
    w.deleteTimeCondSlot(false);
    w.tableItemDoubleClickedSlot(nullptr);
    log.updateTimeCondSlot(false);
    log.deleteTimeCondSlot(false);
    QVERIFY(m_peer.boxes.isEmpty());
    QVERIFY(m_questions.isEmpty());
    w.updateButtonClicked(false);
    w.deleteButtonClicked(false);
    w.updateTimeRangeCondButtonClicked(false);
    w.deleteTimeRangeCondButtonClicked(false);
    log.updateButtonClicked(false);
    log.deleteButtonClicked(false);
    QCOMPARE(boxes(), (QStringList{"选择编辑对象/请选择想要编辑的时间条件单规则",
                                   "选择删除对象/请选择想要删除的时间条件单规则",
                                   "选择编辑对象/请选择想要编辑的时间范围条件单规则",
                                   "选择删除对象/请选择想要删除的时间条件单规则",
                                   "选择编辑对象/请选择想要编辑的时间条件单规则",
                                   "选择删除对象/请选择想要删除的时间条件单规则"}));
    // No to the question sends nothing.
    m_answer = QMessageBox::No;
    m_user->server.clearRequestLog();
    w.form()->timeCondOrder->selectRow(0);
    w.form()->timeRangCondTab->setCurrentCell(0, 1);
    log.form()->timeCondOrderTable->selectRow(0);
    w.deleteButtonClicked(false);
    w.deleteTimeRangeCondButtonClicked(false);
    log.deleteTimeCondSlot(false);
    QCOMPARE(m_questions.size(), 3);
    QCOMPARE(m_questions.first().title, QStringLiteral("删除时间条件单规则"));
    QCOMPARE(m_questions.first().text, QStringLiteral("确认删除此条时间条件单规则吗？"));
    QVERIFY(m_user->requests("timecondorderrule").isEmpty());
    // The context menu opens only over a cell.
    m_peer.menus.clear();
    w.tableContexMenuRequested(QPoint(5, w.form()->timeCondOrder->viewport()->height() - 2));
    QVERIFY(m_peer.menus.isEmpty());
    const QRect cell = w.form()->timeCondOrder->visualItemRect(w.form()->timeCondOrder->item(0, 1));
    w.tableContexMenuRequested(cell.center());
    QCOMPARE(m_peer.menus, (QList<QStringList>{{"修改", "删除"}}));
    // The range delete with Yes removes the range rule.
    m_answer = QMessageBox::Yes;
    w.deleteTimeRangeCondButtonClicked(false);
    QCOMPARE(boxes().last(), QStringLiteral("删除时间范围条件单规则/删除成功"));
    QCOMPARE(w.form()->timeRangCondTab->rowCount(), 0);
    QCOMPARE(m_user->select("SELECT COUNT(*) FROM uc_time_rule WHERE istimerangeorder = 1"), QStringList{"0"});
}

void TestTimeCondOrderWindow::staleRowsActOnTheirOwnRule()
{
    const qint64 a = storeRule("rb2405", "09:30:00");
    const qint64 b = storeRule("ag2406", "14:00:00");
    const qint64 c = storeRule("cu2405", "10:00:00");
    load();
    TimeCondOrderMainForm w;
    TimeCondOrderLogForm log;
    log.slotInitRefreshTimeCondOrderRuleTable(7);
    // The window deletes a; the log tab has not refilled and its rows still show a, b, c.
    w.form()->timeCondOrder->selectRow(0);
    w.deleteButtonClicked(false);
    QCOMPARE(log.form()->timeCondOrderTable->rowCount(), 3);
    // Row 2 shows c: editing it edits c, not the rule now at position 2 (none).
    log.form()->timeCondOrderTable->selectRow(2);
    answerEditor([](TimeCondOrderSettingDetailDialog *d) {
        QCOMPARE(d->form()->edtInstrumentID->text(), QStringLiteral("cu2405"));
        d->form()->spnVolumeInput->setValue(4);
    });
    log.updateButtonClicked(false);
    QCOMPARE(row(c).value("volume").toInt(), 4);
    QCOMPARE(row(b).value("volume").toInt(), 2);
    // Row 1 shows b: deleting it deletes b.
    log.form()->timeCondOrderTable->selectRow(1);
    log.deleteButtonClicked(false);
    QVERIFY(row(b).isEmpty());
    QVERIFY(!row(c).isEmpty());
    // After its refill the log tab shows c only; the window's row still for b refills on use.
    QCOMPARE(log.rows()->ruleIdAt(0), c);
    w.form()->timeCondOrder->selectRow(0);
    m_user->server.clearRequestLog();
    w.deleteButtonClicked(false);
    QVERIFY(m_user->requests("timecondorderrule/delete").isEmpty());
    QCOMPARE(w.form()->timeCondOrder->rowCount(), 1);
    QCOMPARE(w.timeRows()->ruleIdAt(0), c);
    Q_UNUSED(a)
}

void TestTimeCondOrderWindow::anotherUsersLogin()
{
    storeRule("rb2405", "09:30:00");
    load();
    TimeCondOrderMainForm w;
    TimeCondOrderLogForm log;
    log.slotInitRefreshTimeCondOrderRuleTable(7);
    QCOMPARE(w.form()->timeCondOrder->rowCount(), 1);
    // The fixture's second user, with a rule of his own account 6, logs in as the login dialog
    // does: the cache is loaded for him, then the login is announced.
    const sim::UserCentreServer::TokenPair tokens = m_user->server.issueTokens(2, QStringLiteral("trader2"));
    MRVTimeCondOrderRule r;
    r.userId = 2;
    r.accountId = 6;
    r.instrumentId = QStringLiteral("ag2406");
    r.time = QStringLiteral("14:00:00");
    r.triggerMode = -1;
    r.priceOrderMode = 1;
    r.volume = 1;
    const qint64 id = MRVHttpTimeCondOrder::addTimeCondOrderRule(r, tokens.token).data.id;
    QVERIFY(id > 0);
    MRVUserManager::instance()->logout();
    MRVUserManager::instance()->login(2, QStringLiteral("trader2"), tokens.token, tokens.refreshToken);
    QVERIFY(MRVUserTimeCondOrderManager::instance()->loadTimeCondOrderRules(QStringLiteral("2"), tokens.token));
    MRVUserManager::instance()->emitCustomLogin(MultipleAccountLogin);
    QCOMPARE(w.form()->timeCondOrder->rowCount(), 1);
    QCOMPARE(w.timeRows()->ruleIdAt(0), id);
    QVERIFY(w.form()->timeCondOrder->item(0, 0)->text().contains(QStringLiteral("ag2406")));
    QCOMPARE(w.form()->timeRangCondTab->rowCount(), 0);
    QCOMPARE(log.form()->timeCondOrderTable->rowCount(), 1);
    QCOMPARE(log.rows()->ruleIdAt(0), id);
}

void TestTimeCondOrderWindow::pollsOnlyWithAUser()
{
    // Both views poll the user centre: the window on its own thread, the log tab once it has been
    // shown. Each runs exactly while a user-centre user is logged in.
    std::unique_ptr<TimeCondOrderMainForm> w;
    std::unique_ptr<TimeCondOrderLogForm> log;
    const auto open = [&] {
        w = std::make_unique<TimeCondOrderMainForm>();
        log = std::make_unique<TimeCondOrderLogForm>();
        log->slotInitRefreshTimeCondOrderRuleTable(7);
    };
    const auto polling = [&] {
        return QStringLiteral("%1%2").arg(int(w->poller()->isActive())).arg(int(log->pollTimer()->isActive()));
    };
    // Logged in (the fixture's user).
    open();
    QCOMPARE(polling(), QStringLiteral("11"));
    MRVUserManager *users = MRVUserManager::instance();
    users->logout();
    QCOMPARE(polling(), QStringLiteral("00"));
    // Views made after a cancelled login, or after a single account's login, do not.
    open();
    QCOMPARE(polling(), QStringLiteral("00"));
    users->emitCustomLogin(SingleAccountLogin);
    QCOMPARE(polling(), QStringLiteral("00"));
    users->login(UserCentreSession::userId, m_user->userName, m_user->token, QString());
    users->emitCustomLogin(MultipleAccountLogin);
    QCOMPARE(polling(), QStringLiteral("11"));
    users->logout();
    users->emitCustomLogout(MultipleAccountLogin);
    QCOMPARE(polling(), QStringLiteral("00"));
    // Stopped at the program's close, the log tab's poll stays stopped whoever logs in.
    log->stopPolling();
    users->login(UserCentreSession::userId, m_user->userName, m_user->token, QString());
    users->emitCustomLogin(MultipleAccountLogin);
    QCOMPARE(polling(), QStringLiteral("10"));
}

void TestTimeCondOrderWindow::pollsMarkFiredRules()
{
    const qint64 a = storeRule("rb2405", "10:00:00");
    const qint64 r = storeRangeRule("IF2401", "IF");
    load();
    TimeCondOrderMainForm w;
    w.poller()->setInterval(100);
    TimeCondOrderLogForm log;
    log.setPollInterval(100);
    log.slotInitRefreshTimeCondOrderRuleTable(7);
    QVERIFY(log.pollTimer());
    QCOMPARE(log.pollTimer()->interval(), 100);
    UserLogRecorder userLog;
    QVERIFY(sim::triggerTimeRule(m_user->server, a));
    QVERIFY(sim::triggerTimeRule(m_user->server, r));
    QTRY_COMPARE(w.form()->timeCondOrder->item(0, 3)->text(), QStringLiteral("已触发"));
    QTRY_COMPARE(w.form()->timeRangCondTab->item(0, 4)->text(), QStringLiteral("已触发"));
    QTRY_COMPARE(log.form()->timeCondOrderTable->item(0, 3)->text(), QStringLiteral("已触发"));
    // The log tab colours on update, the window does not.
    QCOMPARE(log.form()->timeCondOrderTable->item(0, 3)->foreground().color(), QColor(Qt::red));
    QVERIFY(w.form()->timeCondOrder->item(0, 3)->foreground().color() != QColor(Qt::red));
    QCOMPARE(w.form()->timeRangCondTab->item(0, 0)->text(), QStringLiteral("IF"));
    // Both views poll on; each rule is told in the log once (per trading day for time rules).
    const int ticks = m_user->requests("timecondorderrule/getLastTimeCondOrderRule").size();
    QTRY_VERIFY(m_user->requests("timecondorderrule/getLastTimeCondOrderRule").size() >= ticks + 4);
    MRVLogManager::getInstance()->addLog(1, QStringLiteral("marker"));
    QTRY_VERIFY(userLog.contains(QStringLiteral("1:marker")));
    QCOMPARE(userLog.lines().filter(QStringLiteral("被触发")).size(), 2);
}

void TestTimeCondOrderWindow::aRunningListFollowsTheTradingDay()
{
    // Both peers' clocks walk from Tuesday afternoon into its evening, which opens Wednesday.
    const QDateTime afternoon(day, QTime(15, 30));
    const QDateTime evening(day, QTime(21, 0));
    // The heartbeats hand their clock on as in the program; the other cases run without a clock.
    auto *clock = MRVAutoLoginLogoutManager::getInstance();
    MRVAutoLoginLogoutManager::attachTo(m_peer.manager);
    auto detach = qScopeGuard([this, clock] {
        m_peer.manager->setServerStatusReceiver({});
        clock->setQuoteServerStatus(MRVQuoteServerStatusModel());
    });
    const auto heard = [clock](const QDateTime &at) {
        const QDateTime now = clock->serverClockNow();
        return now.isValid() && MRVExchangeTime::tradingDayOf(now) == MRVExchangeTime::tradingDayOf(at);
    };
    const auto walkTo = [&](const QDateTime &at) {
        sim::setUserCentreClock(m_user->server, at);
        QVERIFY(holdMarketClock(m_peer.peers->quote(), *m_peer.market, at, m_peer.manager));
        QTRY_VERIFY(heard(at));
    };
    walkTo(afternoon);
    const qint64 forTheDay = storeRule("rb2405", "21:30:00");
    const qint64 kept = storeRule("ag2406", "14:00:00", 2, [](MRVTimeCondOrderRule &r) { r.validTimeRange = 1; });
    const qint64 fired = storeRule("IF2401", "15:00:00");
    QVERIFY(forTheDay && kept && fired);
    QVERIFY(sim::triggerTimeRule(m_user->server, fired));
    load();
    TimeCondOrderMainForm w;
    w.poller()->setInterval(50);
    TimeCondOrderLogForm log;
    log.setPollInterval(50);
    log.slotInitRefreshTimeCondOrderRuleTable(7);
    QTableWidget *tables[] = {w.form()->timeCondOrder, log.form()->timeCondOrderTable};
    // What each list's day column shows, by rule id.
    const auto days = [&](QTableWidget *table) {
        QMap<qint64, QString> out;
        const TimeCondRuleRows *rows = table == tables[0] ? w.timeRows() : log.rows();
        for (int i = 0; i < table->rowCount(); ++i)
            out.insert(rows->ruleIdAt(i), table->item(i, 4) ? table->item(i, 4)->text() : QString());
        return out;
    };
    // What the user centre says at a login on its clock: the list the running one must equal.
    const auto afreshRead = [this] {
        const MRVHttpTimeCondOrderRuleListResult read =
            MRVHttpTimeCondOrder::getTimeCondOrderRule(QString::number(UserCentreSession::userId), m_user->token);
        QMap<qint64, QString> out;
        for (const MRVTimeCondOrderRule &r : read.data)
            out.insert(r.id, TimeCondRuleRows::dayText(r.yesterdayOrToday));
        return out;
    };
    const QString today = QStringLiteral("今日");
    const QString earlier = QStringLiteral("往日");
    const QMap<qint64, QString> allToday{{forTheDay, today}, {kept, today}, {fired, today}};
    QCOMPARE(afreshRead(), allToday);
    for (QTableWidget *t : tables)
        QCOMPARE(days(t), allToday);

    walkTo(evening);
    const QMap<qint64, QString> allEarlier{{forTheDay, earlier}, {kept, earlier}, {fired, earlier}};
    QCOMPARE(afreshRead(), allEarlier);
    for (QTableWidget *t : tables)
        QTRY_COMPARE(days(t), allEarlier);
    // The polls that follow, the fired rule's among them, keep what the day says.
    const int polls = m_user->requests("timecondorderrule/getLastTimeCondOrderRule").size();
    QTRY_VERIFY(m_user->requests("timecondorderrule/getLastTimeCondOrderRule").size() >= polls + 4);
    for (QTableWidget *t : tables)
        QCOMPARE(days(t), allEarlier);

    // A rule that fires in the new day is of it, in the rows the poll updates and in a list rebuilt
    // from the cache alike.
    QVERIFY(sim::triggerTimeRule(m_user->server, kept));
    QMap<qint64, QString> keptFired = allEarlier;
    keptFired[kept] = today;
    QCOMPARE(afreshRead(), keptFired);
    for (QTableWidget *t : tables)
        QTRY_COMPARE(days(t), keptFired);
    w.refreshTimeCondOrderRuleTable();
    log.refreshTimeCondOrderRuleTable();
    for (QTableWidget *t : tables)
        QCOMPARE(days(t), keptFired);
}

// Rules of each validity typed into the rule window's editor on a Friday evening and a Monday
// morning, on one market clock shared by the user centre, the quote server's heartbeats and the
// trade server, walked across the day change, the night, midnight and the weekend with the
// window's and the log tab's trigger polls running. At every step both lists show what the user
// centre holds, the user centre holds what the day leaves, and the cloud account holds one order
// of each rule that fired.
void TestTimeCondOrderWindow::rulesOfEachValidityAcrossTheWeekend()
{
    const auto china = [](int month, int dayOfMonth, int hour, int minute) {
        return QDateTime(QDate(2026, month, dayOfMonth), QTime(hour, minute), sim::MarketClock::zone());
    };
    const std::shared_ptr<sim::MarketClock> marketClock = m_peer.market->marketClock();
    m_user->server.setMarketClock(marketClock);
    sim::setUserCentreClock(m_user->server, QDateTime()); // the market's clock, not a pinned one
    // The fixture's account 2 is the cloud account 80001002: the user centre orders its fired rules
    // at the trade server, which fills them at the market.
    auto *accounts = new sim::TradeAccounts(m_peer.peers->trade(), m_peer.peers.get());
    accounts->setMarketClock(marketClock);
    sim::InstrumentTerms rb;
    rb.instrumentId = QStringLiteral("rb2405");
    rb.productId = QStringLiteral("rb");
    accounts->setInstrument(rb);
    sim::serveCloudAccounts(m_user->server, *accounts);
    accounts->setMarket(rb.instrumentId, 3600, 100, 3602, 100, 3601);
    // The volume of each order the account holds, in order: each rule below orders its own volume.
    const auto ordered = [accounts] {
        QList<int> out;
        if (sim::TradeBook *book = accounts->book(QStringLiteral("80001002"))) {
            for (const sim::BookOrder &o : book->orders())
                out << o.volume;
        }
        return out;
    };
    addAccount(2, QStringLiteral("acc2"), 100);
    TimeCondOrderConfirmDialog::setRunner([](TimeCondOrderConfirmDialog *c) {
        c->okButtonClicked(false);
        return c->result();
    });

    auto *clock = MRVAutoLoginLogoutManager::getInstance();
    const auto detach = [this, clock] {
        m_peer.manager->setServerStatusReceiver({});
        clock->setQuoteServerStatus(MRVQuoteServerStatusModel());
    };
    auto detachAtEnd = qScopeGuard(detach);
    const auto heard = [clock](const QDateTime &at) {
        const QDateTime now = clock->serverClockNow();
        return now.isValid() && now >= at && now < at.addSecs(60);
    };
    const auto walkTo = [&](const QDateTime &at) {
        QVERIFY(holdMarketClock(m_peer.peers->quote(), *m_peer.market, at, m_peer.manager));
        QTRY_VERIFY(heard(at));
    };

    load(); // as the login does
    UserLogRecorder userLog;
    TimeCondOrderMainForm w;
    w.poller()->setInterval(50);
    TimeCondOrderLogForm log;
    log.setPollInterval(50);
    // A rule typed into a new editor as a user does, OK clicked; the boxes it showed.
    const auto typeRule = [&](const QString &time, bool untilDeleted, int volume) {
        m_peer.boxes.clear();
        whenModal<TimeCondOrderSettingDetailDialog>([&](TimeCondOrderSettingDetailDialog *d) {
            Ui::TimeCondOrderSettingDetailDialogClass *f = d->form();
            // The instrument as picked from the list (its completer's popup stays out of the way).
            f->edtInstrumentID->setText(QStringLiteral("rb2405"));
            d->inputs()->afterInstrumentSelected(QStringLiteral("rb2405"));
            // Each section picked and typed over, as a user does in the box.
            f->timeEdit->setFocus();
            const QDateTimeEdit::Section sections[] = {QDateTimeEdit::HourSection, QDateTimeEdit::MinuteSection,
                                                       QDateTimeEdit::SecondSection};
            for (int i = 0; i < 3; ++i) {
                f->timeEdit->setSelectedSection(sections[i]);
                typeAsAUser(f->timeEdit, time.mid(3 * i, 2));
            }
            f->spnVolumeInput->setFocus();
            f->spnVolumeInput->selectAll();
            typeAsAUser(f->spnVolumeInput, QString::number(volume));
            if (untilDeleted)
                QTest::mouseClick(f->btnValidTimerange, Qt::LeftButton);
            const bool typed = f->timeEdit->time().toString(QStringLiteral("HH:mm:ss")) == time
                && f->spnVolumeInput->value() == volume
                && f->btnValidTimerange->text() == (untilDeleted ? QStringLiteral("长期有效") : QStringLiteral("当日有效"));
            if (typed)
                QTest::mouseClick(f->ptnOk, Qt::LeftButton);
            else
                m_peer.boxes << RuleEditorPeer::Box{QStringLiteral("typed"), f->timeEdit->text(), false};
            if (d->isVisible())
                d->reject();
        });
        w.addButtonClicked(false);
        return boxes();
    };
    const auto idOf = [this](const QString &time, int volume) {
        const QStringList ids = m_user->select(
            QStringLiteral("SELECT id FROM uc_time_rule WHERE time = '%1' AND volume = %2").arg(time).arg(volume));
        return ids.size() == 1 ? ids.first().toLongLong() : 0;
    };
    const QString added = QStringLiteral("添加时间条件单规则/添加成功");
    const auto pastForTheDay = [](const QString &time) {
        return QStringLiteral("输入参数/当前交易日的%1已过，当日有效的规则不会再触发；请输入未到的时间，或选择长期有效")
            .arg(time);
    };

    // Friday 19:50, trading day 20261218. The terminal heard the quote server's clock, then an
    // editor opened before it heard it again (a terminal just started): a rule for the day at
    // 20:05, whose time in this trading day lay on Thursday evening, goes as typed.
    MRVAutoLoginLogoutManager::attachTo(m_peer.manager);
    walkTo(china(12, 18, 19, 50));
    detach();
    QCOMPARE(typeRule(QStringLiteral("20:05:00"), false, 3), QStringList{added});
    const qint64 pastAtStoring = idOf(QStringLiteral("20:05:00"), 3);
    MRVAutoLoginLogoutManager::attachTo(m_peer.manager);
    walkTo(china(12, 18, 19, 50));
    // Knowing the clock, the editor refuses it; a rule for the day at 19:55 and one until deleted
    // at 20:05 are stored.
    QCOMPARE(typeRule(QStringLiteral("20:05:00"), false, 5), QStringList{pastForTheDay(QStringLiteral("20:05:00"))});
    QCOMPARE(typeRule(QStringLiteral("19:55:00"), false, 1), QStringList{added});
    QCOMPARE(typeRule(QStringLiteral("20:05:00"), true, 2), QStringList{added});
    const qint64 forFriday = idOf(QStringLiteral("19:55:00"), 1);
    const qint64 untilDeleted = idOf(QStringLiteral("20:05:00"), 2);
    QVERIFY(pastAtStoring && forFriday && untilDeleted);
    QCOMPARE(m_user->select(QStringLiteral("SELECT COUNT(*) FROM uc_time_rule")), QStringList{"3"});
    // The log tab shown, as the user switches to it.
    log.slotInitRefreshTimeCondOrderRuleTable(7);

    // What a list shows of each rule: "是否触发" and "当日/往日规则".
    const auto listed = [](QTableWidget *table, const TimeCondRuleRows *rows) {
        QMap<qint64, QString> out;
        for (int i = 0; i < table->rowCount(); ++i) {
            out.insert(rows->ruleIdAt(i), (table->item(i, 3) ? table->item(i, 3)->text() : QString()) + QLatin1Char(' ')
                                              + (table->item(i, 4) ? table->item(i, 4)->text() : QString()));
        }
        return out;
    };
    // What the user centre holds of each rule, in the same words, overdue ones marked.
    const auto held = [this] {
        QMap<qint64, QString> out;
        for (const QString &row : m_user->select(
                 QStringLiteral("SELECT id, triggerState, yesterdayOrToday, overdue FROM uc_time_rule"))) {
            const QStringList c = row.split(QLatin1Char('|'));
            out.insert(c.at(0).toLongLong(), TimeCondRuleRows::triggerText(c.at(1).toInt()) + QLatin1Char(' ')
                                                 + TimeCondRuleRows::dayText(c.at(2).toInt())
                                                 + (c.at(3).toInt() ? QStringLiteral(" 过期") : QString()));
        }
        return out;
    };
    const auto withoutOverdue = [](QMap<qint64, QString> m) {
        for (QString &v : m)
            v.remove(QStringLiteral(" 过期"));
        return m;
    };
    const auto polls = [this] { return m_user->requests("timecondorderrule/getLastTimeCondOrderRule").size(); };
    // At a step: after both polls ran twice on the step's clock, the user centre holds what is
    // expected, each list shows it, and the account holds the orders of the rules fired so far.
    // A step's name and rules, one line, so that a failure says which step and rule differ.
    const auto said = [](const char *step, const QMap<qint64, QString> &rules) {
        QStringList out{QLatin1String(step)};
        for (auto it = rules.cbegin(); it != rules.cend(); ++it)
            out << QString::number(it.key()) + QLatin1Char(':') + it.value();
        return out.join(QStringLiteral(", "));
    };
    const auto expect = [&](const char *step, const QMap<qint64, QString> &rules, const QList<int> &orders) {
        const int before = polls();
        QTRY_VERIFY2(polls() >= before + 4, step);
        QTRY_COMPARE(said(step, held()), said(step, rules));
        const QMap<qint64, QString> shown = withoutOverdue(rules);
        QTRY_COMPARE(said(step, listed(w.form()->timeCondOrder, w.timeRows())), said(step, shown));
        QTRY_COMPARE(said(step, listed(log.form()->timeCondOrderTable, log.rows())), said(step, shown));
        QTRY_COMPARE(ordered(), orders);
        // A list rebuilt from the cache shows the same.
        w.refreshTimeCondOrderRuleTable();
        QCOMPARE(said(step, listed(w.form()->timeCondOrder, w.timeRows())), said(step, shown));
    };
    const QString waitingToday = QStringLiteral("未触发 今日");
    const QString waitingEarlier = QStringLiteral("未触发 往日");
    const QString firedToday = QStringLiteral("已触发 今日");
    const QString over = QStringLiteral(" 过期");

    expect("Friday 19:50", {{pastAtStoring, waitingToday + over}, {forFriday, waitingToday}, {untilDeleted, waitingToday}},
           {});
    // 20:00 opens Monday's trading day: Friday's rule for the day never fires; every rule stored
    // on Friday is of an earlier day.
    walkTo(china(12, 18, 20, 0));
    QMap<qint64, QString> rules{{pastAtStoring, waitingEarlier + over},
                                {forFriday, waitingEarlier + over},
                                {untilDeleted, waitingEarlier}};
    expect("Friday 20:00", rules, {});
    // The rule until deleted fires at its time of the new day, and is of it.
    walkTo(china(12, 18, 21, 0));
    rules[untilDeleted] = firedToday;
    expect("Friday 21:00", rules, {2});
    // The night past midnight and the weekend belong to Monday's trading day: nothing changes.
    walkTo(china(12, 19, 0, 10));
    expect("Saturday 00:10", rules, {2});
    walkTo(china(12, 21, 9, 0));
    expect("Monday 09:00", rules, {2});
    // A rule for the day at 09:30 stored on Monday morning is of Monday and waits for its time.
    QCOMPARE(typeRule(QStringLiteral("09:30:00"), false, 4), QStringList{added});
    const qint64 forMonday = idOf(QStringLiteral("09:30:00"), 4);
    QVERIFY(forMonday);
    log.slotInitRefreshTimeCondOrderRuleTable(7);
    rules[forMonday] = waitingToday;
    expect("Monday 09:00, stored", rules, {2});
    walkTo(china(12, 21, 9, 31));
    rules[forMonday] = firedToday;
    expect("Monday 09:31", rules, {2, 4});
    // Once its time has passed the editor refuses a rule for the day at it.
    QCOMPARE(typeRule(QStringLiteral("09:30:00"), false, 6), QStringList{pastForTheDay(QStringLiteral("09:30:00"))});
    QCOMPARE(m_user->select(QStringLiteral("SELECT COUNT(*) FROM uc_time_rule")), QStringList{"4"});
    // Polled on, nothing fires again, and each rule that fired was told in the log once.
    expect("Monday 09:31, polled on", rules, {2, 4});
    MRVLogManager::getInstance()->addLog(1, QStringLiteral("marker"));
    QTRY_VERIFY(userLog.contains(QStringLiteral("1:marker")));
    QCOMPARE(userLog.lines().filter(QStringLiteral("被触发")).size(), 2);
}

void TestTimeCondOrderWindow::closingWithAPollInFlight()
{
    storeRule("rb2405", "10:00:00");
    load();
    Corvash::Http::HttpClient::setDefaultTimeoutMs(800);
    m_user->server.setFault("timecondorderrule/getLastTimeCondOrderRule",
                            sim::UserCentreFault(sim::UserCentreFault::Hold));
    auto *w = new TimeCondOrderMainForm;
    w->poller()->setInterval(20);
    QTRY_VERIFY(m_user->server.heldRequests() > 0);
    // The window waits for the request (here until the client gives up) and goes cleanly; the
    // queued findings, if any, go with it.
    delete w;
    m_user->server.releaseHeld();
    m_user->server.clearFaults();
    QTRY_COMPARE(m_user->server.heldRequests(), 0);
}

void TestTimeCondOrderWindow::screenshots()
{
    storeRule("rb2405", "09:30:00");
    storeRule("ag2406", "14:00:00");
    storeRangeRule("IF2401", "IF");
    load();
    TimeCondOrderMainForm w;
    w.resize(1179, 741);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/timecondordermainform-time.png")));
    QTest::mouseClick(w.form()->timeRangeCondBtn, Qt::LeftButton);
    QVERIFY(w.grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/timecondordermainform-range.png")));
    TimeCondOrderLogForm log;
    log.resize(1100, 300);
    log.slotInitRefreshTimeCondOrderRuleTable(7);
    log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&log));
    QVERIFY(log.grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/timecondorderlogform.png")));
    TimeCondOrderConfirmDialog d;
    TimeCondOrderConfirmInfo info;
    info.instrumentId = QStringLiteral("rb2110");
    info.priceOrderMode = 3;
    info.price = 3500.5;
    info.direction = 1;
    info.offset = 2;
    info.accounts = {qMakePair(qMakePair(QStringLiteral("2"), QStringLiteral("acc2")), 3),
                     qMakePair(qMakePair(QStringLiteral("3"), QStringLiteral("acc3")), 1)};
    d.setOrderConfirmInfo(info);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QVERIFY(d.grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/timecondorderconfirmdialog.png")));
}

QTEST_MAIN(TestTimeCondOrderWindow)
#include "tst_timecondorderwindow.moc"
