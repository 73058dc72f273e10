#include "form/ordermainform.h"

#include <QCloseEvent>

OrderMainForm::OrderMainForm(const QString &instrumentId, TimeCondOrderMainForm *timeCondForm, QWidget *parent)
    : QWidget(parent)
    , m_timeCondForm(timeCondForm)
{
    m_instrument.m_instrumentID = instrumentId;
}

void OrderMainForm::setMainWindow(FuturesRurezar *w)
{
    m_mainWindow = w;
}

bool OrderMainForm::isInstrumentLocked() const
{
    return m_locked;
}

MRVInstrumentModel OrderMainForm::currentInstrumentModel() const
{
    return m_instrument;
}

void OrderMainForm::setCurrentInstrument(const QString &instrumentId)
{
    m_instrument.m_instrumentID = instrumentId;
}

void OrderMainForm::showForm()
{
    showNormal();
    raise();
}

void OrderMainForm::slotUpdateSelectedPosition(AccountDetailPosition::PositionTableData ptd)
{
    recordCall(QStringLiteral("slotUpdateSelectedPosition"), ptd.m_instrumentID);
}

void OrderMainForm::slotUpdateSelectedOrder(AccountDetailOrder::OrderTableData otd)
{
    recordCall(QStringLiteral("slotUpdateSelectedOrder"), otd.order.m_instrumentCode);
}

void OrderMainForm::slotUpdateSelectedTrade(AccountDetailTrade::TradeTableData ttd)
{
    recordCall(QStringLiteral("slotUpdateSelectedTrade"), ttd.trade.m_instrumentCode);
}

void OrderMainForm::slotUpdateSelectedInstrument(MRVInstrumentModel im)
{
    recordCall(QStringLiteral("slotUpdateSelectedInstrument"), im.m_instrumentID);
}

void OrderMainForm::slotUpdateSelectedUserInstrument(MRVInstrumentModel im)
{
    recordCall(QStringLiteral("slotUpdateSelectedUserInstrument"), im.m_instrumentID);
}

void OrderMainForm::closeEvent(QCloseEvent *event)
{
    // Remembered for a locked window's return, then cleared as the window empties its form.
    m_lastInstrument = m_instrument;
    m_instrument = MRVInstrumentModel();
    // The main window keeps one order window for its whole life: closing only hides it.
    hide();
    event->ignore();
}
