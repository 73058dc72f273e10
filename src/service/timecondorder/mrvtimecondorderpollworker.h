#pragma once

#include "model/mrvtimecondorderrule.h"

#include <QList>
#include <QObject>

// Runs the trigger polls of the time-condition cache on the polling thread. A tick that arrives
// while a poll waits for the user centre (its wait delivers events) is dropped, not nested.
class MRVTimeCondOrderPollWorker : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

public slots:
    void slotPoll();

signals:
    // After every poll with at least one triggered rule: the time rules and the range rules.
    void signalTriggered(QList<MRVTimeCondOrderRule> timeRules, QList<MRVTimeCondOrderRule> rangeRules);

private:
    bool m_busy = false;
};
