#pragma once

#include "form/standincalls.h"
#include "manager/mrvmasterdatamanager.h"

#include <QDialog>
#include <QList>

// The risk-rule list dialog. Placeholder until risk-rule management is built: it has the dialog's
// constructor and is run modally by the main window.
class RiskSettingMainDialog : public QDialog, public StandInCalls
{
    Q_OBJECT
public:
    RiskSettingMainDialog(const QList<MRVMasterDataManager::RiskCategoryInfo> &riskCategories, QWidget *parent);

    QList<MRVMasterDataManager::RiskCategoryInfo> riskCategories() const { return m_riskCategories; }

private:
    QList<MRVMasterDataManager::RiskCategoryInfo> m_riskCategories;
};
