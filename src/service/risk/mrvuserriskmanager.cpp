/*
 * Keeps the session's risk templates and rules both as flat lists and grouped by master data
 * category, and the links between rules and accounts as one flat list. A load reads all three from
 * the user centre, replaces the cache and then lets the write ledger settle unanswered adds
 * against what was read. The later edits of a rule change only this cache: first the group, then
 * the flat list. The two add paths tell the ledger how to send, read back and recognise a record;
 * the one for rules looks in the flat list, so both views have to stay in step.
 */
#include "service/risk/mrvuserriskmanager.h"

#include "service/mrvlogmanager.h"
#include "service/mrvpeerlistcap.h"
#include "service/mrvmasterdatamanager.h"
#include "service/mrvusermanager.h"
#include "rest/mrvhttprisk.h"
#include "util/mrvlogging.h"

#include <algorithm>

MRVUserRiskManager *MRVUserRiskManager::instance()
{
    static MRVUserRiskManager manager;
    return &manager;
}

MRVUserRiskManager::MRVUserRiskManager(QObject *parent)
    : QObject(parent)
{
}

// False when at least one of the three reads failed; the cache is replaced even then, with the
// data the results carry.
bool MRVUserRiskManager::loadRiskData(const QString &userId, const QString &token)
{
    const MRVRiskTemplateListResult templates = MRVHttpRisk::getRiskTemplate(userId, token);
    const MRVRiskRuleListResult rules = MRVHttpRisk::getRiskRule(userId, token);
    const MRVRiskRuleApplyListResult applies = MRVHttpRisk::getRiskRuleApply(userId, token);

    // An empty list after a failed read is not the same as having none: the user is told.
    MRVLogManager *logs = MRVLogManager::getInstance();
    bool ok = logs->reportFailedRead(templates, tr("风控模板"));
    // The report stands before "&& ok" so that it runs after an earlier failure too; the other way
    // round, the first failed read would silence the later ones.
    ok = logs->reportFailedRead(rules, tr("风控规则")) && ok;
    ok = logs->reportFailedRead(applies, tr("风控规则应用")) && ok;

    // The cap works on copies, as the ledger is given the full lists further down.
    QList<MRVRiskTemplate> templateList = templates.data;
    QList<MRVRiskRule> ruleList = rules.data;
    QList<MRVRiskRuleApply> applyList = applies.data;
    MRVPeerListCap::keep(&templateList, MRVPeerListCap::riskItems, tr("风控模板"));
    MRVPeerListCap::keep(&ruleList, MRVPeerListCap::riskItems, tr("风控规则"));
    MRVPeerListCap::keep(&applyList, MRVPeerListCap::riskItems, tr("风控规则应用"));
    replaceRiskData(templateList, ruleList, applyList);
    // What the read holds is filed now: an unanswered add it shows is settled.
    if (rules.isSuccess())
        MRVWriteLedger::instance()->takeLate<MRVRiskRule>(MRVWriteLedger::RiskRule, rules.data, naturalKey,
                                                          [](const MRVRiskRule &) { return false; });
    // Skipped after a failed read, which proves nothing about what is stored: the unsure entries
    // stay for a later one.
    if (applies.isSuccess())
        settleApplies(applies.data);
    return ok;
}

// The groups follow the master data: with categories A and B, a rule of actionType C lands in no
// group but stays in the flat list. Categories sharing a code each get their own copy of its
// rules.
void MRVUserRiskManager::replaceRiskData(const QList<MRVRiskTemplate> &templates,
                                         const QList<MRVRiskRule> &rules,
                                         const QList<MRVRiskRuleApply> &applies)
{
    m_riskCategories.clear();
    const QList<MRVMasterDataManager::RiskCategoryInfo> infos = MRVMasterDataManager::instance()->getRiskCategories();
    for (const MRVMasterDataManager::RiskCategoryInfo &info : infos) {
        MRVRiskCategory category;
        category.code = info.code;
        category.name = info.name;
        for (const MRVRiskTemplate &t : templates) {
            if (t.actionType == info.code)
                category.templates.append(t);
        }
        for (const MRVRiskRule &r : rules) {
            if (r.actionType == info.code)
                category.rules.append(r);
        }
        m_riskCategories.append(category);
    }
    m_riskRuleApplies = applies;
    m_riskRules = rules;
    m_riskTemplates = templates;
}

// Leaves out the id, which is unknown while an add is unanswered. An actionType 3 with
// actionSubtype 12 gives "3/12".
QString MRVUserRiskManager::naturalKey(const MRVRiskRule &r)
{
    return r.actionType + QLatin1Char('/') + r.actionSubtype;
}

MRVWriteLedger::Path<MRVRiskRule> MRVUserRiskManager::addPath()
{
    MRVWriteLedger::Path<MRVRiskRule> path;
    path.kind = MRVWriteLedger::RiskRule;
    path.keyOf = naturalKey;
    // User and token are fetched when the path is used, not when it is built.
    path.send = [](const MRVRiskRule &rule, MRVRiskRule *stored) {
        const MRVRiskRuleResult result = MRVHttpRisk::addRiskRule(rule, MRVUserManager::instance()->getToken());
        *stored = result.data;
        return MRVHttpResult(result);
    };
    path.readStored = [](QList<MRVRiskRule> *stored) {
        MRVUserManager *users = MRVUserManager::instance();
        const MRVRiskRuleListResult read =
            MRVHttpRisk::getRiskRule(QString::number(users->getUserId()), users->getToken());
        *stored = read.data;
        return read.isSuccess();
    };
    // Tells old from new among rules of one key: if rule 5 is in the flat list and a read returns
    // 5 and 9, both "3/12", then 9 is the one the unanswered add stored.
    path.isFiled = [](const MRVRiskRule &r) { return instance()->findInRules(r.id) >= 0; };
    return path;
}

MRVWriteLedger::Path<MRVRiskAccountData> MRVUserRiskManager::accountDataAddPath()
{
    MRVWriteLedger::Path<MRVRiskAccountData> path;
    path.kind = MRVWriteLedger::RiskAccountData;
    // The account id alone is the key, so the ledger treats two adds for one account as the same
    // record.
    path.keyOf = [](const MRVRiskAccountData &d) { return QString::number(d.accountId); };
    path.send = [](const MRVRiskAccountData &data, MRVRiskAccountData *stored) {
        const MRVRiskAccountDataResult result = MRVHttpRisk::addRiskAccountData(
            QString::number(data.userId), QString::number(data.accountId), data, MRVUserManager::instance()->getToken());
        *stored = result.data;
        return MRVHttpResult(result);
    };
    path.readStored = [](QList<MRVRiskAccountData> *stored) {
        MRVUserManager *users = MRVUserManager::instance();
        const MRVRiskAccountDataListResult read =
            MRVHttpRisk::getRiskAccountData(QString::number(users->getUserId()), QString(), users->getToken());
        *stored = read.data;
        return read.isSuccess();
    };
    // No cache files the data: a dialog adds only for an account it read none for, so any record of
    // the account is the one an unanswered add stored.
    path.isFiled = [](const MRVRiskAccountData &) { return false; };
    return path;
}

// Returns a copy, so changing it leaves the cache as it was. found may be null; without a match
// the category is a default one.
MRVRiskCategory MRVUserRiskManager::getRiskCategory(const QString &code, bool *found) const
{
    for (const MRVRiskCategory &category : m_riskCategories) {
        if (category.code == code) {
            if (found)
                *found = true;
            return category;
        }
    }
    if (found)
        *found = false;
    return MRVRiskCategory();
}

// Only the first category with the code takes the rule. Without one, neither list changes, so the
// two views cannot drift apart here.
bool MRVUserRiskManager::addRiskRule(const MRVRiskRule &rule, const QString &categoryCode)
{
    for (MRVRiskCategory &category : m_riskCategories) {
        if (category.code == categoryCode) {
            category.rules.append(rule);
            m_riskRules.append(rule);
            return true;
        }
    }
    return false;
}

// The indexes are written only on true and hold until a list changes.
bool MRVUserRiskManager::findRule(const QString &categoryCode, qint64 id, int *category, int *rule) const
{
    // Two categories may share a code: the first of them that holds the rule counts.
    for (int c = 0; c < m_riskCategories.size(); ++c) {
        const MRVRiskCategory &cat = m_riskCategories.at(c);
        if (cat.code != categoryCode)
            continue;
        for (int r = 0; r < cat.rules.size(); ++r) {
            if (cat.rules.at(r).id == id) {
                *category = c;
                *rule = r;
                return true;
            }
        }
    }
    return false;
}

int MRVUserRiskManager::findInRules(qint64 id) const
{
    for (int i = 0; i < m_riskRules.size(); ++i) {
        if (m_riskRules.at(i).id == id)
            return i;
    }
    return -1;
}

// The rule has to be in the given category already; otherwise nothing changes, the flat list
// included.
bool MRVUserRiskManager::updateRiskRule(const MRVRiskRule &rule, const QString &categoryCode)
{
    int c = -1;
    int r = -1;
    if (!findRule(categoryCode, rule.id, &c, &r))
        return false;
    m_riskCategories[c].rules[r] = rule;
    const int i = findInRules(rule.id);
    if (i >= 0) {
        m_riskRules[i] = rule;
    } else {
        // Appending brings the flat list back in step with the group, so that findInRules knows
        // the rule from now on.
        LOG(ERROR) << tr("未能找到对应的RiskRule更新，改为添加:%1").arg(rule.toString());
        m_riskRules.append(rule);
    }
    return true;
}

bool MRVUserRiskManager::deleteRiskRule(const MRVRiskRule &rule, const QString &categoryCode)
{
    int c = -1;
    int r = -1;
    if (!findRule(categoryCode, rule.id, &c, &r))
        return false;
    m_riskCategories[c].rules.removeAt(r);
    // Once the rule has left the flat list, the ledger no longer hands out a kept late record of
    // it, since that has to be filed still.
    const int i = findInRules(rule.id);
    if (i >= 0)
        m_riskRules.removeAt(i);
    else
        LOG(ERROR) << tr("未能找到对应的RiskRule删除:%1").arg(rule.toString());
    return true;
}

// A failed read leaves the previous links in place.
bool MRVUserRiskManager::refreshRiskRuleApply(const QString &userId, const QString &token)
{
    const MRVRiskRuleApplyListResult result = MRVHttpRisk::getRiskRuleApply(userId, token);
    if (!result.isSuccess())
        return false;
    m_riskRuleApplies = result.data;
    settleApplies(result.data);
    return true;
}

QString MRVUserRiskManager::applyKey(const MRVRiskRuleApply &a)
{
    return QString::number(a.riskRuleId) + QLatin1Char('/') + QString::number(a.accountId);
}

// The filter calls no link filed because both callers have put these links into the cache
// beforehand: a real lookup would pass over the very ones to settle. The key alone decides, "7/42"
// for rule 7 on account 42.
void MRVUserRiskManager::settleApplies(const QList<MRVRiskRuleApply> &read)
{
    MRVWriteLedger::instance()->takeLate<MRVRiskRuleApply>(MRVWriteLedger::RiskRuleApply, read, applyKey,
                                                           [](const MRVRiskRuleApply &) { return false; });
}

void MRVUserRiskManager::replaceRiskRuleApplyOfAccount(qint64 accountId, const QList<MRVRiskRuleApply> &links)
{
    QList<MRVRiskRuleApply> kept;
    for (const MRVRiskRuleApply &a : qAsConst(m_riskRuleApplies)) {
        if (a.accountId != accountId)
            kept.append(a);
    }
    // Links of other accounts are passed over: with accounts 1 and 2 cached, a call for 1 given
    // links of 1 and 3 ends with 2's old links, then 1's new ones. An empty list just removes the
    // account's links.
    for (const MRVRiskRuleApply &a : links) {
        if (a.accountId == accountId)
            kept.append(a);
    }
    m_riskRuleApplies = kept;
}

QList<MRVRiskRuleApply> MRVUserRiskManager::getRiskRuleApplyByAccount(qint64 accountId) const
{
    QList<MRVRiskRuleApply> out;
    for (const MRVRiskRuleApply &a : m_riskRuleApplies) {
        if (a.accountId == accountId)
            out.append(a);
    }
    return out;
}
