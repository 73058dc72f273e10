/*
 * Judges an account's order against that account's rules and gathers a refusal text and notices.
 * check() narrows the rules by product, time window and holds(), which reads funds and positions
 * from the book and frequencies through count(). Those frequencies come only from what record()
 * was given since the last startDay(), so activity has to be recorded before the check that should
 * see it.
 */
#include "sim/riskrulegate.h"

#include "sim/marketclock.h"
#include "sim/tradebook.h"

#include <QTime>

namespace sim {

namespace {

QStringList productsOf(const AppliedRiskRule &rule)
{
    QStringList products;
    for (const QString &p : rule.products.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!p.trimmed().isEmpty())
            products.append(p.trimmed());
    }
    return products;
}

// An empty list matches every product, so a rule whose product text is blank or only commas is
// unrestricted.
bool inProducts(const QStringList &products, const QString &product)
{
    return products.isEmpty() || products.contains(product);
}

// "hh:mm:ss-hh:mm:ss", the end included; an end before the start runs over midnight. Empty, all
// day (00:00:00-00:00:00) or unreadable: every time.
bool inWindow(const QString &window, const QTime &time)
{
    const QStringList parts = window.split(QLatin1Char('-'));
    if (parts.size() != 2)
        return true;
    const QTime start = QTime::fromString(parts.at(0).trimmed(), QStringLiteral("hh:mm:ss"));
    const QTime end = QTime::fromString(parts.at(1).trimmed(), QStringLiteral("hh:mm:ss"));
    if (!start.isValid() || !end.isValid() || start == end)
        return true;
    // For 21:00:00-02:30:00, 23:00 passes the first test of the overnight branch, 01:00 the
    // second, and 12:00 neither.
    return start < end ? start <= time && time <= end : time >= start || time <= end;
}

// False for a missing parameter too: value() gives an empty string past the end, which does not
// convert. The conditions then count as not met.
bool number(const AppliedRiskRule &rule, int index, double *value)
{
    bool ok = false;
    *value = rule.params.value(index).trimmed().toDouble(&ok);
    return ok;
}

// The template's text with the rule's parameters in place, after the rule's name when it has one.
QString describe(const AppliedRiskRule &rule)
{
    QString text = rule.templateText.isEmpty() ? rule.actionSubtype : rule.templateText;
    for (int i = 0; i < rule.params.size(); ++i)
        text.replace(QStringLiteral("{%1}").arg(i + 1), rule.params.at(i));
    // The two-string arg() fills both places in one pass, so a "%2" inside the comment stays as it
    // is; two chained calls would replace it.
    return rule.comment.isEmpty() ? text : QStringLiteral("%1（%2）").arg(rule.comment, text);
}

} // namespace

// Activity and notice times are kept, so a rule that comes back with the same id is still held to
// its running notice interval.
void RiskRuleGate::setRules(const QHash<QString, QList<AppliedRiskRule>> &rules)
{
    m_rules = rules;
}

RiskRuleGate::Verdict RiskRuleGate::check(const QString &accountName, const TradeBook &book, const QString &product,
                                          int offset, qint64 nowMs)
{
    Verdict verdict;
    const QTime time = MarketClock::timeOfDay(nowMs);
    for (const AppliedRiskRule &rule : m_rules.value(accountName)) {
        if (!inProducts(productsOf(rule), product) || !inWindow(rule.timeWindow, time)
            || !holds(rule, accountName, book, nowMs))
            continue;
        for (const auto &action : rule.actions) {
            // The first matching rule in list order supplies the refusal text. The loop goes on
            // afterwards because later rules may still add notices.
            if (verdict.refusal.isEmpty() && action.first == QLatin1String("OPENDENY") && offset == 0)
                verdict.refusal = QStringLiteral("风控规则禁止开仓：%1").arg(describe(rule));
            else if (verdict.refusal.isEmpty() && action.first == QLatin1String("CLOSEDENY") && offset != 0)
                verdict.refusal = QStringLiteral("风控规则禁止平仓：%1").arg(describe(rule));
            if (action.first != QLatin1String("SENDRISK"))
                continue;
            // Text that is not a number converts to 0 and is raised to one minute; "5" gives
            // 300000 ms.
            const qint64 intervalMs = qMax(1, action.second.trimmed().toInt()) * 60 * 1000LL;
            const auto key = qMakePair(accountName, rule.ruleId);
            const auto last = m_lastNotice.constFind(key);
            // With a last notice at 1000000 and an interval of 300000, a check at 1299999 is
            // silent and one at 1300000 sends.
            if (last != m_lastNotice.cend() && nowMs - *last < intervalMs)
                continue;
            // Stored only when a notice goes out, so silent checks don't prolong the interval.
            m_lastNotice.insert(key, nowMs);
            SimRiskNotice notice;
            notice.accountId = rule.accountId;
            notice.riskTime = nowMs;
            notice.bigType = rule.actionType;
            notice.subType = rule.actionSubtype;
            notice.text = QStringLiteral("风控规则提示：%1").arg(describe(rule));
            verdict.notices.append(notice);
        }
    }
    return verdict;
}

bool RiskRuleGate::holds(const AppliedRiskRule &rule, const QString &accountName, const TradeBook &book,
                         qint64 nowMs) const
{
    const QStringList products = productsOf(rule);
    const QString subtype = rule.actionSubtype;
    double p1 = 0.0;
    double p2 = 0.0;
    if (subtype == QLatin1String("DSQP"))
        return number(rule, 0, &p1) && book.funds().fund < p1;
    if (subtype == QLatin1String("RZKS")) {
        const BookFunds f = book.funds();
        // The preBalance test guards the division. From 100000 down to 94000 is a loss of 6
        // percent, which meets a limit of 5 but not one of 6.
        return number(rule, 0, &p1) && f.preBalance > 0 && (f.preBalance - f.fund) / f.preBalance * 100.0 > p1;
    }
    if (subtype == QLatin1String("CDCS"))
        return number(rule, 0, &p1) && count(accountName, products, Activity::Cancel, 0) > p1;
    if (subtype == QLatin1String("CCSX")) {
        if (!number(rule, 0, &p1))
            return false;
        int held = 0;
        for (const BookPosition &p : book.positions()) {
            // Adds the lots of every matching position without netting one against another.
            if (inProducts(products, book.terms(p.instrumentId).productId))
                held += p.position;
        }
        return held > p1;
    }
    if (subtype == QLatin1String("DSPC")) {
        const QTime from = QTime::fromString(rule.params.value(0).trimmed(), QStringLiteral("HHmm"));
        return from.isValid() && MarketClock::timeOfDay(nowMs) >= from;
    }
    if (subtype == QLatin1String("ZHKZ")) {
        double p3 = 0.0;
        double p4 = 0.0;
        if (!number(rule, 0, &p1) || !number(rule, 1, &p2) || !number(rule, 2, &p3) || !number(rule, 3, &p4))
            return false;
        const qint64 since = nowMs - qint64(p1 * 1000.0);
        // With limits 10, 5 and 3, 11 inserts and 2 traded lots meet the condition, while a third
        // traded lot ends it. An event exactly at since still counts.
        return (count(accountName, products, Activity::Insert, since) > p2
                || count(accountName, products, Activity::Cancel, since) > p3)
            && count(accountName, products, Activity::Trade, since) < p4;
    }
    return false;
}

int RiskRuleGate::count(const QString &accountName, const QStringList &products, Activity kind, qint64 sinceMs) const
{
    // Sums volumes, not events: one trade recorded with volume 3 weighs 3, while a record left at
    // the default volume weighs 1.
    int sum = 0;
    for (const Event &e : m_activity.value(accountName)) {
        if (e.kind == kind && e.ms >= sinceMs && inProducts(products, e.product))
            sum += e.volume;
    }
    return sum;
}

void RiskRuleGate::record(const QString &accountName, Activity kind, const QString &product, qint64 nowMs, int volume)
{
    m_activity[accountName].append({nowMs, kind, product, volume});
}

void RiskRuleGate::startDay()
{
    // Only the activity is dropped; m_lastNotice stays, so a notice interval can run on into the
    // new day.
    m_activity.clear();
}

} // namespace sim
