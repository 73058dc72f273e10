#include "form/timecondorder/timecondordersettingdetaildialog.h"

#include "custom/mrvplainlabels.h"
#include "custom/ispinboxpriceprovider.h"
#include "custom/loadingwidget.h"
#include "custom/mrvledgeradd.h"
#include "custom/mrventerbutton.h"
#include "custom/mrvdoublespinboxpriceex.h"
#include "custom/mrvtypednumberbox.h"
#include "form/condition/conditionforminputs.h"
#include "custom/mrvmessagebox.h"
#include "form/timecondorder/timecondorderconfirmdialog.h"
#include "form/timecondorder/timecondpricetext.h"
#include "form/timecondorder/timecondruleflows.h"
#include "form/timecondorder/timecondrulerows.h"
#include "manager/mrvautologinlogoutmanager.h"
#include "manager/mrvorderfanout.h"
#include "manager/mrvtraderdatamanager.h"
#include "service/mrvusermanager.h"
#include "service/timecondorder/mrvusertimecondordermanager.h"
#include "quote/mrvinstrumentresolver.h"
#include "ui_timecondordersettingdetaildialog.h"
#include "rest/mrvhttpresulttext.h"
#include "rest/mrvhttptimecondorder.h"
#include "util/mrvexchangetime.h"
#include "util/mrvstartupvalues.h"
#include "util/mrvstoredtwin.h"
#include "util/mrvstringutil.h"

#include <QButtonGroup>
#include <QLineEdit>
#include <QSet>
#include <QTime>
#include <algorithm>

namespace {
const double noOrderPrice = -100000000.0;
// Seconds before or after the open: anything within a day.
const int maxOpenSeconds = 86399;

// The shared inputs' price texts, but a price finer than the product's tick shows whole.
class WholePriceTexts : public ISpinBoxPriceProvider
{
public:
    explicit WholePriceTexts(ConditionFormInputs *inputs)
        : m_inputs(inputs)
    {
    }
    double getPriceByText(const QString &text, bool *ok) override { return m_inputs->getPriceByText(text, ok); }
    QString formatPrice(double value) override
    {
        const QString finer = TimeCondPriceText::finerText(value, m_inputs->product());
        return finer.isEmpty() ? m_inputs->formatPrice(value) : finer;
    }

private:
    ConditionFormInputs *m_inputs;
};

bool samePrice(double a, double b)
{
    return qAbs(a - b) < 1e-6;
}

// Whether a stored rule is the one an add sent: the same account and every field the editor set.
bool storesTheSame(const MRVTimeCondOrderRule &sent, const MRVTimeCondOrderRule &r)
{
    const bool sameTime = sent.timeOrOpen == 0 ? r.time == sent.time
                                               : r.qianOrHou == sent.qianOrHou && r.seconds == sent.seconds;
    return r.accountId == sent.accountId && r.instrumentId == sent.instrumentId && r.timeOrOpen == sent.timeOrOpen
        && sameTime && r.triggerMode == sent.triggerMode && samePrice(r.triggerPrice, sent.triggerPrice)
        && r.tradeDirection == sent.tradeDirection && r.tradeOffset == sent.tradeOffset
        && r.priceOrderMode == sent.priceOrderMode && samePrice(r.customOrderPrice, sent.customOrderPrice)
        && r.volume == sent.volume && r.validTimeRange == sent.validTimeRange;
}
} // namespace

TimeCondOrderSettingDetailDialog::TimeCondOrderSettingDetailDialog(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TimeCondOrderSettingDetailDialogClass>())
{
    ui->setupUi(this);
    MRVPlainLabels::apply(this);
    initDialog(QString());
    connect(ui->ptnOk, &QPushButton::clicked, this, &TimeCondOrderSettingDetailDialog::okButtonClicked);
    const QTime remembered = QTime::fromString(timeCondOrderDefaultTime.trimmed(), QStringLiteral("HH:mm:ss"));
    if (remembered.isValid())
        ui->timeEdit->setTime(remembered);
    // Copies, not the manager's records: an account may go while the editor is open.
    for (const MRVTraderDataManager::TraderData *data : MRVTraderDataManager::getInstance()->getCheckedTraderDatas())
        m_accounts.append(Account{data->id, data->account.accountName, data->multiplier, data->account.road()});
}

TimeCondOrderSettingDetailDialog::TimeCondOrderSettingDetailDialog(const MRVTimeCondOrderRule &rule, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TimeCondOrderSettingDetailDialogClass>())
    , m_editing(true)
    , m_editedRule(rule)
{
    ui->setupUi(this);
    MRVPlainLabels::apply(this);
    initDialog(QString());
    connect(ui->ptnOk, &QPushButton::clicked, this, &TimeCondOrderSettingDetailDialog::okButtonClicked);
    loadEditedRule();
}

TimeCondOrderSettingDetailDialog::~TimeCondOrderSettingDetailDialog()
{
    // The box outlives this member while the widgets go.
    ui->spnPriceOrderInput->detachOwner(m_priceTexts.get(), this);
}

void TimeCondOrderSettingDetailDialog::initDialog(const QString &instrumentId)
{
    MRVEnterButton::install(this, ui->ptnOk);
    // Qt::Dialog stays, so that an editor given a parent is still a window of its own.
    setWindowFlags(Qt::Dialog | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(tr("时间条件单规则设定"));
    setMouseTracking(true);

    ConditionFormInputs::Widgets w = ConditionFormInputs::widgetsOf(this, ui.get());
    ConditionFormInputs::Options options;
    options.initialPriceMode = ConditionFormInputs::Market;
    options.priceModeOnNewInstrument = ConditionFormInputs::Opponent;
    options.logPushes = true;
    m_inputs = new ConditionFormInputs(w, options, this);
    m_priceTexts = std::make_unique<WholePriceTexts>(m_inputs);
    ui->spnPriceOrderInput->setPriceProvider(m_priceTexts.get());
    // A resolution enables the trigger price only while a price condition is set.
    connect(m_inputs, &ConditionFormInputs::instrumentSelected, this, [this] {
        if (m_triggerMode != -1)
            ui->spnPriceConditionInput->setEnabled(true);
    });
    // An edited rule keeps its trigger price; a new one starts at the last price, unless the user
    // typed one since the instrument was taken (the switch empties the box).
    connect(m_inputs, &ConditionFormInputs::snapshotApplied, this, [this](double lastPrice) {
        if (!m_editing && ui->spnPriceConditionInput->cleanText().trimmed().isEmpty())
            ui->spnPriceConditionInput->setValue(lastPrice);
    });

    m_triggerMode = -1;
    m_direction = 0;
    m_offset = 0;
    m_validity = 0;
    refreshPriceConditionText();
    refreshDirectionText();
    refreshOffsetText();
    refreshValidTimeRangeText();
    connect(ui->btnPriceCondition, &QPushButton::clicked, this, &TimeCondOrderSettingDetailDialog::priceConditionClicked);
    connect(ui->btnDirection, &QPushButton::clicked, this, [this] {
        if (m_direction == 0 || m_direction == 1)
            m_direction = 1 - m_direction;
        refreshDirectionText();
    });
    connect(ui->btnOffset, &QPushButton::clicked, this, [this] {
        if (m_offset == 0 || m_offset == 2)
            m_offset = 2 - m_offset;
        refreshOffsetText();
    });
    connect(ui->btnValidTimerange, &QPushButton::clicked, this, [this] {
        if (m_validity == 0 || m_validity == 1)
            m_validity = 1 - m_validity;
        refreshValidTimeRangeText();
    });

    m_timeGroup = new QButtonGroup(this);
    m_timeGroup->setExclusive(true);
    m_timeGroup->addButton(ui->radioButtonTime, 0);
    m_timeGroup->addButton(ui->radioButtonOpen, 1);
    ui->radioButtonTime->setChecked(true);
    timeRadioClicked();
    // Rules relative to the open are only shown when edited, never made here.
    ui->radioButtonOpen->setEnabled(false);
    m_openSideGroup = new QButtonGroup(this);
    m_openSideGroup->setExclusive(true);
    m_openSideGroup->addButton(ui->radioButtonQian, 0);
    m_openSideGroup->addButton(ui->radioButtonHou, 1);
    connect(ui->radioButtonTime, &QRadioButton::clicked, this, &TimeCondOrderSettingDetailDialog::timeRadioClicked);
    connect(ui->radioButtonOpen, &QRadioButton::clicked, this, &TimeCondOrderSettingDetailDialog::openRadioClicked);
    connect(ui->radioButtonQian, &QRadioButton::clicked, this, &TimeCondOrderSettingDetailDialog::qianRadioClicked);
    connect(ui->radioButtonHou, &QRadioButton::clicked, this, &TimeCondOrderSettingDetailDialog::houRadioClicked);
    // Wide enough for any stored distance from the open, so an edited rule keeps its seconds.
    ui->spinBoxQian->setRange(1, maxOpenSeconds);
    ui->spinBoxHou->setRange(1, maxOpenSeconds);
    // Seconds are typed as a volume is: "1,5" or "1e3" is no number of seconds, never 15 or 13.
    MRVTypedNumberBox::install(ui->spinBoxQian, MRVTypedNumberBox::Volume);
    MRVTypedNumberBox::install(ui->spinBoxHou, MRVTypedNumberBox::Volume);

    ui->spnVolumeInput->setRange(1, 1000);
    ui->spnVolumeInput->setValue(1);
    // A spread's trigger and order price may be below zero; a plain instrument's are checked on OK.
    ui->spnPriceConditionInput->setRange(-1000000, 1000000);
    ui->spnPriceConditionInput->setEnabled(false);
    ui->spnPriceOrderInput->setRange(-1000000, 1000000);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::close);

    if (!instrumentId.isEmpty() && m_inputs->isKnownId(instrumentId)) {
        ui->edtInstrumentID->setText(instrumentId);
        m_inputs->afterInstrumentSelected(instrumentId);
    }
}

void TimeCondOrderSettingDetailDialog::loadEditedRule()
{
    const MRVTimeCondOrderRule &r = m_editedRule;
    if (!r.instrumentId.isEmpty()) {
        ui->edtInstrumentID->setText(r.instrumentId);
        m_inputs->afterInstrumentSelected(r.instrumentId);
    }
    if (r.timeOrOpen == 0) {
        m_timeMode = 0;
        ui->radioButtonTime->setChecked(true);
        // A time the box cannot show would be saved as the box's own by any other change.
        const QTime time = TimeCondRuleRows::storedTime(r.time);
        if (time.isValid())
            ui->timeEdit->setTime(time);
        else
            refuseEdit(tr("规则的触发时间无法读取：%1").arg(r.time));
    } else if (r.timeOrOpen == 1) {
        m_timeMode = 1;
        ui->radioButtonOpen->setChecked(true);
        if (r.qianOrHou == 0) {
            m_qianOrHou = 0;
            ui->radioButtonQian->setEnabled(true);
            ui->radioButtonQian->setChecked(true);
            ui->radioButtonHou->setEnabled(true);
            ui->spinBoxQian->setEnabled(true);
            ui->spinBoxQian->setValue(r.seconds);
        } else if (r.qianOrHou == 1) {
            m_qianOrHou = 1;
            ui->radioButtonHou->setEnabled(true);
            ui->radioButtonHou->setChecked(true);
            ui->radioButtonQian->setEnabled(true);
            ui->spinBoxHou->setEnabled(true);
            ui->spinBoxHou->setValue(r.seconds);
        }
        ui->timeEdit->setEnabled(false);
    }
    m_triggerMode = r.triggerMode;
    refreshPriceConditionText();
    if (r.triggerMode != -1) {
        // A spread's trigger may be zero or below. The instrument's decimals are set by now: a stored trigger finer than them would be
        // rounded, and sent so, by an edit that never touched it. The box shows it whole.
        const int decimals = TimeCondPriceText::decimalsOf(r.triggerPrice);
        if (decimals > ui->spnPriceConditionInput->decimals())
            ui->spnPriceConditionInput->setDecimals(decimals);
        ui->spnPriceConditionInput->setValue(r.triggerPrice);
    }
    ui->spnPriceConditionInput->setEnabled(r.triggerMode != -1);
    m_direction = r.tradeDirection;
    m_offset = r.tradeOffset;
    refreshDirectionText();
    refreshOffsetText();
    if (r.priceOrderMode >= ConditionFormInputs::Opponent && r.priceOrderMode <= ConditionFormInputs::Over) {
        m_inputs->setPriceMode(r.priceOrderMode);
        m_inputs->refreshQuoteDisplay();
    } else if (r.priceOrderMode == ConditionFormInputs::Typed) {
        // Written as typed: the box's text signal makes the mode explicit. A price finer than the
        // product's tick is shown and kept whole: the box takes as many decimals as it has.
        const int decimals = TimeCondPriceText::decimalsOf(r.customOrderPrice);
        if (decimals > ui->spnPriceOrderInput->decimals())
            ui->spnPriceOrderInput->setDecimals(decimals);
        if (QLineEdit *edit = ui->spnPriceOrderInput->findChild<QLineEdit *>())
            edit->setText(QString::number(r.customOrderPrice, 'f', qMax(2, decimals)));
    } else {
        // The editor's own mode would be saved in its place.
        refuseEdit(tr("规则的下单价格方式无法读取：%1").arg(r.priceOrderMode));
    }
    if (r.volume > 0) {
        // A stored volume beyond the box's range would be clamped and sent so.
        if (r.volume > ui->spnVolumeInput->maximum())
            ui->spnVolumeInput->setMaximum(r.volume);
        ui->spnVolumeInput->setValue(r.volume);
    }
    m_validity = r.validTimeRange;
    refreshValidTimeRangeText();
}

void TimeCondOrderSettingDetailDialog::refuseEdit(const QString &reason)
{
    MRVMessageBox::critical(this, tr("修改错误"), reason);
    ui->ptnOk->setEnabled(false);
}

void TimeCondOrderSettingDetailDialog::okButtonClicked(bool)
{
    if (!ui->ptnOk->isEnabled())
        return;
    MRVTimeCondOrderRule rule;
    if (!buildRule(&rule))
        return;
    if (m_editing)
        updateRule(rule);
    else
        addRules(rule);
}

bool TimeCondOrderSettingDetailDialog::buildRule(MRVTimeCondOrderRule *out)
{
    // An edit changes only what this editor shows: the server's own fields (triggered, valid,
    // overdue, trading day) go back as stored, so a fired rule is not armed again.
    MRVTimeCondOrderRule rule = m_editing ? m_editedRule : MRVTimeCondOrderRule();
    if (!m_editing) {
        rule.userId = MRVUserManager::instance()->getUserId();
        // Remembered whether or not the rule is refused below.
        timeCondOrderDefaultTime = pickedTime();
    }
    if (ui->edtInstrumentID->text().trimmed().isEmpty()) {
        MRVMessageBox::critical(tr("输入参数"), tr("请输入合约"));
        return false;
    }
    // The rule names the instrument whose product, quote and decimals the editor shows: a text
    // typed since is taken or refused first, and the user sees the result before saving.
    if (!m_inputs->instrumentFieldIsCurrent())
        return false;
    rule.instrumentId = m_inputs->instrument().m_instrumentID;
    if (m_timeMode == 0) {
        rule.timeOrOpen = 0;
        rule.qianOrHou = -1;
        rule.seconds = -1;
        const QString time = pickedTime();
        if (time.isEmpty()) {
            MRVMessageBox::critical(tr("输入参数"), tr("请输入时间"));
            return false;
        }
        rule.time = time;
    } else {
        rule.timeOrOpen = 1;
        rule.qianOrHou = m_qianOrHou;
        if (!MRVTypedNumberBox::volume(m_qianOrHou == 0 ? ui->spinBoxQian : ui->spinBoxHou, &rule.seconds)) {
            MRVMessageBox::critical(tr("输入参数"), tr("请输入正确的秒数"));
            return false;
        }
        rule.time.clear();
    }
    rule.triggerMode = m_triggerMode;
    if (m_triggerMode == -1) {
        rule.triggerPrice = 0;
    } else {
        // The number the box shows, read as every typed number is.
        if (!MRVTypedNumberBox::price(ui->spnPriceConditionInput, &rule.triggerPrice)) {
            MRVMessageBox::critical(tr("输入参数"), tr("请输入触发价格"));
            return false;
        }
        // As the conditional forms check theirs: a price of the instrument, on its grid.
        if (!MRVOrderFanOut::isTypedPriceValid(m_inputs->resolution(), rule.triggerPrice)) {
            const MRVOrderFanOut::ConditionTexts texts = MRVOrderFanOut::conditionFormParams().condition;
            MRVMessageBox::critical(texts.triggerPriceTitle, texts.triggerPriceText);
            return false;
        }
    }
    rule.tradeDirection = m_direction;
    rule.tradeOffset = m_offset;
    rule.priceOrderMode = m_inputs->priceMode();
    rule.customOrderPrice = noOrderPrice;
    if (rule.priceOrderMode == ConditionFormInputs::Typed) {
        // The number the box shows: an empty box still holds the value of the instrument before,
        // and a number beyond the range a value clamped to it, neither of which the user sees.
        double price = 0;
        if (!ui->spnPriceOrderInput->typedNumber(&price)
            || !MRVOrderFanOut::isTypedPriceValid(m_inputs->resolution(), price)) {
            MRVMessageBox::critical(tr("下单价格错误"), tr("请输入正确的下单价格"));
            return false;
        }
        rule.customOrderPrice = price;
    }
    rule.volume = MRVTypedNumberBox::volume(ui->spnVolumeInput);
    if (rule.volume == 0) {
        MRVMessageBox::critical(tr("输入参数"), tr("请输入正确的手数"));
        return false;
    }
    rule.validTimeRange = m_validity;
    // A rule valid for the day belongs to the trading day it is stored in: once its time has passed
    // there it never fires. The market's clock is the quote server's; before it is known nobody can
    // tell, and the rule goes as typed. A fired rule keeps its state on the server whatever is edited.
    if (rule.validTimeRange == 0 && rule.timeOrOpen == 0 && rule.triggerState == 0) {
        const QDateTime now = MRVAutoLoginLogoutManager::getInstance()->serverClockNow();
        const QTime time = QTime::fromString(rule.time, QStringLiteral("HH:mm:ss"));
        if (now.isValid() && time.isValid()
            && MRVExchangeTime::timeInTradingDay(MRVExchangeTime::tradingDayOf(now), time) <= now) {
            MRVMessageBox::warning(tr("输入参数"), tr("当前交易日的%1已过，当日有效的规则不会再触发；请输入未到的时间，或选择长期有效")
                                                     .arg(rule.time));
            return false;
        }
    }
    *out = rule;
    return true;
}

QString TimeCondOrderSettingDetailDialog::pickedTime() const
{
    // The box's time, not its text: the text is written in the box's locale, whose digits need
    // not be the ones the user centre reads.
    if (ui->timeEdit->text().trimmed().isEmpty())
        return QString();
    return ui->timeEdit->time().toString(QStringLiteral("HH:mm:ss"));
}

void TimeCondOrderSettingDetailDialog::updateRule(MRVTimeCondOrderRule rule)
{
    LoadingGuard loading(this);
    rule.accountId = m_editedRule.accountId;
    // The server's own fields go back as the server holds them now, not as cached.
    const QString refusal = TimeCondRuleFlows::takeServerState(&rule, false);
    if (!refusal.isEmpty()) {
        loading.close();
        MRVMessageBox::critical(tr("修改错误"), refusal);
        return;
    }
    const MRVHttpTimeCondOrderRuleResult result =
        MRVHttpTimeCondOrder::updateTimeCondOrderRule(rule, MRVUserManager::instance()->getToken());
    loading.close();
    if (!result.isSuccess()) {
        MRVMessageBox::critical(tr("修改错误"), MRVHttpResultText::failureText(result));
        return;
    }
    updateRuleResult = result;
    accept();
}

void TimeCondOrderSettingDetailDialog::addRules(MRVTimeCondOrderRule rule)
{
    TimeCondOrderConfirmInfo info;
    info.instrumentId = rule.instrumentId;
    info.priceOrderMode = rule.priceOrderMode;
    info.price = rule.priceOrderMode == ConditionFormInputs::Typed ? rule.customOrderPrice : noOrderPrice;
    info.direction = m_direction == 1 ? 1 : 0;
    info.offset = m_offset;
    const int volume = rule.volume;
    // The user centre places a fired rule's orders for cloud accounts only: a local account's rule
    // would read "已触发" and send nothing. Named and left out, as the conditional forms do.
    // One rule per real account: a second record of it would fire a second order to that account.
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    QList<MRVTraderDataManager::TraderData *> records;
    for (const Account &a : qAsConst(m_accounts)) {
        if (MRVTraderDataManager::TraderData *td = hub->findTraderDataByAccountID(a.id.toLongLong()))
            records << td;
    }
    QList<MRVTraderDataManager::TraderData *> twins;
    hub->oneRecordPerAccount(records, &twins);
    QSet<QString> leftOut;
    QStringList twinNames;
    for (const MRVTraderDataManager::TraderData *td : qAsConst(twins)) {
        leftOut.insert(QString::number(td->account.id));
        twinNames << hub->recordName(td->account);
    }
    if (!twinNames.isEmpty())
        MRVMessageBox::warning(tr("无法下时间条件单"),
                               tr("下列记录与所选的另一条记录是同一资金账户，不添加规则：%1").arg(twinNames.join(QLatin1Char(' '))));
    QStringList local;
    QList<Account> accounts;
    for (const Account &a : qAsConst(m_accounts)) {
        if (leftOut.contains(a.id))
            continue;
        if (a.road == MRVAccountRoad::Local)
            local << a.name;
        else
            accounts << a;
    }
    if (!local.isEmpty())
        MRVMessageBox::warning(tr("无法下时间条件单"), tr("下列本地账户无法下时间条件单：%1").arg(local.join(QLatin1Char(' '))));
    if (accounts.isEmpty() && !m_accounts.isEmpty()) {
        MRVMessageBox::warning(tr("无法下时间条件单"), tr("没有账户可以下时间条件单"));
        return;
    }
    QList<OrderConfirmAccountInfo> shares;
    for (const Account &a : qAsConst(accounts)) {
        info.accounts.append(qMakePair(qMakePair(a.id, a.name), a.multiplier * volume / 100));
        shares.append({a.id, a.name, info.accounts.last().second, true, QString()});
    }
    // The confirmation's rows take 1000 lots, as the conditional forms': a larger share is refused,
    // never cut.
    const QString tooLarge = MRVOrderFanOut::shareAboveMaximumText(shares, conditionOrderMaxVolume);
    if (!tooLarge.isEmpty()) {
        MRVMessageBox::critical(this, tr("手数错误"), tooLarge);
        return;
    }

    TimeCondOrderConfirmDialog confirm(this);
    confirm.setOrderConfirmInfo(info);
    if (confirm.run() != QDialog::Accepted)
        return;
    MRVUserTimeCondOrderManager *cache = MRVUserTimeCondOrderManager::instance();
    bool stored = false;
    bool unknown = false;
    for (const auto &entry : qAsConst(confirm.confirmedVolumes)) {
        if (entry.second <= 0)
            continue;
        rule.accountId = entry.first.first.toLongLong();
        rule.volume = entry.second;
        const QString what = tr("账户%1，%2手，%3")
                                 .arg(entry.first.second)
                                 .arg(rule.volume)
                                 .arg(TimeCondRuleRows::formatTimeConditionRule(
                                     TimeCondRuleRows::refillTimeTemplate(), rule.instrumentId, rule.time,
                                     rule.tradeDirection, rule.tradeOffset, rule.triggerMode, rule.triggerPrice));
        MRVHttpTimeCondOrderRuleResult result;
        MRVWriteLedger::Outcome outcome;
        {
            LoadingGuard loading(this);
            outcome = storeForAccount(rule, false, &result);
        }
        if (outcome == MRVWriteLedger::Pending) {
            if (!MRVMessageBox::confirmYesNo(tr("添加时间条件单规则"),
                                             tr("上次添加的规则没有收到用户中心的答复，现在还没有保存，但稍后仍可能保存："
                                                "%1\n再次添加，它可能保存两次。仍要再次添加吗？")
                                                 .arg(what))) {
                unknown = true;
                continue;
            }
            LoadingGuard loading(this);
            outcome = storeForAccount(rule, true, &result);
        }
        if (outcome == MRVWriteLedger::Unreadable) {
            unknown = true;
            MRVMessageBox::critical(tr("添加错误"), tr("无法确认上次添加的规则是否已经保存，请稍后再试：%1").arg(what));
            continue;
        }
        if (outcome != MRVWriteLedger::Stored) {
            unknown = unknown || outcome == MRVWriteLedger::Unsure;
            MRVMessageBox::critical(tr("添加错误"), outcome == MRVWriteLedger::Unsure
                                                        ? MRVLedgerAdd::unsureText(result, what)
                                                        : MRVHttpResultText::failureText(result));
            continue;
        }
        // Filed at once: the editor may stay open, or be closed, with another account's add unsure.
        m_storedHere.insert(rule.accountId, result.data);
        cache->updateTimeCondOrderRule(result.data);
        addedRuleResults.append(result);
        stored = true;
    }
    // An add whose outcome is unknown keeps the editor open: it is no plain success.
    if (stored && !unknown)
        accept();
}

MRVWriteLedger::Outcome TimeCondOrderSettingDetailDialog::storeForAccount(const MRVTimeCondOrderRule &rule, bool again,
                                                                         MRVHttpTimeCondOrderRuleResult *result)
{
    const QString token = MRVUserManager::instance()->getToken();
    MRVTimeCondOrderRule earlier;
    bool hasEarlier = m_storedHere.contains(rule.accountId);
    if (hasEarlier) {
        earlier = m_storedHere.value(rule.accountId);
    } else {
        MRVWriteLedger *ledger = MRVWriteLedger::instance();
        const MRVWriteLedger::Path<MRVTimeCondOrderRule> path = MRVUserTimeCondOrderManager::addPath();
        // This editor's unanswered add of the account was of another rule than now (another
        // time): what became of it comes first, so a late one is changed, never joined by a second.
        const QString key = MRVUserTimeCondOrderManager::naturalKey(rule);
        QString sentKey = m_unsureHere.value(rule.accountId, key);
        MRVWriteLedger::Added<MRVTimeCondOrderRule> added;
        if (again || sentKey == key || !ledger->recall(path, sentKey, &added)) {
            added = ledger->add(path, rule, again);
            sentKey = key;
        }
        static_cast<MRVHttpResult &>(*result) = added.head;
        result->data = added.stored;
        if (added.outcome != MRVWriteLedger::Stored) {
            if (added.outcome != MRVWriteLedger::Refused)
                m_unsureHere.insert(rule.accountId, sentKey);
            return added.outcome;
        }
        m_unsureHere.remove(rule.accountId);
        // A rule an earlier unanswered add stored late is taken up, as the user now wants it.
        if (!added.late)
            return added.outcome;
        earlier = added.stored;
    }
    if (storesTheSame(rule, earlier)) {
        MRVStoredTwin::file(result, earlier);
        return MRVWriteLedger::Stored;
    }
    // What the user now wants, in place of the rule stored before; the server's own fields stay as
    // stored. An update sent twice stores the same: it needs no ledger.
    MRVTimeCondOrderRule wanted = rule;
    wanted.id = earlier.id;
    wanted.valid = earlier.valid;
    wanted.triggerState = earlier.triggerState;
    wanted.overdue = earlier.overdue;
    *result = MRVHttpTimeCondOrder::updateTimeCondOrderRule(wanted, token);
    if (result->isSuccess())
        return MRVWriteLedger::Stored;
    if (!hasEarlier) {
        // Stored as it was sent, and shown so; the next add for the account, here or in a new
        // editor, changes it rather than store a second.
        MRVUserTimeCondOrderManager::instance()->updateTimeCondOrderRule(earlier);
        MRVWriteLedger::instance()->keepLate(MRVWriteLedger::TimeRule, MRVUserTimeCondOrderManager::naturalKey(earlier),
                                             earlier);
    }
    return MRVWriteLedger::Refused;
}

bool TimeCondOrderSettingDetailDialog::addRulesThroughEditor()
{
    TimeCondOrderSettingDetailDialog editor(nullptr);
    if (editor.exec() != QDialog::Accepted) {
        // Left open after an unsure add and then closed: what it stored is filed all the same.
        return !editor.m_storedHere.isEmpty();
    }
    MRVMessageBox::information(tr("添加时间条件单规则"), tr("添加成功"));
    if (editor.addedRuleResults.isEmpty())
        return false;
    // Filed by id: what the editor filed already stays once.
    for (const MRVHttpTimeCondOrderRuleResult &result : qAsConst(editor.addedRuleResults))
        MRVUserTimeCondOrderManager::instance()->updateTimeCondOrderRule(result.data);
    return true;
}

void TimeCondOrderSettingDetailDialog::done(int result)
{
    // However the editor ends, the instrument's subscription goes back.
    m_inputs->stop();
    QDialog::done(result);
}

void TimeCondOrderSettingDetailDialog::refreshPriceConditionText()
{
    switch (m_triggerMode) {
    case -1: ui->btnPriceCondition->setText(tr("不设置价格")); break;
    case 0: ui->btnPriceCondition->setText(tr("小于")); break;
    case 1: ui->btnPriceCondition->setText(tr("大于")); break;
    case 2: ui->btnPriceCondition->setText(tr("小于等于")); break;
    case 3: ui->btnPriceCondition->setText(tr("大于等于")); break;
    default: ui->btnPriceCondition->setText(tr("——")); break;
    }
}

void TimeCondOrderSettingDetailDialog::refreshDirectionText()
{
    ui->btnDirection->setText(m_direction == 0 ? tr("买") : m_direction == 1 ? tr("卖") : tr("——"));
}

void TimeCondOrderSettingDetailDialog::refreshOffsetText()
{
    ui->btnOffset->setText(m_offset == 0 ? tr("开") : m_offset == 2 ? tr("平") : tr("——"));
}

void TimeCondOrderSettingDetailDialog::refreshValidTimeRangeText()
{
    ui->btnValidTimerange->setText(m_validity == 0 ? tr("当日有效") : m_validity == 1 ? tr("长期有效") : tr("——"));
}

void TimeCondOrderSettingDetailDialog::priceConditionClicked()
{
    if (m_triggerMode < -1 || m_triggerMode > 3) {
        refreshPriceConditionText();
        return;
    }
    m_triggerMode = m_triggerMode == 3 ? -1 : m_triggerMode + 1;
    ui->spnPriceConditionInput->setEnabled(m_triggerMode != -1);
    refreshPriceConditionText();
}

void TimeCondOrderSettingDetailDialog::timeRadioClicked()
{
    ui->radioButtonQian->setEnabled(false);
    ui->radioButtonHou->setEnabled(false);
    ui->spinBoxQian->setEnabled(false);
    ui->spinBoxHou->setEnabled(false);
    ui->timeEdit->setEnabled(true);
    m_timeMode = 0;
}

void TimeCondOrderSettingDetailDialog::openRadioClicked()
{
    ui->radioButtonQian->setEnabled(true);
    ui->radioButtonHou->setEnabled(true);
    ui->radioButtonQian->setChecked(true);
    ui->spinBoxQian->setEnabled(true);
    ui->timeEdit->setEnabled(false);
    m_timeMode = 1;
}

void TimeCondOrderSettingDetailDialog::qianRadioClicked()
{
    if (m_timeMode != 1)
        return;
    m_qianOrHou = 0;
    ui->spinBoxHou->setEnabled(false);
    ui->spinBoxQian->setEnabled(true);
}

void TimeCondOrderSettingDetailDialog::houRadioClicked()
{
    if (m_timeMode != 1)
        return;
    m_qianOrHou = 1;
    ui->spinBoxQian->setEnabled(false);
    ui->spinBoxHou->setEnabled(true);
}
