#pragma once

#include "custom/ispinboxpriceprovider.h"
#include "form/accountdetailorder.h"
#include "form/accountdetailposition.h"
#include "form/accountdetailtrade.h"
#include "form/standincalls.h"
#include "manager/iuserinstrumentlistener.h"
#include "manager/itraderdatasingleaccountlistener.h"
#include "model/mrvinstrumentmodel.h"
#include "model/mrvinstrumentquotemodel.h"
#include "model/mrvoptioninstrumentmodel.h"
#include "db/mrvdbordergroup.h"
#include "model/mrvordermodel.h"
#include "model/mrvproductmodel.h"
#include "quote/mrvquotemanager.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

class FuturesRurezar;
class MRVAccountVolumeLimits;
class MRVOrderFanOut;
struct MRVFanOutLeg;
class MRVInstrumentQuoteFollower;
class MRVQuotePriceDisplay;
class MRVUserInstrumentControls;
class MRVVolumeInputPopup;
class QAction;
class QMenu;
class QMouseEvent;
class QTableWidgetItem;
class TimeCondOrderMainForm;

namespace Ui {
class OrderMainForm;
}

// The stand-alone order window "下单": follows one instrument picked in the other views, keeps its
// live quote, shows the order prices of the price mode, the total lots over the accounts ticked in
// the account table and what each side may open, close or reverse. The main window builds it once
// and shows it again on later requests; closing only hides it.
//
// The open frames and the close and reverse actions fan their order out over the chosen accounts
// (MRVOrderFanOut); the orders the window sent since it was last shown stay in its table, which
// follows their pushes and withdraws them. The handlers also record their calls for the wiring
// checks.
class OrderMainForm : public QWidget,
                      public ISpinBoxPriceProvider,
                      public ITraderDataSingleAccountListener,
                      public IUserInstrumentListener,
                      public StandInCalls
{
    Q_OBJECT
public:
    // One row of the working-order table: one order of one account, named by the account and its
    // custom number (numbers never repeat in the process, but another account's push must never
    // take this row).
    struct ProcessedOrderTableInfo
    {
        int customNo = 0;
        QString accountId;
        QString accountName;
        QString instrumentId;
        MRVTradeDirectionType direction = TradeDirectionBuy;
        MRVTradeOffsetType offset = TradeOffsetOpen;
        double price = 0;
        int volume = 0;
        MRVTradeOrderType orderType = TradeOrderLimitPrice;
        MRVTradeHedgeType hedge = TradeHedgeSpeculation;
        QString batchId; // the send it belongs to
        bool orderedflag = false;
        bool errorflag = false;
        bool delaycancelflag = false;
        MRVOrderModel order;
    };

    OrderMainForm(const QString &instrumentId, TimeCondOrderMainForm *timeCondForm, QWidget *parent = nullptr);
    ~OrderMainForm() override;

    // Selects an instrument by id for the main window; false for an empty or unknown id and for a
    // refused resolution.
    bool setCurrentInstrument(const QString &instrumentId);
    // Shows the existing window with the ticked accounts, volume 1 and an empty order table.
    void showForm();
    void setMainWindow(FuturesRurezar *mainWindow);
    bool isInstrumentLocked() const;
    // Presses or releases the lock button.
    void setInstrumentLocked(bool locked);
    MRVInstrumentModel currentInstrumentModel() const { return m_instrument; }
    MRVInstrumentModel getLastInstrument() const { return m_lastInstrument; }
    bool isCombination() const { return m_combination; }
    int priceMode() const;
    bool isQuotePending() const;
    int confirmMode() const { return m_confirmMode; }

    Ui::OrderMainForm *form() const { return ui.get(); }
    MRVVolumeInputPopup *volumePopup() const { return m_volumePopup; }
    MRVInstrumentQuoteFollower *quoteFollower() const { return m_quote; }
    MRVAccountVolumeLimits *volumeLimits() const { return m_limits; }
    QMenu *priceModeMenu() const { return m_priceModeMenu; }
    QMenu *userInstrumentMenu() const;
    QMenu *closeMenu() const { return m_closeMenu; }
    QMenu *backhandMenu() const { return m_backhandMenu; }
    QMenu *orderTableMenu() const { return m_orderTableMenu; }
    MRVOrderFanOut *fanOut() const { return m_fanOut; }
    const QList<ProcessedOrderTableInfo> &orderRows() const { return m_orderRows; }

    bool addOrderListTableRow(int customNo, const QString &accountId, const QString &accountName,
                              const QString &instrumentId, MRVTradeDirectionType direction,
                              MRVTradeOffsetType offset, double price, int volume, MRVTradeOrderType orderType,
                              MRVTradeHedgeType hedge, const QString &batchId);
    // The row of an account's order, or -1.
    int findOrderTableRow(const QString &accountId, int customNo) const;
    // Withdraws one row's order: a working one on its road, a delayed one from the timer; false
    // when the row can't be withdrawn.
    bool cancelOrderTableRow(int index);

    // ISpinBoxPriceProvider
    double getPriceByText(const QString &text, bool *ok) override;
    QString formatPrice(double value) override;

    // ITraderDataSingleAccountListener
    void orderChanged(MRVTraderDataManager::TraderData *account, const QList<MRVOrderModel> &orders,
                      MRVTraderDataManager::OrderChangeType kind) override;
    void orderError(MRVTraderDataManager::TraderData *account, TradeOrderErrorSourceType source, int errorId,
                    QString message, const MRVOrderModel &order) override;
    void orderAction(MRVTraderDataManager::TraderData *account, const MRVOrderModel &order) override;
    void tradeChanged(MRVTraderDataManager::TraderData *account, const QList<MRVTradeModel> &trades,
                      MRVTraderDataManager::TradeChangeType kind) override;

    // IUserInstrumentListener
    void userInstrumentReloaded(MRVUserInstrumentManager *manager) override;
    void userInstrumentAdded(QString instrumentId, int groupId) override;
    void userInstrumentRemoved(QString instrumentId) override;

public slots:
    void slotUpdateSelectedPosition(AccountDetailPosition::PositionTableData tableData);
    void slotUpdateSelectedOrder(AccountDetailOrder::OrderTableData tableData);
    void slotUpdateSelectedTrade(AccountDetailTrade::TradeTableData tableData);
    void slotUpdateSelectedInstrument(MRVInstrumentModel im);
    void slotUpdateSelectedUserInstrument(MRVInstrumentModel im);
    void slotInstrumentDoubleClicked(MRVInstrumentModel model, signed char dot, int status);
    void slotOptionDoubleClicked(MRVOptionInstrumentModel model, int status);
    void priceValueChanged(QString content);
    void volumeValueChanged(QString content);
    void openLongOrderFrameClicked(QMouseEvent *ev);
    void openShortOrderFrameClicked(QMouseEvent *ev);
    void closeLongActionTriggered(bool checked);
    void closeShortActionTriggered(bool checked);
    void backhandLongActionTriggered(bool checked);
    void backhandShortActionTriggered(bool checked);
    void userInstrumentMenuItemTriggered(bool checked);
    void tableOrderItemSelectionChangedSlot();
    void tableItemDoubleClickedSlot(QTableWidgetItem *item);
    void orderTableMenuRequestedSlot(QPoint pos);
    void cancelOrderActionTriggeredSlot(bool checked);
    void cancelSameProductPriceOrderActionTriggeredSlot(bool checked);
    void cancelOrderButtonClickedSlot(bool checked);
    void followAsOppoPriceClickedSlot(bool checked);
    void followAsQueuePriceClickedSlot(bool checked);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool afterInstrumentSelected(const QString &instrumentId);
    void deregistInstrument();
    void updateUserInstrumentButton();
    void updateQuoteDisplay();
    void snapshotApplied();
    void updateOpenMaxVolume();
    void updateCloseMaxVolume();
    void updateVolumeTotal();
    // The seven selection slots: a hidden window ignores them; a locked one only comes back.
    void followSelection(const QString &instrumentId);
    void followInstrument(const QString &instrumentId);
    // The close and close-and-reverse frames: one side acts at once, both sides open the menu.
    void closeFrameClicked(QMenu *menu, QWidget *frame, void (OrderMainForm::*onLong)(bool),
                           void (OrderMainForm::*onShort)(bool), const QString &title, const QString &text);
    void typedInstrumentFinished();
    // The order side: the checks of a click, then the fan-out.
    bool refusedBeforeSending(bool checkInstrumentAndVolume);
    void sendOrder(MRVTradeDirectionType direction, MRVTradeOffsetType offset);
    void reverseOrder(int positionDirection);
    void initOrderTable();
    void addTableRow(const ProcessedOrderTableInfo &info, int row);
    void updateTableRow(const ProcessedOrderTableInfo &info, int row);
    void setTableRowWidgetBackground(int row, bool orderedflag, bool errorflag, bool delaycancelflag);
    int rowPriceDecimals(const QString &instrumentId) const;
    // Stores a push in the row of its account and custom number and redraws it; the row, or -1.
    int applyPush(MRVTraderDataManager::TraderData *account, const MRVOrderModel &order, bool error, bool recordGroup);
    bool isWorking(const ProcessedOrderTableInfo &row) const;
    bool isWaiting(const ProcessedOrderTableInfo &row) const;
    int firstSelectedRow() const;
    void warnNotCancelled();
    void flushOrderGroups();
    void showNextOrderError();

    std::unique_ptr<Ui::OrderMainForm> ui;
    FuturesRurezar *m_mainWindow = nullptr;
    TimeCondOrderMainForm *m_timeCondForm = nullptr;
    MRVVolumeInputPopup *m_volumePopup = nullptr;
    std::unique_ptr<MRVUserInstrumentControls> m_userInstrumentControls;
    QMenu *m_priceModeMenu = nullptr;
    QMenu *m_closeMenu = nullptr;
    QMenu *m_backhandMenu = nullptr;
    QAction *m_closeLongAction = nullptr;
    QAction *m_closeShortAction = nullptr;
    QAction *m_backhandLongAction = nullptr;
    QAction *m_backhandShortAction = nullptr;
    QStringList m_knownIds;
    QSet<QString> m_knownIdSet;
    MRVInstrumentModel m_instrument;
    MRVProductModel m_product;
    bool m_combination = false;
    QPair<MRVProductModel, MRVProductModel> m_legProducts;
    QPair<MRVInstrumentModel, MRVInstrumentModel> m_legInstruments;
    MRVInstrumentModel m_lastInstrument;
    MRVInstrumentQuoteFollower *m_quote = nullptr;
    std::unique_ptr<MRVQuotePriceDisplay> m_display;
    MRVAccountVolumeLimits *m_limits = nullptr;
    int m_loginType = 2;
    int m_confirmMode = 1;

    MRVOrderFanOut *m_fanOut = nullptr;
    QList<ProcessedOrderTableInfo> m_orderRows;
    QHash<QPair<QString, int>, int> m_rowByOrder; // (account id, custom number) -> row
    QMenu *m_orderTableMenu = nullptr;
    QAction *m_cancelOrderAction = nullptr;
    QAction *m_cancelBatchAction = nullptr;
    // Group rows of first working pushes, stored together once the event-loop turn ends.
    QList<MRVDBOrderGroup> m_pendingGroups;
    bool m_groupFlushQueued = false;
    // Order-error texts of a single-account login, shown one box at a time after the hub's call.
    QStringList m_orderErrors;
    bool m_orderErrorShowing = false;
};
