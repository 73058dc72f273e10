#include "form/risk/risksettingmaindialog.h"

RiskSettingMainDialog::RiskSettingMainDialog(const QList<MRVMasterDataManager::RiskCategoryInfo> &riskCategories,
                                             QWidget *parent)
    : QDialog(parent)
    , m_riskCategories(riskCategories)
{
    setWindowTitle(tr("风控定义"));
}
