#pragma once

#include "model/mrvtimecondorderrule.h"

#include <QList>
#include <QWidget>
#include <memory>

class MRVTimeCondOrderPoller;
class QAction;
class QMenu;
class QTableWidgetItem;
class TimeCondRuleRows;

namespace Ui {
class TimeCondOrderMainFormClass;
}

// The stand-alone window "时间条件单": the user's time rules and time-range rules as the rule cache
// holds them, with add, edit and delete at the user centre. A poll on a thread of its own marks the
// rules the user centre reports as fired, whether the window is shown or not.
class TimeCondOrderMainForm : public QWidget
{
    Q_OBJECT
public:
    explicit TimeCondOrderMainForm(QWidget *parent = nullptr);
    // Stops the poll first; a request in flight ends before the window goes.
    ~TimeCondOrderMainForm() override;

    void showAndRaise();

    Ui::TimeCondOrderMainFormClass *form() const { return ui.get(); }
    MRVTimeCondOrderPoller *poller() const { return m_poller; }
    TimeCondRuleRows *timeRows() const { return m_timeRows.get(); }
    TimeCondRuleRows *rangeRows() const { return m_rangeRows.get(); }
    QMenu *contextMenu() const { return m_menu; }

    void refreshTimeCondOrderRuleTable();
    void refreshTimeRangeCondOrderRuleTable();
    void updateTimeCondOrderRuleRow(const MRVTimeCondOrderRule &rule);
    void updateTimeRangeCondOrderRuleRow(const MRVTimeCondOrderRule &rule);

public slots:
    void FlushTimeCondTabSlot(QList<MRVTimeCondOrderRule> timeCondList);
    void slotAddRefreshTimeCondOrderRuleTable();
    void slotUpdateRefreshTimeCondOrderRuleTable(MRVTimeCondOrderRule rule);
    void slotDeleteRefreshTimeCondOrderRuleTable();
    void addButtonClicked(bool checked);
    void updateButtonClicked(bool checked);
    void deleteButtonClicked(bool checked);
    void tableItemDoubleClickedSlot(QTableWidgetItem *item);
    void tableContexMenuRequested(const QPoint &pos);
    void updateTimeCondSlot(bool checked);
    void deleteTimeCondSlot(bool checked);
    void deleteTimeRangeCondButtonClicked(bool checked);
    void updateTimeRangeCondButtonClicked(bool checked);

private:
    void initTimeCondOrderRuleTable();
    void initTimeRangeCondOrderRuleTable();
    // The selected row's cached rule; false when nothing is selected or, after a refill, when
    // the cache no longer holds the row's rule.
    bool selectedTimeRule(MRVTimeCondOrderRule *rule);
    bool selectedRangeRule(MRVTimeCondOrderRule *rule);
    void editTimeRule(bool tellNoSelection);
    void deleteTimeRule(bool tellNoSelection);
    void triggered(const QList<MRVTimeCondOrderRule> &timeRules, const QList<MRVTimeCondOrderRule> &rangeRules);

    std::unique_ptr<Ui::TimeCondOrderMainFormClass> ui;
    std::unique_ptr<TimeCondRuleRows> m_timeRows;
    std::unique_ptr<TimeCondRuleRows> m_rangeRows;
    MRVTimeCondOrderPoller *m_poller = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_updateAction = nullptr;
    QAction *m_deleteAction = nullptr;
};
