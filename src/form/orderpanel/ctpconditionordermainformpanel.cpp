/*
 * Hands the page's events on to two helpers: m_inputs holds the instrument, the accounts and the
 * total, and m_fanOut carries the orders out. The selection slots differ only in where they read
 * the instrument id; they all meet in followSelection. Tab clicks, closing and destruction all end
 * in deregistInstrument, which can therefore run several times in a row.
 */
#include "form/orderpanel/ctpconditionordermainformpanel.h"

#include "custom/mrvplainlabels.h"
#include "form/condition/conditionforminputs.h"
#include "form/condition/ctpconditionordersend.h"
#include "manager/mrvaccountvolumelimits.h"
#include "manager/mrvorderfanout.h"
#include "ui_ctpconditionordermainformpanel.h"

#include <QCloseEvent>

CTPConditionOrderMainFormPanel::CTPConditionOrderMainFormPanel(const QString &instrumentId, QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::CTPConditionOrderMainFormPanelClass>())
{
    // The widgets exist only after setupUi, and both the inputs and the button connection below
    // reach them through ui.
    ui->setupUi(this);
    MRVPlainLabels::apply(this);
    setWindowFlags(Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    setMouseTracking(true);
    // The panel sends to the accounts ticked at each moment.
    m_inputs = CTPConditionOrderSend::makeInputs(this, ui.get(), true);

    // No list of sent orders on the page.
    m_fanOut = CTPConditionOrderSend::fanOut(this, {});
    connect(ui->btnOrder, &QPushButton::clicked, this, &CTPConditionOrderMainFormPanel::sendConditionOrder);
    if (!instrumentId.isEmpty())
        m_inputs->setCurrentInstrument(instrumentId);
}

CTPConditionOrderMainFormPanel::~CTPConditionOrderMainFormPanel()
{
    // The destructor body runs before ui and the child widgets go, so the inputs can still reach
    // them here.
    deregistInstrument();
}

void CTPConditionOrderMainFormPanel::sendConditionOrder()
{
    // The reload has to precede the send, which is handed m_inputs and would otherwise work with
    // the accounts of an earlier reload.
    m_inputs->reloadAccounts();
    CTPConditionOrderSend::send(m_fanOut, m_inputs, ui->spnPriceConditionInput, ui->spnPriceOrderInput,
                                ui->spnVolumeInput);
}

void CTPConditionOrderMainFormPanel::deregistInstrument()
{
    m_inputs->deregistInstrument();
}

void CTPConditionOrderMainFormPanel::reloadCheckedAccounts()
{
    m_inputs->reloadAccountsAndTotal();
}

void CTPConditionOrderMainFormPanel::slotOrderTabBarClicked(int index)
{
    if (index == 0)
        deregistInstrument();
    else if (index == 1)
        m_inputs->reloadAccounts(); // the total keeps its text until the next computation
}

void CTPConditionOrderMainFormPanel::slotSubOrderTabBarClicked(int index)
{
    if (index == 0)
        deregistInstrument();
}

void CTPConditionOrderMainFormPanel::followSelection(const QString &instrumentId)
{
    if (!isVisible())
        return;
    // Restoring and raising come before the lock check, so a locked page still comes to the front
    // but keeps its instrument.
    setWindowState(Qt::WindowNoState);
    raise();
    if (!ui->edtInstrumentID->isEnabled())
        return;
    // Selecting the instrument already shown stops here, so a typed volume of 5 survives a second
    // click on the same row; an unknown id changes nothing either.
    if (instrumentId == m_inputs->instrument().m_instrumentID || !m_inputs->isKnownId(instrumentId))
        return;
    ui->edtInstrumentID->setText(instrumentId);
    ui->spnVolumeInput->setValue(1);
    m_inputs->afterInstrumentSelected(instrumentId);
}

void CTPConditionOrderMainFormPanel::slotUpdateSelectedPosition(AccountDetailPosition::PositionTableData tableData)
{
    followSelection(tableData.m_instrumentID);
}

void CTPConditionOrderMainFormPanel::slotUpdateSelectedCombinationPosition(
    MRVInvestorCombinationPositionModel combinationPosition)
{
    followSelection(combinationPosition.instrumentId);
}

void CTPConditionOrderMainFormPanel::slotUpdateSelectedOrder(AccountDetailOrder::OrderTableData tableData)
{
    followSelection(tableData.order.m_instrumentCode);
}

void CTPConditionOrderMainFormPanel::slotUpdateSelectedTrade(AccountDetailTrade::TradeTableData tableData)
{
    followSelection(tableData.trade.m_instrumentCode);
}

void CTPConditionOrderMainFormPanel::slotUpdateSelectedInstrument(MRVInstrumentModel im)
{
    followSelection(im.m_instrumentID);
}

void CTPConditionOrderMainFormPanel::slotUpdateSelectedUserInstrument(MRVInstrumentModel im)
{
    followSelection(im.m_instrumentID);
}

void CTPConditionOrderMainFormPanel::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps Qt from closing the widget itself, hence the explicit hide; the
    // page can be shown again later.
    deregistInstrument();
    hide();
    event->ignore();
}
