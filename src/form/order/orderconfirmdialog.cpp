/*
 * Lets the user review and adjust an order per account before it goes out. confirm() builds a
 * dialog, fills it through setOrderConfirmInfo and runs it; the answer travels back in
 * accountResults. Each entry of m_rows holds the pointers to the widgets of the table row with the
 * same index, and its checked flag mirrors that row's tick. Ticks and volume edits lead to
 * updateVolumeTotal, while OK checks every ticked row before it collects any. A dialog is filled
 * once, since filling appends to m_rows and connects the table's signal.
 */
#include "form/order/orderconfirmdialog.h"

#include "custom/mrvplainlabels.h"
#include "custom/mrventerbutton.h"
#include "custom/mrvmessagebox.h"
#include "custom/mrvtypednumberbox.h"
#include "form/order/orderinserttiming.h"

#include "custom/itemdelegate.h"
#include "custom/mrvcheckboxtableheaderview.h"
#include "ui_orderconfirmdialog.h"
#include "util/mrvstringutil.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QSpinBox>
#include <QStyle>

#include <algorithm>

namespace {

// One runner for the whole process, created empty at the first call, so it can be set before any
// dialog exists. While it is empty, run() falls back to exec().
OrderConfirmDialog::Runner &runner()
{
    static OrderConfirmDialog::Runner r;
    return r;
}

// Works on a copy of the widget's font, so family and weight stay as they were; the caller has to
// set the result back on the widget.
QFont withPointSize(QFont font, int size)
{
    font.setPointSize(size);
    return font;
}

} // namespace

// Holds for every dialog run afterwards, until it is set again; an empty function brings exec()
// back.
void OrderConfirmDialog::setRunner(Runner r)
{
    runner() = std::move(r);
}

// The caller's rows are written only after acceptance and stay untouched on a cancel. They are
// copied out because the dialog, with its own accountResults, ends with this function.
bool OrderConfirmDialog::confirm(QWidget *parent, const OrderConfirmInfo &info, QList<OrderConfirmAccountResult> *rows)
{
    OrderConfirmDialog dialog(parent);
    dialog.setOrderConfirmInfo(info);
    if (dialog.run() != QDialog::Accepted)
        return false;
    *rows = dialog.accountResults;
    return true;
}

// The runner gets this dialog already filled, and its return value is read like that of exec():
// confirm() takes only QDialog::Accepted as a yes.
int OrderConfirmDialog::run()
{
    return runner() ? runner()(this) : exec();
}

OrderConfirmDialog::OrderConfirmDialog(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::OrderConfirmDialog>())
{
    ui->setupUi(this);
    MRVPlainLabels::apply(this);
    // "确定" accepts through okButtonClicked only, which refuses a row that holds no volume; the
    // form's own connection would close the dialog first.
    disconnect(ui->okButton, SIGNAL(clicked()), this, SLOT(accept()));
    MRVEnterButton::installWithFocus(this, ui->okButton);
    QTableWidget *table = ui->tableAccountConfirm;
    auto *delegate = new ItemDelegate(table);
    delegate->setUseBackgroundAsHighlight(true);
    table->setItemDelegate(delegate);
    // The position in this list is the column number that the rest of the class uses: 0 tick, 1
    // account, 2 volume, 3 closable, 4 timing, 5 delay, 6 unit.
    const QStringList titles{QStringLiteral(" "),      QStringLiteral("账号"),   QStringLiteral("手数"),
                             QStringLiteral("可平手数"), QStringLiteral("下单状态"), QStringLiteral("延时"),
                             QStringLiteral("单位")};
    table->setColumnCount(titles.size());
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setVisible(false);
    table->setAlternatingRowColors(true);

    m_header = new MRVCheckBoxTableHeaderView(0, Qt::Horizontal, QString(), table);
    table->setHorizontalHeader(m_header);
    // The tick column keeps its width; the user can drag the others.
    m_header->setSectionResizeMode(0, QHeaderView::Fixed);
    for (int c = 1; c < titles.size(); ++c)
        m_header->setSectionResizeMode(c, QHeaderView::Interactive);
    connect(m_header, &MRVCheckBoxTableHeaderView::checkStatusChanged, this,
            &OrderConfirmDialog::accountSelectAllCheckBoxStatusChanged);

    // One width per title, in the same order. The loop runs over the titles, so a new title needs
    // a width here too, or the read goes past the array.
    const int widths[] = {30, 100, 60, 80, 100, 50, 40};
    for (int c = 0; c < titles.size(); ++c) {
        auto *item = new QTableWidgetItem(titles.at(c));
        QFont font = item->font();
        font.setBold(true);
        font.setPointSize(10);
        item->setFont(font);
        table->setHorizontalHeaderItem(c, item);
        table->setColumnWidth(c, widths[c]);
    }
    table->setSelectionBehavior(QAbstractItemView::SelectItems);
    table->setSelectionMode(QAbstractItemView::ContiguousSelection);
    table->setFocusPolicy(Qt::NoFocus);
    m_header->setChecked(true);

    connect(ui->okButton, &QPushButton::clicked, this, &OrderConfirmDialog::okButtonClicked);
    connect(ui->btnResetOrderOption, &QPushButton::clicked, this, &OrderConfirmDialog::resetButtonClicked);
}

OrderConfirmDialog::~OrderConfirmDialog() = default;

// Fills the detail line and one table row per account, and connects the signals late so that
// filling does not set them off. The info is copied into m_info because select-all and reset go
// through its accounts later.
void OrderConfirmDialog::setOrderConfirmInfo(const OrderConfirmInfo &info)
{
    m_info = info;
    const OrderInsertTiming timings;

    // A price of exactly 0 stands for a market order; any other is written with the product's
    // number of decimals.
    const QString price = info.price == 0 ? QStringLiteral("市价")
                                          : MRVStringUtil::formatDouble(info.price, info.instrument.product.m_priceDecimals);
    const QString side = info.direction != 0 ? tr("卖") : tr("买");
    QString action;
    // Backhand goes before the offset, so a reversal is named as such even when its offset says
    // close. An offset other than 0, 1 or 2 leaves the action empty.
    if (info.backhand)
        action = QStringLiteral("反手");
    else if (info.offset == 0)
        action = tr("开仓");
    else if (info.offset == 1)
        action = tr("平仓");
    else if (info.offset == 2)
        action = tr("平今");
    ui->lblOrderDetail->setText(tr("%1，%2，%3，%4").arg(info.instrument.id(), price, side, action));

    QTableWidget *table = ui->tableAccountConfirm;
    // The closable volumes limit the rows for offsets 1 and 2 alone; backhand is looked at only
    // inside that case.
    const bool closing = info.offset == 1 || info.offset == 2;
    // Many rows: no repaint while their cells are filled.
    table->setUpdatesEnabled(false);
    table->setRowCount(info.accounts.size());
    for (int j = 0; j < info.accounts.size(); ++j) {
        const OrderConfirmAccountInfo &a = info.accounts.at(j);
        Row row;
        row.accountId = a.accountId;
        row.accountName = a.accountName;
        row.volume0 = a.volume;

        // An account that is not ready is left out: its row says why, it cannot be ticked and its
        // lots are not in the total, so the ticked rows are what goes out.
        row.leftOut = !a.goesOut;
        row.checked = !row.leftOut;
        auto *check = new QTableWidgetItem();
        check->setCheckState(row.leftOut ? Qt::Unchecked : Qt::Checked);
        if (row.leftOut)
            check->setFlags(check->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable));
        table->setItem(j, 0, check);

        row.account = MRVPlainLabels::make(a.accountName);
        row.account->setFont(withPointSize(row.account->font(), 10));
        row.account->setFixedWidth(100);
        table->setCellWidget(j, 1, row.account);

        row.volume = new QSpinBox();
        row.volume->setFont(withPointSize(row.volume->font(), 10));
        // The range has to come before the value: a QSpinBox starts with 0 to 99 and cuts what
        // lies outside, so a share of 200 would become 99.
        row.volume->setRange(0, info.maxVolume);
        row.volume->setSingleStep(1);
        row.volume->setAccelerated(true);
        row.volume->setValue(a.volume);
        // Closing cuts the row to what the account can close. With a share of 5 and 3 closable, a
        // plain close offers 0 to 3 and starts at 3. A reversal takes the whole closable volume,
        // so its box is fixed at 3 whatever the share was. With nothing closable the box holds 0.
        if (closing) {
            // A missing closable entry counts as nothing to close.
            const int c = j < info.closables.size() ? info.closables.at(j).closableVolume : 0;
            if (c <= 0) {
                row.volume->setRange(0, 0);
                row.volume->setValue(0);
                if (info.backhand)
                    row.volume->setEnabled(false);
            } else if (info.backhand) {
                row.volume->setRange(c, c);
                row.volume->setValue(c);
                row.volume->setEnabled(false);
            } else {
                row.volume->setRange(0, c);
                row.volume->setValue(qMin(a.volume, c));
            }
        }
        // Connected after the values are set, so the corrections above do not each recount the
        // total; one call at the end does it.
        connect(row.volume, QOverload<int>::of(&QSpinBox::valueChanged), this, &OrderConfirmDialog::updateVolumeTotal);
        // A text that is no volume counts too (Qt reports only the numbers it takes): as nothing.
        connect(MRVTypedNumberBox::install(row.volume, MRVTypedNumberBox::Volume), &MRVTypedNumberBox::edited, this,
                &OrderConfirmDialog::updateVolumeTotal);
        // A volume cut by its box reads as another number: the box takes its largest value's width.
        row.volume->setFixedWidth(qMax(60, row.volume->sizeHint().width()));
        table->setCellWidget(j, 2, row.volume);
        // In the table the box takes the table's font family: its widest value is measured again.
        row.volume->setFixedWidth(qMax(row.volume->width(), row.volume->sizeHint().width()));

        if (row.leftOut) {
            row.volume->setEnabled(false);
            row.closable = new QLabel(tr("%1，不下单").arg(a.state));
            row.closable->setStyleSheet(QStringLiteral("color: rgb(200, 0, 0);"));
            // 80 or 30 is the least width; a longer state text gets the width it needs.
            row.closable->setFixedWidth(qMax(closing ? 80 : 30, row.closable->sizeHint().width()));
        } else if (closing) {
            // Read back from the box, so the text always matches the limits set above: 3 closable
            // lots show as 0 to 3 for a close and as 3 to 3 for a reversal.
            row.closable = new QLabel(tr("%1～%2手").arg(row.volume->minimum()).arg(row.volume->maximum()));
            row.closable->setFixedWidth(qMax(80, row.closable->sizeHint().width()));
        } else {
            row.closable = new QLabel();
            row.closable->setFixedWidth(30);
        }
        table->setCellWidget(j, 3, row.closable);
        row.closable->setFixedWidth(qMax(row.closable->width(), row.closable->sizeHint().width()));

        // The controls are made for this account id, and their values are read back through the
        // same pair of pointers on OK and on reset.
        const OrderInsertTiming::Controls timing = timings.makeControls(a.accountId, 10);
        row.timing = timing.timing;
        row.delay = timing.seconds;
        row.timing->setEnabled(!row.leftOut);
        table->setCellWidget(j, 4, row.timing);
        table->setCellWidget(j, 5, row.delay);

        row.unit = new QLabel(tr("秒"));
        row.unit->setFont(withPointSize(row.unit->font(), 10));
        row.unit->setFixedWidth(25);
        table->setCellWidget(j, 6, row.unit);
        // The table owns the cell widgets; the row keeps plain pointers to them and must not
        // delete them. Appending in table order keeps the index in m_rows equal to the table row.
        m_rows.append(row);
    }
    // The volume and closable columns as wide as their widest cell and the cell's margins, which
    // the table places a cell widget within: a wider widget runs under the next column's.
    const int margins = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
    for (int j = 0; j < m_rows.size(); ++j) {
        for (QWidget *cell : {static_cast<QWidget *>(m_rows.at(j).volume), static_cast<QWidget *>(m_rows.at(j).closable)}) {
            const int column = cell == m_rows.at(j).volume ? 2 : 3;
            // A column is only ever widened here, so after the loop it fits the widest row.
            if (table->columnWidth(column) < cell->width() + margins)
                table->setColumnWidth(column, cell->width() + margins);
        }
    }
    table->setUpdatesEnabled(true);
    // Ticked when at least one account can go out, as all such rows start ticked; an empty table
    // counts as ticked too. With every account left out it is unticked.
    m_header->setChecked(m_rows.isEmpty()
                         || std::any_of(m_rows.cbegin(), m_rows.cend(), [](const Row &r) { return !r.leftOut; }));
    updateVolumeTotal();
    // Connected last because QTableWidget reports cellChanged for each item put in with setItem,
    // which would run the slot during filling.
    connect(table, &QTableWidget::cellChanged, this, &OrderConfirmDialog::tableCellChangedSlot);
}

// Recounts from all rows each time, so it can be called from any change in any order. Ticked rows
// of 3 and 2 beside an unticked 4 give 5.
void OrderConfirmDialog::updateVolumeTotal()
{
    // What goes out: the ticked rows (a row left out is never ticked).
    int total = 0;
    for (const Row &row : qAsConst(m_rows)) {
        if (row.checked)
            total += MRVTypedNumberBox::volume(row.volume);
    }
    ui->lblOrderVolumeTotal->setText(tr("共%1手").arg(total));
}

// Changes just the item in the table. The cellChanged signal that follows reaches
// tableCellChangedSlot, which updates the row's checked flag, the header and the total. A row
// outside the table has no item and is ignored.
void OrderConfirmDialog::setRowChecked(int row, bool checked)
{
    if (row >= 0 && row < m_rows.size() && m_rows.at(row).leftOut)
        return;
    if (QTableWidgetItem *item = ui->tableAccountConfirm->item(row, 0))
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// Brings m_rows in line with a tick, whether the user or setRowChecked changed it. The item is
// compared with the stored flag, so a cellChanged that leaves the tick as it was ends without a
// recount.
void OrderConfirmDialog::tableCellChangedSlot(int row, int col)
{
    if (col != 0 || row < 0 || row >= m_rows.size() || m_rows.at(row).leftOut)
        return;
    QTableWidgetItem *item = ui->tableAccountConfirm->item(row, 0);
    if (!item)
        return;
    const bool checked = item->checkState() == Qt::Checked;
    if (checked && !m_rows.at(row).checked) {
        m_rows[row].checked = true;
        // The header is ticked again once no available row is missing. Rows left out are passed
        // over, or a single one would keep the header unticked for good.
        bool all = true;
        for (const Row &r : m_rows)
            all &= r.checked || r.leftOut;
        m_header->setChecked(all);
    } else if (!checked && m_rows.at(row).checked) {
        m_rows[row].checked = false;
        // One unticked row is enough for the header to stop saying all.
        m_header->setChecked(false);
    } else {
        return;
    }
    updateVolumeTotal();
}

// The header's tick goes to every row through setRowChecked, which skips the rows left out. Both
// list sizes bound the loop, so a signal before filling does nothing.
void OrderConfirmDialog::accountSelectAllCheckBoxStatusChanged(bool checked)
{
    for (int j = 0; j < m_info.accounts.size() && j < m_rows.size(); ++j)
        setRowChecked(j, checked);
}

// Checks all ticked rows first and collects afterwards. A refusal therefore leaves the dialog open
// with accountResults unchanged and no timing saved. Unticked rows are not checked, so a bad text
// in one of them does not hold up the order.
void OrderConfirmDialog::okButtonClicked(bool)
{
    // A ticked row whose text is no volume sends nothing it shows: the whole order waits for a volume.
    for (const Row &row : m_rows) {
        int volume = 0;
        if (row.checked && !MRVTypedNumberBox::volume(row.volume, &volume)) {
            MRVMessageBox::critical(this, tr("输入参数"), tr("请输入正确的手数"));
            return;
        }
        // The same for a delay the row's timing uses.
        if (row.checked && !OrderInsertTiming::hasSeconds({row.timing, row.delay})) {
            MRVMessageBox::critical(this, tr("输入参数"), tr("请输入正确的延时秒数"));
            return;
        }
    }
    // Without rows there is nothing to check or collect, and the dialog is accepted with
    // accountResults as it was.
    if (!m_rows.isEmpty()) {
        int goingOut = 0;
        for (const Row &row : m_rows) {
            if (row.checked)
                goingOut += MRVTypedNumberBox::volume(row.volume);
        }
        // The test is on the sum of the ticked rows: 0 and 3 lots make 3, so one row at zero does
        // not make the sum zero. No ticked row at all gives 0.
        if (OrderInsertTiming::refuseWithoutVolume(this, goingOut))
            return;
        // Emptied first, so that a second OK on the same dialog does not list the accounts twice.
        accountResults.clear();
        for (const Row &row : m_rows) {
            if (!row.checked)
                continue;
            OrderConfirmAccountResult r;
            r.accountId = row.accountId;
            r.accountName = row.accountName;
            r.volume = MRVTypedNumberBox::volume(row.volume);
            r.timingMode = OrderInsertTiming::timingMode({row.timing, row.delay});
            r.delaySeconds = OrderInsertTiming::seconds({row.timing, row.delay});
            accountResults.append(r);
        }
        // Timings are saved at this point, after all checks, and only for the ticked rows;
        // cancelling the dialog does not reach it.
        OrderInsertTiming::save(accountResults);
    }
    accept();
}

// Covers all accounts, also unticked ones. Ids come from m_info and controls from m_rows; the two
// lists belong together by position, which holds because the rows were made in the order of the
// accounts.
void OrderConfirmDialog::resetButtonClicked(bool)
{
    QStringList ids;
    for (const OrderConfirmAccountInfo &a : m_info.accounts)
        ids << a.accountId;
    QList<OrderInsertTiming::Controls> controls;
    for (const Row &row : m_rows)
        controls.append({row.timing, row.delay});
    OrderInsertTiming::reset(ids, controls);
}
