#pragma once

#include "form/accountdetailorder.h"
#include "form/accountdetailposition.h"
#include "form/accountdetailtrade.h"
#include "form/standincalls.h"
#include "model/mrvinstrumentmodel.h"
#include "model/mrvinvestorcombinationpositionmodel.h"
#include "model/mrvoptioninstrumentmodel.h"

#include <QString>
#include <QWidget>

// The embedded counter-side conditional-order panel "CTP条件单" of the order page. Placeholder
// until the panel is built: it has the panel's constructor, signals and slots and records what it
// is asked.
class CTPConditionOrderMainFormPanel : public QWidget, public StandInCalls
{
    Q_OBJECT
public:
    CTPConditionOrderMainFormPanel(const QString &instrumentId, QWidget *parent);

public slots:
    void slotOrderTabBarClicked(int index);
    void slotSubOrderTabBarClicked(int index);
    void slotUpdateSelectedPosition(AccountDetailPosition::PositionTableData ptd);
    void slotUpdateSelectedCombinationPosition(MRVInvestorCombinationPositionModel ptd);
    void slotUpdateSelectedOrder(AccountDetailOrder::OrderTableData otd);
    void slotUpdateSelectedTrade(AccountDetailTrade::TradeTableData ttd);
    void slotUpdateSelectedInstrument(MRVInstrumentModel im);
    void slotUpdateSelectedUserInstrument(MRVInstrumentModel im);

private:
    QString m_instrumentId;
};
