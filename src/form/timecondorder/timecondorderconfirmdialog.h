#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <memory>

class QLabel;
class QSpinBox;

namespace Ui {
class TimeCondOrderConfirmDialogClass;
}

// What the rule editor hands to its confirmation: the order part of the rule and, per checked
// account, ((account id text, account name), volume).
struct TimeCondOrderConfirmInfo
{
    QString instrumentId;
    int priceOrderMode = 1; // 0 对手价, 1 市价, 2 超价, 3 explicit price
    double price = -100000000.0;
    int direction = 0; // 0 buy, 1 sell
    int offset = 0;    // 0 open, 2 close
    QList<QPair<QPair<QString, QString>, int>> accounts;
};

// The confirmation of a new time-condition rule: the order in one line and one volume box per
// account (0 means no rule for that account). OK hands the volumes back and remembers "at once"
// as each account's send timing; it sends nothing itself.
class TimeCondOrderConfirmDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TimeCondOrderConfirmDialog(QWidget *parent = nullptr);
    ~TimeCondOrderConfirmDialog() override;

    // Tests answer the dialog through a runner instead of exec(); an empty one restores exec().
    using Runner = std::function<int(TimeCondOrderConfirmDialog *)>;
    static void setRunner(Runner runner);
    int run();

    void setOrderConfirmInfo(const TimeCondOrderConfirmInfo &info);
    void refreshTotalVolume();

    QString orderDetailText() const;
    QString totalText() const;
    QList<QSpinBox *> volumeBoxes() const;

    // Filled by OK, in row order.
    QList<QPair<QPair<QString, QString>, int>> confirmedVolumes;

public slots:
    void okButtonClicked(bool checked);

private:
    std::unique_ptr<Ui::TimeCondOrderConfirmDialogClass> ui;
    TimeCondOrderConfirmInfo m_info;
    QList<QPair<QLabel *, QSpinBox *>> m_rows;
};
