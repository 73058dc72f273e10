#include "form/timecondorder/timecondordermainform.h"

TimeCondOrderMainForm::TimeCondOrderMainForm(QWidget *parent)
    : QWidget(parent)
{
}

void TimeCondOrderMainForm::showAndRaise()
{
    show();
    setWindowState(Qt::WindowNoState);
    raise();
}

void TimeCondOrderMainForm::FlushTimeCondTabSlot(QList<MRVTimeCondOrderRule> rules)
{
    recordCall(QStringLiteral("FlushTimeCondTabSlot"), rules.size());
}

void TimeCondOrderMainForm::slotAddRefreshTimeCondOrderRuleTable()
{
    recordCall(QStringLiteral("slotAddRefreshTimeCondOrderRuleTable"));
}

void TimeCondOrderMainForm::slotUpdateRefreshTimeCondOrderRuleTable(MRVTimeCondOrderRule rule)
{
    recordCall(QStringLiteral("slotUpdateRefreshTimeCondOrderRuleTable"), rule.id);
}

void TimeCondOrderMainForm::slotDeleteRefreshTimeCondOrderRuleTable()
{
    recordCall(QStringLiteral("slotDeleteRefreshTimeCondOrderRuleTable"));
}
