/*
 * Shows one order rule with an editable volume per account and hands back the confirmed volumes.
 * setOrderConfirmInfo builds the summary line and the rows, refreshTotalVolume keeps the sum in
 * step with them, and okButtonClicked checks the rows before it fills confirmedVolumes and
 * accepts. The rows and m_info.accounts share one order, which is how a volume finds its account
 * again. The info therefore has to be set before run() shows the dialog.
 */
#include "form/timecondorder/timecondorderconfirmdialog.h"

#include "custom/mrvplainlabels.h"
#include "custom/mrvmessagebox.h"
#include "custom/mrvtypednumberbox.h"
#include "form/order/orderinserttiming.h"
#include "ui_timecondorderconfirmdialog.h"
#include "util/mrvstringutil.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// One runner is shared by all dialogs of this class; it is created empty on first use.
TimeCondOrderConfirmDialog::Runner &runner()
{
    static TimeCondOrderConfirmDialog::Runner r;
    return r;
}

void fixWidth(QWidget *w, int width)
{
    w->setMinimumWidth(width);
    w->setMaximumWidth(width);
}

} // namespace

void TimeCondOrderConfirmDialog::setRunner(Runner r)
{
    runner() = std::move(r);
}

// An installed runner replaces exec() and its return value becomes the dialog's result; with an
// empty one the dialog runs modally as usual.
int TimeCondOrderConfirmDialog::run()
{
    return runner() ? runner()(this) : exec();
}

TimeCondOrderConfirmDialog::TimeCondOrderConfirmDialog(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TimeCondOrderConfirmDialogClass>())
{
    ui->setupUi(this);
    MRVPlainLabels::apply(this);
    connect(ui->okButton, &QPushButton::clicked, this, &TimeCondOrderConfirmDialog::okButtonClicked);
}

TimeCondOrderConfirmDialog::~TimeCondOrderConfirmDialog() = default;

// Meant for one call per dialog: rows are appended to m_rows, and QWidget::setLayout does not
// replace a layout that is already there.
void TimeCondOrderConfirmDialog::setOrderConfirmInfo(const TimeCondOrderConfirmInfo &info)
{
    m_info = info;
    QString priceText;
    // The price itself is shown for mode 3 only; an unknown mode leaves its place in the summary
    // empty.
    switch (info.priceOrderMode) {
    case 0: priceText = tr("对手价"); break;
    case 1: priceText = tr("市价"); break;
    case 2: priceText = tr("超价"); break;
    case 3: priceText = MRVStringUtil::formatDouble(info.price, 2); break;
    default: break;
    }
    const QString directionText = info.direction != 0 ? tr("卖") : tr("买");
    // Offsets other than 0 and 2 give an empty text. Mode 1, direction 0 and offset 0 read
    // "市价，买，开仓" after the instrument.
    const QString offsetText = info.offset == 0 ? tr("开仓") : info.offset == 2 ? tr("平仓") : QString();
    ui->lblOrderDetail->setText(tr("%1，%2，%3，%4").arg(info.instrumentId, priceText, directionText, offsetText));

    auto *rowsLayout = new QVBoxLayout;
    QFont font = ui->scaAccountConfirm->font();
    font.setPointSize(10);
    for (const auto &entry : info.accounts) {
        auto *row = new QHBoxLayout;
        auto *name = MRVPlainLabels::make(entry.first.second, ui->scrollAreaWidgetContents);
        name->setFont(font);
        fixWidth(name, 100);
        auto *volume = new QSpinBox(ui->scrollAreaWidgetContents);
        // The range must come before the value: a QSpinBox starts with 0 to 99, so a volume of 250
        // would be cut to 99.
        volume->setRange(0, 1000);
        volume->setFont(font);
        volume->setSingleStep(1);
        volume->setValue(entry.second);
        volume->setAccelerated(true);
        fixWidth(volume, 100);
        // The total follows every change, so it always says what OK will send.
        connect(volume, QOverload<int>::of(&QSpinBox::valueChanged), this,
                &TimeCondOrderConfirmDialog::refreshTotalVolume);
        // A text that is no volume counts too (Qt reports only the numbers it takes): as nothing.
        connect(MRVTypedNumberBox::install(volume, MRVTypedNumberBox::Volume), &MRVTypedNumberBox::edited, this,
                &TimeCondOrderConfirmDialog::refreshTotalVolume);
        row->addWidget(name, 0);
        row->addWidget(volume, 0);
        rowsLayout->addLayout(row);
        m_rows.append(qMakePair(name, volume));
    }
    rowsLayout->addStretch(1);
    ui->scrollAreaWidgetContents->setLayout(rowsLayout);
    // The boxes got their values before their signals were connected, so the first total has to be
    // asked for here.
    refreshTotalVolume();
}

void TimeCondOrderConfirmDialog::refreshTotalVolume()
{
    int total = 0;
    // Rows of 3, an unreadable text and 2 add up to 5.
    for (const auto &row : qAsConst(m_rows))
        total += MRVTypedNumberBox::volume(row.second);
    ui->lblOrderVolumeTotal->setText(tr("共%1手").arg(total));
}

QString TimeCondOrderConfirmDialog::orderDetailText() const
{
    return ui->lblOrderDetail->text();
}

QString TimeCondOrderConfirmDialog::totalText() const
{
    return ui->lblOrderVolumeTotal->text();
}

QList<QSpinBox *> TimeCondOrderConfirmDialog::volumeBoxes() const
{
    QList<QSpinBox *> boxes;
    for (const auto &row : m_rows)
        boxes << row.second;
    return boxes;
}

void TimeCondOrderConfirmDialog::okButtonClicked(bool)
{
    // This dialog has no send timing: the accounts' saved timings belong to the order windows'
    // confirmations and stay as they are. A row whose text is no volume sends nothing it shows: the
    // whole rule waits for a volume.
    for (const auto &row : qAsConst(m_rows)) {
        // All rows are checked before any is collected, so a refused press leaves confirmedVolumes
        // untouched and the dialog open.
        int volume = 0;
        if (!MRVTypedNumberBox::volume(row.second, &volume)) {
            MRVMessageBox::critical(this, tr("输入参数"), tr("请输入正确的手数"));
            return;
        }
    }
    // Without rows there is no total to judge, and the dialog is accepted with nothing added.
    if (!m_rows.isEmpty()) {
        int goingOut = 0;
        for (const auto &row : qAsConst(m_rows))
            goingOut += MRVTypedNumberBox::volume(row.second);
        if (OrderInsertTiming::refuseWithoutVolume(this, goingOut))
            return;
    }
    // Row i belongs to account i. A row at 0 is passed on too, as long as the total was not
    // refused.
    for (int i = 0; i < m_rows.size() && i < m_info.accounts.size(); ++i)
        confirmedVolumes.append(qMakePair(m_info.accounts.at(i).first, MRVTypedNumberBox::volume(m_rows.at(i).second)));
    accept();
}
