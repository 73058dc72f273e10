#pragma once

#include "model/mrvhttpaccount.h"
#include "model/mrvriskaccountdata.h"

#include <QDialog>

namespace Ui {
class RiskAccountDataDialog;
}

// Enters (new mode) or changes (edit mode) one account's risk base data, base capital and credit,
// at the user centre. It closes accepted only after a successful store; after a failure it stays
// open with the typed amounts, in edit mode once a reply brought the stored record. Nothing of the
// data is kept in the terminal.
class RiskAccountDataDialog : public QDialog
{
    Q_OBJECT
public:
    // Edit mode: the account's stored record.
    RiskAccountDataDialog(const MRVRiskAccountData &data, const MRVHttpAccount &account, QWidget *parent);
    // New mode: the account has no record yet.
    RiskAccountDataDialog(const MRVHttpAccount &account, QWidget *parent);
    ~RiskAccountDataDialog() override;

    Ui::RiskAccountDataDialog *form() const { return ui; }

public slots:
    void okButtonClicked(bool checked);
    void cancelButtonClicked(bool checked);

private:
    void initDialog();

    int m_isUpdate = 0;
    MRVHttpAccount m_account;
    MRVRiskAccountData m_riskAccountData;
    Ui::RiskAccountDataDialog *ui = nullptr;
};
