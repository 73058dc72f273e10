#include "form/orderpanel/ordermainformpanel.h"

OrderMainFormPanel::OrderMainFormPanel(const QString &instrumentId, QWidget *parent)
    : QWidget(parent)
    , m_instrumentId(instrumentId)
{
}

void OrderMainFormPanel::slotOrderTabBarClicked(int index)
{
    recordCall(QStringLiteral("slotOrderTabBarClicked"), index);
}

void OrderMainFormPanel::slotSubOrderTabBarClicked(int index)
{
    recordCall(QStringLiteral("slotSubOrderTabBarClicked"), index);
}

void OrderMainFormPanel::slotUpdateSelectedPosition(AccountDetailPosition::PositionTableData ptd)
{
    recordCall(QStringLiteral("slotUpdateSelectedPosition"), ptd.m_instrumentID);
}

void OrderMainFormPanel::slotUpdateSelectedCombinationPosition(MRVInvestorCombinationPositionModel ptd)
{
    recordCall(QStringLiteral("slotUpdateSelectedCombinationPosition"), ptd.instrumentId);
}

void OrderMainFormPanel::slotUpdateSelectedOrder(AccountDetailOrder::OrderTableData otd)
{
    recordCall(QStringLiteral("slotUpdateSelectedOrder"), otd.order.m_instrumentCode);
}

void OrderMainFormPanel::slotUpdateSelectedTrade(AccountDetailTrade::TradeTableData ttd)
{
    recordCall(QStringLiteral("slotUpdateSelectedTrade"), ttd.trade.m_instrumentCode);
}

void OrderMainFormPanel::slotUpdateSelectedInstrument(MRVInstrumentModel im)
{
    recordCall(QStringLiteral("slotUpdateSelectedInstrument"), im.m_instrumentID);
}

void OrderMainFormPanel::slotUpdateSelectedUserInstrument(MRVInstrumentModel im)
{
    recordCall(QStringLiteral("slotUpdateSelectedUserInstrument"), im.m_instrumentID);
}

void OrderMainFormPanel::slotInstrumentDoubleClicked(MRVInstrumentModel model, signed char dot, int status)
{
    Q_UNUSED(dot)
    Q_UNUSED(status)
    recordCall(QStringLiteral("slotInstrumentDoubleClicked"), model.m_instrumentID);
}

void OrderMainFormPanel::slotOptionDoubleClicked(MRVOptionInstrumentModel model, int status)
{
    Q_UNUSED(model)
    recordCall(QStringLiteral("slotOptionDoubleClicked"), status);
}
