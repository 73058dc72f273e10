#include "form/timecondorder/timecondruleflows.h"

#include "custom/loadingwidget.h"
#include "custom/mrvledgeradd.h"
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
    MRVWriteLedger::Written<MRVTimeCondOrderRule> written;
    {
        LoadingGuard loading(loadingParent);
        written = MRVUserTimeCondOrderManager::instance()->deleteRule(rule, range);
    }
    // Gone (this delete or an earlier one removed it): the cache has let it go.
    if (!MRVLedgerAdd::deleted(written, tr("删除错误"), tr("规则")))
        return false;
    MRVMessageBox::information(range ? tr("删除时间范围条件单规则") : tr("删除时间条件单规则"), tr("删除成功"));
    return true;
}

bool TimeCondRuleFlows::heldForEdit(MRVTimeCondOrderRule *rule, bool range)
{
    MRVWriteLedger::Outcome held;
    {
        LoadingGuard loading(nullptr);
        held = MRVUserTimeCondOrderManager::instance()->heldRule(rule, range);
    }
    return MRVLedgerAdd::mayEdit(held, tr("修改错误"), tr("服务器端已无此规则"));
}

bool TimeCondRuleFlows::editTimeRule(MRVTimeCondOrderRule rule, MRVTimeCondOrderRule *stored)
{
    // After an edit or delete without an answer the editor starts from what the user centre holds.
    if (!heldForEdit(&rule, false))
        return false;
    TimeCondOrderSettingDetailDialog editor(rule, nullptr);
    if (editor.exec() != QDialog::Accepted)
        return false;
    MRVMessageBox::information(tr("修改时间条件单规则"), tr("修改成功"));
    *stored = editor.updateRuleResult.data;
    return MRVUserTimeCondOrderManager::instance()->updateTimeCondOrderRule(*stored);
}

bool TimeCondRuleFlows::editRangeRule(MRVTimeCondOrderRule rule, MRVTimeCondOrderRule *stored)
{
    if (!heldForEdit(&rule, true))
        return false;
    UpdateTimeRangeCondOrderDialog editor(rule, nullptr);
    if (editor.exec() != QDialog::Accepted)
        return false;
    MRVMessageBox::information(tr("修改时间条件单规则"), tr("修改成功"));
    *stored = editor.updateRuleResult.data;
    return MRVUserTimeCondOrderManager::instance()->updateTimeRangeCondOrderRule(*stored);
}

MRVHttpTimeCondOrderRuleListResult TimeCondRuleFlows::readStoredRules(bool range)
{
    return MRVUserTimeCondOrderManager::readStoredRules(range);
}

QString TimeCondRuleFlows::takeServerState(MRVTimeCondOrderRule *rule, bool range)
{
    const MRVHttpTimeCondOrderRuleListResult stored = readStoredRules(range);
    if (!stored.isSuccess())
        return MRVHttpResultText::failureText(stored);
    MRVTimeCondOrderRule current;
    if (!findRule(stored.data, rule->id, &current))
        return tr("服务器端已无此规则");
    rule->valid = current.valid;
    rule->triggerState = current.triggerState;
    rule->overdue = current.overdue;
    return QString();
}
