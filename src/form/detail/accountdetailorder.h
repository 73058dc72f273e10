#pragma once

#include "form/detail/accountdetailrecords.h"
#include "form/detail/accountdetailtrade.h"
#include "manager/itraderdatasingleaccountlistener.h"
#include "manager/mrvorderfanout.h"
#include "manager/mrvorderfile.h"
#include "model/mrvhttpaccount.h"
#include "model/mrvordermodel.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QAction;
class QMenu;
class QTableWidget;

namespace Ui {
class AccountDetailOrder;
}

// The orders tab "委托": every order of the accounts checked in the account table, narrowed to all,
// working or cancelled orders, with single and batch cancels on both roads.
class AccountDetailOrder : public QWidget, public ITraderDataSingleAccountListener
{
    Q_OBJECT
public:
    enum OrderFilter { AllOrders = 0, WorkingOrders = 1, CancelledOrders = 2 };
    static constexpr int columnCount = 16;
    // The custom number every order placed from an order file carries.
    static constexpr int importedCustomNo = -25897641;

    struct OrderTableData
    {
        MRVOrderModel order;
        QString accountName; // at the time the row was made
        qint64 accountId = 0;
    };
    // The orders tab lists the trades of an order with the trades tab's rows.
    using TradeTableData = AccountDetailTrade::TradeTableData;

    explicit AccountDetailOrder(QWidget *parent = nullptr);
    ~AccountDetailOrder() override;

    // The 16 cell texts of an order's row.
    static QStringList orderCells(const MRVOrderModel &order, const QString &accountName, qint64 accountId);
    // Working as the account port rules it ("挂单" and "可撤" follow it).
    static bool isWorking(const MRVOrderModel &order, qint64 accountId);
    bool admits(const MRVOrderModel &order, qint64 accountId) const;

    int orderFilter() const { return m_orderFilter; }
    const QList<OrderTableData> &rows() const { return m_rowTable->rows(); }
    QTableWidget *table() const;
    QMenu *contextMenu() const { return m_menu; }
    QAction *cancelAction() const { return m_cancelAction; }
    QAction *cancelBatchAction() const { return m_cancelBatchAction; }
    // Table rebuilds done so far (each rebuild refills the whole table once).
    int tableRebuildCount() const { return m_rowTable->refillCount(); }
    const AccountDetailPaintPacer &tablePacer() const { return m_rowTable->pacer(); }

    bool canCancelOrder(int row) const;
    // The order is one its account's road can still cancel.
    bool isCancellableNow(const OrderTableData &data) const;
    void cancelOrder(const OrderTableData &row);
    OrderDetailData *findOrderDetailData(qint64 accountId) const { return m_records.find(accountId); }
    MRVHttpAccount findAccount(qint64 accountId, bool *found) const;

    void statusChanged(MRVTraderDataManager::TraderData *td, MRVTraderStatus status) override;
    void accountChanged(MRVTraderDataManager::TraderData *td, const MRVAccountModel &funds,
                        MRVTraderDataManager::AccountChangeType kind) override;
    void positionChanged(MRVTraderDataManager::TraderData *td, const QList<MRVInvestorPositionModel> &positions,
                         MRVTraderDataManager::PositionChangeType kind) override;
    void orderChanged(MRVTraderDataManager::TraderData *td, const QList<MRVOrderModel> &orders,
                      MRVTraderDataManager::OrderChangeType kind) override;
    void orderError(MRVTraderDataManager::TraderData *td, TradeOrderErrorSourceType source, int errorId,
                    QString errorText, const MRVOrderModel &order) override;
    void orderAction(MRVTraderDataManager::TraderData *td, const MRVOrderModel &order) override;
    void orderActionError(MRVTraderDataManager::TraderData *td, TradeOrderErrorSourceType source, int errorId,
                          QString errorText, const MRVOrderModel &order) override;
    void tradeChanged(MRVTraderDataManager::TraderData *td, const QList<MRVTradeModel> &trades,
                      MRVTraderDataManager::TradeChangeType kind) override;

signals:
    void orderTableDataSelected(AccountDetailOrder::OrderTableData ptd);

public slots:
    void selectedAccountChanged(QList<MRVHttpAccount> accountList);
    void accountChangedSlot(QList<MRVHttpAccount> accountList, bool initFlag);
    void accountUpdatedSlot(MRVHttpAccount account);
    void cancelOrderActionTriggeredSlot(bool checked);
    void cancelSameProductPriceOrderActionTriggeredSlot(bool checked);
    void tableItemSelectionChangedSlot();
    void orderTableMenuRequestedSlot(QPoint pos);
    void exportUnfinishedOrders();
    void importOrderFile();

private:
    enum ChangeKind { Rebuild = 0, NewOrder = 1, ChangedOrder = 2 };
    void updateOrderTableWidget(int kind, const MRVOrderModel &order, OrderDetailData *record,
                                const MRVOrderModel &oldOrder);
    bool addOrderToTableWidget(const MRVOrderModel &order, const QString &accountName, int row);
    void rebuildRows();
    void setFilter(int filter);
    // The local accounts' working orders, which the order file leaves out.
    static int localWorkingOrders();
    void logUnknown(MRVTraderDataManager::TraderData *td, int kind) const;
    int firstSelectedRow() const;
    void placeImportedOrders(const QList<MRVOrderFile::Line> &orders);
    // The sender of imported lines with one hedge flag.
    MRVOrderFanOut *importFanOut(MRVTradeHedgeType hedge);

    std::unique_ptr<Ui::AccountDetailOrder> ui;
    AccountDetailRecords<OrderDetailData> m_records;
    std::unique_ptr<AccountDetailRowTable<OrderTableData>> m_rowTable;
    int m_orderFilter = AllOrders;
    QMenu *m_menu = nullptr;
    QAction *m_cancelAction = nullptr;
    QAction *m_cancelBatchAction = nullptr;
    QHash<int, MRVOrderFanOut *> m_importFanOuts; // by hedge flag, children of the tab
};

Q_DECLARE_METATYPE(AccountDetailOrder::OrderTableData)
