#pragma once

#include "form/orderinserttiming.h"
#include "model/ctpconditionorderconfirminfo.h"

#include <QDialog>
#include <QList>

#include <functional>
#include <memory>

class QLabel;
class QSpinBox;

namespace Ui {
class CTPConditionOrderConfirmDialog;
}

// The rows of one account in the conditional-order confirmation.
struct CTPConditionOrderConfirmRowWidgets
{
    QLabel *account = nullptr;
    QSpinBox *volume = nullptr;
    OrderInsertTiming::Controls timing;
    QLabel *unit = nullptr;
};

// Confirms a counter-side conditional order before it goes out: the condition and the operation
// in words, one row per account with its volume and when to send it. OK returns every row (volume
// 0 included) and remembers each account's timing; the dialog sends nothing.
class CTPConditionOrderConfirmDialog : public QDialog
{
    Q_OBJECT
public:
    // Runs a filled dialog and returns its result; the default is exec(). Tests answer through
    // their own runner.
    using Runner = std::function<int(CTPConditionOrderConfirmDialog *)>;
    static void setRunner(Runner runner);

    // Builds, fills and runs a dialog on parent; true with the rows when confirmed.
    static bool confirm(QWidget *parent, const CTPConditionOrderConfirmInfo &info,
                        QList<CTPConditionOrderConfirmAccountResult> *rows);

    explicit CTPConditionOrderConfirmDialog(QWidget *parent = nullptr);
    ~CTPConditionOrderConfirmDialog() override;

    void setConditionOrderConfirmInfo(const CTPConditionOrderConfirmInfo &info);
    void updateTotalVolume();
    int run();

    QList<CTPConditionOrderConfirmAccountResult> accountResults;

    Ui::CTPConditionOrderConfirmDialog *form() const { return ui.get(); }
    const QList<CTPConditionOrderConfirmRowWidgets> &rows() const { return m_rows; }

    // The summary lines.
    static QString triggerText(const CTPConditionOrderConfirmInfo &info);
    static QString operationText(const CTPConditionOrderConfirmInfo &info);

public slots:
    void resetButtonClicked(bool checked);
    void okButtonClicked(bool checked);

private:
    // Without product data prices show 2 decimals.
    static int priceDecimals(const CTPConditionOrderConfirmInfo &info);

    std::unique_ptr<Ui::CTPConditionOrderConfirmDialog> ui;
    CTPConditionOrderConfirmInfo m_info;
    QList<CTPConditionOrderConfirmRowWidgets> m_rows;
};
