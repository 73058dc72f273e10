#pragma once

#include "form/standincalls.h"
#include "model/mrvtimecondorderrule.h"

#include <QWidget>

// The time-condition rule log, bottom tab "条件单日志". Placeholder until the time-conditional
// orders are built: it has the form's constructor, signals and slots and records what it is asked.
class TimeCondOrderLogForm : public QWidget, public StandInCalls
{
    Q_OBJECT
public:
    explicit TimeCondOrderLogForm(QWidget *parent = nullptr);

signals:
    void signalUpdateTimeCondOrderRule(MRVTimeCondOrderRule rule);
    void signalDeleteTimeCondOrderRule();

public slots:
    void slotInitRefreshTimeCondOrderRuleTable(int index);
    void slotAddRefreshTimeCondOrderRuleTable();
};
