/*
 * Keeps two lists of rules in memory behind one mutex and reconciles them with what the user
 * centre replies. A load fills the lists, the windows' calls edit them, and each poll joins its
 * reply to the cached rules by id, marks the fired ones and logs them. Time rules also pass
 * through the write ledger, so an add that got no answer can be found in a later reply and filed.
 * The mutex is not recursive: network calls, log calls and signals happen after it is released,
 * and helpers that lock must not be called with it held.
 */
#include "service/timecondorder/mrvusertimecondordermanager.h"

#include "service/mrvlogmanager.h"
#include "service/mrvpeerlistcap.h"
#include "service/mrvusermanager.h"
#include "rest/mrvhttpresulttext.h"
#include "rest/mrvhttptimecondorder.h"
#include "util/mrvexchangetime.h"

#include <QDate>
#include <algorithm>
#include <QHash>
#include <QMutexLocker>
#include <QVarLengthArray>

namespace {

// Replaces the first rule with the same id, or appends the rule when there is none, so the result
// is true either way. The list is a cache member, so the caller must hold the lock.
bool updateById(QList<MRVTimeCondOrderRule> &list, const MRVTimeCondOrderRule &rule)
{
    for (MRVTimeCondOrderRule &r : list) {
        if (r.id == rule.id) {
            r = rule;
            return true;
        }
    }
    list.append(rule);
    return true;
}

// Removes the first rule with that id and stops, since the indexes shift after a removal. The
// result is true even when nothing matched. The caller must hold the lock here too.
bool deleteById(QList<MRVTimeCondOrderRule> &list, const MRVTimeCondOrderRule &rule)
{
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).id == rule.id) {
            list.removeAt(i);
            break;
        }
    }
    return true;
}

// Reply positions of the triggered rules by id, in reply order.
using TriggeredIndex = QHash<qint64, QVarLengthArray<int, 1>>;

// Leaves out entries whose trigger state is not 1, so finding an id in the index already means it
// fired. For a reply of rule 5 fired, rule 6 waiting, rule 5 fired, the index holds only 5 with
// positions 0 and 2.
TriggeredIndex indexTriggered(const QList<MRVTimeCondOrderRule> &reply)
{
    TriggeredIndex index;
    index.reserve(reply.size());
    for (int i = 0; i < reply.size(); ++i) {
        if (reply.at(i).triggerState == 1)
            index[reply.at(i).id].append(i);
    }
    return index;
}

} // namespace

MRVUserTimeCondOrderManager *MRVUserTimeCondOrderManager::instance()
{
    // Built on first use, which C++ makes safe when the GUI and the polling thread arrive
    // together.
    static MRVUserTimeCondOrderManager manager;
    return &manager;
}

MRVUserTimeCondOrderManager::MRVUserTimeCondOrderManager(QObject *parent)
    : QObject(parent)
{
}

bool MRVUserTimeCondOrderManager::loadTimeCondOrderRules(const QString &userId, const QString &token)
{
    {
        // The user id is set before the reads, so it is in place even if both of them fail.
        QMutexLocker lock(&m_mutex);
        m_userId = userId;
        // A login's own state: its polls have not failed yet.
        m_pollFailing = false;
    }
    MRVHttpTimeCondOrderRuleListResult time = MRVHttpTimeCondOrder::getTimeCondOrderRule(userId, token);
    MRVHttpTimeCondOrderRuleListResult range = MRVHttpTimeCondOrder::getTimeRangeCondOrderRule(userId, token);
    MRVPeerListCap::keep(&time.data, MRVPeerListCap::timeRules, tr("时间条件单"));
    MRVPeerListCap::keep(&range.data, MRVPeerListCap::timeRules, tr("范围条件单"));
    {
        QMutexLocker lock(&m_mutex);
        m_timeRules = time.data;
        m_rangeRules = range.data;
        // With the told keys gone, a rule that is still triggered is logged once more after a new
        // load.
        m_reported.clear();
    }
    // Empty lists after a failed read are not "no rules": the user is told.
    MRVLogManager *logs = MRVLogManager::getInstance();
    bool ok = logs->reportFailedRead(time, tr("时间条件单"));
    // The call stands before the && so that the second read is reported even when the first has
    // already failed.
    ok = logs->reportFailedRead(range, tr("范围条件单")) && ok;
    return ok;
}

void MRVUserTimeCondOrderManager::clear()
{
    QMutexLocker lock(&m_mutex);
    m_userId.clear();
    m_timeRules.clear();
    m_rangeRules.clear();
    m_reported.clear();
    m_pollFailing = false;
}

void MRVUserTimeCondOrderManager::followTradingDay(const QDate &tradingDay)
{
    if (!tradingDay.isValid())
        return;
    bool turned = false;
    {
        QMutexLocker lock(&m_mutex);
        // The first day heard only sets the baseline, since there is no earlier day to compare
        // with. A repeat of the same day turns nothing either, so heartbeats within a day end
        // here.
        const bool later = m_tradingDay.isValid() && tradingDay > m_tradingDay;
        // A clock set back is followed too, but turns nothing: the user centre's read says.
        m_tradingDay = tradingDay;
        if (!later)
            return;
        for (MRVTimeCondOrderRule &r : m_timeRules) {
            if (r.yesterdayOrToday == 0) {
                r.yesterdayOrToday = 1;
                turned = true;
            }
        }
    }
    // Emitted after the lock is released: a directly connected slot that reads the lists would
    // otherwise deadlock.
    if (turned)
        emit signalRulesDayTurned();
}

// Builds the identity the ledger compares, from account, instrument and time. Account 7,
// instrument X and time 09:30:00 give "7/X/09:30:00"; with timeOrOpen 1, qianOrHou 0 and seconds
// 30 the key is "7/X/open0/30". Volume is not part of it, so two rules that differ only in volume
// share a key.
QString MRVUserTimeCondOrderManager::naturalKey(const MRVTimeCondOrderRule &rule)
{
    const QString when = rule.timeOrOpen == 0
        ? rule.time
        : QStringLiteral("open%1/%2").arg(rule.qianOrHou).arg(rule.seconds);
    return QString::number(rule.accountId) + QLatin1Char('/') + rule.instrumentId + QLatin1Char('/') + when;
}

// Searches the time rules only; a range rule's id is not found here. It takes the lock itself, so
// call it without holding it.
bool MRVUserTimeCondOrderManager::isFiled(qint64 ruleId) const
{
    QMutexLocker lock(&m_mutex);
    for (const MRVTimeCondOrderRule &r : m_timeRules) {
        if (r.id == ruleId)
            return true;
    }
    return false;
}

// Bundles the callbacks the ledger needs to add a time rule and to look for it afterwards. They
// capture nothing and fetch the token and user when they run, so a path kept for a while still
// uses the current login.
MRVWriteLedger::Path<MRVTimeCondOrderRule> MRVUserTimeCondOrderManager::addPath()
{
    MRVWriteLedger::Path<MRVTimeCondOrderRule> path;
    path.kind = MRVWriteLedger::TimeRule;
    path.keyOf = naturalKey;
    path.send = [](const MRVTimeCondOrderRule &rule, MRVTimeCondOrderRule *stored) {
        const MRVHttpTimeCondOrderRuleResult result =
            MRVHttpTimeCondOrder::addTimeCondOrderRule(rule, MRVUserManager::instance()->getToken());
        *stored = result.data;
        return MRVHttpResult(result);
    };
    path.readStored = [](QList<MRVTimeCondOrderRule> *stored) {
        MRVUserManager *user = MRVUserManager::instance();
        const MRVHttpTimeCondOrderRuleListResult read =
            MRVHttpTimeCondOrder::getTimeCondOrderRule(QString::number(user->getUserId()), user->getToken());
        *stored = read.data;
        return read.isSuccess();
    };
    path.isFiled = [](const MRVTimeCondOrderRule &r) { return instance()->isFiled(r.id); };
    return path;
}

void MRVUserTimeCondOrderManager::fileLateRules(const QList<MRVTimeCondOrderRule> &read)
{
    // The lock is not held here because the predicate calls isFiled, which takes it.
    const QList<MRVTimeCondOrderRule> late = MRVWriteLedger::instance()->takeLate<MRVTimeCondOrderRule>(
        MRVWriteLedger::TimeRule, read, naturalKey, [this](const MRVTimeCondOrderRule &r) { return isFiled(r.id); });
    if (late.isEmpty())
        return;
    {
        QMutexLocker lock(&m_mutex);
        // Updating by id instead of appending keeps a rule single if another thread filed it after
        // the check above.
        for (const MRVTimeCondOrderRule &r : late)
            updateById(m_timeRules, r);
    }
    for (const MRVTimeCondOrderRule &r : late)
        MRVLogManager::getInstance()->addLog(
            LogWarning, tr("上次未收到答复的时间条件单规则已由用户中心保存，已列入规则列表：%1 %2 %3手")
                            .arg(r.instrumentId, r.time)
                            .arg(r.volume));
    emit signalLateRulesFiled();
}

QList<MRVTimeCondOrderRule> MRVUserTimeCondOrderManager::getTimeCondOrderRules() const
{
    QMutexLocker lock(&m_mutex);
    return m_timeRules;
}

QList<MRVTimeCondOrderRule> MRVUserTimeCondOrderManager::getTimeRangeCondOrderRules() const
{
    QMutexLocker lock(&m_mutex);
    return m_rangeRules;
}

// Appends without looking for the id, unlike update, so the caller must pass a rule that is not
// cached yet.
bool MRVUserTimeCondOrderManager::addTimeCondOrderRule(const MRVTimeCondOrderRule &rule)
{
    QMutexLocker lock(&m_mutex);
    m_timeRules.append(rule);
    return true;
}

bool MRVUserTimeCondOrderManager::updateTimeCondOrderRule(const MRVTimeCondOrderRule &rule)
{
    QMutexLocker lock(&m_mutex);
    return updateById(m_timeRules, rule);
}

bool MRVUserTimeCondOrderManager::deleteTimeCondOrderRule(const MRVTimeCondOrderRule &rule)
{
    QMutexLocker lock(&m_mutex);
    return deleteById(m_timeRules, rule);
}

bool MRVUserTimeCondOrderManager::addTimeRangeCondOrderRule(const MRVTimeCondOrderRule &rule)
{
    QMutexLocker lock(&m_mutex);
    m_rangeRules.append(rule);
    return true;
}

bool MRVUserTimeCondOrderManager::updateTimeRangeCondOrderRule(const MRVTimeCondOrderRule &rule)
{
    QMutexLocker lock(&m_mutex);
    return updateById(m_rangeRules, rule);
}

bool MRVUserTimeCondOrderManager::deleteTimeRangeCondOrderRule(const MRVTimeCondOrderRule &rule)
{
    QMutexLocker lock(&m_mutex);
    return deleteById(m_rangeRules, rule);
}

// Logs only a change between working and failing. Polls that go success, failure, failure, success
// give two messages: one at the first failure and one at the recovery.
void MRVUserTimeCondOrderManager::reportPoll(const MRVHttpResult &result)
{
    const bool failing = !result.isSuccess();
    {
        // Comparing and storing the flag under one lock keeps two threads from both logging the
        // same change.
        QMutexLocker lock(&m_mutex);
        // Before a load there is no user to poll for: nothing to say.
        if (m_userId.isEmpty() || failing == m_pollFailing)
            return;
        m_pollFailing = failing;
    }
    if (failing)
        MRVLogManager::getInstance()->addLog(
            LogError, tr("时间条件单的触发查询失败：%1，规则是否已触发暂时无法得知").arg(MRVHttpResultText::readFailureText(result)));
    else
        MRVLogManager::getInstance()->addLog(LogInfo, tr("时间条件单的触发查询已恢复"));
}

QString MRVUserTimeCondOrderManager::userId() const
{
    QMutexLocker lock(&m_mutex);
    return m_userId;
}

// Remembers each rule with its trading day, so rule 42 has one key per day and is told again on
// the next. A rule without a trading date is counted under the current exchange trading day.
bool MRVUserTimeCondOrderManager::firstReport(const MRVTimeCondOrderRule &rule)
{
    // A rule the reply keeps showing as triggered is told once per trading day, not at every poll.
    const QString day = rule.tradingDate.isEmpty()
        ? MRVExchangeTime::tradingDayOf(MRVExchangeTime::now()).toString(QStringLiteral("yyyyMMdd"))
                                                   : rule.tradingDate;
    const QString key = QString::number(rule.id) + QLatin1Char('/') + day;
    if (m_reported.contains(key))
        return false;
    m_reported.insert(key);
    return true;
}

void MRVUserTimeCondOrderManager::logTriggered(const QString &format, const MRVTimeCondOrderRule &rule)
{
    MRVLogManagerData item;
    item.m_level = LogInfo;
    // The format is copied first because replace changes the string in place.
    item.m_text = QString(format).replace(QLatin1String("%1"), rule.instrumentId);
    MRVLogManager::getInstance()->addLogData(item);
}

// Walks the cache and looks each id up in the index. With rules 1 and 2 cached and a reply of 2
// fired, 1 waiting, 2 fired, the result is both entries of rule 2. Triggered rules that are not
// cached are left out.
QList<MRVTimeCondOrderRule> MRVUserTimeCondOrderManager::matchTriggered(const QList<MRVTimeCondOrderRule> &cached,
                                                                        const QList<MRVTimeCondOrderRule> &reply)
{
    QList<MRVTimeCondOrderRule> out;
    if (reply.isEmpty())
        return out;
    const TriggeredIndex index = indexTriggered(reply);
    if (index.isEmpty())
        return out;
    for (const MRVTimeCondOrderRule &c : cached) {
        const auto it = index.constFind(c.id);
        if (it == index.constEnd())
            continue;
        for (int i : *it)
            out.append(reply.at(i));
    }
    return out;
}

// Polls, files late adds, then matches and marks the cache. A fired rule is returned at each poll
// whose reply still shows it triggered; only the log message is limited to once per day.
QList<MRVTimeCondOrderRule> MRVUserTimeCondOrderManager::getTriggeredTimeCondOrderRules()
{
    // A login taken over elsewhere is refused every call: the polls rest until the next login.
    if (MRVUserManager::instance()->isLoginTakenOver())
        return {};
    const QString token = MRVUserManager::instance()->getToken();
    // userId() locks just long enough to copy the id, so the request itself runs unlocked.
    const MRVHttpTimeCondOrderRuleListResult polled = MRVHttpTimeCondOrder::getLastTimeCondOrderRule(userId(), token);
    reportPoll(polled);
    const QList<MRVTimeCondOrderRule> reply = polled.data;
    if (reply.isEmpty())
        return {};
    // The poll reads every rule of the user: one an unanswered add stored late is filed and shown
    // before it can fire unseen.
    if (polled.isSuccess())
        fileLateRules(reply);
    QList<MRVTimeCondOrderRule> out;
    QList<MRVTimeCondOrderRule> toLog;
    {
        QMutexLocker lock(&m_mutex);
        // Matching and marking share one lock, so the list cannot change between them.
        out = matchTriggered(m_timeRules, reply);
        // The last reply entry of each fired rule, as the views apply them in order.
        QHash<qint64, int> fired;
        for (int i = 0; i < out.size(); ++i) {
            // insert overwrites, so a rule at positions 0 and 1 ends with 1.
            fired.insert(out.at(i).id, i);
            if (firstReport(out.at(i)))
                toLog.append(out.at(i));
        }
        // The cache shows the state the poll found: every view rebuilt from it (after an add, a
        // delete, a switch of tab) reads the rule as fired, not as waiting until the next poll, and
        // of the trading day it fired in, as the row the poll updates does.
        for (MRVTimeCondOrderRule &c : m_timeRules) {
            const auto it = fired.constFind(c.id);
            if (it == fired.constEnd())
                continue;
            // Only these three fields are taken over; the rest of the cached rule stays as it was.
            c.triggerState = 1;
            c.tradingDate = out.at(*it).tradingDate;
            c.yesterdayOrToday = out.at(*it).yesterdayOrToday;
        }
    }
    // Logging waits until the lock is released, from the list collected above.
    const QString format = tr("时间条件单: %1 被触发。");
    for (const MRVTimeCondOrderRule &r : toLog)
        logTriggered(format, r);
    return out;
}

// Returns a range rule only on its move from waiting to fired. The cached trigger state is the
// memory for this, so no told key is needed, and an update that puts the state back to 0 lets the
// rule be returned again.
QList<MRVTimeCondOrderRule> MRVUserTimeCondOrderManager::getTriggeredTimeRangeCondOrderRules()
{
    // A login taken over elsewhere is refused every call: the polls rest until the next login.
    if (MRVUserManager::instance()->isLoginTakenOver())
        return {};
    const QString token = MRVUserManager::instance()->getToken();
    const MRVHttpTimeCondOrderRuleListResult polled = MRVHttpTimeCondOrder::getLastTimeRangeCondOrderRule(userId(), token);
    reportPoll(polled);
    const QList<MRVTimeCondOrderRule> reply = polled.data;
    if (reply.isEmpty())
        return {};
    const TriggeredIndex index = indexTriggered(reply);
    QList<MRVTimeCondOrderRule> out;
    {
        QMutexLocker lock(&m_mutex);
        for (MRVTimeCondOrderRule &c : m_rangeRules) {
            // Skips rules already marked by an earlier poll, which the reply may still show as
            // triggered.
            if (c.triggerState != 0)
                continue;
            const auto it = index.constFind(c.id);
            if (it == index.constEnd())
                continue;
            // The first match marks the cached rule, so later reply entries no longer match it.
            out.append(reply.at(it->at(0)));
            c.triggerState = 1;
        }
    }
    const QString format = tr("时间范围条件单: %1 被触发。");
    for (const MRVTimeCondOrderRule &r : out)
        logTriggered(format, r);
    return out;
}

// Overwrites the cached time rules from the reply instead of returning the fired ones. The result
// is true for any match, including rules that were logged before.
bool MRVUserTimeCondOrderManager::refreshTriggeredTimeCondOrderRules()
{
    const QString token = MRVUserManager::instance()->getToken();
    const MRVHttpTimeCondOrderRuleListResult polled = MRVHttpTimeCondOrder::getLastTimeCondOrderRule(userId(), token);
    reportPoll(polled);
    const QList<MRVTimeCondOrderRule> reply = polled.data;
    if (reply.isEmpty())
        return false;
    const TriggeredIndex index = indexTriggered(reply);
    bool matched = false;
    QList<MRVTimeCondOrderRule> toLog;
    {
        QMutexLocker lock(&m_mutex);
        for (MRVTimeCondOrderRule &c : m_timeRules) {
            const auto it = index.constFind(c.id);
            if (it == index.constEnd())
                continue;
            // Entries are applied in reply order, so the last one decides the cached state when a
            // rule appears more than once.
            for (int i : *it) {
                const MRVTimeCondOrderRule &r = reply.at(i);
                // The open-relative condition stays as cached; the reply's state replaces the rest.
                const int timeOrOpen = c.timeOrOpen;
                // These fields are set aside because the assignment below replaces the whole rule,
                // and they are put back right after it.
                const int qianOrHou = c.qianOrHou;
                const int seconds = c.seconds;
                const QString productId = c.productId;
                const int tradeordertype = c.tradeordertype;
                const int tradehedgetype = c.tradehedgetype;
                const int customno = c.customno;
                const int istimerangeorder = c.istimerangeorder;
                c = r;
                c.timeOrOpen = timeOrOpen;
                c.qianOrHou = qianOrHou;
                c.seconds = seconds;
                c.productId = productId;
                c.tradeordertype = tradeordertype;
                c.tradehedgetype = tradehedgetype;
                c.customno = customno;
                c.istimerangeorder = istimerangeorder;
                matched = true;
                // Shares its told keys with the regular time rule poll, so a rule logged by either
                // is not logged again that day.
                if (firstReport(r))
                    toLog.append(r);
            }
        }
    }
    const QString format = tr("时间条件单: %1 被触发。");
    for (const MRVTimeCondOrderRule &r : toLog)
        logTriggered(format, r);
    return matched;
}
