#pragma once

#include "sim/trademessages.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

namespace sim {

class TradeBook;

// One risk rule as the user centre applies it to a cloud account: the stored rule with the text of
// its template.
struct AppliedRiskRule
{
    qint64 ruleId = 0;
    qint64 accountId = 0; // the user centre's account record
    QString actionType;
    QString actionSubtype;
    QString comment;
    QString templateText;  // the template's descText, with the placeholders {1} to {4}
    QStringList params;    // param1Value to param4Value
    QString products;      // conditionProductValue: product ids joined by ","
    QString timeWindow;    // conditionTimeValue: "hh:mm:ss-hh:mm:ss"
    QList<QPair<QString, QString>> actions; // code and parameter of each used action slot, in slot order
};

// The trade server's risk control of its cloud accounts: the rules the user centre applies to each
// account are checked at every order the account sends. A rule acts on orders in its products and
// within its time window (none: every order, all day) while its template's condition holds for the
// account: "OPENDENY" refuses an open, "CLOSEDENY" a close, "SENDRISK" sends a risk notice, at
// most one every given number of minutes per rule. "FORCECLOSE" is not carried out.
//
// The conditions of the templates this server knows, read on the account's book just before the
// order (any other template's rule never acts):
//   DSQP  the balance is below parameter 1 (yuan)
//   RZKS  the day's loss against the previous balance exceeds parameter 1 (percent)
//   CDCS  the day's cancels in the rule's products exceed parameter 1
//   CCSX  the lots held in the rule's products exceed parameter 1
//   DSPC  the time of day has reached parameter 1 (HHMM)
//   ZHKZ  within the last parameter-1 seconds, more inserts than parameter 2 or more cancels than
//         parameter 3, and fewer lots traded than parameter 4, in the rule's products
// Owned by the thread of the trade server's accounts.
class RiskRuleGate
{
public:
    struct Verdict
    {
        QString refusal; // empty: the order may go on
        QList<SimRiskNotice> notices;
    };

    // Every cloud account's rules, by account name; replaces those held before.
    void setRules(const QHash<QString, QList<AppliedRiskRule>> &rules);
    QList<AppliedRiskRule> rules(const QString &accountName) const { return m_rules.value(accountName); }

    // An order (offset 0 open, else close) of the account in a product, at nowMs on the market clock.
    Verdict check(const QString &accountName, const TradeBook &book, const QString &product, int offset,
                  qint64 nowMs);

    // What the frequency conditions count, per account: accepted inserts, accepted cancels and traded
    // lots. A new trading day starts the count again.
    enum class Activity { Insert, Cancel, Trade };
    void record(const QString &accountName, Activity kind, const QString &product, qint64 nowMs, int volume = 1);
    void startDay();

private:
    struct Event
    {
        qint64 ms = 0;
        Activity kind = Activity::Insert;
        QString product;
        int volume = 0;
    };
    bool holds(const AppliedRiskRule &rule, const QString &accountName, const TradeBook &book, qint64 nowMs) const;
    // The activity of the account's events since sinceMs in the rule's products.
    int count(const QString &accountName, const QStringList &products, Activity kind, qint64 sinceMs) const;

    QHash<QString, QList<AppliedRiskRule>> m_rules;
    QHash<QString, QVector<Event>> m_activity;
    QHash<QPair<QString, qint64>, qint64> m_lastNotice; // account and rule id -> time of its last notice
};

} // namespace sim
