#pragma once

#include "model/orderconfirminfo.h"

#include <QDialog>
#include <QList>

#include <functional>
#include <memory>

class MRVCheckBoxTableHeaderView;
class QComboBox;
class QLabel;
class QSpinBox;

namespace Ui {
class OrderConfirmDialog;
}

// "下单确认": the user reviews an order before it fans out over several accounts, one row per
// account with its volume, the closable volume of a close, and when to send it (now, after a
// delay, at a random moment within it). Each account's timing is remembered for the user and
// offered again. Confirming hands back the checked rows in accountResults.
class OrderConfirmDialog : public QDialog
{
    Q_OBJECT
public:
    // Runs a filled dialog and returns its result; the default is exec(). Tests edit the rows and
    // answer through their own runner.
    using Runner = std::function<int(OrderConfirmDialog *)>;
    static void setRunner(Runner runner);

    // Builds, fills and runs a dialog on parent; true with the checked rows when confirmed.
    static bool confirm(QWidget *parent, const OrderConfirmInfo &info, QList<OrderConfirmAccountResult> *rows);

    explicit OrderConfirmDialog(QWidget *parent = nullptr);
    ~OrderConfirmDialog() override;

    void setOrderConfirmInfo(const OrderConfirmInfo &info);
    // Runs the dialog through the runner.
    int run();

    QList<OrderConfirmAccountResult> accountResults;

    Ui::OrderConfirmDialog *form() const { return ui.get(); }
    MRVCheckBoxTableHeaderView *header() const { return m_header; }
    int rowCount() const { return m_rows.size(); }
    QSpinBox *volumeBox(int row) const { return m_rows.at(row).volume; }
    QLabel *closableLabel(int row) const { return m_rows.at(row).closable; }
    QComboBox *timingBox(int row) const { return m_rows.at(row).timing; }
    QSpinBox *delayBox(int row) const { return m_rows.at(row).delay; }
    void setRowChecked(int row, bool checked);
    bool isRowChecked(int row) const { return m_rows.at(row).checked; }
    bool isRowLeftOut(int row) const { return m_rows.at(row).leftOut; }

public slots:
    void okButtonClicked(bool checked);
    void resetButtonClicked(bool checked);
    void accountSelectAllCheckBoxStatusChanged(bool checked);
    void tableCellChangedSlot(int row, int col);
    void updateVolumeTotal();

private:
    struct Row
    {
        QString accountId;
        QString accountName;
        int volume0 = 0;
        bool checked = true;
        bool leftOut = false; // the account is not ready: the row says why and sends nothing
        QLabel *account = nullptr;
        QSpinBox *volume = nullptr;
        QLabel *closable = nullptr;
        QComboBox *timing = nullptr;
        QSpinBox *delay = nullptr;
        QLabel *unit = nullptr;
    };

    std::unique_ptr<Ui::OrderConfirmDialog> ui;
    MRVCheckBoxTableHeaderView *m_header = nullptr;
    OrderConfirmInfo m_info;
    QList<Row> m_rows;
};
