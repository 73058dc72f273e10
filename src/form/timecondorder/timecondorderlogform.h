#pragma once

#include "model/mrvtimecondorderrule.h"

#include <QWidget>
#include <memory>

class QAction;
class QMenu;
class QTimer;
class TimeCondRuleRows;

namespace Ui {
class TimeCondOrderLogFormClass;
}

// The bottom tab "条件单日志": every time rule of the rule cache, with edit and delete at the user
// centre. From its first showing it polls the user centre every 6000 ms for fired rules, on the
// GUI thread, while a user-centre user is logged in, and rewrites their rows.
class TimeCondOrderLogForm : public QWidget
{
    Q_OBJECT
public:
    explicit TimeCondOrderLogForm(QWidget *parent = nullptr);
    ~TimeCondOrderLogForm() override;

    Ui::TimeCondOrderLogFormClass *form() const { return ui.get(); }
    TimeCondRuleRows *rows() const { return m_rows.get(); }
    QMenu *contextMenu() const { return m_menu; }
    QTimer *pollTimer() const { return m_pollTimer; }
    // Tests shorten the poll; the timer takes it when it starts (or at once when it runs).
    void setPollInterval(int ms);
    // At the program's close: the poll stops; no tick starts another.
    void stopPolling();

    void refreshTimeCondOrderRuleTable();
    void updateTimeCondOrderRuleRow(const MRVTimeCondOrderRule &rule);

signals:
    void signalUpdateTimeCondOrderRule(MRVTimeCondOrderRule rule);
    void signalDeleteTimeCondOrderRule();

public slots:
    void slotInitRefreshTimeCondOrderRuleTable(int index);
    void slotAddRefreshTimeCondOrderRuleTable();
    void updateButtonClicked(bool checked);
    void updateTimeCondSlot(bool checked);
    void deleteButtonClicked(bool checked);
    void deleteTimeCondSlot(bool checked);
    void tableContexMenuRequested(const QPoint &pos);

private:
    void poll();
    // Runs the poll timer, once made, exactly while a user-centre user is logged in.
    void followLogin();
    // The cached rule of a selected row, or false after a refill when the cache lost it.
    bool ruleOfRow(int row, MRVTimeCondOrderRule *rule);
    void editRow(int row);
    void deleteRow(int row);

    std::unique_ptr<Ui::TimeCondOrderLogFormClass> ui;
    std::unique_ptr<TimeCondRuleRows> m_rows;
    QMenu *m_menu = nullptr;
    QAction *m_updateAction = nullptr;
    QAction *m_deleteAction = nullptr;
    QTimer *m_pollTimer = nullptr;
    int m_pollIntervalMs = 6000;
    bool m_polling = false;
    bool m_pollStopped = false; // the program closes: no login starts the poll again
};
