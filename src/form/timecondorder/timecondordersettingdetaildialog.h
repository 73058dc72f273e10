#pragma once

#include "model/mrvtimecondorderrule.h"

#include <QDialog>
#include <QList>

// The editor of a new time-condition rule. Placeholder until the rule editor is built: it has the
// editor's constructor and its list of stored rules, which only tests fill before they accept it.
class TimeCondOrderSettingDetailDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TimeCondOrderSettingDetailDialog(QWidget *parent = nullptr);

    // The user centre's reply for each rule the editor stored, filled before it accepts.
    QList<MRVHttpTimeCondOrderRuleResult> addedRuleResults;
};
