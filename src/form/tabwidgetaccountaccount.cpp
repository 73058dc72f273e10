/*
 * Keeps the pointers it is given and notes each requested operation by name through recordCall,
 * without starting, stopping or marking an account. The two tab pointers can be read back through
 * the header's getters, and are null until set.
 */
#include "form/tabwidgetaccountaccount.h"

TabWidgetAccountAccount::TabWidgetAccountAccount(FuturesRurezar *mainWindow, QWidget *parent)
    : QWidget(parent)
    , m_mainWindow(mainWindow)
{
}

void TabWidgetAccountAccount::setPositionTab(AccountDetailPosition *tab)
{
    m_positionTab = tab;
}

void TabWidgetAccountAccount::setCombinationPositionTab(AccountDetailCombinationPosition *tab)
{
    m_combinationPositionTab = tab;
}

void TabWidgetAccountAccount::startAllAccounts()
{
    recordCall(QStringLiteral("startAllAccounts"));
}

void TabWidgetAccountAccount::stopAllAccounts()
{
    recordCall(QStringLiteral("stopAllAccounts"));
}

void TabWidgetAccountAccount::startSelectedAccounts()
{
    recordCall(QStringLiteral("startSelectedAccounts"));
}

void TabWidgetAccountAccount::stopSelectedAccounts()
{
    recordCall(QStringLiteral("stopSelectedAccounts"));
}

// With no account table behind it, the answer is the header's "no first row" value.
int TabWidgetAccountAccount::firstAccountRow() const
{
    return -1;
}

// Every index, negative ones included, yields a default-constructed account.
MRVHttpAccount TabWidgetAccountAccount::getAccountAt(int index) const
{
    Q_UNUSED(index)
    return MRVHttpAccount();
}

void TabWidgetAccountAccount::setSettlementInfoDetail(SettlementInfoDetail *dialog)
{
    m_settlementDialog = dialog;
}

void TabWidgetAccountAccount::clearPendingRatios()
{
    recordCall(QStringLiteral("clearPendingRatios"));
}

// Only the instrument id of the record is noted; its other fields are not looked at.
void TabWidgetAccountAccount::highlightPositionAccounts(const AccountDetailPosition::PositionTableData &data)
{
    recordCall(QStringLiteral("highlightPositionAccounts"), data.m_instrumentID);
}
