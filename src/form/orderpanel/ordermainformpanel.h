#pragma once

#include "form/order/orderformbase.h"
#include "model/mrvinvestorcombinationpositionmodel.h"

#include <QList>
#include <QString>
#include <memory>

class QLabel;

namespace Ui {
class OrderMainFormPanelClass;
}

// The order panel, tab "普通下单" of the main window: follows the instrument picked in the other
// views (unless locked), keeps its live quote, shows the order prices of the price mode or a typed
// price, the total lots over the accounts ticked in the account table and what each side may open,
// close or reverse, and adds time-condition rules. One panel lives as long as the main window; a
// close request only lets go of the instrument and hides it.
//
// The four order frames fan their order out over the ticked accounts (MRVOrderFanOut) without
// keeping rows of their own; the margin and commission estimates and the open maxima come from the
// accounts' rates, asked once per account through the account-command port as quotes arrive.
class OrderMainFormPanel : public OrderFormBase
{
    Q_OBJECT
public:
    OrderMainFormPanel(const QString &instrumentId, QWidget *parent);
    ~OrderMainFormPanel() override;

    Ui::OrderMainFormPanelClass *form() const { return ui.get(); }

    // Asks the rates the caches lack for the quote's instrument (none for a combination or an
    // option, whose estimates are hidden) and refreshes what known rates answer.
    void triggerRateQuery(const QString &instrumentId, MRVTradeHedgeType hedge);
    void triggerMarginUpdate();
    void triggerCommissionUpdate();

    // ITraderDataSingleAccountListener
    // An account that goes down (or comes back) holds nothing closable (or its positions again).
    void statusChanged(MRVTraderDataManager::TraderData *account, MRVTraderStatus status) override;
    void tradeChanged(MRVTraderDataManager::TraderData *account, const QList<MRVTradeModel> &trades,
                      MRVTraderDataManager::TradeChangeType kind) override;
    void positionChanged(MRVTraderDataManager::TraderData *account, const QList<MRVInvestorPositionModel> &positions,
                         MRVTraderDataManager::PositionChangeType kind) override;

signals:
    void signalRefreshTimeCondOrderLogRuleTable();

public slots:
    void slotUpdateSelectedCombinationPosition(MRVInvestorCombinationPositionModel combinationPosition);
    void slotOrderTabBarClicked(int index);
    void slotSubOrderTabBarClicked(int index);
    void volumeValueChanged(QString content) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void instrumentTaken() override;
    void instrumentReleased() override;
    void quoteShown(const MRVInstrumentQuoteModel &quote) override;
    void quoteLiveChanged() override;
    void marginRatesChanged() override;

private:
    // Trades come in bursts: the close maxima are recomputed once per event-loop turn.
    void closeMaxVolumeUpdateLater();
    // The estimates' labels and captions, shown or hidden together.
    void setMarginVisible(bool visible);
    void setCommissionVisible(bool visible);
    // The margin (or commission) estimate of the typed volume at the last price.
    void updateEstimate(bool margin);
    // The volume box's text as a number; 0 while it is not one.
    int typedVolume() const;
    bool estimatesHidden() const;
    void conditionButtonClicked(bool checked);

    std::unique_ptr<Ui::OrderMainFormPanelClass> ui;
    QList<QLabel *> m_maxVolumeLabels;
    bool m_closeMaxQueued = false;
};
