#include "form/timecondorder/updatetimerangecondorderdialog.h"

#include "custom/mrvplainlabels.h"
#include "custom/mrventerbutton.h"
#include "custom/loadingwidget.h"
#include "custom/mrvinstrumentidvalidator.h"
#include "custom/mrvdoublespinboxpriceex.h"
#include "custom/mrvtypednumberbox.h"
#include "custom/mrvmenurunner.h"
#include "custom/mrvquotepricedisplay.h"
#include "form/condition/conditionforminputs.h"
#include "custom/mrvmessagebox.h"
#include "form/timecondorder/timecondpricetext.h"
#include "form/timecondorder/timecondruleflows.h"
#include "manager/mrvorderfanout.h"
#include "service/mrvusermanager.h"
#include "quote/mrvinstrumentquotefollower.h"
#include "quote/mrvinstrumentresolver.h"
#include "quote/mrvquoteexchangemanager.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "ui_updatetimerangecondorderdialog.h"
#include "rest/mrvhttpresulttext.h"
#include "rest/mrvhttptimecondorder.h"
#include "util/mrvstringutil.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QMenu>
#include <algorithm>

namespace {

constexpr double noOrderPrice = -100000000.0;

} // namespace

UpdateTimeRangeCondOrderDialog::UpdateTimeRangeCondOrderDialog(const MRVTimeCondOrderRule &rule, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::UpdateTimeRangeCondOrderDialogClass>())
    , m_rule(rule)
{
    ui->setupUi(this);
    MRVPlainLabels::apply(this);
    MRVEnterButton::install(this, ui->ptnOk);
    for (MRVFrameEx *frame : {ui->frmBuyOuter, ui->frmSellOuter})
        frame->useOrderFrameLook();
    connect(ui->frmBuyOuter, &MRVFrameEx::mouseClicked, this, &UpdateTimeRangeCondOrderDialog::openLongOrderFrameClicked);
    connect(ui->frmSellOuter, &MRVFrameEx::mouseClicked, this,
            &UpdateTimeRangeCondOrderDialog::openShortOrderFrameClicked);

    m_follower = new MRVInstrumentQuoteFollower(this);
    connect(m_follower, &MRVInstrumentQuoteFollower::quoteUpdated, this, &UpdateTimeRangeCondOrderDialog::refreshQuoteDisplay);
    connect(m_follower, &MRVInstrumentQuoteFollower::snapshotApplied, this,
            &UpdateTimeRangeCondOrderDialog::refreshQuoteDisplay);
    MRVQuotePriceDisplay::Widgets shown;
    shown.maxPrice = ui->lblMaxPrice;
    shown.minPrice = ui->lblMinPrice;
    shown.buyPrice = ui->lblBuyPrice;
    shown.sellPrice = ui->lblSellPrice;
    shown.sellOne = ui->lblSellOne;
    shown.sellOneVolume = ui->lblSellOneVol;
    shown.buyOne = ui->lblBuyOne;
    shown.buyOneVolume = ui->lblBuyOneVol;
    shown.priceBox = ui->spnPriceInput;
    m_display = std::make_unique<MRVQuotePriceDisplay>(shown);
    m_display->setCombinationBlankAsZero(false);
    connect(ui->ptnOk, &QPushButton::clicked, this, &UpdateTimeRangeCondOrderDialog::okButtonClicked);

    m_priceModeMenu = new QMenu(this);
    for (int mode = ConditionFormInputs::Opponent; mode <= ConditionFormInputs::Over; ++mode) {
        QAction *action = m_priceModeMenu->addAction(ConditionFormInputs::priceModeText(mode));
        connect(action, &QAction::triggered, this, [this, mode] {
            setPriceMode(mode);
            refreshQuoteDisplay();
        });
    }
    connect(ui->btnPriceInput, &QPushButton::clicked, this,
            [this] { MRVMenuRunner::execAbove(m_priceModeMenu, ui->btnPriceInput, this); });
    ui->spnPriceInput->setPriceProvider(this);
    ui->spnPriceInput->setRange(-1000000, 1000000);
    ui->spnPriceInput->setEnabled(false);
    ui->spnPriceInput->connectTypedText(this, [this](const QString &text) { priceValueChanged(text); });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::close);
    QStringList ids;
    for (const MRVInstrumentModel &m : MRVQuoteInstrumentManager::getInstance()->getInstrumentModelsWithoutOption())
        ids << m.m_instrumentID;
    MRVInstrumentIDValidator::Window entry;
    entry.boxParent = this;
    entry.current = [this] { return m_instrument.m_instrumentID; };
    entry.take = [this](const QString &id) { afterInstrumentSelected(id); };
    MRVInstrumentIDValidator::installOn(ui->edtInstrumentID, ids, entry);
    // The box holds the rule's volume as its value, so editing or stepping never loses it.
    ui->spnVolumeInput->setRange(1, std::max(1000, m_rule.volume));
    MRVTypedNumberBox::install(ui->spnVolumeInput, MRVTypedNumberBox::Volume);
    setPriceMode(ConditionFormInputs::Opponent);

    if (m_rule.instrumentId.isEmpty())
        return;
    const MRVInstrumentResolution r = MRVInstrumentResolver::resolve(m_rule.instrumentId);
    if (!r.ok) {
        // The rule's instrument, volume and price stay unapplied; the rest of the set-up is done.
        MRVMessageBox::critical(this, r.refusalTitle, r.refusalText);
        return;
    }
    ui->edtInstrumentID->setText(r.instrument.m_instrumentID);
    ui->spnVolumeInput->setValue(m_rule.volume);
    afterInstrumentSelected(r.instrument.m_instrumentID);
    if (m_rule.priceOrderMode >= ConditionFormInputs::Opponent && m_rule.priceOrderMode <= ConditionFormInputs::Over) {
        setPriceMode(m_rule.priceOrderMode);
        refreshQuoteDisplay();
    } else if (m_rule.priceOrderMode == ConditionFormInputs::Typed) {
        // The box shows the price with two decimals and both frames show it from the start; the
        // box's own text signals, which would write its formatted value, stay out of it.
        // A price finer than the box's decimals is shown and kept whole.
        const QSignalBlocker quiet(ui->spnPriceInput);
        const int decimals = TimeCondPriceText::decimalsOf(m_rule.customOrderPrice);
        if (decimals > ui->spnPriceInput->decimals())
            ui->spnPriceInput->setDecimals(decimals);
        ui->spnPriceInput->setValue(m_rule.customOrderPrice);
        const QString text = QString::number(ui->spnPriceInput->value(), 'f', qMax(2, decimals));
        if (QLineEdit *edit = ui->spnPriceInput->findChild<QLineEdit *>())
            edit->setText(text);
        m_display->applyManualPrice(text);
    }
}

UpdateTimeRangeCondOrderDialog::~UpdateTimeRangeCondOrderDialog()
{
    ui->spnPriceInput->detachOwner(this, this);
}

int UpdateTimeRangeCondOrderDialog::priceMode() const
{
    return ConditionFormInputs::formModeOf(m_display->priceMode());
}

void UpdateTimeRangeCondOrderDialog::setPriceMode(int mode)
{
    m_display->setPriceMode(ConditionFormInputs::displayModeOf(mode));
}

MRVInstrumentQuoteModel UpdateTimeRangeCondOrderDialog::quote() const
{
    return ConditionFormInputs::shownQuote(m_follower);
}

void UpdateTimeRangeCondOrderDialog::afterInstrumentSelected(const QString &instrumentId)
{
    const MRVInstrumentResolution r = MRVInstrumentResolver::resolve(instrumentId);
    if (!r.ok) {
        MRVMessageBox::critical(this, r.refusalTitle, r.refusalText);
        return;
    }
    m_instrument = r.instrument;
    m_product = r.product;
    m_display->setProduct(m_product, r.isCombination());
    const QString exchange = MRVQuoteExchangeManager::getInstance()->getExchange(m_product.m_exchangeID).exchangeName;
    ui->lblProductDetail->setText(tr("%1,   倍率%2,  %3")
                                      .arg(m_product.m_productName, QString::number(m_instrument.m_volumeMultiple),
                                           exchange));
    ui->lblMaxPrice->setText(tr("——"));
    ui->lblMinPrice->setText(tr("——"));
    m_follower->follow(instrumentId);
    refreshQuoteDisplay();
}

void UpdateTimeRangeCondOrderDialog::deregistInstrument()
{
    m_follower->stop();
    m_instrument = MRVInstrumentModel();
    m_product = MRVProductModel();
    ui->edtInstrumentID->clear();
}

void UpdateTimeRangeCondOrderDialog::refreshQuoteDisplay()
{
    m_display->showQuote(quote());
}

double UpdateTimeRangeCondOrderDialog::getPriceByText(const QString &text, bool *ok)
{
    return m_display->getPriceByText(text, ok);
}

QString UpdateTimeRangeCondOrderDialog::formatPrice(double value)
{
    // A stored price finer than the product's tick keeps its decimals when the box rewrites it.
    const QString finer = TimeCondPriceText::finerText(value, m_product);
    return finer.isEmpty() ? m_display->formatPrice(value) : finer;
}

void UpdateTimeRangeCondOrderDialog::openLongOrderFrameClicked(QMouseEvent *)
{
    m_rule.tradeDirection = 0;
    m_rule.tradeOffset = 0;
}

void UpdateTimeRangeCondOrderDialog::openShortOrderFrameClicked(QMouseEvent *)
{
    m_rule.tradeDirection = 1;
    m_rule.tradeOffset = 0;
}

void UpdateTimeRangeCondOrderDialog::priceValueChanged(QString content)
{
    m_display->applyManualPrice(content);
}

void UpdateTimeRangeCondOrderDialog::okButtonClicked(bool)
{
    // The stored rule is the edited one but for what this dialog changes: its trigger, validity
    // and timing go back as they were, its server state as the server holds it.
    MRVTimeCondOrderRule rule = m_rule;
    if (ui->edtInstrumentID->text().trimmed().isEmpty()) {
        MRVMessageBox::critical(tr("输入参数"), tr("请输入合约"));
        return;
    }
    // The rule names the instrument the dialog follows; a text typed since is taken or refused
    // first, and the user sees the result before saving.
    if (!MRVInstrumentIDValidator::fieldIsCurrent(ui->edtInstrumentID))
        return;
    rule.instrumentId = m_instrument.m_instrumentID;
    if (rule.instrumentId.isEmpty()) {
        MRVMessageBox::critical(tr("输入参数"), tr("请输入合约"));
        return;
    }
    const MRVInstrumentResolution r = MRVInstrumentResolver::resolve(rule.instrumentId);
    if (!r.ok) {
        MRVMessageBox::critical(tr("合约输入错误"), tr("输入的合约不存在"));
        return;
    }
    rule.productId = r.instrument.m_productID.isEmpty() ? r.product.m_productID : r.instrument.m_productID;
    rule.volume = MRVTypedNumberBox::volume(ui->spnVolumeInput);
    if (rule.volume == 0) {
        MRVMessageBox::critical(tr("输入参数"), tr("请输入正确的手数"));
        return;
    }
    rule.priceOrderMode = priceMode();
    rule.customOrderPrice = noOrderPrice;
    if (rule.priceOrderMode == ConditionFormInputs::Typed) {
        // The number the box shows, not its value clamped to the range; a spread's price may be 0
        // or below, a plain instrument's must be a price; either on the instrument's grid.
        double price = 0;
        if (!ui->spnPriceInput->typedNumber(&price)
            || !MRVOrderFanOut::isTypedPriceValid(r, price)) {
            MRVMessageBox::critical(tr("下单价格错误"), tr("请输入正确的下单价格"));
            return;
        }
        rule.customOrderPrice = price;
    }

    LoadingGuard loading(this);
    // The rule was copied from the cache: its valid, triggered and overdue go back as the server
    // holds them now, so a rule the server ended or fired since is not armed again.
    const QString refusal = TimeCondRuleFlows::takeServerState(&rule, true);
    if (!refusal.isEmpty()) {
        loading.close();
        MRVMessageBox::critical(tr("修改错误"), refusal);
        return;
    }
    const MRVHttpTimeCondOrderRuleResult result =
        MRVHttpTimeCondOrder::updateTimeRangeCondOrderRule(rule, MRVUserManager::instance()->getToken());
    loading.close();
    if (!result.isSuccess()) {
        MRVMessageBox::critical(tr("修改错误"), MRVHttpResultText::failureText(result));
        return;
    }
    updateRuleResult = result;
    accept();
}

void UpdateTimeRangeCondOrderDialog::closeEvent(QCloseEvent *event)
{
    // Cancel and the window's close button forget the instrument; the dialog ends rejected.
    deregistInstrument();
    event->ignore();
    reject();
}

void UpdateTimeRangeCondOrderDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The price box wrote its value over its text when it was shown: the mode's word goes back.
    if (!m_instrument.m_instrumentID.isEmpty())
        refreshQuoteDisplay();
}

void UpdateTimeRangeCondOrderDialog::done(int result)
{
    // However the dialog ends, the instrument's subscription goes back.
    m_follower->stop();
    QDialog::done(result);
}
