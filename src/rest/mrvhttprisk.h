#pragma once

#include "model/mrvriskaccountdata.h"
#include "model/mrvriskaction.h"
#include "model/mrvriskrule.h"
#include "model/mrvriskruleapply.h"
#include "model/mrvrisktemplate.h"
#include "util/mrvhttpresult.h"

#include <QJsonObject>
#include <QList>
#include <QString>

class MRVRiskRuleListResult : public MRVHttpResult
{
public:
    QList<MRVRiskRule> data;
};

class MRVRiskRuleResult : public MRVHttpResult
{
public:
    MRVRiskRule data;
};

class MRVRiskAccountDataListResult : public MRVHttpResult
{
public:
    QList<MRVRiskAccountData> data;
};

class MRVRiskAccountDataResult : public MRVHttpResult
{
public:
    MRVRiskAccountData data;
};

class MRVRiskTemplateListResult : public MRVHttpResult
{
public:
    QList<MRVRiskTemplate> data;
};

class MRVRiskActionListResult : public MRVHttpResult
{
public:
    QList<MRVRiskAction> data;
};

class MRVRiskRuleApplyListResult : public MRVHttpResult
{
public:
    QList<MRVRiskRuleApply> data;
};

class MRVRiskRuleApplyResult : public MRVHttpResult
{
public:
    QList<MRVRiskRuleApply> data;
};

class MRVRiskRuleApplyDeleteResult : public MRVHttpResult
{
public:
    int succeededCount = 0;
    int failedCount = 0;
};

// The user centre's risk-control calls: rules, templates, actions, rule applications and risk
// account data. Synchronous on the calling thread; every outcome is in the result.
namespace MRVHttpRisk {

MRVRiskRuleListResult getRiskRule(const QString &userId, const QString &token);
MRVRiskRuleResult addRiskRule(const MRVRiskRule &rule, const QString &token);
MRVRiskRuleResult updateRiskRule(const MRVRiskRule &rule, const QString &token);
MRVHttpResult deleteRiskRule(qint64 id, const QString &token);

// An empty account id reads every account's data of the user.
MRVRiskAccountDataListResult getRiskAccountData(const QString &userId, const QString &accountId,
                                                const QString &token);
// The ids travel as JSON strings here, as numbers in the update.
MRVRiskAccountDataResult addRiskAccountData(const QString &userId, const QString &accountId,
                                            const MRVRiskAccountData &data, const QString &token);
MRVRiskAccountDataResult updateRiskAccountData(const MRVRiskAccountData &data, const QString &token);
MRVRiskTemplateListResult getRiskTemplate(const QString &userId, const QString &token);
MRVRiskActionListResult getRiskAction(const QString &userId, const QString &token);
MRVRiskRuleApplyListResult getRiskRuleApply(const QString &userId, const QString &token);
MRVRiskRuleApplyResult addRiskRuleApply(const QList<MRVRiskRuleApply> &applies, const QString &token);
// One call for the whole list: the ids joined by "," as the last path segment.
MRVRiskRuleApplyDeleteResult deleteRiskRuleApply(const QList<MRVRiskRuleApply> &applies, const QString &token);

// The wire forms, shared with the simulated user centre's tests.
QJsonObject riskRuleBody(const MRVRiskRule &rule, bool withId);
MRVRiskRule readRiskRule(const QJsonObject &o);
MRVRiskTemplate readRiskTemplate(const QJsonObject &o);
MRVRiskAction readRiskAction(const QJsonObject &o);
MRVRiskRuleApply readRiskRuleApply(const QJsonObject &o);
MRVRiskAccountData readRiskAccountData(const QJsonObject &o);

} // namespace MRVHttpRisk
