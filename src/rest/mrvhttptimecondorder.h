#pragma once

#include "model/mrvhttpproduct.h"
#include "model/mrvtimecondorderrule.h"
#include "util/mrvhttpresult.h"

#include <QJsonObject>
#include <QList>
#include <QString>

class MRVHttpProductResult : public MRVHttpResult
{
public:
    QList<MRVHttpProduct> data;
};

// The user centre's time-conditional and time-range order rule calls and its product calls.
// Synchronous on the calling thread; every outcome is in the result.
namespace MRVHttpTimeCondOrder {

MRVHttpTimeCondOrderRuleListResult getTimeCondOrderRule(const QString &userId, const QString &token);
// The user's rules with their latest trigger states, for the trigger poll.
MRVHttpTimeCondOrderRuleListResult getLastTimeCondOrderRule(const QString &userId, const QString &token);
MRVHttpTimeCondOrderRuleResult addTimeCondOrderRule(const MRVTimeCondOrderRule &rule, const QString &token);
MRVHttpTimeCondOrderRuleResult updateTimeCondOrderRule(const MRVTimeCondOrderRule &rule, const QString &token);
MRVHttpResult deleteTimeCondOrderRule(const MRVTimeCondOrderRule &rule, const QString &token);

MRVHttpTimeCondOrderRuleResult addRangeOrder(const MRVTimeCondOrderRule &rule, const QString &token);
MRVHttpResult deleteTimeRangeCondOrderRule(qint64 id, const QString &token);
MRVHttpTimeCondOrderRuleResult updateTimeRangeCondOrderRule(const MRVTimeCondOrderRule &rule,
                                                            const QString &token);
MRVHttpTimeCondOrderRuleListResult getTimeRangeCondOrderRule(const QString &userId, const QString &token);
MRVHttpTimeCondOrderRuleListResult getLastTimeRangeCondOrderRule(const QString &userId, const QString &token);

MRVHttpProductResult getProduct(const QString &userId, const QString &token);
// True exactly when the user centre answers the segment with code 0.
bool getProductTimeRange(const QString &segment, const QString &token);

// The wire forms, shared with the simulated user centre and its tests.
// The 18 keys of a time-rule add body, plus "id" when withId.
QJsonObject timeRuleBody(const MRVTimeCondOrderRule &rule, bool withId);
// The time-rule body plus the five range keys.
QJsonObject rangeRuleBody(const MRVTimeCondOrderRule &rule, bool withId);
// The 21-key reading plus the five lower-case range keys (list and update replies).
MRVTimeCondOrderRule readRangeRule(const QJsonObject &o);
// The add reply's reading: fewer keys, three range keys in camel case.
MRVTimeCondOrderRule readAddedRangeRule(const QJsonObject &o);
// The "last" reply's reading: the trigger state without the time condition.
MRVTimeCondOrderRule readLastRangeRule(const QJsonObject &o);
MRVHttpProduct readProduct(const QJsonObject &o);

} // namespace MRVHttpTimeCondOrder
