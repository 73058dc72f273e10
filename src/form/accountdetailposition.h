#pragma once

#include "form/standincalls.h"
#include "model/mrvhttpaccount.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QWidget>

class FuturesRurezar;
class TabWidgetAccountAccount;

// The positions tab "持仓" of the selected accounts. Placeholder until the account detail tabs are
// built: it has their constructor, records, signals and slots and records what it is asked.
class AccountDetailPosition : public QWidget, public StandInCalls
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

    explicit AccountDetailPosition(QWidget *parent = nullptr);

    void setMainWindow(FuturesRurezar *w);
    void setAccountTab(TabWidgetAccountAccount *accountTab);
    TabWidgetAccountAccount *accountTab() const { return m_accountTab; }
    // The selected row's record; *found false and a blank record when no row is selected.
    PositionTableData getSelectedPositionTableData(bool *found) const;
    // Marks the rows of these accounts (the account table's selection); an empty list clears.
    void highlightAccountPositions(const QList<MRVHttpAccount> &accounts);

signals:
    void positionTableDataSelected(AccountDetailPosition::PositionTableData ptd);

public slots:
    void selectedAccountChanged(QList<MRVHttpAccount> accounts);

private:
    FuturesRurezar *m_mainWindow = nullptr;
    TabWidgetAccountAccount *m_accountTab = nullptr;
};

Q_DECLARE_METATYPE(AccountDetailPosition::PositionTableData)
Q_DECLARE_METATYPE(AccountDetailPosition::PositionTableDataAccountItem)
