#pragma once

#include "model/mrvtimecondorderrule.h"

#include <QList>

class QWidget;

// The edit and delete steps that the rule window and the log tab share: the question, the call to
// the user centre under the loading indicator, the outcome's box and the cache change; and the
// reads of the stored rules that the rule editors make before they store.
class TimeCondRuleFlows
{
public:
    // The cached rule with the id; false when the cache no longer holds it.
    static bool findRule(const QList<MRVTimeCondOrderRule> &rules, qint64 id, MRVTimeCondOrderRule *rule);

    // "确认删除此条时间条件单规则吗？"; true on Yes.
    static bool confirmDelete();
    // Deletes a time rule (range false) or a time-range rule at the user centre and, on success,
    // shows the success box and removes it from the cache; a failure shows "删除错误".
    static bool deleteRule(QWidget *loadingParent, const MRVTimeCondOrderRule &rule, bool range);
    // Runs the rule editor on the rule; when the user centre stored the change, shows "修改成功",
    // writes the stored rule into the cache and returns it in *stored.
    static bool editTimeRule(const MRVTimeCondOrderRule &rule, MRVTimeCondOrderRule *stored);
    // The same with the time-range editor.
    static bool editRangeRule(const MRVTimeCondOrderRule &rule, MRVTimeCondOrderRule *stored);

    // The user's rules of the kind (time rules, or time-range rules when range) as the user centre
    // stores them now.
    static MRVHttpTimeCondOrderRuleListResult readStoredRules(bool range);
    // Before an edit is sent: the cache keeps the server's own fields (valid, triggered, overdue) as
    // they were at its load, and a rule fired or ended since would be armed again by them. Reads the
    // user's stored rules of the kind and copies those fields of the rule's stored record into it.
    // Returns the text of the "修改错误" box when the read fails or no longer holds the rule (then
    // nothing may be sent), else an empty text.
    static QString takeServerState(MRVTimeCondOrderRule *rule, bool range);
};
