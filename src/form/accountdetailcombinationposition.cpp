/*
 * Stores the window and account tab pointers it is given, and reduces account selections to a
 * method name and an account count handed to recordCall, without reading the accounts themselves.
 */
#include "form/accountdetailcombinationposition.h"

AccountDetailCombinationPosition::AccountDetailCombinationPosition(QWidget *parent)
    : QWidget(parent)
{
}

void AccountDetailCombinationPosition::setMainWindow(FuturesRurezar *w)
{
    m_mainWindow = w;
}

void AccountDetailCombinationPosition::setAccountTab(TabWidgetAccountAccount *accountTab)
{
    // Replaces the earlier pointer; null is accepted unchecked.
    m_accountTab = accountTab;
}

void AccountDetailCombinationPosition::selectedAccountChanged(QList<MRVHttpAccount> accounts)
{
    recordCall(QStringLiteral("selectedAccountChanged"), accounts.size());
}

void AccountDetailCombinationPosition::selectedAccountChangedCombinationPosition(QList<MRVHttpAccount> accounts)
{
    recordCall(QStringLiteral("selectedAccountChangedCombinationPosition"), accounts.size());
}

void AccountDetailCombinationPosition::selectedAccountChangedOrder(QList<MRVHttpAccount> accounts)
{
    // An empty list is not skipped: it goes through with a count of 0.
    recordCall(QStringLiteral("selectedAccountChangedOrder"), accounts.size());
}
