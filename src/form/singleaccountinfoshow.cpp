/*
 * Records the call by name and changes nothing else.
 */
#include "form/singleaccountinfoshow.h"

SingleAccountInfoShow::SingleAccountInfoShow(QWidget *parent)
    : QWidget(parent)
{
}

void SingleAccountInfoShow::removeTraderDataListener()
{
    recordCall(QStringLiteral("removeTraderDataListener"));
}
