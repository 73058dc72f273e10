/*
 * Lets the user describe one risk rule, new or existing, and sends it to the user centre. The
 * templates passed in drive the form: choosing one shows the parameters, conditions and actions it
 * defines and clears the parameters, products and actions entered before. A stored rule is
 * replayed through the same slot that a click uses. On OK, buildRule checks the input and
 * assembles the rule, which goes out as an update or through addRule; the dialog is accepted only
 * once the reply is judged a success.
 */
#include "form/risk/risksettingdetaildialog.h"

#include "custom/mrvplainlabels.h"
#include "custom/mrventerbutton.h"
#include "custom/loadingwidget.h"
#include "custom/mrvledgeradd.h"
#include "custom/mrvmessagebox.h"
#include "custom/mrvstoredtextfield.h"
#include "custom/mrvtypednumberbox.h"
#include "form/risk/productselectdialog.h"
#include "form/risk/riskdialogparts.h"
#include "service/mrvusermanager.h"
#include "service/risk/mrvuserriskmanager.h"
#include "rest/mrvhttprisk.h"
#include "quote/mrvquoteexchangemanager.h"
#include "quote/mrvquoteproductmanager.h"

#include "ui_risksettingdetaildialog.h"
#include "util/mrvstoredtwin.h"
#include "util/mrvtypednumber.h"

#include <QButtonGroup>
#include <QSet>

#include <algorithm>
#include <limits>
#include <QListWidgetItem>
#include <QRadioButton>

namespace {

// These codes tie a template's action slots to the fixed rows of the form. A code outside the four
// has no row: resetActionRow, applyStoredAction and fillActionSlot pass over it without a message.
const QString openDeny = QStringLiteral("OPENDENY");
const QString closeDeny = QStringLiteral("CLOSEDENY");
const QString sendRisk = QStringLiteral("SENDRISK");
const QString forceClose = QStringLiteral("FORCECLOSE");
// The category whose first parameter is a time of day, four digits HHMM.
const QString timeParamCategory = QStringLiteral("DSQP");
// Used both to write the time condition in buildRule and to parse it in prefill, so the two stay
// in step. It must not contain "-", which separates start from end in the stored value.
const QString timeFormat = QStringLiteral("hh:mm:ss");

// n counts from 1, and anything outside 1 to 3 falls to the fourth. An empty definition means the
// template does not use that parameter: its row stays hidden and buildRule skips it.
QString paramDefine(const MRVRiskTemplate &t, int n)
{
    switch (n) {
    case 1: return t.param1Define;
    case 2: return t.param2Define;
    case 3: return t.param3Define;
    default: return t.param4Define;
    }
}

// Slots count from 1 as in paramDefine. An empty code means the template offers no action in that
// slot.
QString actionCode(const MRVRiskTemplate &t, int slot)
{
    switch (slot) {
    case 1: return t.action1Code;
    case 2: return t.action2Code;
    case 3: return t.action3Code;
    default: return t.action4Code;
    }
}

// slot must be 1 to 4, as it indexes both arrays after subtracting 1. Code and parameter are
// written together so that a slot cannot pair a new code with an old parameter.
void setAction(MRVRiskRule *rule, int slot, const QString &code, const QString &param)
{
    QString *codes[4] = {&rule->action1Code, &rule->action2Code, &rule->action3Code, &rule->action4Code};
    QString *params[4] = {&rule->action1Param, &rule->action2Param, &rule->action3Param, &rule->action4Param};
    *codes[slot - 1] = code;
    *params[slot - 1] = param;
}

} // namespace

RiskSettingDetailDialog::RiskSettingDetailDialog(const QString &categoryCode, const QString &,
                                                 const QList<MRVRiskTemplate> &templates, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::RiskSettingDetailDialog)
    , m_categoryCode(categoryCode)
    , m_templates(templates)
{
    initDialog();
}

RiskSettingDetailDialog::RiskSettingDetailDialog(const QString &categoryCode, const QString &,
                                                 const QList<MRVRiskTemplate> &templates, const MRVRiskRule &rule,
                                                 QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::RiskSettingDetailDialog)
    , m_isUpdate(1)
    , m_categoryCode(categoryCode)
    , m_templates(templates)
    , m_riskRule(rule)
{
    // prefill needs the radio buttons and signal connections that initDialog makes, so the order
    // is fixed.
    initDialog();
    prefill();
}

RiskSettingDetailDialog::~RiskSettingDetailDialog()
{
    delete ui;
}

void RiskSettingDetailDialog::initDialog()
{
    ui->setupUi(this);
    MRVPlainLabels::apply(this);
    MRVEnterButton::install(this, ui->okButton);
    QLineEdit *params[4] = {ui->edtParam1, ui->edtParam2, ui->edtParam3, ui->edtParam4};
    // Whole numbers read as every number box reads them: a key that cannot belong to one is kept and
    // refused on OK, never dropped to join the digits around it.
    for (QLineEdit *edit : params)
        MRVTypedNumberBox::install(edit, MRVTypedNumberBox::Amount);

    m_subtypeGroup = new QButtonGroup(this);
    // Button i, group id i and template i belong together. subtypeClicked, prefill and
    // refreshSubtypeTexts index one list with a number taken from another, so the three must be
    // filled in the same order and without gaps.
    for (int i = 0; i < m_templates.size(); ++i) {
        auto *row = new QListWidgetItem(ui->lstRiskSubtype);
        auto *button = new QRadioButton(
            RiskDialogParts::fillRuleDescription(m_templates.at(i).descText, QString(), QString(), QString(), QString()));
        m_subtypeGroup->addButton(button, i);
        m_subtypeButtons.append(button);
        // clicked comes from the user's action and not from setChecked, which is why prefill has
        // to call the slot itself.
        connect(button, &QRadioButton::clicked, this, &RiskSettingDetailDialog::subtypeClicked);
        ui->lstRiskSubtype->setItemWidget(row, button);
    }
    // textEdited fires for typing but not for setText, so code that fills the fields refreshes the
    // button texts itself.
    for (QLineEdit *edit : params)
        connect(edit, &QLineEdit::textEdited, this, &RiskSettingDetailDialog::paramEdited);
    for (int n = 1; n <= 4; ++n)
        setParamRowVisible(n, false);

    connect(ui->btnSelectProduct, &QPushButton::clicked, this, &RiskSettingDetailDialog::selectProducts);
    setProductRowVisible(false);
    ui->edtSelectedProduct->clear();
    connect(ui->chkValidAllDay, &QCheckBox::toggled, this, &RiskSettingDetailDialog::allDayValidChecked);
    setTimeRowVisible(false);

    // Runs before the toggled connections below are made, so this first reset does not call their
    // slots.
    for (const QString &code : {openDeny, closeDeny, sendRisk, forceClose})
        resetActionRow(code, false);
    for (QLineEdit *edit : {ui->edtRiskSendInterval, ui->edtForceClosePercent})
        MRVTypedNumberBox::install(edit, MRVTypedNumberBox::Amount);
    connect(ui->chkRiskSend, &QCheckBox::toggled, this, &RiskSettingDetailDialog::sendRiskMessageChecked);
    connect(ui->chkEnableForceClose, &QCheckBox::toggled, this, &RiskSettingDetailDialog::enableForceCloseChecked);
    connect(ui->okButton, &QPushButton::clicked, this, &RiskSettingDetailDialog::okButtonClicked);
}

void RiskSettingDetailDialog::prefill()
{
    int index = -1;
    // Both type and subtype must match, and the first such template is taken. If there is none,
    // prefill returns with no subtype checked and no stored value shown.
    for (int i = 0; i < m_templates.size(); ++i) {
        if (m_templates.at(i).actionSubtype == m_riskRule.actionSubtype
            && m_templates.at(i).actionType == m_riskRule.actionType) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return;
    m_subtypeButtons.at(index)->setChecked(true);
    // Has to come before the filling below, because choosing a subtype clears the parameter
    // fields, the products and the action rows. Called after them, it would wipe the stored values
    // just shown.
    subtypeClicked(true);
    const MRVRiskTemplate &tpl = m_templates.at(index);
    if (!m_riskRule.comment.isEmpty())
        MRVStoredTextField::fill(ui->edtRiskRuleComment, m_riskRule.comment);
    const QString values[4] = {m_riskRule.param1Value, m_riskRule.param2Value, m_riskRule.param3Value,
                               m_riskRule.param4Value};
    QLineEdit *params[4] = {ui->edtParam1, ui->edtParam2, ui->edtParam3, ui->edtParam4};
    bool anyParam = false;
    for (int n = 0; n < 4; ++n) {
        if (!values[n].isEmpty()) {
            MRVStoredTextField::fill(params[n], values[n]);
            anyParam = true;
        }
    }
    // The buttons still show placeholders from the call above; this puts the stored values into
    // their texts.
    if (anyParam)
        refreshSubtypeTexts();
    if (tpl.conditionProduct > 0)
        ui->edtSelectedProduct->setText(m_riskRule.conditionProductValue);
    if (tpl.conditionTime > 0 && !m_riskRule.conditionTimeValue.isEmpty()) {
        // A value without "-" has no end: the missing time (and any unreadable one) is midnight.
        const QStringList parts = m_riskRule.conditionTimeValue.split(QLatin1Char('-'));
        auto timeOf = [](const QString &text) {
            const QTime t = QTime::fromString(text, timeFormat);
            return t.isValid() ? t : QTime(0, 0, 0);
        };
        // value() gives an empty string for a missing part where at() would be out of range.
        // "09:00:00-15:00:00" sets both times; "09:00:00" alone sets the start, and the end
        // becomes 00:00:00.
        ui->tmrStart->setTime(timeOf(parts.value(0)));
        ui->tmrEnd->setTime(timeOf(parts.value(1)));
    }
    const QString codes[4] = {m_riskRule.action1Code, m_riskRule.action2Code, m_riskRule.action3Code,
                              m_riskRule.action4Code};
    const QString actionParams[4] = {m_riskRule.action1Param, m_riskRule.action2Param, m_riskRule.action3Param,
                                     m_riskRule.action4Param};
    // Goes by code and not by slot position: each stored code finds its own row wherever the rule
    // holds it.
    for (int slot = 0; slot < 4; ++slot) {
        if (!codes[slot].isEmpty())
            applyStoredAction(codes[slot], actionParams[slot]);
    }
}

// n counts from 1. The field is cleared whether shown or hidden, because refreshSubtypeTexts reads
// all four fields and would put a hidden leftover into the button texts.
void RiskSettingDetailDialog::setParamRowVisible(int n, bool visible)
{
    QLabel *labels[4] = {ui->lblParam1, ui->lblParam2, ui->lblParam3, ui->lblParam4};
    QLineEdit *edits[4] = {ui->edtParam1, ui->edtParam2, ui->edtParam3, ui->edtParam4};
    labels[n - 1]->setVisible(visible);
    edits[n - 1]->setVisible(visible);
    edits[n - 1]->clear();
}

void RiskSettingDetailDialog::setProductRowVisible(bool visible)
{
    // The casts give the braced list a single element type; with mixed widget pointer types the
    // loop would not compile.
    for (QWidget *w : {static_cast<QWidget *>(ui->lblProduct), static_cast<QWidget *>(ui->edtSelectedProduct),
                       static_cast<QWidget *>(ui->btnSelectProduct)})
        w->setVisible(visible);
}

void RiskSettingDetailDialog::setTimeRowVisible(bool visible)
{
    for (QWidget *w : {static_cast<QWidget *>(ui->lblValidTime), static_cast<QWidget *>(ui->tmrStart),
                       static_cast<QWidget *>(ui->lblTimeTo), static_cast<QWidget *>(ui->tmrEnd),
                       static_cast<QWidget *>(ui->chkValidAllDay)})
        w->setVisible(visible);
}

// Brings one action row to its starting state. Hiding alone would not do: buildRule looks at the
// check boxes and not at visibility, so a box left checked from an earlier subtype would still
// have its field validated.
void RiskSettingDetailDialog::resetActionRow(const QString &code, bool visible)
{
    QList<QWidget *> row;
    QCheckBox *box = nullptr;
    QLineEdit *edit = nullptr;
    if (code == openDeny) {
        box = ui->chkForbidOpen;
    } else if (code == closeDeny) {
        box = ui->chkForbidClose;
    } else if (code == sendRisk) {
        box = ui->chkRiskSend;
        edit = ui->edtRiskSendInterval;
        row << ui->lblRiskSend1 << ui->lblRiskSend2;
    } else if (code == forceClose) {
        box = ui->chkEnableForceClose;
        edit = ui->edtForceClosePercent;
        row << ui->lblForceClose1 << ui->lblForceClose2;
    } else {
        return;
    }
    row << box;
    if (edit)
        row << edit;
    for (QWidget *w : row)
        w->setVisible(visible);
    // If the box was checked, this also fires toggled once connected, and the slot disables the
    // row's number field.
    box->setChecked(false);
    if (edit)
        edit->clear();
}

// The reset comes first because it unchecks the box and empties the field. Checking the box
// afterwards fires toggled, which enables the number field beside it.
void RiskSettingDetailDialog::applyStoredAction(const QString &code, const QString &param)
{
    if (code == openDeny || code == closeDeny) {
        resetActionRow(code, true);
        (code == openDeny ? ui->chkForbidOpen : ui->chkForbidClose)->setChecked(true);
    } else if (code == sendRisk || code == forceClose) {
        resetActionRow(code, true);
        MRVStoredTextField::fill(code == sendRisk ? ui->edtRiskSendInterval : ui->edtForceClosePercent, param);
        (code == sendRisk ? ui->chkRiskSend : ui->chkEnableForceClose)->setChecked(true);
    }
}

void RiskSettingDetailDialog::subtypeClicked(bool)
{
    const int id = m_subtypeGroup->checkedId();
    // checkedId is -1 while no button is checked. Clicking the subtype already chosen returns here
    // too, so what the user has typed for it is kept.
    if (id < 0 || id == m_selectedIndex)
        return;
    m_selectedIndex = id;
    const MRVRiskTemplate &tpl = m_templates.at(id);
    for (int n = 1; n <= 4; ++n)
        setParamRowVisible(n, !paramDefine(tpl, n).isEmpty());
    // Runs after the parameter fields were cleared, so the button texts go back to their
    // placeholders.
    refreshSubtypeTexts();
    setProductRowVisible(tpl.conditionProduct > 0);
    ui->edtSelectedProduct->clear();
    setTimeRowVisible(tpl.conditionTime > 0);
    ui->lblExplain->setText(tpl.description);
    QStringList offered;
    for (int slot = 1; slot <= 4; ++slot) {
        if (!actionCode(tpl, slot).isEmpty())
            offered << actionCode(tpl, slot);
    }
    // All four rows are reset, not just the offered ones, so that a row the new template lacks is
    // both hidden and unchecked.
    for (const QString &code : {openDeny, closeDeny, sendRisk, forceClose})
        resetActionRow(code, offered.contains(code));
}

// Each text is built anew from descText rather than from the button's present text. Typing 500 as
// the first parameter turns "{1}" into 500 on every button that has it, and emptying the field
// brings "{1}" back.
void RiskSettingDetailDialog::refreshSubtypeTexts()
{
    const QString p1 = ui->edtParam1->text();
    const QString p2 = ui->edtParam2->text();
    const QString p3 = ui->edtParam3->text();
    const QString p4 = ui->edtParam4->text();
    for (int i = 0; i < m_templates.size(); ++i)
        m_subtypeButtons.at(i)->setText(RiskDialogParts::fillRuleDescription(m_templates.at(i).descText, p1, p2, p3, p4));
}

void RiskSettingDetailDialog::paramEdited(const QString &)
{
    refreshSubtypeTexts();
}

// Ticking writes midnight into both times, so buildRule stores "00:00:00-00:00:00". Unticking only
// unlocks the fields; the times that stood there before are not brought back.
void RiskSettingDetailDialog::allDayValidChecked(bool toggle)
{
    if (toggle) {
        ui->tmrStart->setTime(QTime(0, 0, 0));
        ui->tmrEnd->setTime(QTime(0, 0, 0));
    }
    ui->tmrStart->setEnabled(!toggle);
    ui->tmrEnd->setEnabled(!toggle);
}

void RiskSettingDetailDialog::sendRiskMessageChecked(bool toggle)
{
    ui->edtRiskSendInterval->setEnabled(toggle);
}

void RiskSettingDetailDialog::enableForceCloseChecked(bool toggle)
{
    ui->edtForceClosePercent->setEnabled(toggle);
}

void RiskSettingDetailDialog::selectProducts()
{
    // The field holds the chosen products joined by commas, which is also the form the rule
    // stores. They go in as the current choice, and cancelling leaves the field as it was.
    const QStringList chosen = ui->edtSelectedProduct->text().split(QLatin1Char(','));
    ProductSelectDialog dialog(MRVQuoteExchangeManager::getInstance()->getExchangeModels(),
                               MRVQuoteProductManager::getInstance()->getProductModels(), chosen, nullptr);
    if (dialog.exec() == QDialog::Accepted)
        ui->edtSelectedProduct->setText(dialog.getSelectedProducts().join(QLatin1Char(',')));
}

// Searches by code because a stored rule may hold an action in another slot than the template
// does. The answer is empty for a new rule and for an action the stored rule did not have.
QString RiskSettingDetailDialog::storedActionParam(const QString &code) const
{
    if (!m_isUpdate)
        return QString();
    const QString codes[4] = {m_riskRule.action1Code, m_riskRule.action2Code, m_riskRule.action3Code,
                              m_riskRule.action4Code};
    const QString params[4] = {m_riskRule.action1Param, m_riskRule.action2Param, m_riskRule.action3Param,
                               m_riskRule.action4Param};
    for (int slot = 0; slot < 4; ++slot) {
        if (codes[slot] == code)
            return params[slot];
    }
    return QString();
}

// An unticked action leaves its slot blank, and the others do not move up. If a template offers
// OPENDENY in slot 1 and SENDRISK in slot 2 and only the second is ticked, slot 1 stays empty and
// slot 2 holds SENDRISK.
void RiskSettingDetailDialog::fillActionSlot(const QString &code, int slot, MRVRiskRule *rule) const
{
    if (code == openDeny && ui->chkForbidOpen->isChecked())
        setAction(rule, slot, code, QString());
    else if (code == closeDeny && ui->chkForbidClose->isChecked())
        setAction(rule, slot, code, QString());
    else if (code == sendRisk && ui->chkRiskSend->isChecked())
        setAction(rule, slot, code, MRVStoredTextField::read(ui->edtRiskSendInterval, storedActionParam(code)));
    else if (code == forceClose && ui->chkEnableForceClose->isChecked())
        setAction(rule, slot, code, MRVStoredTextField::read(ui->edtForceClosePercent, storedActionParam(code)));
}

// Shows its own message at the first problem and returns false. By then *rule may be partly
// filled, so the caller must not send it.
bool RiskSettingDetailDialog::buildRule(MRVRiskRule *rule) const
{
    if (m_selectedIndex < 0) {
        MRVMessageBox::critical(tr("选择风控"), tr("请选择具体风控项目"));
        return false;
    }
    const MRVRiskTemplate &tpl = m_templates.at(m_selectedIndex);
    *rule = MRVRiskRule();
    // An update keeps the rule's id, owner and type, while a new rule takes the session's user and
    // the dialog's category. The subtype comes from the chosen template in both cases, so an
    // update can change it.
    if (m_isUpdate) {
        rule->id = m_riskRule.id;
        rule->userId = m_riskRule.userId;
        rule->actionType = m_riskRule.actionType;
    } else {
        rule->userId = MRVUserManager::instance()->getUserId();
        rule->actionType = m_categoryCode;
    }
    rule->actionSubtype = tpl.actionSubtype;

    QLineEdit *edits[4] = {ui->edtParam1, ui->edtParam2, ui->edtParam3, ui->edtParam4};
    QString *values[4] = {&rule->param1Value, &rule->param2Value, &rule->param3Value, &rule->param4Value};
    // QT_TR_NOOP only marks the texts for translation; the lookup happens in tr(missing[n]) when
    // one is shown.
    const char *missing[4] = {QT_TR_NOOP("请输入参数1"), QT_TR_NOOP("请输入参数2"), QT_TR_NOOP("请输入参数3"),
                              QT_TR_NOOP("请输入参数4")};
    const QString stored[4] = {m_riskRule.param1Value, m_riskRule.param2Value, m_riskRule.param3Value,
                               m_riskRule.param4Value};
    for (int n = 0; n < 4; ++n) {
        if (paramDefine(tpl, n + 1).isEmpty())
            continue;
        const QString text = m_isUpdate ? MRVStoredTextField::read(edits[n], stored[n]) : edits[n]->text().trimmed();
        qint64 value = 0;
        // The cap is the largest int: 2147483647 passes and 2147483648 is refused with the same
        // message as an empty field. The number serves only for this check; the rule stores the
        // text, so a leading zero as in "0930" is not lost.
        if (!MRVTypedNumber::readWhole(text, &value) || value > std::numeric_limits<int>::max()) {
            MRVMessageBox::critical(tr("输入参数"), tr(missing[n]));
            return false;
        }
        // Exactly four characters, since hours are taken from the left two and minutes from the
        // right two. "0930" reads as 09 and 30; "930" fails on length, "2400" on the hour and
        // "1260" on the minute.
        if (n == 0 && tpl.actionType == timeParamCategory) {
            if (text.size() != 4) {
                MRVMessageBox::critical(tr("输入参数有误"), tr("请输入4位正确格式的时间参数1"));
                return false;
            }
            const int hours = text.left(2).toInt();
            const int minutes = text.right(2).toInt();
            if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59) {
                MRVMessageBox::critical(tr("输入参数有误"), tr("请输入正确格式的时间参数1"));
                return false;
            }
        }
        *values[n] = text;
    }
    rule->comment = m_isUpdate ? MRVStoredTextField::read(ui->edtRiskRuleComment, m_riskRule.comment)
                               : ui->edtRiskRuleComment->text().trimmed();
    // Conditions the template does not use stay blank, as the rule was reset above. An empty
    // product field is accepted without a message.
    if (tpl.conditionProduct > 0)
        rule->conditionProductValue = ui->edtSelectedProduct->text().trimmed();
    if (tpl.conditionTime > 0)
        rule->conditionTimeValue =
            ui->tmrStart->time().toString(timeFormat) + QLatin1Char('-') + ui->tmrEnd->time().toString(timeFormat);
    // A text that is no whole number and a number of 0 get different messages, so the reading and
    // the range are checked in turn.
    if (ui->chkRiskSend->isChecked()) {
        qint64 minutes = 0;
        if (!MRVTypedNumber::readWhole(ui->edtRiskSendInterval->text(), &minutes)) {
            MRVMessageBox::critical(tr("输入参数"), tr("请输入正确的风险通知时间"));
            return false;
        }
        if (minutes <= 0) {
            MRVMessageBox::critical(tr("输入参数"), tr("风险通知时间需要大于0分钟"));
            return false;
        }
    }
    if (ui->chkEnableForceClose->isChecked()) {
        qint64 percent = 0;
        if (!MRVTypedNumber::readWhole(ui->edtForceClosePercent->text(), &percent)) {
            MRVMessageBox::critical(tr("输入参数"), tr("请输入正确的强平百分比"));
            return false;
        }
        // Both ends are allowed: 1 and 100 pass, 0 and 101 do not.
        if (percent < 1 || percent > 100) {
            MRVMessageBox::critical(tr("输入参数"), tr("强平百分比需要大于0小于等于100"));
            return false;
        }
    }
    // Comes after the interval and percentage checks, so the parameters copied into the slots have
    // already passed them.
    for (int slot = 1; slot <= 4; ++slot) {
        const QString code = actionCode(tpl, slot);
        if (!code.isEmpty())
            fillActionSlot(code, slot, rule);
    }
    return true;
}

namespace {
// The same rule as the user centre stores it: every field but the id.
bool storesTheSame(const MRVRiskRule &a, const MRVRiskRule &b)
{
    // A field added to the rule has to be compared here as well; otherwise a late rule differing
    // only in that field would pass as equal, and addRule would skip the update.
    return a.userId == b.userId && a.actionType == b.actionType && a.actionSubtype == b.actionSubtype
        && a.comment == b.comment && a.param1Value == b.param1Value && a.param2Value == b.param2Value
        && a.param3Value == b.param3Value && a.param4Value == b.param4Value
        && a.conditionProductValue == b.conditionProductValue && a.conditionTimeValue == b.conditionTimeValue
        && a.action1Code == b.action1Code && a.action1Param == b.action1Param && a.action2Code == b.action2Code
        && a.action2Param == b.action2Param && a.action3Code == b.action3Code && a.action3Param == b.action3Param
        && a.action4Code == b.action4Code && a.action4Param == b.action4Param && a.valid == b.valid;
}
} // namespace

MRVRiskRuleResult RiskSettingDetailDialog::addRule(const MRVRiskRule &rule) const
{
    MRVWriteLedger *ledger = MRVWriteLedger::instance();
    // The first try does not force a second copy. Only when the outcome is Pending and the user
    // agrees is the add repeated, with the last argument true; a refusal leaves added as Pending
    // for the switch below.
    MRVWriteLedger::Added<MRVRiskRule> added = ledger->add(MRVUserRiskManager::addPath(), rule);
    if (added.outcome == MRVWriteLedger::Pending
        && MRVMessageBox::confirmYesNo(tr("添加风控规则"),
                                       tr("上次添加的同一规则没有收到用户中心的答复，现在还没有保存，但稍后仍可能保存。"
                                          "再次添加，它可能保存两次。仍要再次添加吗？")))
        added = ledger->add(MRVUserRiskManager::addPath(), rule, true);
    MRVRiskRuleResult result;
    static_cast<MRVHttpResult &>(result) = added.head;
    result.data = added.stored;
    // Turns the ledger's outcome into what okButtonClicked expects: code -2 for something the user
    // has already been told, code -1 with a message for judgeReply to show, and the reply itself
    // for a refusal. Only Stored goes on past the switch.
    switch (added.outcome) {
    case MRVWriteLedger::Stored:
        break;
    case MRVWriteLedger::Pending:
        // The user chose to wait for it: said once, in the question.
        result.statusCode = 200;
        result.code = -2;
        result.message.clear();
        return result;
    case MRVWriteLedger::Unreadable:
        result.statusCode = 200;
        result.code = -1;
        result.message = tr("无法确认上次添加的规则是否已经保存，请稍后再试");
        return result;
    // After an unsure add the next add of the template reads the rules first.
    case MRVWriteLedger::Unsure:
        MRVMessageBox::critical(tr("添加错误"), MRVLedgerAdd::unsureText(added.head, tr("规则")));
        result.statusCode = 200;
        result.code = -2;
        result.message.clear();
        return result;
    case MRVWriteLedger::Refused:
        return result;
    }
    // A rule an earlier unanswered add stored late is taken up, as the form now describes it.
    if (added.late && !storesTheSame(rule, added.stored)) {
        // Taking the stored id makes this an update of the late rule instead of a second add. If
        // that rule holds 500 as its first parameter and the form now says 600, the same rule ends
        // up with 600.
        MRVRiskRule wanted = rule;
        wanted.id = added.stored.id;
        const MRVRiskRuleResult updated = MRVHttpRisk::updateRiskRule(wanted, MRVUserManager::instance()->getToken());
        if (updated.isSuccess())
            return updated;
        // Not changed, yet stored: filed as stored, and the user told the change failed. The next
        // add of it changes this one rather than store a second.
        if (!MRVUserRiskManager::addPath().isFiled(added.stored))
            MRVUserRiskManager::instance()->addRiskRule(added.stored, added.stored.actionType);
        ledger->keepLate(MRVWriteLedger::RiskRule, MRVUserRiskManager::naturalKey(added.stored), added.stored);
        // The failed reply is what goes back, so okButtonClicked shows it and the dialog stays
        // open with the input.
        return updated;
    }
    return result;
}

void RiskSettingDetailDialog::okButtonClicked(bool)
{
    MRVRiskRule rule;
    if (!buildRule(&rule))
        return;
    MRVRiskRuleResult result;
    {
        // The guard covers the request and ends with this block, before judgeReply below can open
        // its box.
        LoadingGuard loading(this);
        result = m_isUpdate ? MRVHttpRisk::updateRiskRule(rule, MRVUserManager::instance()->getToken()) : addRule(rule);
    }
    // Said already: a wait the user chose in the question, an add left unsure.
    if (!m_isUpdate && result.statusCode == 200 && result.code == -2)
        return;
    if (!RiskDialogParts::judgeReply(result, m_isUpdate ? tr("修改错误") : tr("添加错误")))
        return;
    (m_isUpdate ? m_updateRiskRuleResult : m_addRiskRuleResult) = result;
    // Comes after the result is stored in its member, so it is in place when the dialog reports
    // acceptance.
    accept();
}
