/*
 * Opens the risk data dialog for one account after reading what the server has stored for it.
 * editRiskData stops at the first obstacle, a missing account or a failed read, and otherwise lets
 * the number of records decide between the dialog's new and edit modes.
 */
#include "form/risk/riskaccountactions.h"

#include "custom/loadingwidget.h"
#include "custom/mrvmessagebox.h"
#include "form/risk/riskaccountdatadialog.h"
#include "form/risk/riskdialogparts.h"
#include "service/mrvlogmanager.h"
#include "service/mrvusermanager.h"
#include "rest/mrvhttprisk.h"

#include <memory>

void RiskAccountActions::editRiskData(QWidget *tab, const MRVHttpAccount *account)
{
    const QString title = QStringLiteral("编辑风控信息");
    if (!account) {
        MRVMessageBox::warning(title, QStringLiteral("未选中编辑对象"));
        return;
    }
    MRVLogManager::getInstance()->addLog(LogInfo, QStringLiteral("用户%1的风控信息进行编辑，编辑的账户名为%2")
                                                      .arg(MRVUserManager::instance()->getUserName(),
                                                           account->accountName));
    QList<MRVRiskAccountData> records;
    if (!readRiskAccountData(tab, account->id, title, &records))
        return;
    // Owned here although tab is the parent, so the dialog goes when this call returns and not
    // only with tab.
    const std::unique_ptr<RiskAccountDataDialog> dialog(
        records.isEmpty() ? new RiskAccountDataDialog(*account, tab)
                          : new RiskAccountDataDialog(records.first(), *account, tab));
    dialog->exec();
}

bool RiskAccountActions::readRiskAccountData(QWidget *parent, qint64 accountId, const QString &title,
                                             QList<MRVRiskAccountData> *records)
{
    MRVUserManager *user = MRVUserManager::instance();
    MRVRiskAccountDataListResult result;
    {
        // The inner block ends the loading indicator before judgeReply can show a message.
        LoadingGuard loading(parent);
        result = MRVHttpRisk::getRiskAccountData(QString::number(user->getUserId()), QString::number(accountId),
                                                 user->getToken());
    }
    // On failure the caller's records stay untouched, so they must not be read after false.
    if (!RiskDialogParts::judgeReply(result, title, true))
        return false;
    *records = result.data;
    return true;
}
