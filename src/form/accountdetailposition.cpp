/*
 * A tab widget that stores the two pointers it is given, reports that no position is selected, and
 * records the account calls it receives.
 */
#include "form/accountdetailposition.h"

#include <QStringList>

AccountDetailPosition::AccountDetailPosition(QWidget *parent)
    : QWidget(parent)
{
}

void AccountDetailPosition::setMainWindow(FuturesRurezar *w)
{
    m_mainWindow = w;
}

void AccountDetailPosition::setAccountTab(TabWidgetAccountAccount *accountTab)
{
    m_accountTab = accountTab;
}

AccountDetailPosition::PositionTableData AccountDetailPosition::getSelectedPositionTableData(bool *found) const
{
    // The caller may pass null and rely on the blank record alone.
    if (found)
        *found = false;
    return PositionTableData();
}

void AccountDetailPosition::highlightAccountPositions(const QList<MRVHttpAccount> &accounts)
{
    QStringList ids;
    for (const MRVHttpAccount &account : accounts)
        ids << QString::number(account.id);
    // Accounts 7 and 12 are recorded as "7,12"; an empty list gives an empty string.
    recordCall(QStringLiteral("highlightAccountPositions"), ids.join(QLatin1Char(',')));
}

void AccountDetailPosition::selectedAccountChanged(QList<MRVHttpAccount> accounts)
{
    recordCall(QStringLiteral("selectedAccountChanged"), accounts.size());
}
