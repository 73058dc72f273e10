#include "form/orderpanel/ctpconditionordermainformpanel.h"

CTPConditionOrderMainFormPanel::CTPConditionOrderMainFormPanel(const QString &instrumentId, QWidget *parent)
    : QWidget(parent)
    , m_instrumentId(instrumentId)
{
}

void CTPConditionOrderMainFormPanel::slotOrderTabBarClicked(int index)
{
    recordCall(QStringLiteral("slotOrderTabBarClicked"), index);
}

void CTPConditionOrderMainFormPanel::slotSubOrderTabBarClicked(int index)
{
    recordCall(QStringLiteral("slotSubOrderTabBarClicked"), index);
}

void CTPConditionOrderMainFormPanel::slotUpdateSelectedPosition(AccountDetailPosition::PositionTableData ptd)
{
    recordCall(QStringLiteral("slotUpdateSelectedPosition"), ptd.m_instrumentID);
}

void CTPConditionOrderMainFormPanel::slotUpdateSelectedCombinationPosition(MRVInvestorCombinationPositionModel ptd)
{
    recordCall(QStringLiteral("slotUpdateSelectedCombinationPosition"), ptd.instrumentId);
}

void CTPConditionOrderMainFormPanel::slotUpdateSelectedOrder(AccountDetailOrder::OrderTableData otd)
{
    recordCall(QStringLiteral("slotUpdateSelectedOrder"), otd.order.m_instrumentCode);
}

void CTPConditionOrderMainFormPanel::slotUpdateSelectedTrade(AccountDetailTrade::TradeTableData ttd)
{
    recordCall(QStringLiteral("slotUpdateSelectedTrade"), ttd.trade.m_instrumentCode);
}

void CTPConditionOrderMainFormPanel::slotUpdateSelectedInstrument(MRVInstrumentModel im)
{
    recordCall(QStringLiteral("slotUpdateSelectedInstrument"), im.m_instrumentID);
}

void CTPConditionOrderMainFormPanel::slotUpdateSelectedUserInstrument(MRVInstrumentModel im)
{
    recordCall(QStringLiteral("slotUpdateSelectedUserInstrument"), im.m_instrumentID);
}
