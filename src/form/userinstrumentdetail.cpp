/*
 * Clearing only hands its own name to recordCall; no widget state changes.
 */
#include "form/userinstrumentdetail.h"

UserInstrumentDetail::UserInstrumentDetail(QWidget *parent)
    : QWidget(parent)
{
}

void UserInstrumentDetail::clearUserInstrument()
{
    recordCall(QStringLiteral("clearUserInstrument"));
}
