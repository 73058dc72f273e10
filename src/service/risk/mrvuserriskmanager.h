#pragma once

#include "service/risk/mrvriskcategory.h"
#include "model/mrvriskaccountdata.h"
#include "model/mrvriskruleapply.h"
#include "model/mrvriskrule.h"
#include "model/mrvrisktemplate.h"
#include "service/mrvwriteledger.h"

#include <QList>
#include <QObject>
#include <QString>

// The logged-in user's risk templates, rules and rule applications, grouped under the master
// data's risk categories. Filled at login; the risk windows apply each change they made at the
// user centre to it, and it never writes to the user centre. Used on the GUI thread only.
class MRVUserRiskManager : public QObject
{
    Q_OBJECT
public:
    static MRVUserRiskManager *instance();

    // Reads templates, rules and applications and replaces the whole cache. A failed read leaves
    // its list empty and is reported in the in-app log; true when all three reads succeeded.
    bool loadRiskData(const QString &userId, const QString &token);
    // Rebuilds the categories from the master data and replaces the three lists.
    void replaceRiskData(const QList<MRVRiskTemplate> &templates, const QList<MRVRiskRule> &rules,
                         const QList<MRVRiskRuleApply> &applies);

    // A copy of the first category with that code, or an empty one; *found tells which.
    MRVRiskCategory getRiskCategory(const QString &code, bool *found = nullptr) const;
    // Each false when the category (or the rule within it) is missing; nothing changes then.
    bool addRiskRule(const MRVRiskRule &rule, const QString &categoryCode);
    bool updateRiskRule(const MRVRiskRule &rule, const QString &categoryCode);
    bool deleteRiskRule(const MRVRiskRule &rule, const QString &categoryCode);

    // Reads the applications again; keeps the old ones when the read fails.
    bool refreshRiskRuleApply(const QString &userId, const QString &token);
    // Puts links in place of the account's cached ones (what a save learnt when the reload failed).
    void replaceRiskRuleApplyOfAccount(qint64 accountId, const QList<MRVRiskRuleApply> &links);
    QList<MRVRiskRuleApply> getRiskRuleApplyByAccount(qint64 accountId) const;
    QList<MRVRiskRule> getRiskRules() const { return m_riskRules; }

    // The add of a rule through the session's ledger of unanswered adds, keyed by the rule's template:
    // a retry with other values is the same rule, taken up and changed rather than stored beside it.
    static MRVWriteLedger::Path<MRVRiskRule> addPath();
    static QString naturalKey(const MRVRiskRule &rule);
    // The add of an account's risk data (base capital, credit) through the ledger: one record per
    // account.
    static MRVWriteLedger::Path<MRVRiskAccountData> accountDataAddPath();
    // Rule applications go in batches: their adds are kept in the ledger by rule and account, and
    // every read of them settles what it holds.
    static QString applyKey(const MRVRiskRuleApply &apply);
    QList<MRVRiskTemplate> getRiskTemplates() const { return m_riskTemplates; }

private:
    explicit MRVUserRiskManager(QObject *parent = nullptr);
    // The first category with that code holding a rule with that id: (category, rule) indexes.
    bool findRule(const QString &categoryCode, qint64 id, int *category, int *rule) const;
    int findInRules(qint64 id) const;
    static void settleApplies(const QList<MRVRiskRuleApply> &read);

    QList<MRVRiskCategory> m_riskCategories;
    QList<MRVRiskRuleApply> m_riskRuleApplies;
    QList<MRVRiskRule> m_riskRules;
    QList<MRVRiskTemplate> m_riskTemplates;
};
