/*
 * A tab widget that holds pointers to the main window and the account tab, takes account lists
 * through three slots of one shape, and can announce a chosen position record by signal.
 */
#pragma once

#include "form/standincalls.h"
#include "model/mrvhttpaccount.h"
#include "model/mrvinvestorcombinationpositionmodel.h"

#include <QList>
#include <QWidget>

// Forward declarations are enough here because the header uses both classes through pointers only.
class FuturesRurezar;
class TabWidgetAccountAccount;

// The combination positions tab "组合持仓". Placeholder until the account detail tabs are built.
class AccountDetailCombinationPosition : public QWidget, public StandInCalls
{
    Q_OBJECT
public:
    explicit AccountDetailCombinationPosition(QWidget *parent = nullptr);

    void setMainWindow(FuturesRurezar *w);
    void setAccountTab(TabWidgetAccountAccount *accountTab);
    TabWidgetAccountAccount *accountTab() const { return m_accountTab; }

signals:
    void positionTableDataSelected(MRVInvestorCombinationPositionModel ptd);

public slots:
    void selectedAccountChanged(QList<MRVHttpAccount> accounts);
    void selectedAccountChangedCombinationPosition(QList<MRVHttpAccount> accounts);
    void selectedAccountChangedOrder(QList<MRVHttpAccount> accounts);

private:
    FuturesRurezar *m_mainWindow = nullptr;
    // Null until set, so accountTab() can return null.
    TabWidgetAccountAccount *m_accountTab = nullptr;
};
