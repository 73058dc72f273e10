#include "form/timecondorder/timecondordersettingdetaildialog.h"

#include "custom/mrvdoublespinboxpriceex.h"
#include "form/conditionforminputs.h"
#include "ui_timecondordersettingdetaildialog.h"
#include "util/mrvstartupvalues.h"

#include <QButtonGroup>
#include <QTime>

TimeCondOrderSettingDetailDialog::TimeCondOrderSettingDetailDialog(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TimeCondOrderSettingDetailDialogClass>())
{
    ui->setupUi(this);
    initDialog(QString());
    connect(ui->ptnOk, &QPushButton::clicked, this, &TimeCondOrderSettingDetailDialog::okButtonClicked);
    const QTime remembered = QTime::fromString(timeCondOrderDefaultTime.trimmed(), QStringLiteral("HH:mm:ss"));
    if (remembered.isValid())
        ui->timeEdit->setTime(remembered);
}

TimeCondOrderSettingDetailDialog::TimeCondOrderSettingDetailDialog(const MRVTimeCondOrderRule &rule, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TimeCondOrderSettingDetailDialogClass>())
    , m_editing(true)
    , m_editedRule(rule)
{
    ui->setupUi(this);
    initDialog(QString());
    connect(ui->ptnOk, &QPushButton::clicked, this, &TimeCondOrderSettingDetailDialog::okButtonClicked);
}

TimeCondOrderSettingDetailDialog::~TimeCondOrderSettingDetailDialog() = default;

void TimeCondOrderSettingDetailDialog::initDialog(const QString &instrumentId)
{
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
    // A resolution enables the trigger price only while a price condition is set.
    connect(m_inputs, &ConditionFormInputs::instrumentSelected, this, [this] {
        if (m_triggerMode != -1)
            ui->spnPriceConditionInput->setEnabled(true);
    });
    // An edited rule keeps its trigger price; a new one starts at the last price.
    connect(m_inputs, &ConditionFormInputs::snapshotApplied, this, [this](double lastPrice) {
        if (!m_editing)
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

    ui->spnVolumeInput->setRange(1, 1000);
    ui->spnVolumeInput->setValue(1);
    ui->spnPriceConditionInput->setRange(0, 1000000);
    ui->spnPriceConditionInput->setEnabled(false);
    ui->spnPriceOrderInput->setRange(-1000, 1000000);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::close);

    if (!instrumentId.isEmpty() && m_inputs->isKnownId(instrumentId)) {
        ui->edtInstrumentID->setText(instrumentId);
        m_inputs->afterInstrumentSelected(instrumentId);
    }
}

void TimeCondOrderSettingDetailDialog::okButtonClicked(bool)
{
    // Checking and storing the rule come with the rule window; until then OK does nothing.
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
