#pragma once

#include "model/mrvtimecondorderrule.h"
#include "service/mrvwriteledger.h"
#include "util/mrvhttpresult.h"

#include <QDate>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>

// The logged-in user's time-conditional and time-range order rules as the user centre stores
// them, and the polls that find which of them have fired. Loaded at login and changed by the
// windows after each successful call on the GUI thread; polled from the polling worker's thread
// too. Every operation takes the lock for its list work only, never across a call to the user
// centre, so each behaves as if it ran alone.
class MRVUserTimeCondOrderManager : public QObject
{
    Q_OBJECT
public:
    static MRVUserTimeCondOrderManager *instance();

    // Keeps the user id and replaces both lists. A failed read leaves its list empty and is
    // reported in the in-app log; true when both reads succeeded.
    bool loadTimeCondOrderRules(const QString &userId, const QString &token);

    QList<MRVTimeCondOrderRule> getTimeCondOrderRules() const;
    QList<MRVTimeCondOrderRule> getTimeRangeCondOrderRules() const;

    // Rules are matched by id; update appends a rule it does not find, delete then does nothing.
    bool addTimeCondOrderRule(const MRVTimeCondOrderRule &rule);
    bool updateTimeCondOrderRule(const MRVTimeCondOrderRule &rule);
    bool deleteTimeCondOrderRule(const MRVTimeCondOrderRule &rule);
    bool addTimeRangeCondOrderRule(const MRVTimeCondOrderRule &rule);
    bool updateTimeRangeCondOrderRule(const MRVTimeCondOrderRule &rule);
    bool deleteTimeRangeCondOrderRule(const MRVTimeCondOrderRule &rule);

    // The cached time rules that the user centre reports as triggered, as the reply carries them,
    // in cache order. Each rule is told in the in-app log once per trading day. Neither poll asks
    // while the login is taken over elsewhere.
    QList<MRVTimeCondOrderRule> getTriggeredTimeCondOrderRules();
    // The cached range rules newly triggered; each is marked and reported once.
    QList<MRVTimeCondOrderRule> getTriggeredTimeRangeCondOrderRules();
    // Copies the reply's state into the triggered cached time rules; true when any matched.
    bool refreshTriggeredTimeCondOrderRules();

    // The reply rules whose id is cached and whose trigger state is 1: for each cached rule in
    // order, its reply rules in reply order. A hash join, so a poll stays linear in both lists.
    static QList<MRVTimeCondOrderRule> matchTriggered(const QList<MRVTimeCondOrderRule> &cached,
                                                      const QList<MRVTimeCondOrderRule> &reply);

    // The add of a time rule through the session's ledger of unanswered adds: one record per
    // account, instrument and time as the user centre would store it twice.
    static MRVWriteLedger::Path<MRVTimeCondOrderRule> addPath();
    static QString naturalKey(const MRVTimeCondOrderRule &rule);
    bool isFiled(qint64 ruleId) const;

    // Forgets the user and both lists, for a login that ended or was rolled back.
    void clear();

    // Follows the quote server's trading day, given at every heartbeat that carries its clock. When
    // it moves on, every cached time rule the user centre called "today" belongs to an earlier
    // trading day: the cache calls it so and says so, as the user centre's next read would. The day
    // outlives a login: rules loaded late in a day turn when that day ends.
    void followTradingDay(const QDate &tradingDay);

signals:
    // Rules whose add got no answer and that a poll found stored later were filed in the cache:
    // the views show them (they are armed at the user centre).
    void signalLateRulesFiled();
    // The trading day moved on and rules of the day before now read as of an earlier day.
    void signalRulesDayTurned();

private:
    explicit MRVUserTimeCondOrderManager(QObject *parent = nullptr);
    QString userId() const;
    // True the first time for a rule and trading day; called with the lock held.
    bool firstReport(const MRVTimeCondOrderRule &rule);
    static void logTriggered(const QString &format, const MRVTimeCondOrderRule &rule);
    // Says in the log view when the trigger polls start failing and when they work again: a failed
    // poll is no "nothing fired".
    void reportPoll(const MRVHttpResult &result);
    // Files the rules of a poll's read that unanswered adds stored late, and says so.
    void fileLateRules(const QList<MRVTimeCondOrderRule> &read);

    mutable QMutex m_mutex;
    QList<MRVTimeCondOrderRule> m_timeRules;
    QString m_userId;
    QList<MRVTimeCondOrderRule> m_rangeRules;
    QSet<QString> m_reported; // "id/trading day" of the time rules already told in the log
    bool m_pollFailing = false;
    QDate m_tradingDay; // the quote server's, as last heard; null before its first clock
};
