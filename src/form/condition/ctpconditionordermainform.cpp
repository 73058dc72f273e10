/*
 * Runs a conditional-order window through three helpers: the input block reads the widgets and
 * holds the instrument, the fan-out sends to the accounts, and the order list shows what was sent.
 * A click on the order button passes the inputs to the fan-out, which calls back into the list
 * before each order leaves and again with its answer. Closing only hides the window and releases
 * its instrument, so resetAndShow renews volume, accounts and total for the next use.
 */
#include "form/condition/ctpconditionordermainform.h"

#include "custom/mrvplainlabels.h"
#include "form/condition/conditionforminputs.h"
#include "form/condition/ctpconditionorderlist.h"
#include "form/condition/ctpconditionordersend.h"
#include "service/mrvusersettingmanager.h"
#include "util/ctpconditionordertexts.h"
#include "ui_ctpconditionordermainform.h"
#include "util/mrvformtopmost.h"

#include <QCloseEvent>

// The list takes the fan-out as an argument, while the fan-out's callbacks read m_orderList only
// when an order is sent. The fan-out can therefore be built first, as long as nothing is sent
// before the list exists.
CTPConditionOrderMainForm::CTPConditionOrderMainForm(const QString &instrumentId, QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::CTPConditionOrderMainForm>())
{
    // Has to come first: the input block and the order list take pointers to widgets this call
    // creates.
    ui->setupUi(this);
    MRVPlainLabels::apply(this);
    // A window of its own; the main window makes it a dialog after construction.
    setWindowFlags(Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    setMouseTracking(true);
    // With false the block does not read the ticked accounts anew for each total or send, so
    // reloadCheckedAccounts must be called whenever the ticks change.
    m_inputs = CTPConditionOrderSend::makeInputs(this, ui.get(), false);

    connect(ui->btnCancel, &QPushButton::clicked, this, &QWidget::close);
    // Every order the window sends gets its row in the list before it leaves.
    // A refused send gets no report: its row says so at once.
    m_fanOut = CTPConditionOrderSend::fanOut(
        this, [this](const MRVFanOutLeg &leg) { m_orderList->addOrderListTableRow(leg); },
        [this](const MRVFanOutLeg &leg, const MRVAccountCommandResult &r) { m_orderList->sendAnswered(leg, r); });
    // Rows take the prices' decimals of the product their order carries.
    m_orderList = new CTPConditionOrderList(ui->tblOrder, m_fanOut, this, this);
    connect(ui->btnOrder, &QPushButton::clicked, this, &CTPConditionOrderMainForm::sendConditionOrder);

    // The look-up is case-sensitive, so an unknown or differently cased id leaves the window blank
    // instead of raising the refusal box of afterInstrumentSelected.
    if (!instrumentId.isEmpty() && m_inputs->isKnownId(instrumentId)) {
        ui->edtInstrumentID->setText(instrumentId);
        m_inputs->afterInstrumentSelected(instrumentId);
    }
}

CTPConditionOrderMainForm::~CTPConditionOrderMainForm()
{
    // The input block is a child object, destroyed by the QWidget base after this body, so it can
    // still be called here. After a close this is a second release.
    deregistInstrument();
}

QString CTPConditionOrderMainForm::triggerModeText(int mode)
{
    return CTPConditionOrderTexts::formText(CTPConditionOrderTexts::TriggerMode, mode);
}

QString CTPConditionOrderMainForm::priceInputModeText(int mode)
{
    return CTPConditionOrderTexts::formText(CTPConditionOrderTexts::PriceInputMode, mode);
}

QString CTPConditionOrderMainForm::directionText(int direction)
{
    return CTPConditionOrderTexts::formText(CTPConditionOrderTexts::Direction, direction);
}

QString CTPConditionOrderMainForm::offsetText(int offset)
{
    return CTPConditionOrderTexts::formText(CTPConditionOrderTexts::Offset, offset);
}

QString CTPConditionOrderMainForm::validTimeRangeText(int validity)
{
    return CTPConditionOrderTexts::formText(CTPConditionOrderTexts::ValidTimeRange, validity);
}

bool CTPConditionOrderMainForm::setCurrentInstrument(const QString &instrumentId)
{
    return m_inputs->setCurrentInstrument(instrumentId);
}

bool CTPConditionOrderMainForm::afterInstrumentSelected(const QString &instrumentId)
{
    return m_inputs->afterInstrumentSelected(instrumentId);
}

MRVInstrumentModel CTPConditionOrderMainForm::currentInstrumentModel() const
{
    return m_inputs->instrument();
}

// Goes by the entry field being disabled, whereas setInstrumentLocked compares the button's
// checked state.
bool CTPConditionOrderMainForm::isInstrumentLocked() const
{
    return !ui->edtInstrumentID->isEnabled();
}

void CTPConditionOrderMainForm::setInstrumentLocked(bool locked)
{
    // click() runs the button's clicked handlers, which setChecked would not. It also toggles, so
    // a call asking for the present state must not reach it.
    if (ui->btnLock->isChecked() != locked)
        ui->btnLock->click();
}

int CTPConditionOrderMainForm::triggerMode() const
{
    return m_inputs->triggerMode();
}

int CTPConditionOrderMainForm::direction() const
{
    return m_inputs->direction();
}

int CTPConditionOrderMainForm::offset() const
{
    return m_inputs->offset();
}

int CTPConditionOrderMainForm::validTimeRange() const
{
    return m_inputs->validity();
}

int CTPConditionOrderMainForm::priceInputMode() const
{
    return m_inputs->priceMode();
}

void CTPConditionOrderMainForm::reloadCheckedAccounts()
{
    m_inputs->reloadAccountsAndTotal();
}

void CTPConditionOrderMainForm::resetAndShow()
{
    // Read before show() turns it true; a window already up keeps its focus where the user left
    // it.
    const bool opening = !isVisible();
    // Set ahead of the reload, so that the total taken there counts with volume 1.
    ui->spnVolumeInput->setValue(1);
    reloadCheckedAccounts();
    if (m_inputs->instrument().m_instrumentID.isEmpty() && m_inputs->loginType() != 0) {
        ui->btnSelectUserInstrument->setText(tr("添加自选"));
        ui->btnSelectUserInstrument->setEnabled(false);
        ui->btnSelectUserInstrument->setProperty("userinstrumentstatus", 0);
    }
    show();
    // show() alone would leave a minimised window minimised.
    setWindowState(Qt::WindowNoState);
    raise();
    // The first focus is where an order starts, not on a button that Space would press.
    if (opening)
        (ui->edtInstrumentID->isEnabled() ? static_cast<QWidget *>(ui->edtInstrumentID) : ui->spnVolumeInput)->setFocus();
}

void CTPConditionOrderMainForm::sendConditionOrder()
{
    CTPConditionOrderSend::send(m_fanOut, m_inputs, ui->spnPriceConditionInput, ui->spnPriceOrderInput,
                                ui->spnVolumeInput);
}

void CTPConditionOrderMainForm::deregistInstrument()
{
    m_inputs->deregistInstrument();
}

void CTPConditionOrderMainForm::closeEvent(QCloseEvent *event)
{
    // Saved for a locked window's return, then dropped with its subscription.
    m_lastInstrument = m_inputs->instrument();
    deregistInstrument();
    if (MRVUserSettingManager::instance()->isWindowStayOnTop())
        setConditionFormTopMost(nullptr, this, 0, false);
    hide();
    // An accepted close event would let Qt finish the close itself, deleting the window if it had
    // WA_DeleteOnClose; ignored, the window stays alive and hide() above takes it off the screen.
    event->ignore();
}
