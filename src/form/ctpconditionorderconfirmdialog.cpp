/*
 * Puts a conditional order into words, lists one editable line per account and hands back what the
 * user settled on. confirm() is the whole path: it fills a dialog through
 * setConditionOrderConfirmInfo, runs it through run(), and copies accountResults out if the answer
 * was Accepted. m_info and m_rows are filled together and matched by index, so the OK and reset
 * handlers depend on the fill having come first.
 */
#include "form/ctpconditionorderconfirmdialog.h"

#include "ui_ctpconditionorderconfirmdialog.h"
#include "util/mrvstringutil.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Function-local static, so it exists from its first use on; the reference lets setRunner replace
// what run() later reads.
CTPConditionOrderConfirmDialog::Runner &runner()
{
    static CTPConditionOrderConfirmDialog::Runner r;
    return r;
}

// The font comes in by value, so the size changes on a copy and the widget's family and weight
// carry over.
QFont withPointSize(QFont font, int size)
{
    font.setPointSize(size);
    return font;
}

} // namespace

void CTPConditionOrderConfirmDialog::setRunner(Runner r)
{
    runner() = std::move(r);
}

bool CTPConditionOrderConfirmDialog::confirm(QWidget *parent, const CTPConditionOrderConfirmInfo &info,
                                             QList<CTPConditionOrderConfirmAccountResult> *rows)
{
    CTPConditionOrderConfirmDialog dialog(parent);
    dialog.setConditionOrderConfirmInfo(info);
    // A cancelled dialog leaves the caller's list untouched. On acceptance rows is dereferenced,
    // so it must point to a list.
    if (dialog.run() != QDialog::Accepted)
        return false;
    *rows = dialog.accountResults;
    return true;
}

// An empty std::function tests false, which is how exec() stays the default until setRunner has
// been called.
int CTPConditionOrderConfirmDialog::run()
{
    return runner() ? runner()(this) : exec();
}

CTPConditionOrderConfirmDialog::CTPConditionOrderConfirmDialog(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::CTPConditionOrderConfirmDialog>())
{
    // Creates the buttons, so it has to come before the connects below.
    ui->setupUi(this);
    connect(ui->okButton, &QPushButton::clicked, this, &CTPConditionOrderConfirmDialog::okButtonClicked);
    connect(ui->btnResetOrderOption, &QPushButton::clicked, this, &CTPConditionOrderConfirmDialog::resetButtonClicked);
    connect(ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here, where the ui header is included: the unique_ptr needs the complete Ui class to
// delete it, and the dialog's header only declares it.
CTPConditionOrderConfirmDialog::~CTPConditionOrderConfirmDialog() = default;

int CTPConditionOrderConfirmDialog::priceDecimals(const CTPConditionOrderConfirmInfo &info)
{
    return info.product.m_productID.isEmpty() ? 3 : info.product.m_priceDecimals;
}

QString CTPConditionOrderConfirmDialog::triggerText(const CTPConditionOrderConfirmInfo &info)
{
    QString word;
    // A mode outside these four leaves the word empty, so the instrument and the price stand with
    // no comparison between them.
    switch (info.triggerMode) {
    case ConditionTriggerGreater: word = tr("大于"); break;
    case ConditionTriggerLess: word = tr("小于"); break;
    case ConditionTriggerGreaterEqual: word = tr("大于等于"); break;
    case ConditionTriggerLessEqual: word = tr("小于等于"); break;
    default: break;
    }
    return info.instrumentId + tr("价格") + word + MRVStringUtil::formatDouble(info.triggerPrice, priceDecimals(info));
}

QString CTPConditionOrderConfirmDialog::operationText(const CTPConditionOrderConfirmInfo &info)
{
    // Direction 0 reads as a buy, any other value as a sell.
    const QString side = info.direction == 0 ? tr("买入") : tr("卖出");
    // An offset that is neither open nor close gives an empty text, which still takes its place in
    // the joined line and shows as two commas in a row.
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

void CTPConditionOrderConfirmDialog::setConditionOrderConfirmInfo(const CTPConditionOrderConfirmInfo &info)
{
    // Meant for one call per dialog: the lines are appended to m_rows, and a widget takes a single
    // layout.
    m_info = info;
    const OrderInsertTiming timings;
    ui->lblTriggerCondition->setText(triggerText(info));
    ui->lblTriggerOperation->setText(operationText(info));

    // Many rows: no repaint while they are built, one layout pass when they are placed.
    QWidget *contents = ui->scrollAreaWidgetContents;
    contents->setUpdatesEnabled(false);
    auto *rows = new QVBoxLayout;
    // Lines are made in the order of info.accounts, so m_rows.at(i) belongs to accounts.at(i);
    // okButtonClicked and resetButtonClicked rely on that.
    for (const OrderConfirmAccountInfo &a : info.accounts) {
        CTPConditionOrderConfirmRowWidgets row;
        auto *line = new QHBoxLayout;
        row.account = new QLabel(a.accountName);
        row.account->setFont(withPointSize(row.account->font(), 10));
        row.account->setFixedWidth(100);
        line->addWidget(row.account);

        row.volume = new QSpinBox;
        row.volume->setFont(withPointSize(row.volume->font(), 10));
        // Must precede setValue, which clamps to the current range: under the spin box's default
        // maximum of 99 a volume of 150 would become 99. With this range 150 stays and 1500
        // becomes 1000.
        row.volume->setRange(0, 1000);
        row.volume->setSingleStep(1);
        row.volume->setAccelerated(true);
        row.volume->setFixedWidth(100);
        row.volume->setValue(a.volume);
        // Connected after setValue, so filling a line does not recount the total; the call at the
        // end does it once.
        connect(row.volume, QOverload<int>::of(&QSpinBox::valueChanged), this,
                &CTPConditionOrderConfirmDialog::updateTotalVolume);
        line->addWidget(row.volume);
        line->addStretch(1);

        row.timing = timings.makeControls(a.accountId, 10);
        line->addWidget(row.timing.timing);
        line->addWidget(row.timing.seconds);

        row.unit = new QLabel(tr("秒"));
        row.unit->setFont(withPointSize(row.unit->font(), 10));
        row.unit->setFixedWidth(30);
        line->addWidget(row.unit);
        rows->addLayout(line);
        m_rows.append(row);
    }
    rows->addStretch(1);
    // Installing the layout gives the widgets, parentless until now, to contents, which then owns
    // them.
    contents->setLayout(rows);
    contents->setUpdatesEnabled(true);
    updateTotalVolume();
}

void CTPConditionOrderConfirmDialog::updateTotalVolume()
{
    int total = 0;
    for (const CTPConditionOrderConfirmRowWidgets &row : qAsConst(m_rows))
        total += row.volume->value();
    ui->lblOrderVolumeTotal->setText(tr("共%1手").arg(total));
}

void CTPConditionOrderConfirmDialog::okButtonClicked(bool)
{
    // Without accounts there is nothing to collect or remember, and OK just accepts.
    if (!m_info.accounts.isEmpty()) {
        accountResults.clear();
        for (int i = 0; i < m_info.accounts.size() && i < m_rows.size(); ++i) {
            const CTPConditionOrderConfirmRowWidgets &row = m_rows.at(i);
            CTPConditionOrderConfirmAccountResult r;
            r.accountId = m_info.accounts.at(i).accountId;
            r.accountName = m_info.accounts.at(i).accountName;
            r.volume = row.volume->value();
            r.timingMode = OrderInsertTiming::timingMode(row.timing);
            r.delaySeconds = OrderInsertTiming::seconds(row.timing);
            accountResults.append(r);
        }
        // Saved before accept(), and only on this path, so cancelling remembers no timing.
        OrderInsertTiming::save(accountResults);
    }
    accept();
}

void CTPConditionOrderConfirmDialog::resetButtonClicked(bool)
{
    // ids and controls are built in the same order, so that an index means the same account in
    // both.
    QStringList ids;
    for (const OrderConfirmAccountInfo &a : qAsConst(m_info.accounts))
        ids << a.accountId;
    QList<OrderInsertTiming::Controls> controls;
    for (const CTPConditionOrderConfirmRowWidgets &row : qAsConst(m_rows))
        controls.append(row.timing);
    OrderInsertTiming::reset(ids, controls);
}
