#pragma once

#include "form/order/orderinserttiming.h"
#include "model/ctpconditionorderconfirminfo.h"

#include <QDialog>
#include <QList>
#include <QVector>

#include <functional>
#include <memory>

class QLabel;
class QSpinBox;
class QVBoxLayout;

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
    QLabel *leftOut = nullptr; // an account that is not ready: why its row sends nothing
};

// Confirms a counter-side conditional order before it goes out: the condition and the operation
// in words, one row per account with its volume and when to send it. OK returns every row (volume
// 0 included) and remembers each account's timing; the dialog sends nothing.
// The first rows' widgets are made with the dialog, the others a few per event-loop turn after it,
// so a long list never holds the GUI thread; a row not made yet holds its starting values, and
// OK, "设定复位" and the total count it as shown.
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
    // The rows made so far, in the accounts' order.
    const QList<CTPConditionOrderConfirmRowWidgets> &rows() const { return m_rows; }
    // Rows made with the dialog, and per later event-loop turn.
    static constexpr int kFirstRows = 14;
    static constexpr int kRowsPerTurn = 10;

    // The summary lines.
    static QString triggerText(const CTPConditionOrderConfirmInfo &info);
    static QString operationText(const CTPConditionOrderConfirmInfo &info);

public slots:
    void resetButtonClicked(bool checked);
    void okButtonClicked(bool checked);

private:
    // Without product data prices show 3 decimals.
    static int priceDecimals(const CTPConditionOrderConfirmInfo &info);

    // An account's volume and timing: its row's boxes once made, else what they start with.
    struct RowValues
    {
        int volume = 0;
        int timingMode = 0;
        int seconds = 0;
    };
    RowValues rowValues(int i) const;
    // Makes up to count more rows and schedules the next ones for the next turn.
    void makeRows(int count);

    std::unique_ptr<Ui::CTPConditionOrderConfirmDialog> ui;
    CTPConditionOrderConfirmInfo m_info;
    QList<CTPConditionOrderConfirmRowWidgets> m_rows;
    QVector<RowValues> m_start;
    QVBoxLayout *m_rowsLayout = nullptr;
};
