// The two dialogs of one account's risk control against the simulated user centre: the risk-data
// bodies and fields, the application dialog's tables, and its save sequence with the calls counted
// at the peer, whether the dialog stays open, and the cached rule links after each OK; and the
// account table's risk-data entry, which reads the stored data before it opens the dialog.
#include "custom/mrvmessagebox.h"
#include "form/risk/riskaccountactions.h"
#include "form/risk/riskaccountdatadialog.h"
#include "form/risk/riskapplymaindialog.h"
#include "service/mrvordergroupmanager.h"
#include "manager/userlogrecorder.h"
#include "riskpeer.h"
#include "support/modaldriver.h"
#include "support/typing.h"
#include "rest/httpclient.h"

#include "ui_riskaccountdatadialog.h"
#include "ui_riskapplymaindialog.h"

#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

using sim::UserCentreFault;
Q_DECLARE_METATYPE(UserCentreFault::Kind)

namespace {

MRVHttpAccount account()
{
    MRVHttpAccount a;
    a.id = 1;
    a.accountName = QStringLiteral("80001001");
    return a;
}

QStringList column0(QTableWidget *table)
{
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r)
        out << (table->item(r, 0) ? table->item(r, 0)->text() : QStringLiteral("-"));
    return out;
}

} // namespace

class TestRiskAccountDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void dataDialogForm();
    void amounts_data();
    void amounts();
    void storedAmountsKeepTheirValue();
    void typedAmounts_data();
    void typedAmounts();
    void dataDialogFailures_data();
    void dataDialogFailures();
    void storedRecordComesBack_data();
    void storedRecordComesBack();
    void riskDataEntry_data();
    void riskDataEntry();
    void applyTables();
    void returnPressesTheFocusedButtonOrOk();
    void saveSequence_data();
    void saveSequence();
    void screenshots();

private:
    // Stores the account's risk data at the peer; the record as the user centre returns it.
    MRVRiskAccountData storeData(double base, double credit, int valid);
    QString storedData();
    // The comments of the account's cached rule links, in cache order.
    QString cachedLinks() const;
    QTreeWidgetItem *category(RiskApplyMainDialog &dialog, const QString &code);
    void click(RiskApplyMainDialog &dialog, const QString &code);
    // The peer's calls since the log was cleared: data add, data update, link delete, link add, reload.
    QString calls() const;

    std::unique_ptr<RiskPeer> m_peer;
    QStringList m_boxes;
    QHash<qint64, QString> m_comments;
    qint64 m_ruleA = 0;
    qint64 m_ruleB = 0;
    qint64 m_ruleC = 0;
};

void TestRiskAccountDialogs::initTestCase()
{
    MRVMessageBox::setPresenter([this](const MRVMessageBox::Box &box) {
        m_boxes << box.title + QLatin1Char(' ') + box.text;
        return QMessageBox::Ok;
    });
    Corvash::Http::HttpClient::setDefaultTimeoutMs(30000);
    // The trading-status poll (20 s) and the token renewal (30 s) are requests of their own: a case
    // that meets their tick would spoil the checks that editing sends nothing.
    MRVOrderGroupManager::instance()->setPollIntervalMs(60 * 60 * 1000);
    MRVUserManager::instance()->setRefreshIntervalMs(60 * 60 * 1000);
}

void TestRiskAccountDialogs::init()
{
    m_peer = std::make_unique<RiskPeer>();
    QVERIFY(m_peer->started);
    m_ruleA = m_peer->addRule("1", "DSQP", "100000", "A");
    m_ruleB = m_peer->addRule("1", "RZKS", "5", "B");
    m_ruleC = m_peer->addRule("3", "CDCS", "8", "C");
    m_comments = {{m_ruleA, "A"}, {m_ruleB, "B"}, {m_ruleC, "C"}};
    MRVRiskRuleApply link;
    link.userId = m_peer->userId;
    link.accountId = 1;
    link.riskRuleId = m_ruleA;
    QVERIFY(MRVHttpRisk::addRiskRuleApply({link}, m_peer->token).isSuccess());
    QVERIFY(m_peer->reload());
    m_peer->server.clearRequestLog();
    m_boxes.clear();
}

void TestRiskAccountDialogs::cleanup()
{
    m_peer.reset();
}

MRVRiskAccountData TestRiskAccountDialogs::storeData(double base, double credit, int valid)
{
    m_peer->exec(QStringLiteral("INSERT INTO uc_risk_account_data (userId, accountId, accountBaseCapital, accountCredit, "
                                "valid) VALUES (1, 1, %1, %2, %3)")
                     .arg(base, 0, 'f', 2)
                     .arg(credit, 0, 'f', 2)
                     .arg(valid));
    const MRVRiskAccountDataListResult read = MRVHttpRisk::getRiskAccountData(QString::number(m_peer->userId), "1", m_peer->token);
    m_peer->server.clearRequestLog();
    return read.data.value(0);
}

QString TestRiskAccountDialogs::storedData()
{
    return m_peer->select("SELECT userId, accountId, accountBaseCapital, accountCredit, valid FROM uc_risk_account_data")
        .join(';');
}

QString TestRiskAccountDialogs::cachedLinks() const
{
    QStringList out;
    for (const MRVRiskRuleApply &link : MRVUserRiskManager::instance()->getRiskRuleApplyByAccount(1))
        out << m_comments.value(link.riskRuleId, QStringLiteral("?"));
    return out.join(',');
}

QTreeWidgetItem *TestRiskAccountDialogs::category(RiskApplyMainDialog &dialog, const QString &code)
{
    QTreeWidgetItem *root = dialog.form()->trvRiskCategory->topLevelItem(0);
    for (int i = 0; code.size() && i < root->childCount(); ++i) {
        if (root->child(i)->data(0, Qt::UserRole).toString() == code)
            return root->child(i);
    }
    return root;
}

void TestRiskAccountDialogs::click(RiskApplyMainDialog &dialog, const QString &code)
{
    QTreeWidget *tree = dialog.form()->trvRiskCategory;
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(category(dialog, code)).center());
}

QString TestRiskAccountDialogs::calls() const
{
    return QStringLiteral("%1,%2,%3,%4,%5")
        .arg(m_peer->count("POST riskaccountdata/add"))
        .arg(m_peer->count("PUT riskaccountdata/update"))
        .arg(m_peer->count("DELETE riskruleapply/delete"))
        .arg(m_peer->count("POST riskruleapply/add"))
        .arg(m_peer->count("GET riskruleapply/getRiskRuleApply"));
}

void TestRiskAccountDialogs::dataDialogForm()
{
    RiskAccountDataDialog dialog(account(), nullptr);
    Ui::RiskAccountDataDialog *ui = dialog.form();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Dialog"));
    QCOMPARE(dialog.objectName(), QStringLiteral("RiskAccountDataDialog"));
    QCOMPARE(dialog.size(), QSize(382, 252));
    QCOMPARE(ui->label_5->text(), QStringLiteral("期初资金："));
    QCOMPARE(ui->label_6->text(), QStringLiteral("优先资金："));
    QCOMPARE(ui->lblUserID->text(), QStringLiteral("demo"));
    QCOMPARE(ui->lblAccountID->text(), QStringLiteral("80001001"));
    QCOMPARE(ui->edtBaseCapital->text(), QStringLiteral("0"));
    QCOMPARE(ui->edtCredit->text(), QStringLiteral("0"));
    // Cancel sends nothing and rejects.
    dialog.show();
    QTest::mouseClick(ui->cancelButton, Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(m_peer->count("POST"), 0);
}

void TestRiskAccountDialogs::amounts_data()
{
    QTest::addColumn<bool>("apply"); // the application dialog, else the risk-data dialog
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("shown"); // base|credit as opened
    QTest::addColumn<QString>("base"); // "=": left as shown
    QTest::addColumn<QString>("credit");
    QTest::addColumn<QString>("row"); // userId|accountId|base|credit|valid at the peer

    for (bool apply : {false, true}) {
        const QString d = apply ? "apply: " : "data: ";
        QTest::newRow(qPrintable(d + "new, untouched")) << apply << false << "0|0" << "=" << "=" << "1|1|0|0|1";
        // Left as shown, a field keeps the stored amount; the application dialog then sends nothing.
        QTest::newRow(qPrintable(d + "stored 900.75, valid 0")) << apply << true << "900|0" << "=" << "="
                                                                 << (apply ? "1|1|900.75|0|0" : "1|1|900.75|0|1");
        QTest::newRow(qPrintable(d + "007 and 0")) << apply << false << "0|0" << "007" << "0" << "1|1|7|0|1";
        QTest::newRow(qPrintable(d + "a single digit")) << apply << true << "900|0" << "5" << "3" << "1|1|5|3|1";
    }
    QTest::newRow("data: 12 digits exact") << false << false << "0|0" << "999999999999" << "123456789012"
                                           << "1|1|999999999999|123456789012|1";
    QTest::newRow("apply: 10 digits exact") << true << true << "900|0" << "9999999999" << "2147483648"
                                            << "1|1|9999999999|2147483648|1";
}

void TestRiskAccountDialogs::amounts()
{
    QFETCH(bool, apply);
    QFETCH(bool, stored);
    QFETCH(QString, shown);
    QFETCH(QString, base);
    QFETCH(QString, credit);
    QFETCH(QString, row);

    const MRVRiskAccountData data = stored ? storeData(900.75, 0, 0) : MRVRiskAccountData();
    std::unique_ptr<QDialog> dialog;
    QLineEdit *baseEdit = nullptr;
    QLineEdit *creditEdit = nullptr;
    QPushButton *ok = nullptr;
    if (apply) {
        auto *d = stored ? new RiskApplyMainDialog(account(), data, {}, nullptr)
                         : new RiskApplyMainDialog(account(), {}, nullptr);
        dialog.reset(d);
        baseEdit = d->form()->edtBaseCapital;
        creditEdit = d->form()->edtCredit;
        ok = d->form()->okButton;
    } else {
        auto *d = stored ? new RiskAccountDataDialog(data, account(), nullptr) : new RiskAccountDataDialog(account(), nullptr);
        dialog.reset(d);
        baseEdit = d->form()->edtBaseCapital;
        creditEdit = d->form()->edtCredit;
        ok = d->form()->okButton;
    }
    dialog->show();
    QCOMPARE(baseEdit->text() + '|' + creditEdit->text(), shown);
    if (base != "=") {
        baseEdit->clear();
        QTest::keyClicks(baseEdit, base);
    }
    if (credit != "=") {
        creditEdit->clear();
        QTest::keyClicks(creditEdit, credit);
    }
    QTest::mouseClick(ok, Qt::LeftButton);
    const QString title = stored ? "风控数据更新" : "风控数据登录";
    QCOMPARE(m_boxes, apply ? QStringList() : QStringList{title + ' ' + title + "成功"});
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QVERIFY(!dialog->isVisible());
    QCOMPARE(storedData(), row);
    const bool untouched = base == "=" && credit == "=";
    QCOMPARE(calls(), !stored ? QStringLiteral("1,0,0,0,0")
                              : apply && untouched ? QStringLiteral("0,0,0,0,0") : QStringLiteral("0,1,0,0,0"));
}

void TestRiskAccountDialogs::storedAmountsKeepTheirValue()
{
    // Amounts longer than the fields' typing limit and with a fraction: shown whole, never cut, and
    // stored again only when the user changes them.
    const MRVRiskAccountData data = storeData(12345678901234.0, 900.75, 1);
    {
        RiskApplyMainDialog dialog(account(), data, MRVMasterDataManager::instance()->getRiskCategories(), nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        Ui::RiskApplyMainDialog *ui = dialog.form();
        QCOMPARE(ui->edtBaseCapital->text(), QStringLiteral("12345678901234"));
        QCOMPARE(ui->edtCredit->text(), QStringLiteral("900"));
        QVERIFY(dialog.grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/riskapplymaindialog-long-amount.png")));
        click(dialog, "1");
        ui->tblAvailableRule->selectRow(0);
        QTest::mouseClick(ui->btnApply, Qt::LeftButton);
        QTest::mouseClick(ui->okButton, Qt::LeftButton);
        QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join('|')));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(calls(), QStringLiteral("0,0,0,1,1"));
        QCOMPARE(storedData(), QStringLiteral("1|1|12345678901234|900.75|1"));
        QCOMPARE(cachedLinks(), QStringLiteral("A,B"));
    }
    // The data dialog sends the stored amounts of untouched fields, and a changed field as typed.
    RiskAccountDataDialog dialog(data, account(), nullptr);
    dialog.show();
    QCOMPARE(dialog.form()->edtBaseCapital->text(), QStringLiteral("12345678901234"));
    dialog.form()->edtCredit->clear();
    QTest::keyClicks(dialog.form()->edtCredit, "901");
    QTest::mouseClick(dialog.form()->okButton, Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(storedData(), QStringLiteral("1|1|12345678901234|901|1"));
}

void TestRiskAccountDialogs::typedAmounts_data()
{
    QTest::addColumn<bool>("apply");
    QTest::addColumn<bool>("base"); // the field typed into: base capital, else credit
    QTest::addColumn<QString>("typed"); // empty: the field emptied
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("stored"); // base|credit at the peer; empty: refused
    for (bool apply : {false, true}) {
        const QString d = apply ? "apply: " : "data: ";
        // An emptied amount is no 0.
        QTest::newRow(qPrintable(d + "base emptied")) << apply << true << "" << "" << "";
        QTest::newRow(qPrintable(d + "credit emptied")) << apply << false << "" << "" << "";
        QTest::newRow(qPrintable(d + "exponent")) << apply << true << "1e3" << "1e3" << "";
        QTest::newRow(qPrintable(d + "credit, exponent")) << apply << false << "1e3" << "1e3" << "";
        QTest::newRow(qPrintable(d + "letters")) << apply << true << "1a2B3" << "1a2B3" << "";
        QTest::newRow(qPrintable(d + "thousand with a comma")) << apply << true << "1,000" << "1.000" << "";
        QTest::newRow(qPrintable(d + "signs")) << apply << true << "-4+5" << "-4+5" << "";
        QTest::newRow(qPrintable(d + "point")) << apply << true << "6.7" << "6.7" << "";
        QTest::newRow(qPrintable(d + "blanks")) << apply << true << " 9 0" << " 9 0" << "";
        QTest::newRow(qPrintable(d + "full width")) << apply << true << QStringLiteral("１２３") << "123" << "123|0";
        QTest::newRow(qPrintable(d + "credit, full width")) << apply << false << QStringLiteral("１２３") << "123"
                                                             << "0|123";
    }
    QTest::newRow("data: a thirteenth digit") << false << true << "1234567890123" << "123456789012"
                                              << "123456789012|0";
    QTest::newRow("apply: an eleventh digit") << true << true << "12345678901" << "1234567890" << "1234567890|0";
}

// An amount typed key by key is read as every number box reads it (a whole amount: digits only,
// full-width digits as ASCII): a key that cannot belong to it stays in the field, and OK refuses
// the field, stays open and stores nothing, instead of storing the digits around the key joined
// ("1e3" is not 13).
void TestRiskAccountDialogs::typedAmounts()
{
    QFETCH(bool, apply);
    QFETCH(bool, base);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, stored);
    std::unique_ptr<QDialog> dialog;
    QLineEdit *edit = nullptr;
    QPushButton *ok = nullptr;
    if (apply) {
        auto *d = new RiskApplyMainDialog(account(), {}, nullptr);
        dialog.reset(d);
        edit = base ? d->form()->edtBaseCapital : d->form()->edtCredit;
        ok = d->form()->okButton;
    } else {
        auto *d = new RiskAccountDataDialog(account(), nullptr);
        dialog.reset(d);
        edit = base ? d->form()->edtBaseCapital : d->form()->edtCredit;
        ok = d->form()->okButton;
    }
    dialog->show();
    edit->setFocus();
    edit->selectAll();
    if (typed.isEmpty())
        QTest::keyClick(edit, Qt::Key_Backspace);
    else
        typeAsAUser(edit, typed);
    QCOMPARE(edit->text(), shown);
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(edit->text(), shown);
    if (stored.isEmpty()) {
        QCOMPARE(m_boxes, QStringList{base ? "输入参数 请输入期初资金" : "输入参数 请输入优先资金"});
        QVERIFY(dialog->isVisible());
        QCOMPARE(calls(), QStringLiteral("0,0,0,0,0"));
        QCOMPARE(storedData(), QString());
    } else {
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(storedData(), "1|1|" + stored + "|1");
    }
}

void TestRiskAccountDialogs::dataDialogFailures_data()
{
    QTest::addColumn<bool>("stored");
    QTest::addColumn<UserCentreFault::Kind>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("box");
    QTest::newRow("500, new") << false << UserCentreFault::Status << 500 << "风控数据登录 服务器端发生错误";
    QTest::newRow("404, update") << true << UserCentreFault::Status << 404 << "风控数据更新 服务器端发生错误,错误码404";
    QTest::newRow("code with message") << false << UserCentreFault::CodeWithMessage << 0 << "风控数据登录 服务器内部错误";
    QTest::newRow("code without message") << true << UserCentreFault::CodeWithoutMessage << 0
                                          << "风控数据更新 未能收到服务器端的响应";
    QTest::newRow("empty body") << false << UserCentreFault::EmptyBody << 0 << "风控数据登录 未能收到服务器端的响应";
    QTest::newRow("no HTTP answer") << true << UserCentreFault::Close << 0 << "风控数据更新 服务器端发生错误,错误码0";
}

void TestRiskAccountDialogs::dataDialogFailures()
{
    QFETCH(bool, stored);
    QFETCH(UserCentreFault::Kind, kind);
    QFETCH(int, status);
    QFETCH(QString, box);

    const MRVRiskAccountData data = stored ? storeData(100, 0, 1) : MRVRiskAccountData();
    UserCentreFault fault(kind);
    fault.status = status;
    m_peer->server.setFault(stored ? "riskaccountdata/update" : "riskaccountdata/add", fault);
    std::unique_ptr<RiskAccountDataDialog> dialog(stored ? new RiskAccountDataDialog(data, account(), nullptr)
                                                         : new RiskAccountDataDialog(account(), nullptr));
    dialog->show();
    Ui::RiskAccountDataDialog *ui = dialog->form();
    ui->edtBaseCapital->setText("4321");
    QTest::mouseClick(ui->okButton, Qt::LeftButton);
    QCOMPARE(m_boxes, QStringList{box});
    QVERIFY(dialog->isVisible());
    QCOMPARE(ui->edtBaseCapital->text(), QStringLiteral("4321"));
    // Mended, the same dialog stores in the same mode.
    m_peer->server.clearFaults();
    m_boxes.clear();
    QTest::mouseClick(ui->okButton, Qt::LeftButton);
    QCOMPARE(m_boxes.size(), 1);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(storedData(), QStringLiteral("1|1|4321|0|1"));
}

void TestRiskAccountDialogs::storedRecordComesBack_data()
{
    QTest::addColumn<bool>("apply"); // the application dialog, else the risk-data dialog
    QTest::addColumn<bool>("typed"); // the user typed a base capital before the first OK
    QTest::addColumn<QString>("shown"); // base|credit after the refusal
    QTest::addColumn<QString>("secondBoxes");
    QTest::addColumn<QString>("row");
    for (bool apply : {false, true}) {
        const QString d = apply ? "apply: " : "data: ";
        const QString updated = apply ? QString() : QStringLiteral("风控数据更新 风控数据更新成功");
        QTest::newRow(qPrintable(d + "untouched")) << apply << false << "100|7" << updated << "1|1|100.5|7|1";
        QTest::newRow(qPrintable(d + "base typed")) << apply << true << "5000|7" << updated << "1|1|5000|7|1";
    }
}

// Opened for new data while another window stores the account's record: the refusal brings that
// record, which the fields show where the user typed nothing, and the next OK updates it.
void TestRiskAccountDialogs::storedRecordComesBack()
{
    QFETCH(bool, apply);
    QFETCH(bool, typed);
    QFETCH(QString, shown);
    QFETCH(QString, secondBoxes);
    QFETCH(QString, row);

    std::unique_ptr<QDialog> dialog;
    QLineEdit *baseEdit = nullptr;
    QLineEdit *creditEdit = nullptr;
    QPushButton *ok = nullptr;
    if (apply) {
        auto *d = new RiskApplyMainDialog(account(), {}, nullptr);
        dialog.reset(d);
        baseEdit = d->form()->edtBaseCapital;
        creditEdit = d->form()->edtCredit;
        ok = d->form()->okButton;
    } else {
        auto *d = new RiskAccountDataDialog(account(), nullptr);
        dialog.reset(d);
        baseEdit = d->form()->edtBaseCapital;
        creditEdit = d->form()->edtCredit;
        ok = d->form()->okButton;
    }
    dialog->show();
    storeData(100.5, 7, 1);
    if (typed) {
        baseEdit->clear();
        QTest::keyClicks(baseEdit, "5000");
    }
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(m_boxes, QStringList{"风控数据登录 该账户已有风控数据"});
    QVERIFY(dialog->isVisible());
    QCOMPARE(baseEdit->text() + '|' + creditEdit->text(), shown);
    m_boxes.clear();
    m_peer->server.clearRequestLog();
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(m_boxes.join('|'), secondBoxes);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(m_peer->count("POST riskaccountdata/add"), 0);
    QCOMPARE(storedData(), row);
}

void TestRiskAccountDialogs::riskDataEntry_data()
{
    QTest::addColumn<bool>("selected"); // a row of the account table is current
    QTest::addColumn<bool>("stored"); // the account has its record at the peer (one at most)
    QTest::addColumn<int>("status"); // a status fault of the look-up, -1 a refusal without message, -2 a
                                     // dropped link (no reply), 0 none
    QTest::addColumn<QString>("opened"); // base|credit of the dialog that opened, "" none
    QTest::addColumn<QString>("boxes");
    QTest::addColumn<QString>("calls"); // look-up, data add, data update
    QTest::addColumn<QString>("rows"); // the peer's records afterwards

    QTest::newRow("no row selected") << false << false << 0 << "" << "编辑风控信息 未选中编辑对象" << "0,0,0" << "";
    QTest::newRow("nothing stored: the form for new data")
        << true << false << 0 << "0|0" << "风控数据登录 风控数据登录成功" << "1,1,0" << "1|1|700|0|1";
    QTest::newRow("stored: the form for the stored record")
        << true << true << 0 << "1500|200" << "风控数据更新 风控数据更新成功" << "1,0,1" << "1|1|700|200|1";
    // The form for new data would add a second record beside the one the read could not bring.
    QTest::newRow("look-up fails: no dialog") << true << true << 500 << "" << "编辑风控信息 服务器端发生错误" << "1,0,0"
                                              << "1|1|1500|200|1";
    // (The network layer repeats a read whose link dropped once.)
    QTest::newRow("look-up unanswered: no dialog") << true << true << -2 << "" << "编辑风控信息 用户中心没有应答"
                                                   << "2,0,0" << "1|1|1500|200|1";
    QTest::newRow("look-up refused: no dialog") << true << false << -1 << "" << "编辑风控信息 未能收到服务器端的响应"
                                                << "1,0,0" << "";
}

void TestRiskAccountDialogs::riskDataEntry()
{
    QFETCH(bool, selected);
    QFETCH(bool, stored);
    QFETCH(int, status);
    QFETCH(QString, opened);
    QFETCH(QString, boxes);
    QFETCH(QString, calls);
    QFETCH(QString, rows);

    if (stored)
        storeData(1500, 200, 1);
    if (status != 0) {
        UserCentreFault fault(status > 0    ? UserCentreFault::Status
                              : status == -2 ? UserCentreFault::Close
                                             : UserCentreFault::CodeWithoutMessage);
        fault.status = status;
        m_peer->server.setFault("riskaccountdata/getRiskAccountData", fault);
    }
    QWidget tab;
    UserLogRecorder log;
    QString seen;
    // Whatever dialog opens is noted, given 700 as base capital and confirmed.
    QTimer watch;
    watch.setInterval(5);
    connect(&watch, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<RiskAccountDataDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        watch.stop();
        QCOMPARE(dialog->parentWidget(), &tab);
        seen = dialog->form()->edtBaseCapital->text() + '|' + dialog->form()->edtCredit->text();
        dialog->form()->edtBaseCapital->setText("700");
        QTest::mouseClick(dialog->form()->okButton, Qt::LeftButton);
    });
    watch.start();
    const MRVHttpAccount a = account();
    RiskAccountActions::editRiskData(&tab, selected ? &a : nullptr);
    watch.stop();

    QCOMPARE(seen, opened);
    QCOMPARE(m_boxes.join('|'), boxes);
    QCOMPARE(QStringLiteral("%1,%2,%3")
                 .arg(m_peer->count("GET riskaccountdata/getRiskAccountData"))
                 .arg(m_peer->count("POST riskaccountdata/add"))
                 .arg(m_peer->count("PUT riskaccountdata/update")),
             calls);
    QCOMPARE(storedData(), rows);
    // The log thread keeps the order: once a later marker is through, every line of the entry is.
    MRVLogManager::getInstance()->addLog(LogRecord, "marker");
    QTRY_VERIFY(log.contains("0:marker"));
    QStringList lines{"0:marker"};
    if (selected)
        lines.prepend(QStringLiteral("1:用户demo的风控信息进行编辑，编辑的账户名为80001001"));
    QCOMPARE(log.lines(), lines);
}

void TestRiskAccountDialogs::applyTables()
{
    // C applied too, and a link whose rule the cache does not know.
    MRVRiskRuleApply link;
    link.userId = m_peer->userId;
    link.accountId = 1;
    link.riskRuleId = m_ruleC;
    QVERIFY(MRVHttpRisk::addRiskRuleApply({link}, m_peer->token).isSuccess());
    QVERIFY(m_peer->reload());
    m_peer->exec("INSERT INTO uc_risk_rule_apply (userId, riskRuleId, accountId, valid) VALUES (1, 999, 1, 1)");
    QVERIFY(MRVUserRiskManager::instance()->refreshRiskRuleApply("1", m_peer->token));
    m_peer->server.clearRequestLog();

    RiskApplyMainDialog dialog(account(), MRVMasterDataManager::instance()->getRiskCategories(), nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    Ui::RiskApplyMainDialog *ui = dialog.form();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("风控加载"));
    QCOMPARE(dialog.size(), QSize(928, 822));
    QCOMPARE(ui->edtBaseCapital->placeholderText(), QStringLiteral("请输入期初资金"));
    QCOMPARE(ui->trvRiskCategory->width(), 151);
    QCOMPARE(ui->tblAvailableRule->columnCount(), 2);
    QCOMPARE(ui->tblAppliedRule->columnCount(), 1);
    QCOMPARE(ui->tblAppliedRule->horizontalHeaderItem(0)->text(), QStringLiteral("名称"));
    // Only headings until a category is clicked, though the account has rules applied.
    QCOMPARE(ui->tblAvailableRule->rowCount() + ui->tblAppliedRule->rowCount(), 0);

    click(dialog, "1");
    QCOMPARE(column0(ui->tblAvailableRule), QStringList{"当日亏损超过5%时"});
    QCOMPARE(column0(ui->tblAppliedRule), QStringList({"动态权益低于100000元时", "撤单次数超过8次时"}));
    ui->tblAppliedRule->selectRow(1);
    click(dialog, "1");
    QCOMPARE(ui->tblAppliedRule->selectedItems().size(), 1);

    // Loading moves B to the last applied row; nothing is sent.
    ui->tblAvailableRule->selectRow(0);
    QTest::mouseClick(ui->btnApply, Qt::LeftButton);
    QCOMPARE(ui->tblAvailableRule->rowCount(), 0);
    QCOMPARE(column0(ui->tblAppliedRule).value(2), QStringLiteral("当日亏损超过5%时"));
    QTest::mouseClick(ui->btnApply, Qt::LeftButton);
    QTest::mouseClick(ui->btnUnapply, Qt::LeftButton);
    QCOMPARE(m_boxes, QStringList({"选择加载对象 请选择想要加载的风控规则", "选择取消加载对象 请选择想要取消加载的风控规则"}));
    m_boxes.clear();
    // Unloading C (another category's rule) from category 3's view.
    click(dialog, "3");
    QCOMPARE(ui->tblAvailableRule->rowCount(), 0);
    ui->tblAppliedRule->selectRow(1);
    QTest::mouseClick(ui->btnUnapply, Qt::LeftButton);
    QCOMPARE(column0(ui->tblAvailableRule), QStringList{"撤单次数超过8次时"});
    QCOMPARE(column0(ui->tblAppliedRule), QStringList({"动态权益低于100000元时", "当日亏损超过5%时"}));
    // The root empties both tables; loading then has nothing selected.
    click(dialog, QString());
    QCOMPARE(ui->tblAvailableRule->rowCount() + ui->tblAppliedRule->rowCount(), 0);
    QTest::mouseClick(ui->btnApply, Qt::LeftButton);
    QCOMPARE(m_boxes, QStringList({"选择加载对象 请选择想要加载的风控规则"}));
    QVERIFY2(m_peer->server.requestLog().isEmpty(), qPrintable(m_peer->server.requestLog().join('|')));
    // The unknown rule's link stays: OK neither deletes nor adds it.
    QTest::mouseClick(ui->okButton, Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(m_peer->requests("riskruleapply/delete/").size(), 1);
    QCOMPARE(m_peer->select("SELECT riskRuleId FROM uc_risk_rule_apply ORDER BY id"),
             QStringList({QString::number(m_ruleA), "999", QString::number(m_ruleB)}));
}

// Return on a focused button presses that button and only that; in an amount field or the category
// tree it means "确定", never the first button "加载 =>".
void TestRiskAccountDialogs::returnPressesTheFocusedButtonOrOk()
{
    const MRVRiskAccountData data = storeData(100000, 5000, 1);
    struct Case
    {
        const char *focus;
        const char *pressed;
        bool open;     // the dialog still open afterwards
        bool accepted; // else rejected, when closed
        QStringList applied;
    };
    const QString a = QStringLiteral("动态权益低于100000元时");
    const QString b = QStringLiteral("当日亏损超过5%时");
    const QList<Case> cases{
        {"edtBaseCapital", "okButton", false, true, {a}},
        {"edtCredit", "okButton", false, true, {a}},
        {"trvRiskCategory", "okButton", false, true, {a}},
        {"okButton", "okButton", false, true, {a}},
        {"cancelButton", "cancelButton", false, false, {a}},
        {"btnApply", "btnApply", true, false, {a, b}},
        {"btnUnapply", "btnUnapply", true, false, {}},
    };
    for (const Case &c : cases) {
        RiskApplyMainDialog dialog(account(), data, MRVMasterDataManager::instance()->getRiskCategories(), nullptr);
        dialog.show();
        Ui::RiskApplyMainDialog *ui = dialog.form();
        click(dialog, "1");
        ui->tblAvailableRule->selectRow(0);
        ui->tblAppliedRule->selectRow(0);
        const QString focus = QLatin1String(c.focus);
        QCOMPARE(returnPresses(&dialog, dialog.findChild<QWidget *>(focus)), QStringList{QLatin1String(c.pressed)});
        QVERIFY2(dialog.isVisible() == c.open, qPrintable(focus));
        if (!c.open)
            QVERIFY2(dialog.result() == (c.accepted ? QDialog::Accepted : QDialog::Rejected), qPrintable(focus));
        QCOMPARE(column0(ui->tblAppliedRule), c.applied);
        QVERIFY(m_boxes.isEmpty());
        // Nothing changed is stored: OK with the amounts and links as they were sends nothing.
        QCOMPARE(calls(), QStringLiteral("0,0,0,0,0"));
        QCOMPARE(cachedLinks(), QStringLiteral("A"));
    }
}

void TestRiskAccountDialogs::saveSequence_data()
{
    QTest::addColumn<QString>("faults"); // "path:status" of the failing calls, "path:late" stores then times out
    QTest::addColumn<QString>("before"); // at the server before OK: "vanish" A's link gone, "linkB" B
                                         // already linked, "data" the account's record stored; "keepA"
                                         // the user keeps A and loads B
    QTest::addColumn<bool>("reload"); // the user loads A again instead of B
    QTest::addColumn<QString>("boxes");
    QTest::addColumn<QString>("firstCalls"); // data add, data update, delete, add, reload
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("firstLinks");
    QTest::addColumn<QString>("secondCalls"); // after the fault is mended, when still open
    QTest::addColumn<QString>("finalLinks");

    const QString reloadFails = QStringLiteral("riskruleapply/getRiskRuleApply:500");
    QTest::newRow("data fails") << "riskaccountdata/add:500" << "" << false << "风控数据登录 服务器端发生错误"
                                << "1,0,0,0,0" << true << "A" << "1,0,1,1,1" << "B";
    // Refused with the stored record: the next OK updates it.
    QTest::newRow("data already stored") << "" << "data" << false << "风控数据登录 该账户已有风控数据" << "1,0,0,0,0"
                                         << true << "A" << "0,1,1,1,1" << "B";
    // A failed step is followed by the reload too, so the next OK sends only what is missing.
    QTest::newRow("delete fails") << "riskruleapply/delete:500" << "" << false << "取消加载错误 服务器端发生错误"
                                  << "1,0,1,0,1" << true << "A" << "0,0,1,1,1" << "B";
    QTest::newRow("delete partly fails") << "" << "vanish" << false << "取消加载错误 未能找到取消加载的风控规则"
                                         << "1,0,1,0,1" << true << "" << "0,0,0,1,1" << "B";
    QTest::newRow("add fails after a delete") << "riskruleapply/add:404" << "" << false
                                              << "风控加载错误 服务器端发生错误,错误码404" << "1,0,1,1,1" << true << ""
                                              << "0,0,0,1,1" << "B";
    // Only B loaded, A kept: the reload after the missing answer finds B stored, a plain success.
    QTest::newRow("add times out after the server stored it")
        << "riskruleapply/add:late" << "keepA" << false << "" << "1,0,0,1,1" << false << "A,B" << "" << "A,B";
    // Refused with the stored links, and no reload to tell: the reply's links are the new start.
    QTest::newRow("add refused with the stored links, reload fails")
        << reloadFails << "linkB" << false << "风控加载错误 部分规则已应用" << "1,0,1,1,1" << true << "B" << "0,0,0,0,0"
        << "B";
    QTest::newRow("all succeed") << "" << "" << false << "" << "1,0,1,1,1" << false << "B" << "" << "B";
    QTest::newRow("all succeed, reload fails") << reloadFails << "" << false << "" << "1,0,1,1,1" << false << "B" << ""
                                               << "B";
    QTest::newRow("unload then reload sends the data only") << "" << "" << true << "" << "1,0,0,0,0" << false << "A"
                                                            << "" << "A";
}

void TestRiskAccountDialogs::saveSequence()
{
    QFETCH(QString, faults);
    QFETCH(QString, before);
    QFETCH(bool, reload);
    QFETCH(QString, boxes);
    QFETCH(QString, firstCalls);
    QFETCH(bool, open);
    QFETCH(QString, firstLinks);
    QFETCH(QString, secondCalls);
    QFETCH(QString, finalLinks);

    RiskApplyMainDialog dialog(account(), MRVMasterDataManager::instance()->getRiskCategories(), nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    Ui::RiskApplyMainDialog *ui = dialog.form();
    ui->edtBaseCapital->clear();
    QTest::keyClicks(ui->edtBaseCapital, "5000");
    click(dialog, "1");
    const bool keepA = before == "keepA";
    if (!keepA) {
        ui->tblAppliedRule->selectRow(0);
        QTest::mouseClick(ui->btnUnapply, Qt::LeftButton);
    }
    ui->tblAvailableRule->selectRow(reload || keepA ? 0 : 1);
    QTest::mouseClick(ui->btnApply, Qt::LeftButton);
    const QString a = QStringLiteral("动态权益低于100000元时");
    const QString b = QStringLiteral("当日亏损超过5%时");
    const QStringList applied = keepA ? QStringList{a, b} : QStringList{reload ? a : b};
    QCOMPARE(column0(ui->tblAppliedRule), applied);
    for (const QString &f : faults.split(' ', Qt::SkipEmptyParts)) {
        UserCentreFault fault(f.endsWith(":late") ? UserCentreFault::LateReply : UserCentreFault::Status);
        fault.status = f.section(':', 1).toInt();
        fault.delayMs = 3000;
        m_peer->server.setFault(f.section(':', 0, 0), fault);
    }
    Corvash::Http::HttpClient::setDefaultTimeoutMs(faults.contains(":late") ? 1500 : 30000);
    if (before == "vanish")
        m_peer->exec("DELETE FROM uc_risk_rule_apply");
    if (before == "linkB")
        m_peer->exec(QStringLiteral("INSERT INTO uc_risk_rule_apply (userId, riskRuleId, accountId, valid) "
                                    "VALUES (1, %1, 1, 1)")
                         .arg(m_ruleB));
    if (before == "data")
        m_peer->exec("INSERT INTO uc_risk_account_data (userId, accountId, accountBaseCapital, accountCredit, valid) "
                     "VALUES (1, 1, 100, 0, 1)");
    QVERIFY2(m_peer->server.requestLog().isEmpty(), qPrintable(m_peer->server.requestLog().join('|')));

    QTest::mouseClick(ui->okButton, Qt::LeftButton);
    Corvash::Http::HttpClient::setDefaultTimeoutMs(30000);
    QCOMPARE(m_boxes.join('|'), boxes);
    // A late reply is logged when it leaves, after the dialog gave up on it.
    QTRY_COMPARE_WITH_TIMEOUT(calls(), firstCalls, 15000);
    QCOMPARE(dialog.isVisible(), open);
    QCOMPARE(dialog.result(), int(open ? QDialog::Rejected : QDialog::Accepted));
    QCOMPARE(cachedLinks(), firstLinks);
    if (open) {
        // The user's amounts and links stay; a second OK sends only what is missing.
        QCOMPARE(ui->edtBaseCapital->text(), QStringLiteral("5000"));
        QCOMPARE(column0(ui->tblAppliedRule), applied);
        m_peer->server.clearFaults();
        m_peer->server.clearRequestLog();
        m_boxes.clear();
        QTest::mouseClick(ui->okButton, Qt::LeftButton);
        QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join('|')));
        QCOMPARE(calls(), secondCalls);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    QCOMPARE(cachedLinks(), finalLinks);
    QCOMPARE(storedData(), QStringLiteral("1|1|5000|0|1"));
    QCOMPARE(m_peer->select("SELECT COUNT(*) FROM uc_risk_rule_apply"), QStringList{QString::number(applied.size())});
}

void TestRiskAccountDialogs::screenshots()
{
    const MRVRiskAccountData data = storeData(1500000, 200000, 1);
    RiskApplyMainDialog apply(account(), data, MRVMasterDataManager::instance()->getRiskCategories(), nullptr);
    apply.show();
    QVERIFY(QTest::qWaitForWindowExposed(&apply));
    click(apply, "1");
    apply.form()->tblAvailableRule->selectRow(0);
    QVERIFY(apply.grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/risk-apply-dialog.png")));

    RiskAccountDataDialog dialog(data, account(), nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/risk-account-data-dialog.png")));
}

QTEST_MAIN(TestRiskAccountDialogs)
#include "tst_riskaccountdialogs.moc"
