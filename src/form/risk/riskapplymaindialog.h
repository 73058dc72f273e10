#pragma once

#include "service/mrvmasterdatamanager.h"
#include "model/mrvhttpaccount.h"
#include "model/mrvriskaccountdata.h"
#include "model/mrvriskrule.h"
#include "model/mrvriskruleapply.h"

#include <QDialog>
#include <QList>

class QTreeWidgetItem;

namespace Ui {
class RiskApplyMainDialog;
}

// One account's client-side risk control: its risk base data (base capital, credit) and which of the
// user's rules apply to it. Loading and unloading only change the working links; OK stores the data,
// then deletes and adds the changed links and reloads the cached links. It closes only when every
// step it ran succeeded; after a failure it stays open with the user's amounts and links, starting
// from what the server stored, so that a second OK sends only what is still missing.
class RiskApplyMainDialog : public QDialog
{
    Q_OBJECT
public:
    // Add mode: the account has no risk data yet.
    RiskApplyMainDialog(const MRVHttpAccount &account,
                        const QList<MRVMasterDataManager::RiskCategoryInfo> &riskCategories, QWidget *parent);
    // Update mode: the account's stored risk data.
    RiskApplyMainDialog(const MRVHttpAccount &account, const MRVRiskAccountData &data,
                        const QList<MRVMasterDataManager::RiskCategoryInfo> &riskCategories, QWidget *parent);
    ~RiskApplyMainDialog() override;

    Ui::RiskApplyMainDialog *form() const { return ui; }

public slots:
    void categoryClicked(QTreeWidgetItem *item, int column);
    void applyButtonClicked(bool checked);
    void unapplyButtonClicked(bool checked);
    void okButtonClicked(bool checked);

private:
    void initDialog();
    void refreshRuleTables(QTreeWidgetItem *item);
    // The link steps of a save; true when every step it ran succeeded. m_loadedApplyList then holds
    // what the server has.
    bool saveLinks();

    Ui::RiskApplyMainDialog *ui = nullptr;
    QList<MRVMasterDataManager::RiskCategoryInfo> m_categoryList;
    qint64 m_accountId = 0;
    QList<MRVRiskRuleApply> m_loadedApplyList;
    QTreeWidgetItem *m_currentCategoryItem = nullptr;
    QList<MRVRiskRuleApply> m_applyList;
    QList<MRVRiskRule> m_availableRuleList;
    QList<MRVRiskRule> m_appliedRuleList;
    int m_hasRiskAccountData = 0;
    MRVHttpAccount m_account;
    MRVRiskAccountData m_riskAccountData;
};
