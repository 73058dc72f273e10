/*
 * Carries deletes and edits of stored rules to the server and then into the local cache, which
 * changes after the server has accepted. A delete sends its request here; an edit runs a dialog
 * that hands back the stored record. takeServerState belongs before an edit is sent: it rereads
 * the user's rules and refreshes the fields that the server owns.
 */
#include "form/timecondorder/timecondruleflows.h"

#include "custom/loadingwidget.h"
#include "custom/mrvmessagebox.h"
#include "form/timecondorder/timecondordersettingdetaildialog.h"
#include "form/timecondorder/updatetimerangecondorderdialog.h"
#include "service/mrvusermanager.h"
#include "service/timecondorder/mrvusertimecondordermanager.h"
#include "rest/mrvhttpresulttext.h"
#include "rest/mrvhttptimecondorder.h"

#include <QCoreApplication>

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("TimeCondRuleFlows", text);
}
} // namespace

bool TimeCondRuleFlows::findRule(const QList<MRVTimeCondOrderRule> &rules, qint64 id, MRVTimeCondOrderRule *rule)
{
    // On a miss *rule stays untouched, so the result must be checked before *rule is used.
    for (const MRVTimeCondOrderRule &r : rules) {
        if (r.id == id) {
            *rule = r;
            return true;
        }
    }
    return false;
}

bool TimeCondRuleFlows::confirmDelete()
{
    return MRVMessageBox::question(tr("删除时间条件单规则"), tr("确认删除此条时间条件单规则吗？")) == QMessageBox::Yes;
}

bool TimeCondRuleFlows::deleteRule(QWidget *loadingParent, const MRVTimeCondOrderRule &rule, bool range)
{
    const QString token = MRVUserManager::instance()->getToken();
    MRVHttpResult result;
    {
        // The guard lives in its own block, so it is gone before any of the boxes below opens.
        LoadingGuard loading(loadingParent);
        result = range ? MRVHttpTimeCondOrder::deleteTimeRangeCondOrderRule(rule.id, token)
                       : MRVHttpTimeCondOrder::deleteTimeCondOrderRule(rule, token);
    }
    // A failed delete returns before the cache is touched, so the rule stays listed.
    if (!result.isSuccess()) {
        MRVMessageBox::critical(tr("删除错误"), MRVHttpResultText::failureText(result));
        return false;
    }
    MRVUserTimeCondOrderManager *cache = MRVUserTimeCondOrderManager::instance();
    if (range) {
        MRVMessageBox::information(tr("删除时间范围条件单规则"), tr("删除成功"));
        cache->deleteTimeRangeCondOrderRule(rule);
    } else {
        MRVMessageBox::information(tr("删除时间条件单规则"), tr("删除成功"));
        cache->deleteTimeCondOrderRule(rule);
    }
    return true;
}

bool TimeCondRuleFlows::editTimeRule(const MRVTimeCondOrderRule &rule, MRVTimeCondOrderRule *stored)
{
    TimeCondOrderSettingDetailDialog editor(rule, nullptr);
    if (editor.exec() != QDialog::Accepted)
        return false;
    MRVMessageBox::information(tr("修改时间条件单规则"), tr("修改成功"));
    *stored = editor.updateRuleResult.data;
    // The result is the cache's answer: on false the server may still have stored the change, and
    // *stored is already filled. After a cancel *stored is untouched.
    return MRVUserTimeCondOrderManager::instance()->updateTimeCondOrderRule(*stored);
}

bool TimeCondRuleFlows::editRangeRule(const MRVTimeCondOrderRule &rule, MRVTimeCondOrderRule *stored)
{
    UpdateTimeRangeCondOrderDialog editor(rule, nullptr);
    if (editor.exec() != QDialog::Accepted)
        return false;
    MRVMessageBox::information(tr("修改时间条件单规则"), tr("修改成功"));
    *stored = editor.updateRuleResult.data;
    return MRVUserTimeCondOrderManager::instance()->updateTimeRangeCondOrderRule(*stored);
}

MRVHttpTimeCondOrderRuleListResult TimeCondRuleFlows::readStoredRules(bool range)
{
    MRVUserManager *user = MRVUserManager::instance();
    const QString userId = QString::number(user->getUserId());
    return range ? MRVHttpTimeCondOrder::getTimeRangeCondOrderRule(userId, user->getToken())
                 : MRVHttpTimeCondOrder::getTimeCondOrderRule(userId, user->getToken());
}

QString TimeCondRuleFlows::takeServerState(MRVTimeCondOrderRule *rule, bool range)
{
    const MRVHttpTimeCondOrderRuleListResult stored = readStoredRules(range);
    if (!stored.isSuccess())
        return MRVHttpResultText::failureText(stored);
    MRVTimeCondOrderRule current;
    // Matched by id within one kind, so range must fit the rule.
    if (!findRule(stored.data, rule->id, &current))
        return tr("服务器端已无此规则");
    // Just these three fields are copied; what the user edited in the others stays in the rule to
    // be sent.
    rule->valid = current.valid;
    rule->triggerState = current.triggerState;
    rule->overdue = current.overdue;
    return QString();
}
