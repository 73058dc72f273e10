/*
 * Shows one account's base capital and credit and sends them to be stored when OK is pressed.
 * m_isUpdate carries the mode: it picks the starting amounts, decides whether a stored record goes
 * along with the save, and chooses the message shown. It can change from new to edit while the
 * dialog is open, but not back.
 */
#include "form/risk/riskaccountdatadialog.h"

#include "custom/mrvplainlabels.h"
#include "custom/mrventerbutton.h"
#include "custom/mrvmessagebox.h"
#include "form/risk/riskdialogparts.h"
#include "service/mrvusermanager.h"

#include "ui_riskaccountdatadialog.h"

RiskAccountDataDialog::RiskAccountDataDialog(const MRVRiskAccountData &data, const MRVHttpAccount &account,
                                             QWidget *parent)
    : QDialog(parent)
    , m_isUpdate(1)
    , m_account(account)
    , m_riskAccountData(data)
    , ui(new Ui::RiskAccountDataDialog)
{
    // Comes after the initialisers because initDialog reads the mode, the account and the record.
    initDialog();
}

RiskAccountDataDialog::RiskAccountDataDialog(const MRVHttpAccount &account, QWidget *parent)
    : QDialog(parent)
    , m_account(account)
    , ui(new Ui::RiskAccountDataDialog)
{
    initDialog();
}

RiskAccountDataDialog::~RiskAccountDataDialog()
{
    delete ui;
}

void RiskAccountDataDialog::initDialog()
{
    ui->setupUi(this);
    MRVPlainLabels::apply(this);
    MRVEnterButton::install(this, ui->okButton);
    connect(ui->okButton, &QPushButton::clicked, this, &RiskAccountDataDialog::okButtonClicked);
    connect(ui->cancelButton, &QPushButton::clicked, this, &RiskAccountDataDialog::cancelButtonClicked);
    ui->lblAccountID->setText(m_account.accountName);
    ui->lblUserID->setText(MRVUserManager::instance()->getUserName());
    // Without a stored record both amounts start at 0.
    RiskDialogParts::initAmountEdit(ui->edtBaseCapital, m_isUpdate ? m_riskAccountData.accountBaseCapital : 0, 12);
    RiskDialogParts::initAmountEdit(ui->edtCredit, m_isUpdate ? m_riskAccountData.accountCredit : 0, 12);
}

void RiskAccountDataDialog::okButtonClicked(bool)
{
    // A null record asks for a new one to be added; otherwise the stored record is updated.
    const MRVRiskAccountDataResult result =
        RiskDialogParts::saveRiskAccountData(this, m_isUpdate ? &m_riskAccountData : nullptr, m_account.id,
                                             ui->edtBaseCapital->text(), ui->edtCredit->text());
    if (!result.isSuccess()) {
        // A refusal that carries the stored record ("该账户已有风控数据"): the next OK updates it.
        if (RiskDialogParts::adoptStoredRecord(result, &m_riskAccountData, ui->edtBaseCapital, ui->edtCredit, 12))
            m_isUpdate = 1;
        return;
    }
    // Names what was just done. If a first OK in new mode was refused with a stored record,
    // m_isUpdate is 1 by the second OK, which then reports an update.
    MRVMessageBox::information(RiskDialogParts::riskDataTitle(m_isUpdate),
                               m_isUpdate ? QStringLiteral("风控数据更新成功") : QStringLiteral("风控数据登录成功"));
    accept();
}

void RiskAccountDataDialog::cancelButtonClicked(bool)
{
    reject();
}
