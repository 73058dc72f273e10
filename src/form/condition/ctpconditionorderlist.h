#pragma once

#include "manager/itraderdatasingleaccountlistener.h"
#include "manager/mrvorderfanout.h"
#include "model/ctpconditionordertypes.h"
#include "model/mrvordermodel.h"
#include "model/mrvproductmodel.h"
#include "util/mrvorderrowindex.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPoint>
#include <functional>

class QAction;
class QMenu;
class QTableWidget;
class QTableWidgetItem;

// The conditional orders a window sent, one row of its table per account order: added just before
// the order leaves (at once or to the delayed-order timer), then following the order's reports
// from the data hub by (account id, custom number) of the trading day, with time, status and system
// id, coloured by state; emptied at a logout and at a new trading day. Its menu cancels the selected order (withdrawing it from the timer while the timer still
// holds it) or every working order of the selected order's send. GUI thread only.
class CTPConditionOrderList : public QObject, public ITraderDataSingleAccountListener
{
    Q_OBJECT
public:
    struct ProcessedConditionOrderTableInfo
    {
        int customNo = 0;
        QString accountId;
        QString accountName;
        QString instrumentId;
        CTPConditionOrderPriceTriggerMode triggerMode = ConditionTriggerLess;
        double triggerPrice = 0;
        MRVTradeDirectionType direction = TradeDirectionBuy;
        MRVTradeOffsetType offset = TradeOffsetOpen;
        CTPConditionOrderValidTimeRange validTimeRange = ConditionValidToday;
        CTPConditionOrderPriceInputMode priceInputMode = ConditionPriceOpponent;
        double orderPrice = 0;
        int volume = 0;
        QString batchId;      // the send's batch
        bool orderedFlag = false;     // a report arrived
        bool errorFlag = false;       // the last report was a rejection
        bool delayCancelFlag = false; // withdrawn from the timer before it was sent
        QString refusal;              // the text of a refused send, shown as the status
        bool unlisted = false;        // the peer's whole list no longer holds the order: ended
        QString cancelRefusal;        // the text of the last refused cancel, until the next report
        bool triggered = false;       // a report showed the trigger met (status 5) or a fill
        bool keptOverLogout = false;  // kept by a logout and not yet reported in the next session
        MRVOrderModel orderModel;     // the last reported order
    };

    // Sets the table up and registers with the data hub. A new row's prices take the decimals of the
    // product its order carries; fanOut cancels; boxParent carries the warning box.
    CTPConditionOrderList(QTableWidget *table, MRVOrderFanOut *fanOut, QWidget *boxParent, QObject *parent = nullptr);
    ~CTPConditionOrderList() override;

    // Adds the row of a leg about to leave; false (logged) when its (account, number) is listed.
    bool addOrderListTableRow(const MRVFanOutLeg &leg);
    int findOrderListRow(const QString &accountId, int customNo) const;
    // The answer to a send: a refusal marks its row red with the text as its status (what else is
    // known before a report is the order fate's); a row a report has reached is left to its reports.
    void sendAnswered(const MRVFanOutLeg &leg, const MRVAccountCommandResult &answer);
    bool cancelOrderListRow(int index);
    // Empties the list at a logout (the next user's orders are not these), but for the long-term
    // orders still working, which live on at the server and stay for the same user's next login
    // (another user's login, or a single account's, drops them); at a new trading day also but
    // for the orders the delayed-order timer still holds, which are withdrawn from this list only.
    void clearRows();
    const QList<ProcessedConditionOrderTableInfo> &rows() const { return m_rows; }
    QMenu *menu() const { return m_menu; }
    QAction *cancelAction() const { return m_cancelAction; }
    QAction *cancelBatchAction() const { return m_cancelBatchAction; }

    static QColor backgroundOf(bool ordered, bool error, bool delayCancelled);

    // ITraderDataSingleAccountListener
    void orderChanged(MRVTraderDataManager::TraderData *account, const QList<MRVOrderModel> &orders,
                      MRVTraderDataManager::OrderChangeType kind) override;
    void orderError(MRVTraderDataManager::TraderData *account, TradeOrderErrorSourceType source, int errorId,
                    QString errorText, const MRVOrderModel &order) override;
    void orderAction(MRVTraderDataManager::TraderData *account, const MRVOrderModel &order) override;
    void orderActionError(MRVTraderDataManager::TraderData *account, TradeOrderErrorSourceType source, int errorId,
                          QString errorText, const MRVOrderModel &order) override;

public slots:
    void tableOrderItemSelectionChangedSlot();
    void orderTableMenuRequestedSlot(QPoint pos);
    void cancelOrderActionTriggeredSlot(bool checked);
    void cancelSameProductPriceOrderActionTriggeredSlot(bool checked);

private:
    void dropRows(bool keepDelayed, bool keepLongTerm);
    // At a login: the rows a logout kept go unless the login is of the user whose rows they are.
    // Rows the new session's own lists brought meanwhile stay, whenever the login is said.
    void settleKeptRows(bool sameUser);
    void initOrderTable();
    void addTableRow(const ProcessedConditionOrderTableInfo &row, int index, const MRVProductModel &product);
    void updateTableRow(const ProcessedConditionOrderTableInfo &row, int index);
    // The row of the account and custom number of a report, unless the row's own order is another
    // (MRVOrderFanOut::isReportOfRow); -1 otherwise.
    int reportRow(const MRVTraderDataManager::TraderData *account, const MRVOrderModel &order) const;
    // Stores a report in its row and redraws it; the row, or -1.
    int applyReport(MRVTraderDataManager::TraderData *account, const MRVOrderModel &order, bool error,
                    bool recordBatch);
    void markAnswer(const QString &accountId, int customNo, const QString &refusal);
    // An account's whole order list: each listed order of a row whose state it changes is applied
    // as a report; once the data hub holds the peer's whole list, a working row whose order it
    // lacks (the peer ended it unheard, as at a day change while stopped) is marked ended.
    void applyOrderList(MRVTraderDataManager::TraderData *account, const QList<MRVOrderModel> &orders);
    // The peer's whole list of an account: each long-term conditional order it holds for its
    // trigger that no row shows gets its row back (after a restart, the rows are gone with the
    // process; the peers still hold the orders). The counter reports the validity; for the trade
    // server, the user's own record of its long-term sends tells it.
    void adoptHeldOrders(MRVTraderDataManager::TraderData *account, const QList<MRVOrderModel> &orders);
    // A row whose order the list names under another number (a long-term order over a day change
    // or a restart of its peer's session) is found by that number from now on.
    void followNumbers(MRVTraderDataManager::TraderData *account, const QList<MRVOrderModel> &orders);
    static bool isWorking(const ProcessedConditionOrderTableInfo &row);
    // Reported working at the peer and, as far as its reports tell, still waiting for its trigger.
    static bool isHeld(const ProcessedConditionOrderTableInfo &row);
    // Not sent, withdrawn or refused yet: a delayed order the timer may still hold.
    static bool isWaiting(const ProcessedConditionOrderTableInfo &row);
    static QString statusText(const ProcessedConditionOrderTableInfo &row);
    int firstSelectedRow() const;

    QTableWidget *m_table;
    MRVOrderFanOut *m_fanOut;
    QWidget *m_boxParent;
    QList<ProcessedConditionOrderTableInfo> m_rows;
    MRVOrderRowIndex m_rowByOrder;
    qint64 m_keptForUser = -1; // the user-centre user whose logout kept the long-term rows
    QMenu *m_menu = nullptr;
    QAction *m_cancelAction = nullptr;
    QAction *m_cancelBatchAction = nullptr;
};
