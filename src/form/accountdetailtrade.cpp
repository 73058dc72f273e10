/*
 * Records each account selection by slot name and account count; the accounts themselves are not
 * kept.
 */
#include "form/accountdetailtrade.h"

AccountDetailTrade::AccountDetailTrade(QWidget *parent)
    : QWidget(parent)
{
}

void AccountDetailTrade::selectedAccountChanged(QList<MRVHttpAccount> accounts)
{
    recordCall(QStringLiteral("selectedAccountChanged"), accounts.size());
}
