#pragma once

#include "custom/orderview/mrvorderviewbase.h"
#include "form/clickprice/clickpriceaccountrecords.h"
#include "manager/itraderdatasingleaccountlistener.h"
#include "manager/mrvorderfanout.h"
#include "model/cilckpriceordermodel.h"
#include "model/mrvhttpaccount.h"
#include "model/mrvinstrumentmodel.h"
#include "model/mrvinstrumentquotemodel.h"
#include "model/mrvinstrumentresolution.h"
#include "model/mrvproductmodel.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <QWidget>
#include <memory>

class FuturesRurezar;
class MRVClickPriceOrderListView;
class MRVInstrumentQuoteFollower;
class MRVVolumeInputPopup;

namespace Ui {
class ClickPriceOrderClass;
}

// The click-price window: one instrument, typed or pressed in the main window's futures quote
// list, shown as a ladder of prices around its last price that repaints live quotes. A left click
// on the ladder opens at the row's price, or closes where the window's accounts hold the opposite
// side; a right click and the cancel buttons withdraw working orders; "市买"/"市卖" open at market.
// The ladder marks the accounts' working orders and positions, which the window copies from the
// data hub. The main window opens a new one on every use of its "点价下单" command; closing hides
// it and ends its listening and subscription.
class ClickPriceOrder : public QWidget, public ITraderDataSingleAccountListener
{
    Q_OBJECT
public:
    ClickPriceOrder(FuturesRurezar *mainWindow, QWidget *parent = nullptr);
    ~ClickPriceOrder() override;

    void showForm();
    // Takes a known id (false for an empty or unknown one) and brings it into view in the main
    // window's quote table.
    bool setCurrentInstrument(const QString &instrumentId);
    // The same for an id pressed in the main window's quote table, which needs no locating.
    bool setCurrentInstrumentClikedUserInstrumentUse(const QString &instrumentId);

    Ui::ClickPriceOrderClass *form() const { return ui.get(); }
    MRVClickPriceOrderListView *ladderView() const { return m_clickPriceOrderListView; }
    MRVInstrumentQuoteFollower *quoteFollower() const { return m_quote; }
    MRVVolumeInputPopup *volumePopup() const { return m_volumeInputPopup; }
    const MRVInstrumentModel &currentInstrumentModel() const { return m_resolution.instrument; }
    const MRVProductModel &currentProductModel() const { return m_resolution.product; }
    bool isWaitingForQuote() const { return m_waitingForQuote; }
    bool isCombination() const { return m_resolution.isCombination(); }
    bool isOption() const { return m_resolution.isOption(); }
    bool isInstrumentLocked() const { return m_instrumentLocked != 0; }
    int speculationFlag() const { return m_speculationFlag; }
    int confirmOrder() const { return m_confirmOrder; }
    int rightButtonCancelOff() const { return m_rightButtonCancelOff; }
    // The ids of the window's account list: the accounts ticked in the account table (read when the
    // window is built or shown, when the ticks change and at a confirmed limit open).
    QStringList checkedAccountIds() const;
    bool hasLadder() const;
    const ClickPriceAccountRecords &accountRecords() const { return m_records; }
    MRVOrderFanOut *fanOut() const { return m_fanOut; }

    void updateRemoveBuyAndSellButtonText();
    void updateRemoveAllButtonText();
    // Whether an account of the window's list holds the instrument in the direction (0 long, 1 short).
    bool hasPositionInDirection(const QString &instrumentId, int direction) const;
    // Whether a buy (or a sell) of the instrument closes: the listed accounts hold the opposite side.
    bool holdsOppositeOf(const QString &instrumentId, bool buy) const;
    static QPair<QString, QString> splitCombinationInstrumentID(const QString &instrumentId);

    void openOrderInsert(const CilckPriceOrderModel &row, MRVTradeDirectionType direction,
                         MRVTradeOffsetType offset);
    void marketOpenOrderInsert(const CilckPriceOrderModel &row, MRVTradeDirectionType direction,
                               MRVTradeOffsetType offset, MRVTradeOrderType orderType);
    void closeLongOrderInsert(const CilckPriceOrderModel &row, MRVTradeDirectionType direction,
                              MRVTradeOffsetType offset);
    void closeShortOrderInsert(const CilckPriceOrderModel &row, MRVTradeDirectionType direction,
                               MRVTradeOffsetType offset);

    // The data hub's listener calls the window follows.
    void accountChanged(MRVTraderDataManager::TraderData *td, const MRVAccountModel &funds,
                        MRVTraderDataManager::AccountChangeType type) override;
    void statusChanged(MRVTraderDataManager::TraderData *td, MRVTraderStatus status) override;
    void positionChanged(MRVTraderDataManager::TraderData *td, const QList<MRVInvestorPositionModel> &list,
                         MRVTraderDataManager::PositionChangeType type) override;
    void orderChanged(MRVTraderDataManager::TraderData *td, const QList<MRVOrderModel> &list,
                      MRVTraderDataManager::OrderChangeType type) override;
    void orderError(MRVTraderDataManager::TraderData *td, TradeOrderErrorSourceType source, int errorId,
                    QString message, const MRVOrderModel &order) override;
    void orderAction(MRVTraderDataManager::TraderData *td, const MRVOrderModel &order) override;

signals:
    void refreshClickPriceOrderQuoteSnapshotSignal(MRVInstrumentQuoteModel quoteModel);

public slots:
    void externalCallAfterInstrumentSelectedSlot(MRVInstrumentModel model, signed char dot, int status);
    // Reads the accounts ticked in the account table again: orders go to the accounts ticked now.
    void reloadCheckedAccounts();
    void selectedAccountChangedOrder(QList<MRVHttpAccount> accountList);
    void selectedAccountChangedPosition(QList<MRVHttpAccount> accountList);
    void accountChangedSlotOrder(QList<MRVHttpAccount> accountList, bool initFlag);
    void accountChangedSlotPosition(QList<MRVHttpAccount> accountList, bool initFlag);
    void accountUpdatedSlotOrder(MRVHttpAccount account);
    void accountUpdatedSlotPosition(MRVHttpAccount account);
    void buyOpenOrSellOpenClickedSlot(CilckPriceOrderModel model, MousePressBttonType type);
    void buyOpenOrSellOpenButtonClickedSlot(QString text);
    void slotRemoveBuyButton();
    void slotRemoveSellButton();
    void slotRemoveAllButton();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Deletes the window once its fan-out has sent every waiting request.
    void deleteWhenSent();
    // Writes a known id into the field and takes it; true whatever the taking gave.
    bool selectKnownInstrument(const QString &instrumentId, bool locate);
    bool afterInstrumentSelected(const QString &instrumentId);
    bool afterInstrumentSelected1(const QString &instrumentId);
    bool takeInstrument(const QString &instrumentId, bool locate);
    void deregistInstrument();
    void updateWindowTitle(const QString &instrumentId);
    // A snapshot or a push of the current instrument reached the quote copy.
    void quoteSnapshotApplied();
    void quotePushed();
    void refreshPriceLadder();
    void toggleLock();
    void setLockIcon(const QString &path);
    // The hub's records of the window's account list, in list order; an account the hub no longer
    // knows is left out with its line in the user log.
    QList<MRVTraderDataManager::TraderData *> listedTraderDatas() const;
    QList<qint64> listedAccountIds() const;
    void refreshOrders();
    void refreshPositions();
    // Says so when the volume box's text is no volume.
    bool volumeRefused();
    MRVOrderFanOut::Order orderOf(MRVTradeDirectionType direction, MRVTradeOffsetType offset, double price,
                                  MRVTradeOrderType orderType) const;
    void sendLimit(const CilckPriceOrderModel &row, MRVTradeDirectionType direction, MRVTradeOffsetType offset);
    void closeOrderInsert(const CilckPriceOrderModel &row, MRVTradeDirectionType direction);
    void cancel(const QList<ClickPriceAccountRecords::CancelTarget> &targets);
    void cancelWorking(int direction);

    std::unique_ptr<Ui::ClickPriceOrderClass> ui;
    MRVClickPriceOrderListView *m_clickPriceOrderListView = nullptr;
    bool m_waitingForQuote = false;
    // The instrument as resolved when the trader chose it, the ladder's one record of it (empty when
    // none is chosen): every order of the ladder carries it.
    MRVInstrumentResolution m_resolution;
    // The window's account list, by value: the hub deletes its records on removal and at logout.
    QList<MRVHttpAccount> m_checkedAccounts;
    ClickPriceAccountRecords m_records;
    MRVOrderFanOut *m_fanOut = nullptr;
    MRVVolumeInputPopup *m_volumeInputPopup = nullptr;
    MRVInstrumentQuoteFollower *m_quote = nullptr;
    QStringList m_instrumentIDs;
    int m_instrumentLocked = 0;
    int m_speculationFlag = 1;
    int m_confirmOrder = 1;
    int m_rightButtonCancelOff = 1;
    FuturesRurezar *m_mainWindow = nullptr;
};
