#pragma once

#include "form/standincalls.h"
#include "model/mrvtimecondorderrule.h"

#include <QList>
#include <QWidget>

// The stand-alone time-condition window. Placeholder until the time-conditional orders are built.
class TimeCondOrderMainForm : public QWidget, public StandInCalls
{
    Q_OBJECT
public:
    explicit TimeCondOrderMainForm(QWidget *parent = nullptr);

    void showAndRaise();

public slots:
    void FlushTimeCondTabSlot(QList<MRVTimeCondOrderRule> rules);
    void slotAddRefreshTimeCondOrderRuleTable();
    void slotUpdateRefreshTimeCondOrderRuleTable(MRVTimeCondOrderRule rule);
    void slotDeleteRefreshTimeCondOrderRuleTable();
};
