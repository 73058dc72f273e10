#include "form/clickpriceorder.h"

ClickPriceOrder::ClickPriceOrder(FuturesRurezar *mainWindow, QWidget *parent)
    : QWidget(parent)
    , m_mainWindow(mainWindow)
{
}

void ClickPriceOrder::externalCallAfterInstrumentSelectedSlot(MRVInstrumentModel model, signed char dot, int status)
{
    Q_UNUSED(dot)
    Q_UNUSED(status)
    recordCall(QStringLiteral("externalCallAfterInstrumentSelectedSlot"), model.m_instrumentID);
}

void ClickPriceOrder::selectedAccountChangedOrder(QList<MRVHttpAccount> accounts)
{
    recordCall(QStringLiteral("selectedAccountChangedOrder"), accounts.size());
}

void ClickPriceOrder::selectedAccountChangedPosition(QList<MRVHttpAccount> accounts)
{
    recordCall(QStringLiteral("selectedAccountChangedPosition"), accounts.size());
}
