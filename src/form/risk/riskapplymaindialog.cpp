#include "form/risk/riskapplymaindialog.h"

#include "custom/mrvplainlabels.h"
#include "custom/loadingwidget.h"
#include "custom/mrventerbutton.h"
#include "custom/mrvledgeradd.h"
#include "custom/mrvmessagebox.h"
#include "form/risk/riskdialogparts.h"
#include "service/mrvusermanager.h"
#include "service/risk/mrvuserriskmanager.h"
#include "rest/mrvhttpresulttext.h"
#include "rest/mrvhttprisk.h"

#include "ui_riskapplymaindialog.h"

#include <QSet>
#include <QTreeWidgetItem>

namespace {

QSet<qint64> ruleIds(const QList<MRVRiskRuleApply> &links)
{
    QSet<qint64> ids;
    for (const MRVRiskRuleApply &link : links)
        ids.insert(link.riskRuleId);
    return ids;
}

// The links of from whose rule no link of other names, in from's order.
QList<MRVRiskRuleApply> missingFrom(const QList<MRVRiskRuleApply> &from, const QList<MRVRiskRuleApply> &other)
{
    const QSet<qint64> ids = ruleIds(other);
    QList<MRVRiskRuleApply> out;
    for (const MRVRiskRuleApply &link : from) {
        if (!ids.contains(link.riskRuleId))
            out.append(link);
    }
    return out;
}

} // namespace

RiskApplyMainDialog::RiskApplyMainDialog(const MRVHttpAccount &account,
                                         const QList<MRVMasterDataManager::RiskCategoryInfo> &riskCategories,
                                         QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::RiskApplyMainDialog)
    , m_categoryList(riskCategories)
    , m_accountId(account.id)
    , m_account(account)
{
    initDialog();
}

RiskApplyMainDialog::RiskApplyMainDialog(const MRVHttpAccount &account, const MRVRiskAccountData &data,
                                         const QList<MRVMasterDataManager::RiskCategoryInfo> &riskCategories,
                                         QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::RiskApplyMainDialog)
    , m_categoryList(riskCategories)
    , m_accountId(account.id)
    , m_hasRiskAccountData(1)
    , m_account(account)
    , m_riskAccountData(data)
{
    initDialog();
}

RiskApplyMainDialog::~RiskApplyMainDialog()
{
    delete ui;
}

void RiskApplyMainDialog::initDialog()
{
    m_loadedApplyList = MRVUserRiskManager::instance()->getRiskRuleApplyByAccount(m_accountId);
    m_applyList = m_loadedApplyList;
    ui->setupUi(this);
    MRVPlainLabels::apply(this);
    ui->lblUserID->setText(MRVUserManager::instance()->getUserName());
    ui->lblAccountID->setText(m_account.accountName);
    RiskDialogParts::initAmountEdit(ui->edtBaseCapital, m_hasRiskAccountData ? m_riskAccountData.accountBaseCapital : 0,
                                    10);
    RiskDialogParts::initAmountEdit(ui->edtCredit, m_hasRiskAccountData ? m_riskAccountData.accountCredit : 0, 10);

    QList<QPair<QString, QString>> entries;
    for (const auto &category : m_categoryList)
        entries.append(qMakePair(category.code, category.name));
    RiskDialogParts::initCategoryTree(ui->trvRiskCategory, tr("风控类型"), entries);
    connect(ui->trvRiskCategory, &QTreeWidget::itemClicked, this, &RiskApplyMainDialog::categoryClicked);
    RiskDialogParts::initRuleTable(ui->tblAvailableRule, {tr("名称"), tr("备注")});
    RiskDialogParts::initRuleTable(ui->tblAppliedRule, {tr("名称")});
    // Return in a field or a list means "确定", not the first button "加载 =>".
    MRVEnterButton::install(this, ui->okButton);
    connect(ui->btnApply, &QPushButton::clicked, this, &RiskApplyMainDialog::applyButtonClicked);
    connect(ui->btnUnapply, &QPushButton::clicked, this, &RiskApplyMainDialog::unapplyButtonClicked);
    connect(ui->okButton, &QPushButton::clicked, this, &RiskApplyMainDialog::okButtonClicked);
}

void RiskApplyMainDialog::categoryClicked(QTreeWidgetItem *item, int)
{
    if (!item || RiskDialogParts::isCurrentCategory(m_currentCategoryItem, item))
        return;
    m_currentCategoryItem = item;
    refreshRuleTables(item);
}

void RiskApplyMainDialog::refreshRuleTables(QTreeWidgetItem *item)
{
    if (!item)
        return;
    if (item->type() != RiskDialogParts::EntryItem) {
        for (QTableWidget *table : {ui->tblAvailableRule, ui->tblAppliedRule}) {
            table->clearContents();
            table->setRowCount(0);
        }
        return;
    }
    MRVUserRiskManager *cache = MRVUserRiskManager::instance();
    bool found = false;
    const MRVRiskCategory category = cache->getRiskCategory(RiskDialogParts::entryId(item), &found);
    if (!found)
        return;
    const QSet<qint64> applied = ruleIds(m_applyList);
    m_availableRuleList.clear();
    for (const MRVRiskRule &rule : category.rules) {
        if (!applied.contains(rule.id))
            m_availableRuleList.append(rule);
    }
    // The applied table shows the account's rules of every category, in link order.
    const QList<MRVRiskRule> allRules = cache->getRiskRules();
    QHash<qint64, int> firstById;
    for (int i = allRules.size() - 1; i >= 0; --i)
        firstById.insert(allRules.at(i).id, i);
    m_appliedRuleList.clear();
    for (const MRVRiskRuleApply &link : m_applyList) {
        const auto it = firstById.constFind(link.riskRuleId);
        if (it != firstById.constEnd())
            m_appliedRuleList.append(allRules.at(it.value()));
    }
    RiskDialogParts::fillRuleTable(ui->tblAvailableRule, m_availableRuleList, category.templates, false);
    RiskDialogParts::fillRuleTable(ui->tblAppliedRule, m_appliedRuleList, cache->getRiskTemplates(), true);
}

void RiskApplyMainDialog::applyButtonClicked(bool)
{
    const int row = RiskDialogParts::selectedRuleRow(ui->tblAvailableRule, m_availableRuleList.size(),
                                                     QStringLiteral("选择加载对象"),
                                                     QStringLiteral("请选择想要加载的风控规则"));
    if (row < 0)
        return;
    MRVRiskRuleApply link;
    link.userId = MRVUserManager::instance()->getUserId();
    link.riskRuleId = m_availableRuleList.at(row).id;
    link.accountId = m_accountId;
    link.valid = 1;
    m_applyList.append(link);
    refreshRuleTables(m_currentCategoryItem);
}

void RiskApplyMainDialog::unapplyButtonClicked(bool)
{
    const int row = RiskDialogParts::selectedRuleRow(ui->tblAppliedRule, m_appliedRuleList.size(),
                                                     QStringLiteral("选择取消加载对象"),
                                                     QStringLiteral("请选择想要取消加载的风控规则"));
    if (row < 0)
        return;
    const qint64 ruleId = m_appliedRuleList.at(row).id;
    for (int i = 0; i < m_applyList.size(); ++i) {
        if (m_applyList.at(i).riskRuleId == ruleId && m_applyList.at(i).accountId == m_accountId) {
            m_applyList.removeAt(i);
            refreshRuleTables(m_currentCategoryItem);
            return;
        }
    }
    MRVMessageBox::critical(tr("取消加载错误"), tr("未能找到取消加载的风控规则"));
}

void RiskApplyMainDialog::okButtonClicked(bool)
{
    // The amounts go only when there is no record yet or the user changed one: a record sent
    // unchanged would lose what the fields cannot show.
    const bool amountsChanged = !m_hasRiskAccountData
        || ui->edtBaseCapital->text() != RiskDialogParts::amountText(m_riskAccountData.accountBaseCapital)
        || ui->edtCredit->text() != RiskDialogParts::amountText(m_riskAccountData.accountCredit);
    if (amountsChanged) {
        const MRVRiskAccountDataResult data =
            RiskDialogParts::saveRiskAccountData(this, m_hasRiskAccountData ? &m_riskAccountData : nullptr,
                                                 m_accountId, ui->edtBaseCapital->text(), ui->edtCredit->text());
        // A reply that carries the stored record (a success, or a refusal such as "该账户已有风控数据")
        // is what the server holds: the next OK updates that record instead of adding another.
        if (RiskDialogParts::adoptStoredRecord(data, &m_riskAccountData, ui->edtBaseCapital, ui->edtCredit, 10))
            m_hasRiskAccountData = 1;
        if (!data.isSuccess())
            return;
    }
    if (saveLinks())
        accept();
}

bool RiskApplyMainDialog::saveLinks()
{
    const QList<MRVRiskRuleApply> toDelete = missingFrom(m_loadedApplyList, m_applyList);
    QList<MRVRiskRuleApply> toAdd = missingFrom(m_applyList, m_loadedApplyList);
    if (toDelete.isEmpty() && toAdd.isEmpty())
        return true;

    MRVUserManager *user = MRVUserManager::instance();
    const QString token = user->getToken();
    bool deleteFailed = false;
    // What the steps tell the server holds, should the reload itself fail.
    QList<MRVRiskRuleApply> stored = m_loadedApplyList;
    if (!toDelete.isEmpty()) {
        MRVRiskRuleApplyDeleteResult result;
        {
            LoadingGuard loading(this);
            result = MRVHttpRisk::deleteRiskRuleApply(toDelete, token);
        }
        if (!RiskDialogParts::judgeReply(result, tr("取消加载错误"))) {
            deleteFailed = true;
        } else if (result.failedCount > 0) {
            // Some links were not deleted: only the reload tells which.
            MRVMessageBox::critical(tr("取消加载错误"), tr("未能找到取消加载的风控规则"));
            deleteFailed = true;
        } else {
            stored = missingFrom(stored, toDelete);
        }
    }
    bool addFailed = false;
    bool unanswered = false;
    MRVHttpResult unansweredAdd;
    MRVWriteLedger *ledger = MRVWriteLedger::instance();
    const auto unsureIn = [ledger](const QList<MRVRiskRuleApply> &links) {
        int pending = 0;
        for (const MRVRiskRuleApply &a : links)
            pending += ledger->isUnsure(MRVWriteLedger::RiskRuleApply, MRVUserRiskManager::applyKey(a)) ? 1 : 0;
        return pending;
    };
    if (!toAdd.isEmpty() && !deleteFailed && unsureIn(toAdd) > 0) {
        // An earlier unanswered add may have stored its links since: the stored links say first.
        bool read = false;
        {
            LoadingGuard loading(this);
            read = MRVUserRiskManager::instance()->refreshRiskRuleApply(QString::number(user->getUserId()), token);
        }
        if (read) {
            m_loadedApplyList = MRVUserRiskManager::instance()->getRiskRuleApplyByAccount(m_accountId);
            stored = m_loadedApplyList;
            toAdd = missingFrom(m_applyList, m_loadedApplyList);
        }
    }
    if (!toAdd.isEmpty() && !deleteFailed) {
        // A link an earlier unanswered add may still store is sent again only when the user says so.
        const int pending = unsureIn(toAdd);
        if (pending > 0
            && !MRVMessageBox::confirmYesNo(tr("风控加载"),
                                            tr("上次加载的%1条风控规则没有收到用户中心的答复，现在还没有保存，但稍后仍可能保存。"
                                               "再次加载，它们可能保存两次。仍要再次加载吗？")
                                                .arg(pending)))
            return false;
    }
    if (!toAdd.isEmpty() && !deleteFailed) {
        MRVRiskRuleApplyResult result;
        bool replied = false;
        {
            LoadingGuard loading(this);
            result = MRVHttpRisk::addRiskRuleApply(toAdd, token);
            replied = MRVHttpRestFrame::lastSendReplied();
        }
        addFailed = !result.isSuccess();
        // No answer: each link may be stored, now or later; the reads settle those they find, and
        // the reload below tells the user which it is.
        unanswered = addFailed && !MRVWriteLedger::isAnswered(result, replied);
        if (unanswered) {
            unansweredAdd = result;
            for (const MRVRiskRuleApply &a : toAdd)
                ledger->markUnsure(MRVWriteLedger::RiskRuleApply, MRVUserRiskManager::applyKey(a));
        } else if (addFailed) {
            RiskDialogParts::judgeReply(result, tr("风控加载错误"));
        }
        // The links a reply carries are stored, also those of a refusal ("部分规则已应用").
        stored += missingFrom(result.data, stored);
    }
    // After every link step, failed ones included: a step that timed out may have reached the
    // server, and a second OK must start from what it holds.
    bool reloaded = false;
    {
        LoadingGuard loading(this);
        reloaded = MRVUserRiskManager::instance()->refreshRiskRuleApply(QString::number(user->getUserId()), token);
    }
    if (reloaded) {
        m_loadedApplyList = MRVUserRiskManager::instance()->getRiskRuleApplyByAccount(m_accountId);
    } else {
        m_loadedApplyList = stored;
        MRVUserRiskManager::instance()->replaceRiskRuleApplyOfAccount(m_accountId, stored);
    }
    if (unanswered) {
        // Stored before the answer went missing: a plain success. Else they may still be stored.
        if (reloaded && missingFrom(toAdd, m_loadedApplyList).isEmpty())
            addFailed = false;
        else
            MRVMessageBox::critical(tr("风控加载错误"), MRVLedgerAdd::unsureText(unansweredAdd, tr("风控规则")));
    }
    return !deleteFailed && !addFailed;
}
