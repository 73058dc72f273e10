#pragma once

#include "form/detail/accountdetailrecords.h"
#include "manager/itraderdatasingleaccountlistener.h"
#include "model/mrvhttpaccount.h"
#include "model/mrvinstrumentmodel.h"
#include "model/mrvinvestorcombinationpositionmodel.h"
#include "model/mrvinvestorpositionmodel.h"
#include "model/mrvordermodel.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVector>
#include <QWidget>

#include <functional>
#include <memory>

class FuturesRurezar;
class MRVTableBrushes;
class MRVTableItemPool;
class QTableWidget;
class QTableWidgetItem;
class TabWidgetAccountAccount;

namespace Ui {
class AccountDetailCombinationPositionClass;
}

// The combination positions tab "组合持仓": the lots of each combination (spread) instrument that an
// account holds, worked out from its legs' single positions and kept current from its fills, one
// row per account, combination and direction, with a totals row. Rows and the account table mark
// each other orange; a selected row tells the order windows its combination.
class AccountDetailCombinationPosition : public QWidget, public ITraderDataSingleAccountListener
{
    Q_OBJECT
public:
    // One combination of the catalogue with its two legs.
    struct CombinationInstrumentData
    {
        QString instrumentId;
        QPair<MRVInstrumentModel, MRVInstrumentModel> legs;
    };

    // A single-leg position of an account that is not part of a combination row.
    struct RemainPositionData
    {
        qint64 accountId = 0;
        QString accountName;
        MRVInvestorPositionModel position;
    };

    static constexpr int columnCount = 7;

    explicit AccountDetailCombinationPosition(QWidget *parent = nullptr);
    ~AccountDetailCombinationPosition() override;

    void setMainWindow(FuturesRurezar *w);
    void setAccountTab(TabWidgetAccountAccount *accountTab);
    TabWidgetAccountAccount *accountTab() const { return m_accountTab; }

    // Marks the rows of these accounts (the account table's selection); an empty list clears.
    void highlightAccountPositions(const QList<MRVHttpAccount> &accounts);
    void setRowBackgroundColor(int row, const QColor &colour);

    QTableWidget *table() const;
    // Where the legs' prices come from: MRVQuoteValuation::livePrice (NaN while a leg's quote is
    // not live); tests give their own.
    using PriceSource = std::function<double(const QString &instrumentId)>;
    void setPriceSource(PriceSource source) { m_priceSource = std::move(source); }
    const QList<CombinationInstrumentData> &combinationInstruments() const { return m_combinationInstruments; }
    const QList<MRVInvestorCombinationPositionModel> &combinationPositions() const { return m_combinationPositions; }
    const QList<MRVInvestorCombinationPositionModel> &shownCombinationPositions() const
    {
        return m_shownCombinationPositions;
    }
    const QList<RemainPositionData> &remainPositions() const { return m_remainPositions; }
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
    void positionTableDataSelected(MRVInvestorCombinationPositionModel ptd);

public slots:
    void selectedAccountChanged(QList<MRVHttpAccount> accountList);
    void selectedAccountChangedCombinationPosition(QList<MRVHttpAccount> accountList);
    void selectedAccountChangedOrder(QList<MRVHttpAccount> accountList);
    void accountChangedSlot(QList<MRVHttpAccount> accountList, bool initFlag);
    void accountChangedSlotOrder(QList<MRVHttpAccount> accountList, bool initFlag);
    void tableItemSelectionChangedSlot();
    void tableItemDoubleClickedSlot(QTableWidgetItem *item);

private:
    // The positions a scan found for the two legs of one direction; -1 while a leg is missing.
    struct LegPair
    {
        int first = -1;
        int second = -1;
        bool complete() const { return first >= 0 && second >= 0; }
    };
    struct Candidates
    {
        LegPair longPair;  // first leg long, second short
        LegPair shortPair; // first leg short, second long
    };

    // The catalogue entries whose two legs are both among the instruments, in catalogue order: only
    // they can pair anything, so a scan skips the rest of the catalogue.
    QVector<int> catalogueEntriesOf(const QSet<QString> &instruments) const;
    static Candidates scan(const CombinationInstrumentData &c, int count,
                           const std::function<const MRVInvestorPositionModel &(int)> &positionAt);

    void deriveCombinationPositions(const QList<MRVInvestorPositionModel> &positions, const MRVHttpAccount &account);
    void updateCombinationPositionValues(const QList<MRVInvestorPositionModel> &positions, qint64 accountId);
    static void setPairedValues(MRVInvestorCombinationPositionModel &row, const MRVInvestorPositionModel &first,
                                const MRVInvestorPositionModel &second);
    // A row its legs' positions do not hold yet: its prices, profit and margin unknown (NaN).
    static void markUnvalued(MRVInvestorCombinationPositionModel &row);
    // The row's profit at its legs' live prices; NaN while a leg's quote is not live.
    double shownProfit(const MRVInvestorCombinationPositionModel &row) const;
    void recalculateCombinationPositionValues(qint64 accountId);
    void addOrderDetailData111(const MRVOrderModel &order, const MRVHttpAccount &account);
    void closeCombinationPosition(const MRVOrderModel &order, const MRVHttpAccount &account);
    bool closeRemainPosition(const MRVOrderModel &order, const MRVHttpAccount &account);
    void closeCommonPositionGreaterRemainPositionFun111(const MRVOrderModel &order, const MRVHttpAccount &account);
    bool breakCombinationLeg(const MRVOrderModel &order, const MRVHttpAccount &account);
    void addRemainPosition(const QString &instrumentId, int direction, int lots, const MRVHttpAccount &account);
    void pairRemainPositions(const MRVHttpAccount &account);
    void mergeCombinationPosition(const MRVInvestorCombinationPositionModel &row);
    void removeAccountCombinationPositions(qint64 accountId);
    void updateCombinationPositionTableWidget();
    // The cells of a row and of the totals row, taken from the refill's pool.
    void writeCombinationRow(const MRVInvestorCombinationPositionModel &row, int tableRow, MRVTableItemPool &pool,
                             MRVTableBrushes &brushes);
    void writeTotalRow(int tableRow, int volume, double profit, double margin, MRVTableItemPool &pool,
                       MRVTableBrushes &brushes);
    void connectTable();
    void disconnectTable();
    int lastSelectedRow() const;
    bool isMarked(const MRVInvestorCombinationPositionModel &row) const;

    std::unique_ptr<Ui::AccountDetailCombinationPositionClass> ui;
    QList<CombinationInstrumentData> m_combinationInstruments;
    QHash<QString, QVector<int>> m_catalogueByFirstLeg; // first leg id -> catalogue indices, ascending
    AccountDetailRecords<PositionDetailData> m_positionRecords;
    QList<MRVInvestorCombinationPositionModel> m_combinationPositions;
    QList<MRVInvestorCombinationPositionModel> m_shownCombinationPositions;
    QList<RemainPositionData> m_remainPositions;
    int m_markFromAccountTable = 0;
    QList<MRVHttpAccount> m_markedAccounts;
    qint64 m_selectedAccountId = -1;
    QString m_selectedInstrumentId;
    int m_selectedDirection = 0;
    AccountDetailRecords<OrderDetailData> m_orderRecords;
    FuturesRurezar *m_mainWindow = nullptr;
    TabWidgetAccountAccount *m_accountTab = nullptr;
    PriceSource m_priceSource;
};

