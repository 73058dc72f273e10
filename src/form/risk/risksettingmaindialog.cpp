/*
 * Shows the user's risk rules by category and lets them be added, edited and deleted. A click in
 * the tree sets the current item and fills the table from the rule cache; the buttons then resolve
 * that item and the selected row against the cache again. The editor dialog stores an add or an
 * edit at the user centre, while a delete is sent from here; after success the cache is changed
 * first and the table rebuilt from it. Table row n stands for element n of the category's rule
 * list, so both must keep the same order.
 */
#include "form/risk/risksettingmaindialog.h"

#include "custom/loadingwidget.h"
#include "custom/mrventerbutton.h"
#include "custom/mrvmessagebox.h"
#include "form/risk/riskdialogparts.h"
#include "form/risk/risksettingdetaildialog.h"
#include "service/mrvusermanager.h"
#include "service/risk/mrvuserriskmanager.h"
#include "rest/mrvhttprisk.h"

#include "ui_risksettingmaindialog.h"

#include <QTreeWidgetItem>

RiskSettingMainDialog::RiskSettingMainDialog(const QList<MRVMasterDataManager::RiskCategoryInfo> &riskCategories,
                                             QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::RiskSettingMainDialog)
    , m_categoryList(riskCategories)
{
    ui->setupUi(this);
    QList<QPair<QString, QString>> entries;
    for (const auto &category : m_categoryList)
        entries.append(qMakePair(category.code, category.name));
    RiskDialogParts::initCategoryTree(ui->trvRiskCategory, tr("风控类型"), entries);
    ui->riskSplitter->setStretchFactor(0, 0);
    ui->riskSplitter->setStretchFactor(1, 1);
    connect(ui->trvRiskCategory, &QTreeWidget::itemClicked, this, &RiskSettingMainDialog::categoryClicked);
    RiskDialogParts::initRuleTable(ui->tblRiskRuleDetail, {tr("名称"), tr("备注")});
    // Return in the list means "确定", not the first button "添加".
    MRVEnterButton::install(this, ui->okButton);
    connect(ui->addButton, &QPushButton::clicked, this, &RiskSettingMainDialog::addButtonClicked);
    connect(ui->updateButton, &QPushButton::clicked, this, &RiskSettingMainDialog::updateButtonClicked);
    connect(ui->deleteButton, &QPushButton::clicked, this, &RiskSettingMainDialog::deleteButtonClicked);
}

RiskSettingMainDialog::~RiskSettingMainDialog()
{
    delete ui;
}

// A click on the item that is current already leaves the table and its selection alone. The new
// item is stored before the refresh because the button handlers find their category through it.
void RiskSettingMainDialog::categoryClicked(QTreeWidgetItem *item, int)
{
    if (!item || RiskDialogParts::isCurrentCategory(m_currentCategoryItem, item))
        return;
    m_currentCategoryItem = item;
    refreshRuleTable(item);
}

void RiskSettingMainDialog::refreshRuleTable(QTreeWidgetItem *item)
{
    // An item that is no category entry has no rules to look up, so the table is emptied:
    // clearContents drops the cells, setRowCount(0) the rows.
    if (item->type() != RiskDialogParts::EntryItem) {
        ui->tblRiskRuleDetail->clearContents();
        ui->tblRiskRuleDetail->setRowCount(0);
        return;
    }
    bool found = false;
    const MRVRiskCategory category =
        MRVUserRiskManager::instance()->getRiskCategory(RiskDialogParts::entryId(item), &found);
    if (!found)
        return;
    RiskDialogParts::fillRuleTable(ui->tblRiskRuleDetail, category.rules, category.templates, false);
}

QString RiskSettingMainDialog::currentCategoryCode() const
{
    if (!m_currentCategoryItem || m_currentCategoryItem->type() != RiskDialogParts::EntryItem)
        return QString();
    return RiskDialogParts::entryId(m_currentCategoryItem);
}

bool RiskSettingMainDialog::selectedRule(const QString &title, const QString &text, MRVRiskCategory *category,
                                         int *row) const
{
    // The table holds the current category's rules: its row count bounds the row until the
    // category is read again from the cache.
    *row = RiskDialogParts::selectedRuleRow(ui->tblRiskRuleDetail, ui->tblRiskRuleDetail->rowCount(), title, text);
    if (*row < 0)
        return false;
    const QString code = currentCategoryCode();
    if (code.isEmpty())
        return false;
    bool found = false;
    *category = MRVUserRiskManager::instance()->getRiskCategory(code, &found);
    // The cache may have shrunk since the table was filled. With row 2 selected and two rules
    // left, 2 < 2 is false, and the callers do not reach rules.at(2).
    return found && *row < category->rules.size();
}

void RiskSettingMainDialog::addButtonClicked(bool)
{
    const QString code = currentCategoryCode();
    if (code.isEmpty()) {
        MRVMessageBox::critical(QStringLiteral("选择风控类型"), QStringLiteral("请选择添加的风控类型"));
        return;
    }
    bool found = false;
    const MRVRiskCategory category = MRVUserRiskManager::instance()->getRiskCategory(code, &found);
    if (!found)
        return;
    // The editor works on the category as the cache holds it at this click, not on what the table
    // showed when it was filled.
    RiskSettingDetailDialog editor(category.code, category.name, category.templates, this);
    if (editor.exec() != QDialog::Accepted)
        return;
    MRVMessageBox::information(QStringLiteral("添加风控规则"), QStringLiteral("添加成功"));
    // Filed under the category the stored rule names.
    const MRVRiskRule &rule = editor.m_addRiskRuleResult.data;
    // A rule an unanswered add stored late, which a read filed already, is filed once.
    MRVUserRiskManager *risk = MRVUserRiskManager::instance();
    const bool filed = MRVUserRiskManager::addPath().isFiled(rule);
    if (filed ? risk->updateRiskRule(rule, rule.actionType) : risk->addRiskRule(rule, rule.actionType))
        refreshRuleTable(m_currentCategoryItem);
}

void RiskSettingMainDialog::updateButtonClicked(bool)
{
    MRVRiskCategory category;
    int row = -1;
    if (!selectedRule(QStringLiteral("选择编辑对象"), QStringLiteral("请选择想要编辑的风控规则"), &category, &row))
        return;
    RiskSettingDetailDialog editor(category.code, category.name, category.templates, category.rules.at(row), this);
    if (editor.exec() != QDialog::Accepted)
        return;
    MRVMessageBox::information(QStringLiteral("修改风控规则"), QStringLiteral("修改成功"));
    const MRVRiskRule &rule = editor.m_updateRiskRuleResult.data;
    if (MRVUserRiskManager::instance()->updateRiskRule(rule, rule.actionType))
        refreshRuleTable(m_currentCategoryItem);
}

void RiskSettingMainDialog::deleteButtonClicked(bool)
{
    MRVRiskCategory category;
    int row = -1;
    if (!selectedRule(QStringLiteral("选择删除对象"), QStringLiteral("请选择想要删除的风控规则"), &category, &row))
        return;
    // The rule is copied because it is needed twice: its id for the request, and the whole rule
    // afterwards to take it out of the cache.
    const MRVRiskRule rule = category.rules.at(row);
    MRVHttpResult result;
    {
        // The block ends the guard's life as soon as the reply is there, before any message box
        // opens.
        LoadingGuard loading(this);
        result = MRVHttpRisk::deleteRiskRule(rule.id, MRVUserManager::instance()->getToken());
    }
    // A refused or failed delete returns before the cache is touched, so the rule stays listed as
    // the user centre still holds it.
    if (!RiskDialogParts::judgeReply(result, tr("删除错误")))
        return;
    MRVMessageBox::information(tr("删除风控规则"), tr("删除成功"));
    if (MRVUserRiskManager::instance()->deleteRiskRule(rule, rule.actionType))
        refreshRuleTable(m_currentCategoryItem);
}
