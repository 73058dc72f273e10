#pragma once

#include "form/detail/accountdetailrecords.h"
#include "manager/itraderdatasingleaccountlistener.h"
#include "model/mrvhttpaccount.h"
#include "model/mrvtrademodel.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QTableWidget;

namespace Ui {
class AccountDetailTrade;
}

// The trades tab "成交": every fill of the accounts checked in the account table, narrowed to all,
// long-side or short-side records.
class AccountDetailTrade : public QWidget, public ITraderDataSingleAccountListener
{
    Q_OBJECT
public:
    enum TradeFilter { AllTrades = 0, LongTrades = 1, ShortTrades = 2 };
    static constexpr int columnCount = 8;

    struct TradeTableData
    {
        MRVTradeModel trade;
        QString accountName; // at the time the row was made
        qint64 accountId = 0;
    };

    explicit AccountDetailTrade(QWidget *parent = nullptr);
    ~AccountDetailTrade() override;

    // The 8 cell texts of a trade's row.
    static QStringList tradeCells(const MRVTradeModel &trade, const QString &accountName);
    // "yyyy/MM/dd hh:mm:ss" from the trade day and time; a day not 8 characters long as received.
    static QString tradeTimeText(const MRVTradeModel &trade);
    // Buy opens and sell closes build the long side; every other fill counts as short.
    static bool isLongTrade(const MRVTradeModel &trade);
    static bool isShortTrade(const MRVTradeModel &trade) { return !isLongTrade(trade); }
    bool admits(const MRVTradeModel &trade) const;

    int tradeFilter() const { return m_tradeFilter; }
    const QList<TradeTableData> &rows() const { return m_rowTable->rows(); }
    QTableWidget *table() const;
    int tableRebuildCount() const { return m_rowTable->refillCount(); }
    TradeDetailData *findTradeDetailData(qint64 accountId) const { return m_records.find(accountId); }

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
    void tradeTableDataSelected(AccountDetailTrade::TradeTableData ttd);

public slots:
    void selectedAccountChanged(QList<MRVHttpAccount> accountList);
    void accountChangedSlot(QList<MRVHttpAccount> accountList, bool initFlag);
    void accountUpdatedSlot(MRVHttpAccount account);
    void tableItemSelectionChangedSlot();

private:
    enum ChangeKind { Rebuild = 0, NewTrade = 1 };
    void updateTradeTableWidget(int kind, const MRVTradeModel &trade, TradeDetailData *record);
    bool addTradeToTableWidget(const MRVTradeModel &trade, const QString &accountName, int row);
    void rebuildRows();
    void setFilter(int filter);
    void logUnknown(MRVTraderDataManager::TraderData *td, int kind) const;

    std::unique_ptr<Ui::AccountDetailTrade> ui;
    int m_tradeFilter = AllTrades;
    AccountDetailRecords<TradeDetailData> m_records;
    // tradeRows: the rows in table order, with the table that shows them.
    std::unique_ptr<AccountDetailRowTable<TradeTableData>> m_rowTable;
};

Q_DECLARE_METATYPE(AccountDetailTrade::TradeTableData)
