// The rule list and the rule editor against the simulated user centre: the editor's rows and
// checks, the bodies the server receives, the pre-fill of a stored rule, and the list's add, edit
// and delete with the rule cache and the table after each, under every kind of failed reply.
#include "custom/mrvmessagebox.h"
#include "form/risk/productselectdialog.h"
#include "form/risk/riskdialogparts.h"
#include "form/risk/risksettingdetaildialog.h"
#include "form/risk/risksettingmaindialog.h"
#include "quote/mrvquoteexchangemanager.h"
#include "quote/mrvquoteproductmanager.h"
#include "riskpeer.h"
#include "rest/httpclient.h"
#include "support/modaldriver.h"

#include "ui_productselectdialog.h"
#include "ui_risksettingdetaildialog.h"
#include "ui_risksettingmaindialog.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTreeWidget>
#include "support/typing.h"

#include <QtTest>

#include <memory>

using sim::UserCentreFault;
// QFETCH and addColumn carry the fault kind through QVariant, which needs a registered metatype.
// The macro specialises a Qt template, so it has to stand at global scope, outside the unnamed
// namespace below.
Q_DECLARE_METATYPE(UserCentreFault::Kind)

namespace {

// The order here is the order of the fields in every string compared with storedRule(): 18
// columns, thus 17 separators. Moving or adding a column shifts all those expected strings.
const QString ruleColumns = QStringLiteral(
    "actionType,actionSubtype,comment,param1Value,param2Value,param3Value,param4Value,conditionProductValue,"
    "conditionTimeValue,action1Code,action1Param,action2Code,action2Param,action3Code,action3Param,action4Code,"
    "action4Param,valid");

// One cell text, or "-" for a cell without an item.
QString cell(QTableWidget *table, int row, int column)
{
    // QTableWidget::item() gives null for a cell that was never filled, which is how the list
    // shows a rule without a template. The dash keeps such a cell apart from one holding an empty
    // text.
    QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : QStringLiteral("-");
}

// Every row as "name|comment".
QStringList rows(QTableWidget *table)
{
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r)
        out << cell(table, r, 0) + QLatin1Char('|') + cell(table, r, 1);
    return out;
}

// The comment identifies a rule in the list cases, so the tests can compare which rules the cache
// holds, and in what order, without knowing the ids the server assigned.
QStringList ruleComments(const QList<MRVRiskRule> &rules)
{
    QStringList out;
    for (const MRVRiskRule &r : rules)
        out << r.comment;
    return out;
}

} // namespace

// Each test function, and each data row of one, runs against its own RiskPeer, while the message
// box presenter and the exchange and product lists are installed once. Dialogs are driven through
// their real widgets; the outcome is then read from four places: the recorded boxes, the request
// log, the stored table row and the rule cache.
class TestRiskSettingDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    // QtTest finds these four by name: the first pair runs once per executable, init() and
    // cleanup() around every test function and around every data row.
    void init();
    void cleanup();
    // One executable each for the editor's and the list's cases, so that each stays well within
    // the test time limit on a loaded machine.
#ifdef KORVEL_RISK_LIST_CASES
    void listOpening();
    void listAddEditDelete();
    void listFailedReplies_data();
    void listFailedReplies();
    void listReturnPressesTheFocusedButtonOrOk();
    void screenshots();

private:
    // QtTest runs private slots only, so these plain members are compiled but not run in the list
    // executable. Their definitions further down are unconditional, hence a declaration in both
    // branches: a new case must be added to each, as a slot in one and as a plain member in the
    // other. The macro must reach moc as well as the compiler, because moc decides from the same
    // condition which slots exist.
    void fillRuleDescription_data();
    void fillRuleDescription();
    void editorForm();
    void editorRows_data();
    void editorRows();
    void editorTypingAndSwitching();
    void editorOkChecks_data();
    void editorOkChecks();
    void editorBodies();
    void editorPrefill();
    void editorKeepsStoredValuesWhole();
    void aTimedOutAddIsFiledOnTheNextOk();
    void aLateStoredAddIsTakenUpByTheNextEditor();
#else
    void fillRuleDescription_data();
    void fillRuleDescription();
    void editorForm();
    void editorRows_data();
    void editorRows();
    void editorTypingAndSwitching();
    void editorOkChecks_data();
    void editorOkChecks();
    void editorBodies();
    void editorPrefill();
    void editorKeepsStoredValuesWhole();
    void aTimedOutAddIsFiledOnTheNextOk();
    void aLateStoredAddIsTakenUpByTheNextEditor();

private:
    void listOpening();
    void listAddEditDelete();
    void listFailedReplies_data();
    void listFailedReplies();
    void listReturnPressesTheFocusedButtonOrOk();
    void screenshots();
#endif

    // Both branches above end in a plain private section, so the helpers from here on do not
    // become slots and QtTest does not take them for tests.
    std::unique_ptr<RiskSettingDetailDialog> editor(const QString &code, const MRVRiskRule *rule = nullptr);
    static void pick(RiskSettingDetailDialog *editor, const QString &subtype);
    static void type(QLineEdit *edit, const QString &text);
    QString storedRule(qint64 id);
    static QTreeWidgetItem *categoryItem(QTreeWidget *tree, const QString &code);
    static void click(QTreeWidget *tree, QTreeWidgetItem *item);

    // Created in init() and destroyed in cleanup(), so counts of requests and rules start afresh
    // for each row. It owns the simulated server, so no dialog call may be made once it is gone.
    std::unique_ptr<RiskPeer> m_peer;
    // Title and text of each message box, joined by a space, in the order shown. A test that goes
    // through several steps clears it in between, since the comparisons are against the whole
    // list.
    QStringList m_boxes;
};

void TestRiskSettingDialogs::initTestCase()
{
    // The presenter stands in for the modal box: it records and answers Ok at once. With a real
    // box, each simulated click that leads to a message would block in the box's own event loop.
    MRVMessageBox::setPresenter([this](const MRVMessageBox::Box &box) {
        m_boxes << box.title + QLatin1Char(' ') + box.text;
        return QMessageBox::Ok;
    });
    MRVQuoteExchangeManager::getInstance()->setExchangeModel({{"SHFE", "上期所"}, {"CZCE", "郑商所"}});
    QList<MRVProductModel> products;
    // SHFE is given before CZCE, and rb before cu. The selection dialog shows them the other way
    // round in editorBodies(), so that test would notice if the dialog merely kept the order of
    // this list.
    for (const auto &p : QList<QStringList>{{"SHFE", "rb", "螺纹钢"}, {"SHFE", "cu", "铜"}, {"CZCE", "SR", "白糖"}}) {
        MRVProductModel m;
        m.m_exchangeID = p.at(0);
        m.m_productID = p.at(1);
        m.m_productName = p.at(2);
        m.m_priceTick = 1;
        products << m;
    }
    MRVQuoteProductManager::getInstance()->setProductModel(products);
}

void TestRiskSettingDialogs::cleanupTestCase()
{
    // The time-out is a process-wide static setting, which the tests with delayed replies shorten.
    Corvash::Http::HttpClient::setDefaultTimeoutMs(Corvash::Http::HttpClient::defaultTimeoutMs);
}

// A check that fails in init() makes QtTest skip the test function, so the tests can rely on a
// started server and a filled cache. Tests that add rules through the peer call reload() again,
// because the dialogs take categories and rules from the cache.
void TestRiskSettingDialogs::init()
{
    m_peer = std::make_unique<RiskPeer>();
    QVERIFY(m_peer->started);
    QVERIFY(m_peer->reload());
    m_boxes.clear();
}

void TestRiskSettingDialogs::cleanup()
{
    m_peer.reset();
}

// Opens the editor as the list does: without a rule it is the constructor for adding, with one it
// is the constructor that pre-fills for an edit. The category name and its templates come from the
// cache, so the peer must have been reloaded before. The dialog has no parent and belongs to the
// caller.
std::unique_ptr<RiskSettingDetailDialog> TestRiskSettingDialogs::editor(const QString &code, const MRVRiskRule *rule)
{
    const MRVRiskCategory category = MRVUserRiskManager::instance()->getRiskCategory(code);
    auto dialog = rule ? std::make_unique<RiskSettingDetailDialog>(code, category.name, category.templates, *rule, nullptr)
                       : std::make_unique<RiskSettingDetailDialog>(code, category.name, category.templates, nullptr);
    // isVisible() is false for every child of a window that was not shown, so the checks on
    // visible rows depend on this call.
    dialog->show();
    return dialog;
}

// Chooses a subtype through a real click on its radio button, so the editor's own switching code
// runs. The subtype is first looked up among all templates to find its category, then its position
// in that category gives the button: CDCS is button 0 and ZHKZ button 1 of category 3.
void TestRiskSettingDialogs::pick(RiskSettingDetailDialog *editor, const QString &subtype)
{
    // The fixture's subtypes are unique: the template names its category, whose order the buttons follow.
    for (const MRVRiskTemplate &t : MRVUserRiskManager::instance()->getRiskTemplates()) {
        if (t.actionSubtype != subtype)
            continue;
        const QList<MRVRiskTemplate> templates = MRVUserRiskManager::instance()->getRiskCategory(t.actionType).templates;
        for (int i = 0; i < templates.size(); ++i) {
            if (templates.at(i).actionSubtype == subtype)
                editor->subtypeButtons().value(i)->click();
        }
        return;
    }
    // QFAIL returns from this helper only. The calling test is marked as failed but runs on with
    // no subtype chosen.
    QFAIL(qPrintable("no subtype " + subtype));
}

// Replaces the content of a field as a user would, so length limits and input handling apply,
// which setText() would partly bypass. An empty text counts as ASCII and sends no keys, leaving
// the field cleared; the data rows with a missing parameter use this.
void TestRiskSettingDialogs::type(QLineEdit *edit, const QString &text)
{
    edit->clear();
    // Key clicks carry ASCII only; Chinese text is put in as an input method would.
    bool ascii = true;
    for (QChar c : text)
        ascii = ascii && c.unicode() < 128;
    if (ascii)
        QTest::keyClicks(edit, text);
    else
        edit->insert(text);
}

// Reads the rule straight from the database table, so a test sees what the server really stored
// and not what the dialog or the cache believes. An id without a row gives an empty string.
QString TestRiskSettingDialogs::storedRule(qint64 id)
{
    return m_peer->select(QStringLiteral("SELECT %1 FROM uc_risk_rule WHERE id = %2").arg(ruleColumns).arg(id)).value(0);
}

// The category code is kept in the item's user role, and an empty code asks for the root. A code
// that is not in the tree gives null, which click() must not be handed.
QTreeWidgetItem *TestRiskSettingDialogs::categoryItem(QTreeWidget *tree, const QString &code)
{
    QTreeWidgetItem *root = tree->topLevelItem(0);
    if (code.isEmpty())
        return root;
    for (int i = 0; i < root->childCount(); ++i) {
        if (root->child(i)->data(0, Qt::UserRole).toString() == code)
            return root->child(i);
    }
    return nullptr;
}

// Item views receive mouse events on their viewport, not on themselves. The item needs a visible
// rectangle, so the dialog must be shown and the root expanded before a category can be clicked.
void TestRiskSettingDialogs::click(QTreeWidget *tree, QTreeWidgetItem *item)
{
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
}

// The row with an empty value is what users see most: with the values "5" and "" the text
// "{1}和{2}" becomes "5和{2}". Both the editor's subtype buttons before typing and the list's names
// for a rule without a parameter rely on that.
void TestRiskSettingDialogs::fillRuleDescription_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("filled");
    QTest::newRow("one") << "低于{1}元" << QStringList{"10", "", "", ""} << "低于10元";
    QTest::newRow("twice") << "{1}到{1}" << QStringList{"5", "", "", ""} << "5到5";
    QTest::newRow("empty value leaves its placeholder") << "{1}和{2}" << QStringList{"5", "", "", ""} << "5和{2}";
    QTest::newRow("all four") << "{4}{3}{2}{1}" << QStringList{"a", "b", "c", "d"} << "dcba";
    QTest::newRow("case and braces are exact") << "{ 1}{1 }" << QStringList{"x", "", "", ""} << "{ 1}{1 }";
}

void TestRiskSettingDialogs::fillRuleDescription()
{
    QFETCH(QString, text);
    QFETCH(QStringList, values);
    QFETCH(QString, filled);
    QCOMPARE(RiskDialogParts::fillRuleDescription(text, values.at(0), values.at(1), values.at(2), values.at(3)), filled);
}

void TestRiskSettingDialogs::editorForm()
{
    auto dialog = editor("3");
    Ui::RiskSettingDetailDialog *ui = dialog->form();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("风控规则设定"));
    QCOMPARE(dialog->objectName(), QStringLiteral("RiskSettingDetailDialog"));
    QCOMPARE(ui->groupBox_2->title(), QStringLiteral("条件"));
    QCOMPARE(ui->groupBox->title(), QStringLiteral("执行"));
    QCOMPARE(ui->lblTimeTo->text(), QStringLiteral("～"));
    QCOMPARE(ui->tmrStart->displayFormat(), QStringLiteral("HH:mm:ss"));
    QCOMPARE(ui->tmrStart->time(), QTime(0, 0, 0));
    // Twelve characters is the limit for typing only. A longer stored value is still shown in
    // full, as editorKeepsStoredValuesWhole() checks.
    for (QLineEdit *e : {ui->edtParam1, ui->edtParam2, ui->edtParam3, ui->edtParam4})
        QCOMPARE(e->maxLength(), 12);
    QCOMPARE(ui->edtRiskRuleComment->maxLength(), 128);
    QCOMPARE(ui->edtRiskSendInterval->maxLength(), 3);
    // 32767 is the default of QLineEdit, so the percentage has no length limit of its own and its
    // range is left to the check on OK.
    QCOMPARE(ui->edtForceClosePercent->maxLength(), 32767);
    // The product field is filled through the selection dialog, and the interval becomes editable
    // only when its action is ticked. Tests therefore write products with setText() and tick the
    // notice before typing.
    QVERIFY(!ui->edtSelectedProduct->isEnabled());
    QVERIFY(!ui->edtRiskSendInterval->isEnabled());
    QVERIFY(ui->okButton->isDefault());
    // Before a subtype: the rows are hidden and the subtypes show their placeholders.
    QVERIFY(!ui->edtParam1->isVisible() && !ui->btnSelectProduct->isVisible() && !ui->tmrStart->isVisible());
    QVERIFY(!ui->chkForbidOpen->isVisible() && !ui->chkEnableForceClose->isVisible());
    QCOMPARE(dialog->subtypeButtons().size(), 2);
    // No value has been typed, so {1} stays in the text. The same button is checked again after
    // typing and after a switch in editorTypingAndSwitching().
    QCOMPARE(dialog->subtypeButtons().at(0)->text(), QStringLiteral("撤单次数超过{1}次时"));
    // A parameter reads as every number box reads a whole number: a key that cannot belong to it
    // stays (OK refuses it), full-width digits are ASCII.
    pick(dialog.get(), "ZHKZ");
    // Letter, minus and space all stay where they were typed. If they were dropped, the field
    // would show 123, a number the user never entered, and OK would accept it.
    QTest::keyClicks(ui->edtParam1, QStringLiteral("1a-2 3"));
    QCOMPARE(ui->edtParam1->text(), QStringLiteral("1a-2 3"));
    ui->edtParam2->setFocus();
    typeAsAUser(ui->edtParam2, QStringLiteral("１２"));
    QCOMPARE(ui->edtParam2->text(), QStringLiteral("12"));
    // Cancel rejects without a check or a call.
    QTest::mouseClick(ui->cancelButton, Qt::LeftButton);
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QVERIFY(m_boxes.isEmpty());
    QCOMPARE(m_peer->count("POST riskrule"), 0);
}

// The column "params" lists the numbers of the visible parameter rows, so "1234" means all four
// and "1" the first only. "actions" lists the visible actions in the order in which editorRows()
// looks at them, not the order of the screen.
void TestRiskSettingDialogs::editorRows_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("subtype");
    QTest::addColumn<QString>("params");
    QTest::addColumn<bool>("product");
    QTest::addColumn<bool>("time");
    QTest::addColumn<QString>("actions");
    QTest::addColumn<QString>("explain");
    QTest::newRow("parameter and three actions") << "1" << "DSQP" << "1" << false << false
                                                 << "OPENDENY,SENDRISK,FORCECLOSE" << "按动态权益控制开仓与强平";
    QTest::newRow("time row") << "1" << "RZKS" << "1" << false << true << "OPENDENY,CLOSEDENY"
                              << "按当日亏损比例控制交易";
    QTest::newRow("product and time, slots 1 and 4") << "2" << "CCSX" << "1" << true << true
                                                     << "OPENDENY,FORCECLOSE" << "限制单品种持仓";
    QTest::newRow("every row") << "3" << "ZHKZ" << "1234" << true << true << "OPENDENY,CLOSEDENY,SENDRISK,FORCECLOSE"
                               << "综合控制报撤单频率，可选全部四种执行动作";
}

// Each group of widgets is checked as a unit: a label must appear and vanish with its field. The
// visible groups are then turned into the same compact strings as the data columns, so that one
// comparison covers both missing and surplus rows.
void TestRiskSettingDialogs::editorRows()
{
    QFETCH(QString, code);
    QFETCH(QString, subtype);
    QFETCH(QString, params);
    QFETCH(bool, product);
    QFETCH(bool, time);
    QFETCH(QString, actions);
    QFETCH(QString, explain);

    auto dialog = editor(code);
    Ui::RiskSettingDetailDialog *ui = dialog->form();
    pick(dialog.get(), subtype);
    QString shownParams;
    QLabel *labels[4] = {ui->lblParam1, ui->lblParam2, ui->lblParam3, ui->lblParam4};
    QLineEdit *edits[4] = {ui->edtParam1, ui->edtParam2, ui->edtParam3, ui->edtParam4};
    for (int n = 0; n < 4; ++n) {
        // Compared before the number is recorded, so a label left behind without its field is
        // reported even where the list of fields is right.
        QCOMPARE(labels[n]->isVisible(), edits[n]->isVisible());
        if (edits[n]->isVisible())
            shownParams += QString::number(n + 1);
    }
    QCOMPARE(shownParams, params);
    // The casts give the list one element type; a range over mixed widget pointers would not
    // compile.
    for (QWidget *w : {static_cast<QWidget *>(ui->lblProduct), static_cast<QWidget *>(ui->edtSelectedProduct),
                       static_cast<QWidget *>(ui->btnSelectProduct)})
        QCOMPARE(w->isVisible(), product);
    for (QWidget *w : {static_cast<QWidget *>(ui->lblValidTime), static_cast<QWidget *>(ui->tmrStart),
                       static_cast<QWidget *>(ui->lblTimeTo), static_cast<QWidget *>(ui->tmrEnd),
                       static_cast<QWidget *>(ui->chkValidAllDay)})
        QCOMPARE(w->isVisible(), time);
    QStringList shownActions;
    if (ui->chkForbidOpen->isVisible())
        shownActions << "OPENDENY";
    if (ui->chkForbidClose->isVisible())
        shownActions << "CLOSEDENY";
    if (ui->chkRiskSend->isVisible()) {
        // The tick box stands for its whole row here: the interval and both texts around it must
        // be visible with it.
        QVERIFY(ui->lblRiskSend1->isVisible() && ui->edtRiskSendInterval->isVisible() && ui->lblRiskSend2->isVisible());
        shownActions << "SENDRISK";
    }
    if (ui->chkEnableForceClose->isVisible()) {
        QVERIFY(ui->lblForceClose1->isVisible() && ui->edtForceClosePercent->isVisible());
        shownActions << "FORCECLOSE";
    }
    QCOMPARE(shownActions.join(','), actions);
    QCOMPARE(ui->lblExplain->text(), explain);
}

void TestRiskSettingDialogs::editorTypingAndSwitching()
{
    auto dialog = editor("3");
    Ui::RiskSettingDetailDialog *ui = dialog->form();
    pick(dialog.get(), "ZHKZ");
    QTest::keyClicks(ui->edtParam1, "5");
    QTest::keyClicks(ui->edtParam2, "7");
    // Every subtype's text follows the typed values, the unchosen one too.
    QCOMPARE(dialog->subtypeButtons().at(0)->text(), QStringLiteral("撤单次数超过5次时"));
    // The template has four placeholders. With 5 and 7 typed, {1} and {2} are replaced while {3}
    // and {4} stay, since their fields are still empty.
    QCOMPARE(dialog->subtypeButtons().at(1)->text(), QStringLiteral("5秒内报单超过7笔或撤单超过{3}笔且成交少于{4}手时"));
    type(ui->edtRiskRuleComment, "名称");
    ui->edtSelectedProduct->setText("rb");
    ui->tmrStart->setTime(QTime(9, 0));
    ui->chkForbidOpen->click();
    ui->chkRiskSend->click();
    QVERIFY(ui->edtRiskSendInterval->isEnabled());
    QTest::keyClicks(ui->edtRiskSendInterval, "15");
    // Ticking all day sets the start back to 00:00 and locks both times, and unticking only
    // unlocks them. That is why 9:00 is set a second time below, before the switch that has to
    // keep it.
    ui->chkValidAllDay->click();
    QCOMPARE(ui->tmrStart->time(), QTime(0, 0));
    QVERIFY(!ui->tmrStart->isEnabled() && !ui->tmrEnd->isEnabled());
    ui->chkValidAllDay->click();
    QVERIFY(ui->tmrStart->isEnabled());
    ui->tmrStart->setTime(QTime(9, 0));

    // Switching clears parameters, products and actions; comment and times stay.
    pick(dialog.get(), "CDCS");
    QVERIFY(ui->edtParam1->text().isEmpty() && ui->edtParam2->text().isEmpty());
    QVERIFY(ui->edtSelectedProduct->text().isEmpty());
    QVERIFY(!ui->chkForbidOpen->isChecked() && !ui->chkRiskSend->isChecked());
    // Clearing the tick alone would not do: an interval left behind as 15 would turn up again as
    // soon as the action is ticked for the new subtype.
    QVERIFY(ui->edtRiskSendInterval->text().isEmpty() && !ui->edtRiskSendInterval->isEnabled());
    QCOMPARE(ui->edtRiskRuleComment->text(), QStringLiteral("名称"));
    QCOMPARE(ui->tmrStart->time(), QTime(9, 0));
    QCOMPARE(dialog->subtypeButtons().at(0)->text(), QStringLiteral("撤单次数超过{1}次时"));
    // Clicking the chosen subtype again clears nothing.
    QTest::keyClicks(ui->edtParam1, "3");
    // The click reaches a radio button that is already checked. If the editor reset its rows on
    // every click and not on a change, the 3 typed above would be lost.
    pick(dialog.get(), "CDCS");
    QCOMPARE(ui->edtParam1->text(), QStringLiteral("3"));
}

// Each row is one press of OK. An empty "box" means that the rule must be stored; any other text
// is the single message that must stop it before a request is sent.
void TestRiskSettingDialogs::editorOkChecks_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("subtype"); // empty: none chosen
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QString>("notice"); // "-": not ticked
    QTest::addColumn<QString>("percent"); // "-": not ticked
    QTest::addColumn<QString>("box"); // empty: stored

    // The dash keeps an action that is not ticked apart from one that is ticked with nothing
    // typed, which is the empty string and leads to a message of its own.
    const QString no = QStringLiteral("-");
    const QStringList four{"1", "2", "3", "4"};
    QTest::newRow("no subtype") << "3" << "" << QStringList() << no << no << "选择风控 请选择具体风控项目";
    QTest::newRow("parameter 1") << "3" << "ZHKZ" << QStringList{"", "2", "3", "4"} << no << no << "输入参数 请输入参数1";
    QTest::newRow("parameter 2") << "3" << "ZHKZ" << QStringList{"1", "", "3", "4"} << no << no << "输入参数 请输入参数2";
    QTest::newRow("parameter 3") << "3" << "ZHKZ" << QStringList{"1", "2", "", "4"} << no << no << "输入参数 请输入参数3";
    QTest::newRow("parameter 4") << "3" << "ZHKZ" << QStringList{"1", "2", "3", ""} << no << no << "输入参数 请输入参数4";
    // 2147483647 is the largest signed 32-bit number, so this value is the first one refused and
    // the next row the last one accepted. The refusal uses the same words as a missing parameter.
    QTest::newRow("beyond 32 bits") << "3" << "ZHKZ" << QStringList{"2147483648", "2", "3", "4"} << no << no
                                    << "输入参数 请输入参数1";
    QTest::newRow("largest 32-bit value") << "3" << "ZHKZ" << QStringList{"2147483647", "2", "3", "4"} << no << no << "";
    QTest::newRow("a single digit") << "1" << "DSQP" << QStringList{"7"} << no << no << "";
    // In category DSQP parameter 1 is a time written HHMM. The length is checked first, with its
    // own message, then hour and minute: 2400 fails on the hour, 1260 on the minute, while 0000
    // and 2359 are the two ends that pass.
    QTest::newRow("time of 3 digits") << "DSQP" << "DSPC" << QStringList{"930"} << no << no
                                      << "输入参数有误 请输入4位正确格式的时间参数1";
    QTest::newRow("time of 5 digits") << "DSQP" << "DSPC" << QStringList{"09300"} << no << no
                                      << "输入参数有误 请输入4位正确格式的时间参数1";
    QTest::newRow("hour 24") << "DSQP" << "DSPC" << QStringList{"2400"} << no << no
                             << "输入参数有误 请输入正确格式的时间参数1";
    QTest::newRow("minute 60") << "DSQP" << "DSPC" << QStringList{"1260"} << no << no
                               << "输入参数有误 请输入正确格式的时间参数1";
    QTest::newRow("2359") << "DSQP" << "DSPC" << QStringList{"2359"} << no << no << "";
    QTest::newRow("0000") << "DSQP" << "DSPC" << QStringList{"0000"} << no << no << "";
    // DSQP is both a category code and the name of a subtype in category 1. The time rule depends
    // on the category, so 930 is an ordinary number here although it has three digits.
    QTest::newRow("same subtype name outside DSQP is no time") << "1" << "DSQP" << QStringList{"930"} << no << no << "";
    // An empty interval and a zero give different messages: the first is no number at all, the
    // second is a number outside the range.
    QTest::newRow("notice empty") << "3" << "ZHKZ" << four << "" << no << "输入参数 请输入正确的风险通知时间";
    QTest::newRow("notice 0") << "3" << "ZHKZ" << four << "0" << no << "输入参数 风险通知时间需要大于0分钟";
    QTest::newRow("notice 999") << "3" << "ZHKZ" << four << "999" << no << "";
    // The field takes three characters, so the fourth key has no effect and typing 1000 leaves
    // 100. That is the value stored, and it passes the check.
    QTest::newRow("notice 1000 stops at 999") << "3" << "ZHKZ" << four << "1000" << no << "";
    QTest::newRow("forced close 0") << "3" << "ZHKZ" << four << no << "0" << "输入参数 强平百分比需要大于0小于等于100";
    QTest::newRow("forced close empty") << "3" << "ZHKZ" << four << no << "" << "输入参数 请输入正确的强平百分比";
    QTest::newRow("forced close 1") << "3" << "ZHKZ" << four << no << "1" << "";
    QTest::newRow("forced close 100") << "3" << "ZHKZ" << four << no << "100" << "";
    // The range runs from 1 to 100 inclusive; with 0, 1, 100 and 101 both sides of each limit are
    // covered.
    QTest::newRow("forced close 101") << "3" << "ZHKZ" << four << no << "101" << "输入参数 强平百分比需要大于0小于等于100";
    // A key that is no part of a whole number is kept and refused, never dropped to join the digits.
    QTest::newRow("parameter with an exponent") << "3" << "ZHKZ" << QStringList{"1e3", "2", "3", "4"} << no << no
                                                << "输入参数 请输入参数1";
    QTest::newRow("parameter with a comma") << "3" << "ZHKZ" << QStringList{"1", "1,000", "3", "4"} << no << no
                                            << "输入参数 请输入参数2";
    QTest::newRow("notice with an exponent") << "3" << "ZHKZ" << four << "1e2" << no << "输入参数 请输入正确的风险通知时间";
    QTest::newRow("forced close with an exponent") << "3" << "ZHKZ" << four << no << "5e1"
                                                   << "输入参数 请输入正确的强平百分比";
    // A rule need not do anything: with none of the actions ticked it is stored with empty slots.
    QTest::newRow("no action at all") << "2" << "CCSX" << QStringList{"2"} << no << no << "";
}

void TestRiskSettingDialogs::editorOkChecks()
{
    QFETCH(QString, code);
    QFETCH(QString, subtype);
    QFETCH(QStringList, params);
    QFETCH(QString, notice);
    QFETCH(QString, percent);
    QFETCH(QString, box);

    auto dialog = editor(code);
    Ui::RiskSettingDetailDialog *ui = dialog->form();
    if (!subtype.isEmpty())
        pick(dialog.get(), subtype);
    QLineEdit *edits[4] = {ui->edtParam1, ui->edtParam2, ui->edtParam3, ui->edtParam4};
    for (int n = 0; n < params.size(); ++n)
        type(edits[n], params.at(n));
    if (notice != "-") {
        // The tick has to come first, because the interval field is disabled until then and would
        // ignore the keys.
        ui->chkRiskSend->click();
        QTest::keyClicks(ui->edtRiskSendInterval, notice);
    }
    if (percent != "-") {
        ui->chkEnableForceClose->click();
        QTest::keyClicks(ui->edtForceClosePercent, percent);
    }
    QTest::mouseClick(ui->okButton, Qt::LeftButton);
    // With no box shown the join gives an empty string, which equals the empty "box" of the rows
    // that must succeed.
    QCOMPARE(m_boxes.join('|'), box);
    if (box.isEmpty()) {
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(m_peer->count("POST riskrule/add"), 1);
        // This is the rule as the server returned it, with the id it was given, not a copy of what
        // the form sent.
        const MRVRiskRule stored = dialog->m_addRiskRuleResult.data;
        QVERIFY(stored.id > 0);
        QCOMPARE(stored.actionType, code);
        QCOMPARE(stored.param1Value, params.value(0));
        // Joining slots 2 and 3 makes the check independent of which of them a template uses for
        // the notice; the unused one adds nothing. For the input 1000 the expected text is
        // "SENDRISK100", as left(3) repeats the cut made by the field.
        if (notice != "-")
            QCOMPARE(stored.action2Code + stored.action2Param + stored.action3Code + stored.action3Param,
                     QStringLiteral("SENDRISK") + notice.left(3));
    } else {
        QVERIFY(dialog->isVisible());
        QCOMPARE(m_peer->count("POST riskrule"), 0);
        // The result keeps its starting value of -1 as long as no add was made, so this shows the
        // check stopped OK before the call.
        QCOMPARE(dialog->m_addRiskRuleResult.statusCode, -1);
    }
}

void TestRiskSettingDialogs::editorBodies()
{
    // A new rule of every row: products picked exchange by exchange, all day, all four actions.
    auto dialog = editor("3");
    Ui::RiskSettingDetailDialog *ui = dialog->form();
    pick(dialog.get(), "ZHKZ");
    type(ui->edtParam1, "10");
    // The leading zero has to survive: parameters are kept as text, and 020 must reach the table
    // and come back into the form unchanged.
    type(ui->edtParam2, "020");
    type(ui->edtParam3, "30");
    type(ui->edtParam4, "40");
    type(ui->edtRiskRuleComment, "  综合规则 ");
    // The handler has to be set up before the button is clicked, because the click runs the
    // selection dialog's event loop and returns only when that dialog has closed.
    onModal<ProductSelectDialog>([](ProductSelectDialog *select) {
        select->exchangeClicked(select->form()->treeExchange->topLevelItem(0)->child(1), 0); // SHFE
        select->findChildren<QCheckBox *>().value(0)->click(); // cu
        select->findChildren<QCheckBox *>().value(1)->click(); // rb
        select->exchangeClicked(select->form()->treeExchange->topLevelItem(0)->child(0), 0); // CZCE
        select->findChildren<QCheckBox *>().value(0)->click(); // SR
        select->form()->okButton->click();
    });
    QTest::mouseClick(ui->btnSelectProduct, Qt::LeftButton);
    // The products were ticked as cu, rb, SR across two exchanges. Changing the exchange keeps
    // earlier ticks, and the result has a fixed order that does not follow the order of clicking.
    QCOMPARE(ui->edtSelectedProduct->text(), QStringLiteral("SR,cu,rb"));
    // A cancelled selection leaves the field.
    onModal<ProductSelectDialog>([](ProductSelectDialog *select) {
        // Everything is unticked before the cancel, so the field would become empty if the dialog
        // passed its state on regardless of how it was closed.
        select->form()->btnClearAll->click();
        select->reject();
    });
    QTest::mouseClick(ui->btnSelectProduct, Qt::LeftButton);
    QCOMPARE(ui->edtSelectedProduct->text(), QStringLiteral("SR,cu,rb"));
    // A start of 9:00 is set first so that the stored 00:00:00-00:00:00 proves that the tick
    // replaced it.
    ui->tmrStart->setTime(QTime(9, 0));
    ui->chkValidAllDay->click();
    for (QCheckBox *b : {ui->chkForbidOpen, ui->chkForbidClose, ui->chkRiskSend, ui->chkEnableForceClose})
        b->click();
    QTest::keyClicks(ui->edtRiskSendInterval, "5");
    QTest::keyClicks(ui->edtForceClosePercent, "50");
    QTest::mouseClick(ui->okButton, Qt::LeftButton);
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join('|')));
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    // The copy from the server's reply is what the list would hand to the editor for an edit; both
    // edits below start from it and share its id.
    const MRVRiskRule added = dialog->m_addRiskRuleResult.data;
    QCOMPARE(added.userId, m_peer->userId);
    // The comment was typed with spaces around it and is stored without them. Codes and parameters
    // of the four actions alternate, so the empty fields after OPENDENY and CLOSEDENY are the
    // parameters those two do not have.
    QCOMPARE(storedRule(added.id), QStringLiteral("3|ZHKZ|综合规则|10|020|30|40|SR,cu,rb|00:00:00-00:00:00|OPENDENY||"
                                                  "CLOSEDENY||SENDRISK|5|FORCECLOSE|50|1"));

    // The edit: the form filled from the stored rule, then a time window and one action fewer.
    auto edit = editor("3", &added);
    ui = edit->form();
    QCOMPARE(edit->subtypeButtons().at(1)->isChecked(), true);
    QCOMPARE(ui->edtParam2->text(), QStringLiteral("020"));
    QCOMPARE(edit->subtypeButtons().at(1)->text(), QStringLiteral("10秒内报单超过020笔或撤单超过30笔且成交少于40手时"));
    QCOMPARE(ui->edtRiskRuleComment->text(), QStringLiteral("综合规则"));
    QCOMPARE(ui->edtSelectedProduct->text(), QStringLiteral("SR,cu,rb"));
    // The stored 00:00:00-00:00:00 does not tick the box again, so the times stay open for
    // editing. The unchanged OK that follows must still write the same range.
    QVERIFY(!ui->chkValidAllDay->isChecked());
    QVERIFY(ui->chkForbidOpen->isChecked() && ui->chkForbidClose->isChecked());
    QVERIFY(ui->chkRiskSend->isChecked() && ui->edtRiskSendInterval->isEnabled());
    QCOMPARE(ui->edtRiskSendInterval->text(), QStringLiteral("5"));
    QCOMPARE(ui->edtForceClosePercent->text(), QStringLiteral("50"));
    // Unchanged, OK stores the same rule again.
    QTest::mouseClick(ui->okButton, Qt::LeftButton);
    QCOMPARE(edit->result(), int(QDialog::Accepted));
    QCOMPARE(m_peer->count("PUT riskrule/update"), 1);
    QCOMPARE(edit->m_updateRiskRuleResult.data.id, added.id);
    QCOMPARE(storedRule(added.id), QStringLiteral("3|ZHKZ|综合规则|10|020|30|40|SR,cu,rb|00:00:00-00:00:00|OPENDENY||"
                                                  "CLOSEDENY||SENDRISK|5|FORCECLOSE|50|1"));
    auto again = editor("3", &added);
    ui = again->form();
    // The window runs past midnight, from 21:00 to 02:30. A start later than the end is accepted
    // and stored as entered.
    ui->tmrStart->setTime(QTime(21, 0));
    ui->tmrEnd->setTime(QTime(2, 30));
    // This click unticks the action. Its slot 2 becomes empty while the notice stays in slot 3 and
    // the forced close in slot 4: later actions do not move up.
    ui->chkForbidClose->click();
    QTest::mouseClick(ui->okButton, Qt::LeftButton);
    QCOMPARE(again->result(), int(QDialog::Accepted));
    QCOMPARE(storedRule(added.id), QStringLiteral("3|ZHKZ|综合规则|10|020|30|40|SR,cu,rb|21:00:00-02:30:00|OPENDENY||"
                                                  "||SENDRISK|5|FORCECLOSE|50|1"));

    // Actions go to their template's slots: CCSX offers slots 1 and 4 only.
    auto slotted = editor("2");
    ui = slotted->form();
    pick(slotted.get(), "CCSX");
    type(ui->edtParam1, "2");
    ui->chkForbidOpen->click();
    ui->chkEnableForceClose->click();
    QTest::keyClicks(ui->edtForceClosePercent, "100");
    QTest::mouseClick(ui->okButton, Qt::LeftButton);
    QCOMPARE(slotted->result(), int(QDialog::Accepted));
    // Untouched times give the all-day value; no product chosen sends an empty one.
    QCOMPARE(storedRule(slotted->m_addRiskRuleResult.data.id),
             QStringLiteral("2|CCSX||2|||||00:00:00-00:00:00|OPENDENY||||||FORCECLOSE|100|1"));
    QVERIFY(m_boxes.isEmpty());
}

// A stored value longer than what the form lets one type (a comment of 150 characters, a notice
// every 1440 minutes, a limit written with 13 digits) comes back whole after an OK with nothing
// touched, and the comment can still be extended.
void TestRiskSettingDialogs::editorKeepsStoredValuesWhole()
{
    // The rule is sent past the form, since the form would not let anyone type it: 150 characters
    // against a limit of 128, four digits against three, 13 characters against twelve. The space
    // in " 50" must come back as well.
    MRVRiskRule r;
    r.userId = m_peer->userId;
    r.actionType = "1";
    r.actionSubtype = "DSQP";
    r.comment = QString(150, QLatin1Char('c'));
    r.param1Value = "0000000050000";
    r.action1Code = "OPENDENY";
    r.action2Code = "SENDRISK";
    r.action2Param = "1440";
    r.action3Code = "FORCECLOSE";
    r.action3Param = " 50";
    const qint64 id = MRVHttpRisk::addRiskRule(r, m_peer->token).data.id;
    QVERIFY(id > 0);
    QVERIFY(m_peer->reload());
    // Taken before the editor opens, so that the comparison after OK is with what the server had
    // made of the rule and not with the values sent above.
    const QString stored = storedRule(id);
    MRVRiskRule cached;
    for (const MRVRiskRule &c : MRVUserRiskManager::instance()->getRiskRules())
        if (c.id == id)
            cached = c;

    auto dialog = editor("1", &cached);
    Ui::RiskSettingDetailDialog *ui = dialog->form();
    // QLineEdit cuts a text set from code to its maximum length as well. With the typing limits
    // left in place, these three fields would show shortened values and OK would store them.
    QCOMPARE(ui->edtRiskRuleComment->text(), r.comment);
    QCOMPARE(ui->edtRiskSendInterval->text(), QStringLiteral("1440"));
    QCOMPARE(ui->edtParam1->text(), r.param1Value);
    QTest::mouseClick(ui->okButton, Qt::LeftButton);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(storedRule(id), stored);

    cached = dialog->m_updateRiskRuleResult.data;
    auto again = editor("1", &cached);
    ui = again->form();
    // The cursor is put at the end without a selection, so the keys append. The result has 152
    // characters, which shows that the typing limit of 128 does not hold back a comment already
    // beyond it.
    ui->edtRiskRuleComment->setFocus();
    ui->edtRiskRuleComment->end(false);
    QTest::keyClicks(ui->edtRiskRuleComment, "de");
    QTest::mouseClick(ui->okButton, Qt::LeftButton);
    QCOMPARE(again->result(), int(QDialog::Accepted));
    QCOMPARE(m_peer->select(QStringLiteral("SELECT comment FROM uc_risk_rule WHERE id = %1").arg(id)),
             QStringList{r.comment + "de"});
}

void TestRiskSettingDialogs::editorPrefill()
{
    // Stored without "-": the missing end is midnight, and OK writes both.
    const qint64 noDash = m_peer->addRule("1", "RZKS", "5", "无分隔", "09:30:00");
    QVERIFY(noDash > 0);
    // A subtype the category no longer offers.
    const qint64 gone = m_peer->addRule("3", "GONE", "9", "旧规则");
    QVERIFY(gone > 0);
    QVERIFY(m_peer->reload());
    const QList<MRVRiskRule> rules = MRVUserRiskManager::instance()->getRiskRules();
    MRVRiskRule first;
    MRVRiskRule second;
    // Sorts the rules by id into two variables. Everything that is not the first rule lands in the
    // second, which is right only because exactly two were added.
    for (const MRVRiskRule &r : rules)
        (r.id == noDash ? first : second) = r;

    auto dialog = editor("1", &first);
    Ui::RiskSettingDetailDialog *ui = dialog->form();
    QCOMPARE(ui->tmrStart->time(), QTime(9, 30));
    QCOMPARE(ui->tmrEnd->time(), QTime(0, 0));
    QCOMPARE(ui->edtParam1->text(), QStringLiteral("5"));
    QTest::mouseClick(ui->okButton, Qt::LeftButton);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(storedRule(noDash), QStringLiteral("1|RZKS|无分隔|5|||||09:30:00-00:00:00|||||||||1"));

    auto orphan = editor("3", &second);
    ui = orphan->form();
    // No template fits the stored subtype, so nothing is chosen, the rows stay hidden and even the
    // comment is left blank. OK then refuses just as for a new rule without a subtype.
    for (QRadioButton *b : orphan->subtypeButtons())
        QVERIFY(!b->isChecked());
    QVERIFY(!ui->edtParam1->isVisible());
    QVERIFY(ui->edtRiskRuleComment->text().isEmpty());
    QTest::mouseClick(ui->okButton, Qt::LeftButton);
    QCOMPARE(m_boxes.join('|'), QStringLiteral("选择风控 请选择具体风控项目"));
    pick(orphan.get(), "CDCS");
    type(ui->edtParam1, "3");
    QTest::mouseClick(ui->okButton, Qt::LeftButton);
    QCOMPARE(orphan->result(), int(QDialog::Accepted));
    // The editor stays in edit mode although it could not pre-fill: after a new choice the rule is
    // updated under its old id and owner, not added as another one.
    QCOMPARE(orphan->m_updateRiskRuleResult.data.id, gone);
    QCOMPARE(orphan->m_updateRiskRuleResult.data.userId, m_peer->userId);
    // The old comment is gone, because the form held an empty one. Thirteen empty fields lie
    // between the parameter 3 and the final 1, the time condition among them, so no all-day value
    // is written here.
    QCOMPARE(storedRule(gone), QStringLiteral("3|CDCS||3||||||||||||||1"));
}

void TestRiskSettingDialogs::listOpening()
{
    // The three rules give the three kinds of row: a complete name, a name with its placeholder
    // left in, and a row without cells because no template matches.
    QVERIFY(m_peer->addRule("1", "DSQP", "10", "一") > 0);
    QVERIFY(m_peer->addRule("1", "RZKS", "", "二") > 0);
    QVERIFY(m_peer->addRule("1", "NOPE", "1", "无模板") > 0);
    QVERIFY(m_peer->reload());
    RiskSettingMainDialog dialog(MRVMasterDataManager::instance()->getRiskCategories(), nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    Ui::RiskSettingMainDialog *ui = dialog.form();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("风险控制设置"));
    QCOMPARE(dialog.size(), QSize(886, 698));
    QTreeWidget *tree = ui->trvRiskCategory;
    QVERIFY(tree->isHeaderHidden());
    QCOMPARE(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *root = tree->topLevelItem(0);
    QCOMPARE(root->text(0), QStringLiteral("风控类型"));
    QVERIFY(root->isExpanded());
    QStringList names;
    for (int i = 0; i < root->childCount(); ++i)
        names << root->child(i)->text(0) + ':' + root->child(i)->data(0, Qt::UserRole).toString();
    QCOMPARE(names.join(' '), QStringLiteral("资金风控:1 持仓风控:2 交易风控:3 定时强平:DSQP"));
    QTableWidget *table = ui->tblRiskRuleDetail;
    QCOMPARE(table->columnCount(), 2);
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("名称"));
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("备注"));
    QVERIFY(table->horizontalHeaderItem(0)->font().bold());
    QCOMPARE(table->rowCount(), 0);
    QCOMPARE(table->focusPolicy(), Qt::NoFocus);
    QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);

    // With nothing chosen, each button must stop at its message. Had one of them opened the
    // editor, the click would not have returned.
    for (QPushButton *b : {ui->addButton, ui->updateButton, ui->deleteButton})
        QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(m_boxes, QStringList({"选择风控类型 请选择添加的风控类型", "选择编辑对象 请选择想要编辑的风控规则",
                                   "选择删除对象 请选择想要删除的风控规则"}));
    m_boxes.clear();

    click(tree, categoryItem(tree, "1"));
    QCOMPARE(rows(table), QStringList({"动态权益低于10元时|一", "当日亏损超过{1}%时|二", "-|-"}));
    // The same category again keeps the table and its selection; the keyboard switches nothing.
    table->selectRow(1);
    // If the second click rebuilt the table, the selection made just before would be lost.
    click(tree, categoryItem(tree, "1"));
    QCOMPARE(table->selectedItems().value(0)->row(), 1);
    tree->setCurrentItem(categoryItem(tree, "1"));
    // The key moves the current item on to category 2, but the table keeps the three rows of
    // category 1, because it follows mouse clicks and not the current item.
    QTest::keyClick(tree, Qt::Key_Down);
    QCOMPARE(rows(table).size(), 3);
    // The row of a rule without template has no cells: nothing to edit or delete.
    table->clearSelection();
    // The row can be selected, yet selectedItems() lists only cells that have an item. It is
    // therefore empty and both buttons behave as if nothing were selected.
    table->selectRow(2);
    QTest::mouseClick(ui->updateButton, Qt::LeftButton);
    QTest::mouseClick(ui->deleteButton, Qt::LeftButton);
    QCOMPARE(m_boxes, QStringList({"选择编辑对象 请选择想要编辑的风控规则", "选择删除对象 请选择想要删除的风控规则"}));
    m_boxes.clear();
    // The root empties the table and refuses an add.
    click(tree, root);
    // The table had three rows until this click, so an old list under the root would be noticed.
    // Adding is refused because the root has no category code to add to.
    QCOMPARE(table->rowCount(), 0);
    QTest::mouseClick(ui->addButton, Qt::LeftButton);
    QCOMPARE(m_boxes, QStringList({"选择风控类型 请选择添加的风控类型"}));
    QCOMPARE(m_peer->count("DELETE"), 0);
}

void TestRiskSettingDialogs::listAddEditDelete()
{
    QVERIFY(m_peer->addRule("1", "DSQP", "10", "一") > 0);
    QVERIFY(m_peer->addRule("1", "RZKS", "3", "二") > 0);
    QVERIFY(m_peer->reload());
    // The preparation above has already used the server. Without clearing the log, the check at
    // the end that the dialog made no GET could not be trusted.
    m_peer->server.clearRequestLog();
    RiskSettingMainDialog dialog(MRVMasterDataManager::instance()->getRiskCategories(), nullptr);
    dialog.show();
    Ui::RiskSettingMainDialog *ui = dialog.form();
    QTableWidget *table = ui->tblRiskRuleDetail;
    click(ui->trvRiskCategory, categoryItem(ui->trvRiskCategory, "1"));
    MRVUserRiskManager *cache = MRVUserRiskManager::instance();

    // Set up before the click on add, which blocks until the handler has closed the editor. The
    // same order is needed for the edit and the cancelled add below.
    onModal<RiskSettingDetailDialog>([](RiskSettingDetailDialog *editor) {
        editor->subtypeButtons().at(0)->click();
        QTest::keyClicks(editor->form()->edtParam1, "500");
        editor->form()->edtRiskRuleComment->insert("新");
        editor->form()->okButton->click();
    });
    QTest::mouseClick(ui->addButton, Qt::LeftButton);
    QCOMPARE(m_boxes, QStringList({"添加风控规则 添加成功"}));
    // The new rule comes last in both table and cache, although its name belongs with the first
    // one: the rows follow the order of the rules and are not grouped by subtype.
    QCOMPARE(rows(table), QStringList({"动态权益低于10元时|一", "当日亏损超过3%时|二", "动态权益低于500元时|新"}));
    QCOMPARE(ruleComments(cache->getRiskCategory("1").rules), QStringList({"一", "二", "新"}));
    // No row stays selected after an add, so an edit or delete that follows needs a fresh choice
    // and cannot hit a row selected earlier.
    QVERIFY(table->selectedItems().isEmpty());

    m_boxes.clear();
    table->selectRow(0);
    onModal<RiskSettingDetailDialog>([](RiskSettingDetailDialog *editor) {
        QCOMPARE(editor->form()->edtParam1->text(), QStringLiteral("10"));
        editor->form()->edtParam1->clear();
        QTest::keyClicks(editor->form()->edtParam1, "20");
        editor->form()->okButton->click();
    });
    QTest::mouseClick(ui->updateButton, Qt::LeftButton);
    QCOMPARE(m_boxes, QStringList({"修改风控规则 修改成功"}));
    QCOMPARE(rows(table).value(0), QStringLiteral("动态权益低于20元时|一"));
    QCOMPARE(cache->getRiskCategory("1").rules.value(0).param1Value, QStringLiteral("20"));

    // A cancelled editor changes nothing and shows nothing.
    m_boxes.clear();
    onModal<RiskSettingDetailDialog>([](RiskSettingDetailDialog *editor) { editor->reject(); });
    QTest::mouseClick(ui->addButton, Qt::LeftButton);
    QVERIFY(m_boxes.isEmpty());
    QCOMPARE(table->rowCount(), 3);

    // The id has to be read now: once the rule is deleted, the cache no longer holds it, and it is
    // needed both for the query and for the expected request path.
    const qint64 second = cache->getRiskCategory("1").rules.value(1).id;
    table->selectRow(1);
    QTest::mouseClick(ui->deleteButton, Qt::LeftButton);
    QCOMPARE(m_boxes, QStringList({"删除风控规则 删除成功"}));
    QCOMPARE(rows(table), QStringList({"动态权益低于20元时|一", "动态权益低于500元时|新"}));
    // The whole cache is checked here, not just the category, so a rule left in one of the two
    // views would be found.
    QCOMPARE(ruleComments(cache->getRiskRules()), QStringList({"一", "新"}));
    QVERIFY(m_peer->select(QStringLiteral("SELECT id FROM uc_risk_rule WHERE id = %1").arg(second)).isEmpty());
    // One call per change; the dialog never reads the rules again.
    QCOMPARE(m_peer->count("POST riskrule/add"), 1);
    QCOMPARE(m_peer->count("PUT riskrule/update"), 1);
    QCOMPARE(m_peer->count("DELETE riskrule/delete/" + QString::number(second)), 1);
    QCOMPARE(m_peer->count("GET"), 0);
}

void TestRiskSettingDialogs::listFailedReplies_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<UserCentreFault::Kind>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    // "status" matters to the two replies that send an HTTP status of their own, 500 and 404; the
    // others leave it at 0.
    struct Reply
    {
        const char *name;
        UserCentreFault::Kind kind;
        int status;
        const char *text;
    };
    // A time-out reads like a 500, without a code, while a dropped connection is reported with
    // code 0. These are the texts for edit and delete; the loop below changes the add for both
    // cases.
    const Reply replies[] = {
        {"200 with message", UserCentreFault::CodeWithMessage, 0, "服务器内部错误"},
        {"200 without message", UserCentreFault::CodeWithoutMessage, 0, "未能收到服务器端的响应"},
        {"empty body", UserCentreFault::EmptyBody, 0, "未能收到服务器端的响应"},
        {"500", UserCentreFault::Status, 500, "服务器端发生错误"},
        {"time-out", UserCentreFault::Delay, 0, "服务器端发生错误"},
        {"404", UserCentreFault::Status, 404, "服务器端发生错误,错误码404"},
        {"status 0", UserCentreFault::Close, 0, "服务器端发生错误,错误码0"},
    };
    // Three operations with seven replies give 21 rows, named for instance "edit, 404".
    for (const char *op : {"add", "edit", "delete"}) {
        for (const Reply &r : replies) {
            QString text = QString::fromUtf8(r.text);
            // An add without an answer may yet be stored: the editor says so, in the same words
            // whether the answer timed out or the connection dropped.
            if (QLatin1String(op) == QLatin1String("add")
                && (r.kind == UserCentreFault::Delay || r.kind == UserCentreFault::Close))
                text = QStringLiteral("服务器端发生错误，规则可能已经保存，再次添加时会先核对");
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(op, r.name))) << QString(op) << r.kind << r.status << text;
        }
    }
}

void TestRiskSettingDialogs::listFailedReplies()
{
    QFETCH(QString, operation);
    QFETCH(UserCentreFault::Kind, kind);
    QFETCH(int, status);
    QFETCH(QString, text);

    QVERIFY(m_peer->addRule("1", "DSQP", "10", "一") > 0);
    QVERIFY(m_peer->reload());
    UserCentreFault fault(kind);
    fault.status = status;
    // The delay only matters for the time-out case: the client gives up after 300 ms and the
    // answer would come after 1500 ms. The other faults get 30 seconds, so that a slow machine
    // does not turn them into time-outs.
    fault.delayMs = 1500;
    Corvash::Http::HttpClient::setDefaultTimeoutMs(kind == UserCentreFault::Delay ? 300 : 30000);
    const QString path = operation == "add" ? "riskrule/add" : operation == "edit" ? "riskrule/update" : "riskrule/delete";
    m_peer->server.setFault(path, fault);
    const QString title = operation == "add" ? "添加错误" : operation == "edit" ? "修改错误" : "删除错误";

    RiskSettingMainDialog dialog(MRVMasterDataManager::instance()->getRiskCategories(), nullptr);
    dialog.show();
    Ui::RiskSettingMainDialog *ui = dialog.form();
    click(ui->trvRiskCategory, categoryItem(ui->trvRiskCategory, "1"));
    // The handler below runs inside the click on the list's button, so what it sees has to be
    // carried out through this variable. It is declared before the handler and lives until after
    // the click.
    bool editorOpenAfterFailure = false;
    if (operation != "delete") {
        onModal<RiskSettingDetailDialog>([&editorOpenAfterFailure](RiskSettingDetailDialog *editor) {
            // For the edit this clicks the subtype already chosen, which clears nothing; for the
            // add it makes the choice. The 77 is a value the cache and the table must not take
            // over.
            editor->subtypeButtons().at(0)->click();
            editor->form()->edtParam1->setText("77");
            editor->form()->okButton->click();
            // okButton->click() returns once the failed call has been reported. An editor still
            // visible at this point means the user's input is kept for another try.
            editorOpenAfterFailure = editor->isVisible();
            editor->reject();
        });
    }
    if (operation != "add")
        ui->tblRiskRuleDetail->selectRow(0);
    QTest::mouseClick(operation == "add" ? ui->addButton : operation == "edit" ? ui->updateButton : ui->deleteButton,
                      Qt::LeftButton);
    QCOMPARE(m_boxes, QStringList({title + ' ' + text}));
    if (operation != "delete")
        QVERIFY(editorOpenAfterFailure);
    // Cache and table as they were.
    QCOMPARE(rows(ui->tblRiskRuleDetail), QStringList({"动态权益低于10元时|一"}));
    QCOMPARE(MRVUserRiskManager::instance()->getRiskRules().size(), 1);
    QCOMPARE(MRVUserRiskManager::instance()->getRiskRules().value(0).param1Value, QStringLiteral("10"));
    Corvash::Http::HttpClient::setDefaultTimeoutMs(30000);
}

// Return on a focused button presses that button and only that; in the category tree it means
// "确定", never the first button "添加" (whose editor would store a rule).
void TestRiskSettingDialogs::listReturnPressesTheFocusedButtonOrOk()
{
    // A stored rule is needed for the edit and the delete, which would otherwise stop at their
    // message and show nothing about the key.
    QVERIFY(m_peer->addRule("1", "DSQP", "10", "一") > 0);
    QVERIFY(m_peer->reload());
    struct Case
    {
        const char *focus;
        const char *pressed;
        bool editor;       // the rule editor opened (and is cancelled)
        bool open;         // the list still open afterwards
        bool accepted;     // else rejected, when closed
        QStringList boxes; // what the press showed
        int rules;         // the category's rules afterwards
    };
    // The first row is the one that matters most: the focus is on no button at all and the list
    // must close as accepted. The add and edit rows expect the list to stay open behind the
    // cancelled editor.
    const QList<Case> cases{
        {"trvRiskCategory", "okButton", false, false, true, {}, 1},
        {"okButton", "okButton", false, false, true, {}, 1},
        {"cancelButton", "cancelButton", false, false, false, {}, 1},
        {"addButton", "addButton", true, true, false, {}, 1},
        {"updateButton", "updateButton", true, true, false, {}, 1},
        {"deleteButton", "deleteButton", false, true, false, {"删除风控规则 删除成功"}, 0},
    };
    for (const Case &c : cases) {
        // A rule deleted by the case before is stored again.
        if (MRVUserRiskManager::instance()->getRiskCategory("1").rules.isEmpty()) {
            QVERIFY(m_peer->addRule("1", "DSQP", "10", "一") > 0);
            QVERIFY(m_peer->reload());
        }
        m_boxes.clear();
        RiskSettingMainDialog dialog(MRVMasterDataManager::instance()->getRiskCategories(), nullptr);
        dialog.show();
        Ui::RiskSettingMainDialog *ui = dialog.form();
        click(ui->trvRiskCategory, categoryItem(ui->trvRiskCategory, "1"));
        // A selected row lets Return on edit and delete really act. It also makes a wrong press
        // visible, since a delete by mistake would then change the rule count.
        ui->tblRiskRuleDetail->selectRow(0);
        // Any editor the key opens is cancelled, so that a wrong press is reported, not waited on.
        int editors = 0;
        // An editor opened by the key blocks inside its own event loop, where this timer still
        // fires. onModal() would not fit, since most rows expect no editor; the timer counts
        // whatever turns up and closes it.
        QTimer closer;
        closer.setInterval(5);
        connect(&closer, &QTimer::timeout, [&editors] {
            if (auto *editor = qobject_cast<RiskSettingDetailDialog *>(QApplication::activeModalWidget())) {
                ++editors;
                editor->reject();
            }
        });
        closer.start();
        const QString focus = QLatin1String(c.focus);
        // The list holds every button that was pressed, so the comparison fails both for a wrong
        // button and for a second one pressed along with the right one.
        QCOMPARE(returnPresses(&dialog, dialog.findChild<QWidget *>(focus)), QStringList{QLatin1String(c.pressed)});
        QVERIFY2(editors == (c.editor ? 1 : 0), qPrintable(focus));
        QVERIFY2(dialog.isVisible() == c.open, qPrintable(focus));
        // The result of a dialog says something only after it has closed, so it is not compared
        // for the rows that leave the list open.
        if (!c.open)
            QVERIFY2(dialog.result() == (c.accepted ? QDialog::Accepted : QDialog::Rejected), qPrintable(focus));
        QCOMPARE(m_boxes, c.boxes);
        QCOMPARE(ui->tblRiskRuleDetail->rowCount(), c.rules);
        QCOMPARE(MRVUserRiskManager::instance()->getRiskCategory("1").rules.size(), c.rules);
    }
}

void TestRiskSettingDialogs::screenshots()
{
    // Two rules of category 3 give one short name and one long one with placeholders left in, as
    // only the first parameter of the second rule is set.
    QVERIFY(m_peer->addRule("3", "CDCS", "5", "撤单限制") > 0);
    QVERIFY(m_peer->addRule("3", "ZHKZ", "10", "综合") > 0);
    QVERIFY(m_peer->reload());
    RiskSettingMainDialog list(MRVMasterDataManager::instance()->getRiskCategories(), nullptr);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    click(list.form()->trvRiskCategory, categoryItem(list.form()->trvRiskCategory, "3"));
    list.form()->tblRiskRuleDetail->selectRow(1);
    // The directory macro has to be a string literal, because it is joined to the file name by the
    // compiler. save() reports false when the file cannot be written, which fails the test.
    QVERIFY(list.grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/risk-rule-list.png")));

    auto dialog = editor("3");
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    Ui::RiskSettingDetailDialog *ui = dialog->form();
    pick(dialog.get(), "ZHKZ");
    // Only two of the four parameters are filled, so the picture shows a subtype text with values
    // and placeholders side by side.
    type(ui->edtParam1, "10");
    type(ui->edtParam2, "50");
    type(ui->edtRiskRuleComment, "综合报撤单控制");
    ui->edtSelectedProduct->setText("SR,cu,rb");
    ui->tmrStart->setTime(QTime(9, 0));
    ui->tmrEnd->setTime(QTime(15, 0));
    ui->chkForbidOpen->click();
    ui->chkRiskSend->click();
    QTest::keyClicks(ui->edtRiskSendInterval, "5");
    QVERIFY(dialog->grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/risk-rule-editor.png")));
}

// The user centre stores a timed-out add only after it answered: the next OK reads the rules and
// files the stored one instead of storing it a second time.
void TestRiskSettingDialogs::aTimedOutAddIsFiledOnTheNextOk()
{
    auto dialog = editor("1");
    Ui::RiskSettingDetailDialog *ui = dialog->form();
    dialog->subtypeButtons().at(0)->click();
    QTest::keyClicks(ui->edtParam1, "500");
    QTest::keyClicks(ui->edtRiskRuleComment, "late");
    // The client gives up after 1000 ms while the answer takes 2500 ms, so OK fails although the
    // rule is on its way into the table. With a time-out above the delay there would be no failure
    // to recover from.
    Corvash::Http::HttpClient::setDefaultTimeoutMs(1000);
    // QCOMPARE and QVERIFY leave the function when they fail. The guard puts the time-out back on
    // that path as well.
    auto restore = qScopeGuard([] { Corvash::Http::HttpClient::setDefaultTimeoutMs(Corvash::Http::HttpClient::defaultTimeoutMs); });
    UserCentreFault late(UserCentreFault::Delay);
    late.delayMs = 2500;
    // The fault applies to one request, so a later call on this path would be answered normally. A
    // second add would then succeed and show up in the count at the end.
    late.times = 1;
    m_peer->server.setFault(QStringLiteral("riskrule/add"), late);
    const auto stored = [this] {
        return m_peer->select(QStringLiteral("SELECT id FROM uc_risk_rule WHERE comment = 'late'"));
    };
    QTest::mouseClick(ui->okButton, Qt::LeftButton);
    QCOMPARE(m_boxes.size(), 1);
    QVERIFY2(m_boxes.first().startsWith(QStringLiteral("添加错误")), qPrintable(m_boxes.first()));
    QVERIFY(dialog->isVisible());
    // The second OK must not come before the late add is in the table, as there would be nothing
    // to find yet. The wait polls for up to 10 seconds instead of relying on the delay.
    QTRY_COMPARE_WITH_TIMEOUT(stored().size(), 1, 10000);

    m_boxes.clear();
    QTest::mouseClick(ui->okButton, Qt::LeftButton);
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join('|')));
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    // One row only, and its id is the one the editor reports: the result of the second OK is the
    // rule stored by the first.
    QCOMPARE(stored(), QStringList{QString::number(dialog->m_addRiskRuleResult.data.id)});
    QCOMPARE(m_peer->count("POST riskrule/add"), 1);
}

// The add times out and the user centre stores it late; the user, not knowing, opens a new editor
// and adds the rule again with another limit: the stored rule is changed to it, not doubled.
void TestRiskSettingDialogs::aLateStoredAddIsTakenUpByTheNextEditor()
{
    Corvash::Http::HttpClient::setDefaultTimeoutMs(1000);
    auto restore = qScopeGuard([] { Corvash::Http::HttpClient::setDefaultTimeoutMs(Corvash::Http::HttpClient::defaultTimeoutMs); });
    const auto stored = [this] {
        return m_peer->select(QStringLiteral("SELECT param1Value FROM uc_risk_rule WHERE comment = 'late'"));
    };
    {
        auto dialog = editor("1");
        dialog->subtypeButtons().at(0)->click();
        QTest::keyClicks(dialog->form()->edtParam1, "500");
        QTest::keyClicks(dialog->form()->edtRiskRuleComment, "late");
        UserCentreFault late(UserCentreFault::Delay);
        late.delayMs = 2500;
        late.times = 1;
        m_peer->server.setFault(QStringLiteral("riskrule/add"), late);
        QTest::mouseClick(dialog->form()->okButton, Qt::LeftButton);
        QCOMPARE(m_boxes.size(), 1);
        QVERIFY(dialog->isVisible());
        // Cancelling does not take the request back: the server still stores the rule with the
        // limit 500, as the wait below shows.
        dialog->reject();
    }
    QTRY_COMPARE_WITH_TIMEOUT(stored(), QStringList{"500"}, 10000);

    m_boxes.clear();
    auto dialog = editor("1");
    dialog->subtypeButtons().at(0)->click();
    // Subtype and comment are the same as before and only the limit differs. The late rule must be
    // recognised all the same, so the comparison cannot rest on all the values being equal.
    QTest::keyClicks(dialog->form()->edtParam1, "600");
    QTest::keyClicks(dialog->form()->edtRiskRuleComment, "late");
    QTest::mouseClick(dialog->form()->okButton, Qt::LeftButton);
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join('|')));
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    // One row with 600: the 500 was overwritten. A list of 500 and 600 would mean that the rule
    // had been added twice.
    QCOMPARE(stored(), QStringList{"600"});
    // The single add is the one that timed out. The second editor reached its result without
    // another, so the change went to the stored rule.
    QCOMPARE(m_peer->count("POST riskrule/add"), 1);
    QCOMPARE(m_peer->select(QStringLiteral("SELECT id FROM uc_risk_rule WHERE comment = 'late'")),
             QStringList{QString::number(dialog->m_addRiskRuleResult.data.id)});
}

// QTEST_MAIN creates a QApplication, which the widgets need. The class with Q_OBJECT is declared
// in a source file and not in a header, so its generated moc code has to be included below.
QTEST_MAIN(TestRiskSettingDialogs)
#include "tst_risksettingdialogs.moc"
