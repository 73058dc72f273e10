#include "form/timecondorder/timecondorderlogform.h"

TimeCondOrderLogForm::TimeCondOrderLogForm(QWidget *parent)
    : QWidget(parent)
{
}

void TimeCondOrderLogForm::slotInitRefreshTimeCondOrderRuleTable(int index)
{
    recordCall(QStringLiteral("slotInitRefreshTimeCondOrderRuleTable"), index);
}

void TimeCondOrderLogForm::slotAddRefreshTimeCondOrderRuleTable()
{
    recordCall(QStringLiteral("slotAddRefreshTimeCondOrderRuleTable"));
}
