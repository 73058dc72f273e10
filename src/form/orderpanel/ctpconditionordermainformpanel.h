#pragma once

#include "form/detail/accountdetailorder.h"
#include "form/detail/accountdetailposition.h"
#include "form/detail/accountdetailtrade.h"
#include "model/mrvinstrumentmodel.h"
#include "model/mrvinvestorcombinationpositionmodel.h"

#include <QString>
#include <QWidget>
#include <memory>

class ConditionFormInputs;
class MRVOrderFanOut;

namespace Ui {
class CTPConditionOrderMainFormPanelClass;
}

// The counter-side conditional-order page "CTP条件单" of the main window's order tabs: the
// conditional-order window's inputs and send without its list of sent orders. It follows the main
// window: a row selected in a detail or instrument tab puts its instrument in while the page shows
// and the instrument is not locked; a click on "账号" or "普通下单" gives the instrument back, one on
// "下单" takes the ticked accounts anew. A send goes to the accounts ticked at that moment, and the
// total follows the account table's ticks.
class CTPConditionOrderMainFormPanel : public QWidget
{
    Q_OBJECT
public:
    CTPConditionOrderMainFormPanel(const QString &instrumentId, QWidget *parent);
    ~CTPConditionOrderMainFormPanel() override;

    void sendConditionOrder();
    // Gives the instrument and its quote subscription back; everything shown stays.
    void deregistInstrument();

    ConditionFormInputs *inputs() const { return m_inputs; }
    Ui::CTPConditionOrderMainFormPanelClass *form() const { return ui.get(); }

public slots:
    // The account table's ticks changed: the total shows the accounts ticked now.
    void reloadCheckedAccounts();
    void slotOrderTabBarClicked(int index);
    void slotSubOrderTabBarClicked(int index);
    void slotUpdateSelectedPosition(AccountDetailPosition::PositionTableData tableData);
    void slotUpdateSelectedCombinationPosition(MRVInvestorCombinationPositionModel combinationPosition);
    void slotUpdateSelectedOrder(AccountDetailOrder::OrderTableData tableData);
    void slotUpdateSelectedTrade(AccountDetailTrade::TradeTableData tableData);
    void slotUpdateSelectedInstrument(MRVInstrumentModel im);
    void slotUpdateSelectedUserInstrument(MRVInstrumentModel im);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void followSelection(const QString &instrumentId);

    std::unique_ptr<Ui::CTPConditionOrderMainFormPanelClass> ui;
    ConditionFormInputs *m_inputs = nullptr;
    MRVOrderFanOut *m_fanOut = nullptr;
};
