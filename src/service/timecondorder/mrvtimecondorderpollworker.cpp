/*
 * Runs one poll per tick, time rules first and then range rules, and signals only when either list
 * has an entry, skipping ticks that arrive mid-poll or without a login.
 */
#include "service/timecondorder/mrvtimecondorderpollworker.h"

#include "service/mrvusermanager.h"
#include "service/timecondorder/mrvusertimecondordermanager.h"

void MRVTimeCondOrderPollWorker::slotPoll()
{
    // A tick queued before a logout finds nobody to ask for.
    if (m_busy || !MRVUserManager::instance()->isLoggedIn())
        return;
    // Set before the first call, as a nested tick can arrive during either one.
    m_busy = true;
    MRVUserTimeCondOrderManager *cache = MRVUserTimeCondOrderManager::instance();
    const QList<MRVTimeCondOrderRule> timeRules = cache->getTriggeredTimeCondOrderRules();
    const QList<MRVTimeCondOrderRule> rangeRules = cache->getTriggeredTimeRangeCondOrderRules();
    m_busy = false;
    if (!timeRules.isEmpty() || !rangeRules.isEmpty())
        emit signalTriggered(timeRules, rangeRules);
}
