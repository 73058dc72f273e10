#include "form/shell/updateinfodialog.h"

#include "ui_updateinfodialog.h"

#include <QLabel>
#include <QPushButton>

UpdateInfoDialog::UpdateInfoDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::UpdateInfoDialog)
{
    ui->setupUi(this);
    connect(ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

UpdateInfoDialog::~UpdateInfoDialog()
{
    delete ui;
}

void UpdateInfoDialog::setUpdateInfo(const QString &currentVersion, const QString &latestVersion,
                                     const QString &updateContent)
{
    // The texts come from the server: shown as written, never as rich text, which would load the
    // images and files it names.
    for (QLabel *label : {ui->lblCurrentVersion, ui->lblLatestVersion, ui->lblUpdateContent})
        label->setTextFormat(Qt::PlainText);
    ui->lblCurrentVersion->setText(currentVersion);
    ui->lblLatestVersion->setText(latestVersion);
    ui->lblUpdateContent->setText(updateContent);
}
