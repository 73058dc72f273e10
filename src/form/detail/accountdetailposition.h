#pragma once

#include "form/detail/accountdetailrecords.h"
#include "manager/mrvorderfanout.h"
#include "manager/itraderdatasingleaccountlistener.h"
#include "model/mrvhttpaccount.h"
#include "model/mrvinstrumentquotemodel.h"
#include "service/mrvusermanager.h"

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include <functional>

#include <memory>

class FuturesRurezar;
class QAction;
class QMenu;
class QTableWidget;
class QTableWidgetItem;
class TabWidgetAccountAccount;

namespace Ui {
class AccountDetailPosition;
}

// The positions tab "持仓": the positions of the checked, ready accounts, per account (明细持仓) or
// summed per instrument and side (合并持仓), with a totals row. Rows and the account table mark each
// other orange; a selected row tells the order windows its instrument.
class AccountDetailPosition : public QWidget, public ITraderDataSingleAccountListener
{
    Q_OBJECT
public:
    // One holding account of a position row, as it was when the row was built.
    struct PositionTableDataAccountItem
    {
        qint64 m_accountID = 0;
        QString m_accountName;
        qint32 m_position = 0;
        qint32 m_ydPosition = 0;
        qint32 m_tdPosition = 0;
    };

    // One row of the positions table with its holding accounts (exactly one in the separate view).
    // The blank record (no accounts, empty instrument) means "no position".
    struct PositionTableData
    {
        QList<PositionTableDataAccountItem> m_accountItems;
        QString m_instrumentID;
        qint32 m_directionType = 0;
        double m_price = -1.0;
        qint32 m_position = -1;
        qint32 m_closingVolume = -1; // the holding accounts' working close orders against it
        qint32 m_ydPosition = -1;
        qint32 m_tdPosition = -1;
        qint32 m_hedgeType = 0;
        double m_closeProfit = -1.0;
        double m_positionProfit = -1.0;
        double m_commission = -1.0;
        double m_tradeProfit = -1.0;
        double m_margin = -1.0;
        double m_positionCost = -1.0;
        double m_openCost = -1.0;
        double m_tdPrice = -1.0;
        double m_ydPrice = -1.0;
        double m_accountFund = -1.0;
    };

    enum ViewMode { SeparateView = 0, CombinedView = 1 };
    enum Column {
        ProductColumn = 0,
        InstrumentColumn,
        DirectionColumn,
        PositionColumn,
        AvailableColumn,
        YdPositionColumn,
        TdPositionColumn,
        OpenPriceColumn,
        PriceDifferenceColumn,
        TradeProfitColumn,
        TradeProfitRatioColumn,
        MarginColumn,
        FundShareColumn,
        HoldingPriceColumn,
        PositionProfitColumn,
        HedgeColumn,
        AccountColumn,
        ColumnCount
    };
    static constexpr int defaultRefreshIntervalMs = 1000;

    // One cell's text and, when it has one of its own, its text colour.
    struct Cell
    {
        QString text;
        QColor colour; // invalid: the table's own
    };

    // The working orders of one account, collected for the clear-all.
    struct AccountUnfinishedOrders
    {
        QString traderId;
        QString accountName;
        QList<MRVOrderModel> orders; // not traded or partly traded, in the account's order
    };

    explicit AccountDetailPosition(QWidget *parent = nullptr);
    ~AccountDetailPosition() override;

    void setMainWindow(FuturesRurezar *w);
    void setAccountTab(TabWidgetAccountAccount *accountTab);
    TabWidgetAccountAccount *accountTab() const { return m_accountTab; }

    // The 17 cells of a row, given the quote snapshot taken for it (an empty instrument code: none).
    static QVector<Cell> positionCells(const PositionTableData &row, const MRVInstrumentQuoteModel &quote);
    // tradeProfitShown and positionProfitShown, when given, receive the profits the row shows (the
    // row's own figures when it shows none).
    static QVector<Cell> positionCells(const PositionTableData &row, const MRVInstrumentQuoteModel &quote,
                                       const AccountDetailReference &ref, double *tradeProfitShown = nullptr,
                                       double *positionProfitShown = nullptr);
    // The totals row's cells, columns 0 to 14. Without profitsShown a row shows no profit (no quote
    // to value it at): the profit totals are unknown too, not the sum of the rest.
    static QVector<Cell> totalCells(const QList<PositionTableData> &rows, bool profitsShown = true);
    static QColor profitColour(double value);

    // The lots a percentage of a holding gives: p x q / 100 rounded up from .02, at most the holding.
    static int volumeOfPercent(int percent, int volume);
    // Why an account's order would be refused now (empty: it goes out): what a confirmation names
    // for an account it leaves out.
    using LeftOut = std::function<QString(qint64 accountId)>;
    // The question of a close or an add: the instrument, then one line per holding account, an
    // account left out marked with its state, and the accounts and lots that go out in all.
    static QString confirmationText(const PositionTableData &row, int percent, const QString &verb,
                                    const LeftOut &leftOut = nullptr);

    // Index of the selected row in rows(), or -1 (also while the account table's marks rule).
    int getSelectedPositionRow() const;
    MRVHttpAccount findPositionAccount(qint64 accountId, bool *found) const;
    MRVHttpAccount findOrderAccount(qint64 accountId, bool *found) const;
    // The working orders of the accounts whose rows are shown (checked and ready), one entry each.
    QList<AccountUnfinishedOrders> getUnfinishedOrders() const;
    // Whether the account can take an order now; the state's text for the refusal line to *stateText.
    static bool isAccountReady(const MRVHttpAccount &account, QString *stateText);

    // The clear-all's rows in rounds: a round holds at most one request of each account, and an
    // account's rows keep their order. The counter's flow limits hold per account session, so only
    // the rounds are paced; the accounts of one round go out together.
    static QList<QList<PositionTableData>> clearRounds(const QList<PositionTableData> &rows);
    // The close of one row without a question (the clear-all's).
    void closePositionDirect(const PositionTableData &row, int percent);
    void cancelUnfinishedOrder(const QString &traderId, const QString &accountName, const MRVOrderModel &order);
    // The clear-all's waits; tests shorten them.
    void setClearAllWaits(int cancelConfirmMs, int rowPauseMs);

    // The row matching the selection keys; *found (may be null) false and a blank record when none.
    PositionTableData getSelectedPositionTableData(bool *found) const;
    // Marks the rows of these accounts (the account table's selection); an empty list clears.
    void highlightAccountPositions(const QList<MRVHttpAccount> &accounts);
    const QList<MRVHttpAccount> &highlightedAccounts() const { return m_highlightedAccounts; }
    bool addPositionToTableWidget(const PositionTableData &row, int tableRow);
    void setRowBackgroundColor(int row, const QColor &colour);

    int viewMode() const { return m_viewMode; }
    const QList<PositionTableData> &rows() const { return m_rows; }
    QTableWidget *table() const;
    QMenu *contextMenu() const { return m_menu; }
    int tableRebuildCount() const { return m_tableRebuilds; }
    bool isRefreshPending() const { return m_refreshPending; }
    // The coalescing interval of whole-list position reports; tests shorten it.
    void setRefreshIntervalMs(int ms);
    PositionDetailData *findPositionDetailData(qint64 accountId) const { return m_positionRecords.find(accountId); }
    OrderDetailData *findOrderDetailData(qint64 accountId) const { return m_orderRecords.find(accountId); }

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
    void positionTableDataSelected(AccountDetailPosition::PositionTableData ptd);

public slots:
    void selectedAccountChanged(QList<MRVHttpAccount> accountList);
    void accountChangedSlot(QList<MRVHttpAccount> accountList, bool initFlag);
    void accountUpdatedSlot(MRVHttpAccount account);
    void tableItemSelectionChangedSlot();
    void positionTableMenuRequestedSlot(QPoint pos);
    void closePositionActionTriggeredSlot(bool checked);
    void backhandPositionActionTriggeredSlot(bool checked);
    void addPositionActionTriggeredSlot(bool checked);
    void tableItemDoubleClickedSlot(QTableWidgetItem *item);
    void clearStorageSlot();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    // What a row's cells read of its instrument besides the row: the reference data and the quote.
    struct InstrumentSources
    {
        AccountDetailReference reference;
        MRVInstrumentQuoteModel quote;
        static InstrumentSources of(const QString &instrumentId);
    };

    void refreshPositionTable();
    void fillTable();
    void paintMarks();
    // The rows the marks belong to: the account table's accounts or the selection keys.
    QList<int> markedRows() const;
    void clearRowMarks();
    void markRow(int row);
    void markRows(const QList<int> &rows);
    PositionTableData rowOf(const MRVInvestorPositionModel &p, const PositionDetailData &record) const;
    int getClosingVolume(const QString &instrumentId, int direction, const PositionDetailData &record) const;
    bool matchesKeys(const PositionTableData &row) const;
    // The index in m_rows of the last selected table row's position, or -1; *totals (may be null)
    // tells whether that table row is the totals row.
    int lastSelectedRow(bool *totals = nullptr) const;
    // What names a row's position among the rows of the view (AccountDetailRows::rowKey).
    QString rowKey(const PositionTableData &row) const;
    void setViewMode(int mode);
    void onCustomLogin(SingleOrMultipleAccountLoginType type);
    void onCustomLogout(SingleOrMultipleAccountLoginType type);
    void showRadioButtons(SingleOrMultipleAccountLoginType type);
    enum Action { CloseAction, AddAction, ReverseAction };
    static MRVOrderFanOut::Params fanOutParams(Action action);
    void closePositionCheck(int percent);
    // Both ask first, and the rows may be rebuilt while the box is open: they take their row by value.
    void closePosition(PositionTableData row, int percent);
    // Refuses, with a box, an order of an instrument whose quote is not live.
    static bool refusedWithoutLiveQuote(const QString &instrumentId);
    void addPosition(PositionTableData row, int percent);
    // Sends the row's close (or add) to each holding account at the snapshot's opposing price.
    void sendRow(MRVOrderFanOut *fanOut, const PositionTableData &row, int percent, bool add);
    // Whether the working orders the clear-all cancelled have all left the working states.
    static QList<QPair<qint64, QString>> stillWorking(const QList<QPair<qint64, QString>> &orders);

    std::unique_ptr<Ui::AccountDetailPosition> ui;
    AccountDetailRecords<PositionDetailData> m_positionRecords;
    // Kept only for the closing volumes; never dropped before the tab goes.
    AccountDetailRecords<OrderDetailData> m_orderRecords;
    int m_viewMode = SeparateView;
    QList<PositionTableData> m_rows;
    bool m_refreshPending = false;
    int m_refreshTimerId = -1;
    bool m_highlightByAccounts = false;
    QList<MRVHttpAccount> m_highlightedAccounts;
    qint64 m_selectedAccountID = -1;
    QString m_selectedInstrumentID;
    int m_selectedDirection = 0;
    TabWidgetAccountAccount *m_accountTab = nullptr;
    FuturesRurezar *m_mainWindow = nullptr;
    QMenu *m_menu = nullptr;
    QMenu *m_addMenu = nullptr;
    QMenu *m_closeMenu = nullptr;
    QMenu *m_backhandMenu = nullptr;
    // The table follows m_rows: rebuilds within one turn of the event loop cost one refill at its end.
    QTimer m_fillTimer;
    // The accounts the fan-out would refuse now, with their states.
    LeftOut leftOutBy(const MRVOrderFanOut *fanOut) const;
    // The lines of a confirmation: (account name, lots) per holding account in row order.
    static QString confirmationLines(const QString &head, const QString &verb,
                                     const QList<PositionTableDataAccountItem> &items, const QList<int> &lots,
                                     const LeftOut &leftOut);

    MRVOrderFanOut *m_closeFanOut = nullptr;
    MRVOrderFanOut *m_addFanOut = nullptr;
    MRVOrderFanOut *m_reverseFanOut = nullptr;
    MRVOrderFanOut *m_clearFanOut = nullptr;
    QString m_clearingInstrument; // the row the clear-all closes, named by its price refusal
    bool m_clearingAll = false;
    int m_cancelConfirmMs = 3000;
    int m_clearRowPauseMs = 1000;
    int m_tableRebuilds = 0;
};

Q_DECLARE_METATYPE(AccountDetailPosition::PositionTableData)
Q_DECLARE_METATYPE(AccountDetailPosition::PositionTableDataAccountItem)
