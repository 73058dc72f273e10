#pragma once

#include "model/mrvtimecondorderrule.h"

#include <QList>

class QWidget;

// The edit and delete steps that the rule window and the log tab share: the question, the call to
// the user centre under the loading indicator, the outcome's box and the cache change.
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
};
