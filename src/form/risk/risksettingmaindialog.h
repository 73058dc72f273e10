#pragma once

#include "service/mrvmasterdatamanager.h"
#include "service/risk/mrvriskcategory.h"

#include <QDialog>
#include <QList>

class QTreeWidgetItem;

namespace Ui {
class RiskSettingMainDialog;
}

// The user's risk rules by category: a category tree, the clicked category's rules from the rule
// cache, and add, edit (both through the rule editor) and delete. Each change the user centre
// accepted is filed in the cache at once and the table rebuilt from it; closing changes nothing.
class RiskSettingMainDialog : public QDialog
{
    Q_OBJECT
public:
    RiskSettingMainDialog(const QList<MRVMasterDataManager::RiskCategoryInfo> &riskCategories, QWidget *parent);
    ~RiskSettingMainDialog() override;

    Ui::RiskSettingMainDialog *form() const { return ui; }

public slots:
    void categoryClicked(QTreeWidgetItem *item, int column);
    void addButtonClicked(bool checked);
    void updateButtonClicked(bool checked);
    void deleteButtonClicked(bool checked);

private:
    void refreshRuleTable(QTreeWidgetItem *item);
    // The current category's code, or empty when no category (or the root) is current.
    QString currentCategoryCode() const;
    // The row of the first selected cell, -1 when nothing is selected.
    // The selected rule's category and row; a box with the title and text when no row is selected,
    // false without a word when the category or the row is gone.
    bool selectedRule(const QString &title, const QString &text, MRVRiskCategory *category, int *row) const;

    Ui::RiskSettingMainDialog *ui = nullptr;
    QList<MRVMasterDataManager::RiskCategoryInfo> m_categoryList;
    QTreeWidgetItem *m_currentCategoryItem = nullptr;
};
