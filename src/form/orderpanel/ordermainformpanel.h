#pragma once

#include "custom/ispinboxpriceprovider.h"
#include "form/accountdetailorder.h"
#include "form/accountdetailposition.h"
#include "form/accountdetailtrade.h"
#include "manager/itraderdatasingleaccountlistener.h"
#include "manager/iuserinstrumentlistener.h"
#include "model/mrvinstrumentmodel.h"
#include "model/mrvinvestorcombinationpositionmodel.h"
#include "model/mrvoptioninstrumentmodel.h"
#include "model/mrvproductmodel.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

class MRVAccountVolumeLimits;
class MRVInstrumentQuoteFollower;
class MRVQuotePriceDisplay;
class MRVUserInstrumentControls;
class MRVVolumeInputPopup;
class QAction;
class QLabel;
class QMenu;
class QMouseEvent;

namespace Ui {
class OrderMainFormPanelClass;
}

// The order panel, tab "普通下单" of the main window: follows the instrument picked in the other
// views (unless locked), keeps its live quote, shows the order prices of the price mode or a typed
// price, the total lots over the accounts ticked in the account table and what each side may close
// or reverse, and adds time-condition rules. One panel lives as long as the main window; a close
// request only lets go of the instrument and hides it.
//
// The order frames do not trade yet: their handlers are empty and the open maxima stay unknown.
class OrderMainFormPanel : public QWidget,
                           public ISpinBoxPriceProvider,
                           public ITraderDataSingleAccountListener,
                           public IUserInstrumentListener
{
    Q_OBJECT
public:
    OrderMainFormPanel(const QString &instrumentId, QWidget *parent);
    ~OrderMainFormPanel() override;

    // Takes a known id without the follow rule's checks (visibility, lock, same id); false for an
    // empty or unknown id and for a refused resolution.
    bool setCurrentInstrument(const QString &instrumentId);

    MRVInstrumentModel currentInstrumentModel() const { return m_currentInstrument; }
    MRVProductModel currentProductModel() const { return m_currentProduct; }
    bool isCombination() const { return m_isCombination; }
    bool isOption() const { return m_isOption; }
    int priceMode() const;
    // No quote of the current instrument arrived yet: the order frames will refuse.
    bool isQuotePending() const;
    int confirmMode() const { return m_confirmMode; }
    int loginType() const { return m_loginType; }

    Ui::OrderMainFormPanelClass *form() const { return ui.get(); }
    MRVVolumeInputPopup *volumePopup() const { return m_volumeInputPopup; }
    MRVInstrumentQuoteFollower *quoteFollower() const { return m_quote; }
    MRVAccountVolumeLimits *volumeLimits() const { return m_limits; }
    QMenu *priceModeMenu() const { return m_priceModeMenu; }
    QMenu *userInstrumentMenu() const;
    QMenu *closeMenu() const { return m_closeMenu; }
    QMenu *backhandMenu() const { return m_backhandMenu; }

    // ISpinBoxPriceProvider
    double getPriceByText(const QString &text, bool *ok) override;
    QString formatPrice(double value) override;

    // ITraderDataSingleAccountListener
    void tradeChanged(MRVTraderDataManager::TraderData *account, const QList<MRVTradeModel> &trades,
                      MRVTraderDataManager::TradeChangeType kind) override;

    // IUserInstrumentListener
    void userInstrumentReloaded(MRVUserInstrumentManager *manager) override;
    void userInstrumentAdded(QString instrumentId, int groupId) override;
    void userInstrumentRemoved(QString instrumentId) override;

signals:
    void signalRefreshTimeCondOrderLogRuleTable();

public slots:
    void slotUpdateSelectedPosition(AccountDetailPosition::PositionTableData tableData);
    void slotUpdateSelectedCombinationPosition(MRVInvestorCombinationPositionModel combinationPosition);
    void slotUpdateSelectedOrder(AccountDetailOrder::OrderTableData tableData);
    void slotUpdateSelectedTrade(AccountDetailTrade::TradeTableData tableData);
    void slotUpdateSelectedInstrument(MRVInstrumentModel im);
    void slotUpdateSelectedUserInstrument(MRVInstrumentModel im);
    void slotInstrumentDoubleClicked(MRVInstrumentModel model, signed char dot, int status);
    void slotOptionDoubleClicked(MRVOptionInstrumentModel model, int status);
    void slotOrderTabBarClicked(int index);
    void slotSubOrderTabBarClicked(int index);
    void priceValueChanged(QString content);
    void volumeValueChanged(QString content);
    void openLongOrderFrameClicked(QMouseEvent *ev);
    void openShortOrderFrameClicked(QMouseEvent *ev);
    void closeLongActionTriggered(bool checked);
    void closeShortActionTriggered(bool checked);
    void backhandLongActionTriggered(bool checked);
    void backhandShortActionTriggered(bool checked);
    void userInstrumentMenuItemTriggered(bool checked);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool afterInstrumentSelected(const QString &instrumentId);
    void deregistInstrument();
    void updateUserInstrumentStatus();
    void typedInstrumentFinished();
    // The six selection slots and the two double clicks: a hidden panel ignores them.
    void followSelection(const QString &instrumentId);
    // The lock, the current and the unknown id stop; otherwise the id is taken with volume 1.
    void followInstrument(const QString &instrumentId);
    void updateQuoteDisplay();
    void snapshotApplied();
    void updateVolumeTotal();
    void triggerCloseMaxVolumeUpdate();
    void conditionButtonClicked(bool checked);

    std::unique_ptr<Ui::OrderMainFormPanelClass> ui;
    MRVVolumeInputPopup *m_volumeInputPopup = nullptr;
    std::unique_ptr<MRVUserInstrumentControls> m_userInstrumentControls;
    QMenu *m_priceModeMenu = nullptr;
    QMenu *m_closeMenu = nullptr;
    QMenu *m_backhandMenu = nullptr;
    QAction *m_closeLongAction = nullptr;
    QAction *m_closeShortAction = nullptr;
    QAction *m_backhandLongAction = nullptr;
    QAction *m_backhandShortAction = nullptr;
    QList<QLabel *> m_maxVolumeLabels;
    QStringList m_instrumentIdList;
    QSet<QString> m_instrumentIdSet;
    MRVInstrumentModel m_currentInstrument;
    MRVProductModel m_currentProduct;
    bool m_isCombination = false;
    bool m_isOption = false;
    QPair<MRVProductModel, MRVProductModel> m_combinationProducts;
    QPair<MRVInstrumentModel, MRVInstrumentModel> m_combinationInstruments;
    MRVInstrumentQuoteFollower *m_quote = nullptr;
    std::unique_ptr<MRVQuotePriceDisplay> m_display;
    MRVAccountVolumeLimits *m_limits = nullptr;
    int m_loginType = 2;
    int m_confirmMode = 1;
};
