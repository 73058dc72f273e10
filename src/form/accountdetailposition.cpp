#include "form/accountdetailposition.h"

AccountDetailPosition::AccountDetailPosition(QWidget *parent)
    : QWidget(parent)
{
}

void AccountDetailPosition::setMainWindow(FuturesRurezar *w)
{
    m_mainWindow = w;
}

void AccountDetailPosition::setAccountTab(QWidget *accountTab)
{
    m_accountTab = accountTab;
}

AccountDetailPosition::PositionTableData AccountDetailPosition::getSelectedPositionTableData(bool *found) const
{
    if (found)
        *found = false;
    return PositionTableData();
}

void AccountDetailPosition::selectedAccountChanged(QList<MRVHttpAccount> accounts)
{
    recordCall(QStringLiteral("selectedAccountChanged"), accounts.size());
}
