/*
 * Records each account selection by slot name and account count; the accounts themselves are not
 * kept.
 */
#include "form/accountdetailorder.h"

AccountDetailOrder::AccountDetailOrder(QWidget *parent)
    : QWidget(parent)
{
}

void AccountDetailOrder::selectedAccountChanged(QList<MRVHttpAccount> accounts)
{
    recordCall(QStringLiteral("selectedAccountChanged"), accounts.size());
}
