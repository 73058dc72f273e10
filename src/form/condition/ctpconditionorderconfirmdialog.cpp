/*
 * Shows a conditional order for confirmation and hands back one result per account that goes out.
 * confirm() builds the dialog, setConditionOrderConfirmInfo() copies the order and works out each
 * account's starting values in m_start, and makeRows() turns those into widgets in batches. m_rows
 * covers the first accounts in order, so rowValues(i) reads the boxes of a made row and m_start
 * for a later one; the total, OK and reset depend on that split. OK checks the typed texts first,
 * then fills accountResults, saves the timings and accepts.
 */
#include "form/condition/ctpconditionorderconfirmdialog.h"

#include "custom/mrvplainlabels.h"
#include "custom/mrventerbutton.h"
#include "custom/mrvmessagebox.h"
#include "custom/mrvtypednumberbox.h"
#include "ui_ctpconditionorderconfirmdialog.h"
#include "util/mrvstringutil.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Function-local static, so it exists at first use whatever the order of static initialization. It
// is empty until setRunner() fills it, and run() takes empty as exec().
CTPConditionOrderConfirmDialog::Runner &runner()
{
    static CTPConditionOrderConfirmDialog::Runner r;
    return r;
}

QFont withPointSize(QFont font, int size)
{
    font.setPointSize(size);
    return font;
}

} // namespace

// The runner is shared by all dialogs of the process and stays until replaced; passing an empty
// Runner brings exec() back.
void CTPConditionOrderConfirmDialog::setRunner(Runner r)
{
    runner() = std::move(r);
}

// Returns once the dialog is answered. On anything but Accepted, *rows is left as the caller had
// it; on Accepted it is overwritten, with an empty list if info held no accounts.
bool CTPConditionOrderConfirmDialog::confirm(QWidget *parent, const CTPConditionOrderConfirmInfo &info,
                                             QList<CTPConditionOrderConfirmAccountResult> *rows)
{
    CTPConditionOrderConfirmDialog dialog(parent);
    dialog.setConditionOrderConfirmInfo(info);
    if (dialog.run() != QDialog::Accepted)
        return false;
    *rows = dialog.accountResults;
    return true;
}

int CTPConditionOrderConfirmDialog::run()
{
    return runner() ? runner()(this) : exec();
}

CTPConditionOrderConfirmDialog::CTPConditionOrderConfirmDialog(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::CTPConditionOrderConfirmDialog>())
{
    // Creates the widgets the lines below refer to, so it has to come first.
    ui->setupUi(this);
    MRVPlainLabels::apply(this);
    MRVEnterButton::installWithFocus(this, ui->okButton);
    connect(ui->okButton, &QPushButton::clicked, this, &CTPConditionOrderConfirmDialog::okButtonClicked);
    connect(ui->btnResetOrderOption, &QPushButton::clicked, this, &CTPConditionOrderConfirmDialog::resetButtonClicked);
    connect(ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Defaulted here and not in the header: destroying the unique_ptr needs the complete Ui class,
// which the header merely forward-declares.
CTPConditionOrderConfirmDialog::~CTPConditionOrderConfirmDialog() = default;

// An empty m_productID is the sign of missing product data; m_priceDecimals is read only when the
// id is there.
int CTPConditionOrderConfirmDialog::priceDecimals(const CTPConditionOrderConfirmInfo &info)
{
    return info.instrument.product.m_productID.isEmpty() ? 3 : info.instrument.product.m_priceDecimals;
}

// Joins id, 价格, comparison and price, so ConditionTriggerLess gives the id followed by 价格小于 and
// the trigger price. A mode outside the four cases leaves the comparison empty.
QString CTPConditionOrderConfirmDialog::triggerText(const CTPConditionOrderConfirmInfo &info)
{
    QString word;
    switch (info.triggerMode) {
    case ConditionTriggerGreater: word = tr("大于"); break;
    case ConditionTriggerLess: word = tr("小于"); break;
    case ConditionTriggerGreaterEqual: word = tr("大于等于"); break;
    case ConditionTriggerLessEqual: word = tr("小于等于"); break;
    default: break;
    }
    return info.instrument.id() + tr("价格") + word + MRVStringUtil::formatDouble(info.triggerPrice, priceDecimals(info));
}

// Direction 0 with TradeOffsetOpen, ConditionPriceMarket and ConditionValidToday reads,
// untranslated, 买入,开仓,市价,当日有效. A price mode without a case of its own shows orderPrice as a
// number, and a validity other than today reads as long-term.
QString CTPConditionOrderConfirmDialog::operationText(const CTPConditionOrderConfirmInfo &info)
{
    const QString side = info.direction == 0 ? tr("买入") : tr("卖出");
    const QString offset = info.offset == TradeOffsetOpen ? tr("开仓") : info.offset == TradeOffsetClose ? tr("平仓")
                                                                                                       : QString();
    QString price;
    switch (info.priceInputMode) {
    case ConditionPriceOpponent: price = tr("对手价"); break;
    case ConditionPriceMarket: price = tr("市价"); break;
    case ConditionPriceOver: price = tr("超价"); break;
    default: price = MRVStringUtil::formatDouble(info.orderPrice, priceDecimals(info)); break;
    }
    const QString validity = info.validTimeRange == ConditionValidToday ? tr("当日有效") : tr("长期有效");
    return QStringList{side, offset, price, validity}.join(tr(","));
}

// m_info and m_start must be complete before makeRows() and updateTotalVolume() run, since both
// index them by account.
void CTPConditionOrderConfirmDialog::setConditionOrderConfirmInfo(const CTPConditionOrderConfirmInfo &info)
{
    m_info = info;
    ui->lblTriggerCondition->setText(triggerText(info));
    ui->lblTriggerOperation->setText(operationText(info));

    const OrderInsertTiming timings;
    m_start.clear();
    m_start.reserve(info.accounts.size());
    for (const OrderConfirmAccountInfo &a : info.accounts) {
        const QPair<int, int> timing = timings.restored(a.accountId);
        // Clamped to the range the volume box will have, so an unmade row counts the same as it
        // will once shown: -2 becomes 0, and a volume above conditionOrderMaxVolume becomes that
        // maximum.
        m_start.append(RowValues{qBound(0, a.volume, conditionOrderMaxVolume), timing.first, timing.second});
    }
    // The rows' widgets are made on their container, which carries the rows' font, so none is
    // reparented or changes font afterwards (a timing box would build its pop-up list at once).
    QWidget *contents = ui->scrollAreaWidgetContents;
    contents->setFont(withPointSize(contents->font(), 10));
    m_rowsLayout = new QVBoxLayout;
    // Takes the free height below the rows; makeRows() inserts ahead of it.
    m_rowsLayout->addStretch(1);
    m_rows.reserve(info.accounts.size());
    makeRows(kFirstRows);
    contents->setLayout(m_rowsLayout);
    updateTotalVolume();
}

// Continues at m_rows.size(), so each call carries on where the last one stopped. With 30 accounts
// the first call makes rows 0 to 13, the next turn 14 to 23 and the one after 24 to 29, where the
// chain ends.
void CTPConditionOrderConfirmDialog::makeRows(int count)
{
    QWidget *contents = ui->scrollAreaWidgetContents;
    // Made on a shown dialog, a child widget stays hidden until shown; each show would lay out every
    // row again, so the rows' layout waits until the turn's rows are in. Nothing is painted before
    // that: the rows are placed below the shown ones before the event loop runs again.
    const bool shown = contents->isVisible();
    if (shown)
        m_rowsLayout->setEnabled(false);
    const int end = qMin(m_rows.size() + count, m_info.accounts.size());
    for (int i = m_rows.size(); i < end; ++i) {
        const RowValues &start = m_start.at(i);
        CTPConditionOrderConfirmRowWidgets row;
        auto *line = new QHBoxLayout;
        row.account = MRVPlainLabels::make(m_info.accounts.at(i).accountName, contents);
        row.account->setFixedWidth(100);
        line->addWidget(row.account);

        row.volume = new QSpinBox(contents);
        row.volume->setRange(0, conditionOrderMaxVolume);
        row.volume->setAccelerated(true);
        row.volume->setFixedWidth(100);
        // Set before the connects below, so building a row triggers no recount; the total already
        // includes this value through m_start.
        row.volume->setValue(start.volume);
        connect(row.volume, QOverload<int>::of(&QSpinBox::valueChanged), this,
                &CTPConditionOrderConfirmDialog::updateTotalVolume);
        // A text that is no volume counts too (Qt reports only the numbers it takes): as nothing.
        connect(MRVTypedNumberBox::install(row.volume, MRVTypedNumberBox::Volume), &MRVTypedNumberBox::edited, this,
                &CTPConditionOrderConfirmDialog::updateTotalVolume);
        line->addWidget(row.volume);
        // An account that is not ready is left out: its row says why and its lots are not in the
        // total.
        const bool leftOut = !m_info.accounts.at(i).goesOut;
        if (leftOut) {
            row.volume->setEnabled(false);
            row.leftOut = new QLabel(tr("%1，不下单").arg(m_info.accounts.at(i).state), contents);
            row.leftOut->setStyleSheet(QStringLiteral("color: rgb(200, 0, 0);"));
            line->addWidget(row.leftOut);
        }
        line->addStretch(1);

        row.timing = OrderInsertTiming::makeControls(contents, start.timingMode, start.seconds);
        row.timing.timing->setEnabled(!leftOut);
        line->addWidget(row.timing.timing);
        line->addWidget(row.timing.seconds);

        row.unit = new QLabel(tr("秒"), contents);
        row.unit->setFixedWidth(30);
        line->addWidget(row.unit);
        // Before the closing stretch.
        m_rowsLayout->insertLayout(i, line);
        if (shown) {
            for (QWidget *w : {static_cast<QWidget *>(row.account), static_cast<QWidget *>(row.volume),
                               static_cast<QWidget *>(row.timing.timing),
                               static_cast<QWidget *>(row.timing.seconds), static_cast<QWidget *>(row.unit)})
                w->show();
            if (row.leftOut)
                row.leftOut->show();
        }
        // From here on rowValues(i) reads this row's boxes instead of m_start.
        m_rows.append(row);
    }
    if (shown) {
        m_rowsLayout->setEnabled(true);
        m_rowsLayout->activate();
    }
    // The timer is bound to this dialog, so destroying it before the next turn also drops the
    // pending batch.
    if (m_rows.size() < m_info.accounts.size())
        QTimer::singleShot(0, this, [this] { makeRows(kRowsPerTurn); });
}

// i is an account index and must be below the number of accounts; it may name a row that has no
// widgets yet.
CTPConditionOrderConfirmDialog::RowValues CTPConditionOrderConfirmDialog::rowValues(int i) const
{
    if (i >= m_rows.size())
        return m_start.at(i);
    const CTPConditionOrderConfirmRowWidgets &row = m_rows.at(i);
    return RowValues{MRVTypedNumberBox::volume(row.volume), OrderInsertTiming::timingMode(row.timing),
                     OrderInsertTiming::seconds(row.timing)};
}

// Sums over the accounts, not just the made rows, so the total is complete from the first display
// on. With volumes 3, 2 and 4 where the second account does not go out, it shows 7.
void CTPConditionOrderConfirmDialog::updateTotalVolume()
{
    // What goes out: an account that is not ready is left out.
    int total = 0;
    for (int i = 0; i < m_info.accounts.size(); ++i) {
        if (m_info.accounts.at(i).goesOut)
            total += rowValues(i).volume;
    }
    ui->lblOrderVolumeTotal->setText(tr("共%1手").arg(total));
}

// Every check comes before the results are written: a failed one returns with the dialog still
// open and accountResults untouched. Rows not made yet need no text check, because their values
// come from m_start and nothing could be typed in them.
void CTPConditionOrderConfirmDialog::okButtonClicked(bool)
{
    // A row whose text is no volume sends nothing it shows: the whole order waits for a volume.
    for (const CTPConditionOrderConfirmRowWidgets &row : qAsConst(m_rows)) {
        int volume = 0;
        if (!MRVTypedNumberBox::volume(row.volume, &volume)) {
            MRVMessageBox::critical(this, tr("输入参数"), tr("请输入正确的手数"));
            return;
        }
        // The same for a delay the row's timing uses.
        if (!OrderInsertTiming::hasSeconds(row.timing)) {
            MRVMessageBox::critical(this, tr("输入参数"), tr("请输入正确的延时秒数"));
            return;
        }
    }
    if (!m_info.accounts.isEmpty()) {
        // Lots of left-out accounts are not counted, so they cannot stand in for a missing volume
        // among the accounts that do go out.
        int goingOut = 0;
        for (int i = 0; i < m_info.accounts.size(); ++i) {
            if (m_info.accounts.at(i).goesOut)
                goingOut += rowValues(i).volume;
        }
        if (OrderInsertTiming::refuseWithoutVolume(this, goingOut))
            return;
        accountResults.clear();
        for (int i = 0; i < m_info.accounts.size(); ++i) {
            // Only goesOut decides who is skipped; an account with volume 0 still gets a result.
            if (!m_info.accounts.at(i).goesOut)
                continue;
            const RowValues values = rowValues(i);
            CTPConditionOrderConfirmAccountResult r;
            r.accountId = m_info.accounts.at(i).accountId;
            r.accountName = m_info.accounts.at(i).accountName;
            r.volume = values.volume;
            r.timingMode = values.timingMode;
            r.delaySeconds = values.seconds;
            accountResults.append(r);
        }
        // Reached only with a confirmed order, so timings changed in a dialog that is then
        // cancelled are not saved here.
        OrderInsertTiming::save(accountResults);
    }
    accept();
}

// Resets the timings in two parts: OrderInsertTiming::reset() gets the ids of all accounts but
// only the controls that exist, and the loop below zeroes the starting timings of the remaining
// rows, so makeRows() later builds them already reset. Volumes are not touched.
void CTPConditionOrderConfirmDialog::resetButtonClicked(bool)
{
    QStringList ids;
    for (const OrderConfirmAccountInfo &a : qAsConst(m_info.accounts))
        ids << a.accountId;
    QList<OrderInsertTiming::Controls> controls;
    for (const CTPConditionOrderConfirmRowWidgets &row : qAsConst(m_rows))
        controls.append(row.timing);
    OrderInsertTiming::reset(ids, controls);
    for (int i = m_rows.size(); i < m_start.size(); ++i) {
        m_start[i].timingMode = 0;
        m_start[i].seconds = 0;
    }
}
