#pragma once

#include "db/mrvdbordergroup.h"
#include "form/order/orderformbase.h"
#include "model/mrvordermodel.h"
#include "util/mrvorderrowindex.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>

class FuturesRurezar;
class QAction;
class QMenu;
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
// (MRVOrderFanOut); the orders the window sent since it was last shown, and the delayed ones still
// waiting, stay in its table, which follows their pushes and withdraws them.
class OrderMainForm : public OrderFormBase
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
        int priceDecimals = 3; // of the order's instrument as the order was made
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
        // The text of a send that was refused (by the road, the server or the counter); the row
        // shows it as its status and holds no working order.
        QString refusal;
        MRVOrderModel order;
    };

    OrderMainForm(const QString &instrumentId, TimeCondOrderMainForm *timeCondForm, QWidget *parent = nullptr);
    ~OrderMainForm() override;

    // Shows the existing window with the ticked accounts and volume 1; a hidden window starts with
    // only the rows of orders the delayed-order timer still holds, a visible one keeps its rows.
    void showForm();
    void setMainWindow(FuturesRurezar *mainWindow);
    bool isInstrumentLocked() const;
    // Presses or releases the lock button.
    void setInstrumentLocked(bool locked);
    MRVInstrumentModel getLastInstrument() const { return m_lastInstrument; }

    Ui::OrderMainForm *form() const { return ui.get(); }
    QMenu *orderTableMenu() const { return m_orderTableMenu; }
    const QList<ProcessedOrderTableInfo> &orderRows() const { return m_orderRows; }

    bool addOrderListTableRow(int customNo, const QString &accountId, const QString &accountName,
                              const MRVInstrumentResolution &instrument, MRVTradeDirectionType direction,
                              MRVTradeOffsetType offset, double price, int volume, MRVTradeOrderType orderType,
                              MRVTradeHedgeType hedge, const QString &batchId);
    // The row of an account's order, or -1.
    int findOrderTableRow(const QString &accountId, int customNo) const;
    // Withdraws one row's order: a working one on its road, a delayed one from the timer; false
    // when the row can't be withdrawn.
    bool cancelOrderTableRow(int index);

    // ITraderDataSingleAccountListener
    void orderChanged(MRVTraderDataManager::TraderData *account, const QList<MRVOrderModel> &orders,
                      MRVTraderDataManager::OrderChangeType kind) override;
    void orderError(MRVTraderDataManager::TraderData *account, TradeOrderErrorSourceType source, int errorId,
                    QString message, const MRVOrderModel &order) override;
    void orderAction(MRVTraderDataManager::TraderData *account, const MRVOrderModel &order) override;
    void statusChanged(MRVTraderDataManager::TraderData *account, MRVTraderStatus status) override;
    void tradeChanged(MRVTraderDataManager::TraderData *account, const QList<MRVTradeModel> &trades,
                      MRVTraderDataManager::TradeChangeType kind) override;
    void positionChanged(MRVTraderDataManager::TraderData *account, const QList<MRVInvestorPositionModel> &positions,
                         MRVTraderDataManager::PositionChangeType kind) override;

public slots:
    void tableOrderItemSelectionChangedSlot();
    void tableItemDoubleClickedSlot(QTableWidgetItem *item);
    void orderTableMenuRequestedSlot(QPoint pos);
    void cancelOrderActionTriggeredSlot(bool checked);
    void cancelSameProductPriceOrderActionTriggeredSlot(bool checked);
    void cancelOrderButtonClickedSlot(bool checked);
    void followAsOppoPriceClickedSlot(bool checked);
    void followAsQueuePriceClickedSlot(bool checked);

protected:
    void closeEvent(QCloseEvent *event) override;
    void instrumentTaken() override;
    void quoteShown(const MRVInstrumentQuoteModel &quote) override;

private:
    void initOrderTable();
    void addTableRow(const ProcessedOrderTableInfo &info, int row);
    void updateTableRow(const ProcessedOrderTableInfo &info, int row);
    void setTableRowWidgetBackground(int row, bool orderedflag, bool errorflag, bool delaycancelflag);
    static int rowPriceDecimals(const MRVInstrumentResolution &instrument);
    void appendRow(const ProcessedOrderTableInfo &row);
    // The row of the account and custom number of a push, unless the row's own order is another
    // (MRVOrderFanOut::isReportOfRow); -1 otherwise.
    int reportRow(const MRVTraderDataManager::TraderData *account, const MRVOrderModel &o) const;
    // Stores a push in the row of its account and custom number and redraws it; the row, or -1.
    int applyPush(MRVTraderDataManager::TraderData *account, const MRVOrderModel &order, bool error, bool recordGroup);
    // An account's whole order list: each listed order of a row whose state it changes is applied
    // as a push.
    void applyOrderList(MRVTraderDataManager::TraderData *account, const QList<MRVOrderModel> &orders);
    // The answer to a send (account id, custom number): a refusal marks its row (what else is known
    // before a push is the order fate's); a row a push has reported is left to its pushes.
    void markAnswer(const QString &accountId, int customNo, const QString &refusal);
    // The row of an order whose fate (before its first report) changed.
    void showFate(const QString &accountId, int customNo);
    // Drops the rows of a hidden window, and those of the old day at a new trading day, except those
    // of orders the delayed-order timer still holds, which are withdrawn from this table only.
    void keepOnlyDelayedRows();
    // Empties the table at a logout (the next user's orders are not these).
    void clearOrderRows();
    bool isWorking(const ProcessedOrderTableInfo &row) const;
    bool isWaiting(const ProcessedOrderTableInfo &row) const;
    int firstSelectedRow() const;
    void warnNotCancelled();
    void showNextOrderError();

    std::unique_ptr<Ui::OrderMainForm> ui;
    FuturesRurezar *m_mainWindow = nullptr;
    TimeCondOrderMainForm *m_timeCondForm = nullptr;
    MRVInstrumentModel m_lastInstrument;
    QList<ProcessedOrderTableInfo> m_orderRows;
    MRVOrderRowIndex m_rowByOrder; // (account id, custom number) of the trading day -> row
    QMenu *m_orderTableMenu = nullptr;
    QAction *m_cancelOrderAction = nullptr;
    QAction *m_cancelBatchAction = nullptr;
    // Order-error texts of a single-account login, shown one box at a time after the hub's call.
    QStringList m_orderErrors;
    bool m_orderErrorShowing = false;
};
