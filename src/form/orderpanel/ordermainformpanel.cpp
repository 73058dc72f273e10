#include "form/orderpanel/ordermainformpanel.h"

#include "custom/mrvinstrumentidvalidator.h"
#include "custom/mrvmenurunner.h"
#include "custom/mrvquotepricedisplay.h"
#include "custom/mrvuserinstrumentcontrols.h"
#include "custom/mrvvolumeinputpopup.h"
#include "form/mrvmessagebox.h"
#include "form/timecondorder/timecondordersettingdetaildialog.h"
#include "manager/mrvaccountvolumelimits.h"
#include "manager/mrvtraderdatamanager.h"
#include "manager/mrvuserinstrumentmanager.h"
#include "manager/mrvusermanager.h"
#include "quote/mrvinstrumentquotefollower.h"
#include "quote/mrvinstrumentresolver.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "ui_ordermainformpanel.h"
#include "util/mrvstringutil.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QMenu>
#include <easylogging++.h>

namespace {

const char *const frameStyle = "#%1{border-radius:10px;border:3px solid rgb(100, 100, 230)}";
const char *const frameHoverStyle =
    "#%1{border-radius:10px;background-color: rgb(194, 206, 220);border:3px solid rgb(100, 100, 230)}";
const char *const conditionButtonStyle =
    "QPushButton{background-color: rgb(245, 245, 245);border:1px groove gray;border-radius:4px;padding:1px 4px;"
    "border-style: outset;}QPushButton:hover{ background-color:rgb(229, 241, 251); color: black; }"
    "QPushButton:pressed{ background-color:rgb(204, 228, 247); border - style: inset; }";
constexpr int loggedOut = 2;

QLineEdit *editorOf(QWidget *spinBox)
{
    for (QObject *child : spinBox->children()) {
        if (auto *edit = qobject_cast<QLineEdit *>(child))
            return edit;
    }
    return nullptr;
}

} // namespace

OrderMainFormPanel::OrderMainFormPanel(const QString &instrumentId, QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::OrderMainFormPanelClass>())
{
    ui->setupUi(this);
    // Moves without a pressed button reach the filter, which hides the volume pop-up on them.
    setMouseTracking(true);

    m_volumeInputPopup = new MRVVolumeInputPopup(this);
    m_volumeInputPopup->setMinimumSize(120, 120);
    m_volumeInputPopup->setMaximumSize(120, 120);
    m_volumeInputPopup->hide();
    connect(m_volumeInputPopup, &MRVVolumeInputPopup::volumeSelected, this,
            [this](int v) { ui->spnVolumeInput->setValue(v); });
    if (QLineEdit *edit = editorOf(ui->spnVolumeInput))
        edit->installEventFilter(this);
    installEventFilter(this);
    m_maxVolumeLabels = {ui->lblBuyOpenMax,      ui->lblSellOpenMax,      ui->lblLongCloseMax,
                         ui->lblShortCloseMax,   ui->lblLongBackhandMax,  ui->lblShortBackhandMax};
    for (QLabel *label : qAsConst(m_maxVolumeLabels))
        label->installEventFilter(this);

    for (MRVFrameEx *frame : {ui->frmBuyOuter, ui->frmSellOuter, ui->frmCloseOuter, ui->frmBackhandOuter}) {
        const QString name = frame->objectName();
        frame->setStyleSheet(QString::fromLatin1(frameStyle).arg(name));
        connect(frame, &MRVFrameEx::mouseEntered, this,
                [frame, name] { frame->setStyleSheet(QString::fromLatin1(frameHoverStyle).arg(name)); });
        connect(frame, &MRVFrameEx::mouseLeaved, this,
                [frame, name] { frame->setStyleSheet(QString::fromLatin1(frameStyle).arg(name)); });
    }
    connect(ui->btnLock, &QPushButton::clicked, this, [this](bool checked) { ui->edtInstrumentID->setEnabled(!checked); });

    m_userInstrumentControls = std::make_unique<MRVUserInstrumentControls>(
        ui->btnSelectUserInstrument, ui->btnUserInstrument, this, [this](QAction *action) {
            connect(action, &QAction::triggered, this, &OrderMainFormPanel::userInstrumentMenuItemTriggered);
        });
    connect(ui->btnUserInstrument, &QPushButton::clicked, this, [this] { m_userInstrumentControls->showMenu(); });

    MRVUserManager *users = MRVUserManager::instance();
    m_loginType = users->getLoginType();
    connect(users, &MRVUserManager::signalCustomLogin, this, [this](SingleOrMultipleAccountLoginType t) {
        m_loginType = t;
        m_limits->loadCheckedAccounts();
    });
    connect(users, &MRVUserManager::signalCustomLogout, this,
            [this](SingleOrMultipleAccountLoginType) { m_loginType = loggedOut; });
    MRVUserInstrumentManager::instance()->addListener(this);

    // Taken once: an instrument the quote server announces later is not offered here.
    const QList<MRVInstrumentModel> instruments = MRVQuoteInstrumentManager::getInstance()->getInstrumentModels();
    m_instrumentIdList.reserve(instruments.size());
    for (const MRVInstrumentModel &m : instruments)
        m_instrumentIdList << m.m_instrumentID;
    m_instrumentIdSet = QSet<QString>(m_instrumentIdList.cbegin(), m_instrumentIdList.cend());
    MRVInstrumentIDValidator::installOn(ui->edtInstrumentID, m_instrumentIdList);
    connect(ui->edtInstrumentID, &QLineEdit::editingFinished, this, &OrderMainFormPanel::typedInstrumentFinished);

    // The quote side: subscription, snapshot with its backup, the connection's state and pushes.
    m_quote = new MRVInstrumentQuoteFollower(this);
    connect(m_quote, &MRVInstrumentQuoteFollower::quoteUpdated, this, &OrderMainFormPanel::updateQuoteDisplay);
    connect(m_quote, &MRVInstrumentQuoteFollower::snapshotApplied, this, &OrderMainFormPanel::snapshotApplied);
    m_display = std::make_unique<MRVQuotePriceDisplay>(MRVQuotePriceDisplay::widgetsOf(ui.get()));

    m_priceModeMenu = new QMenu(this);
    for (int mode = MRVQuotePriceDisplay::Queue; mode <= MRVQuotePriceDisplay::Over; ++mode) {
        QAction *action = m_priceModeMenu->addAction(MRVQuotePriceDisplay::priceModeText(mode));
        connect(action, &QAction::triggered, this, [this, mode] {
            m_display->setPriceMode(mode);
            updateQuoteDisplay();
        });
    }
    connect(ui->btnPriceInput, &QPushButton::clicked, this,
            [this] { MRVMenuRunner::execAbove(m_priceModeMenu, ui->btnPriceInput, this); });

    ui->spnVolumeInput->setRange(1, 100000);
    ui->spnVolumeInput->setValue(1);
    ui->spnPriceInput->setPriceProvider(this);
    ui->spnPriceInput->setRange(-1000000.0, 1000000.0);
    ui->spnPriceInput->setEnabled(false);
    // Queued, so that the handlers run after the box finished the edit and the deselection sticks.
    connect(ui->spnVolumeInput, &QSpinBox::textChanged, this, &OrderMainFormPanel::volumeValueChanged,
            Qt::QueuedConnection);
    connect(ui->spnPriceInput, &QDoubleSpinBox::textChanged, this, &OrderMainFormPanel::priceValueChanged,
            Qt::QueuedConnection);

    // Accounts are kept as ids and found in the hub at each use.
    m_limits = new MRVAccountVolumeLimits(this);
    m_limits->loadCheckedAccounts();
    updateVolumeTotal();

    connect(ui->frmBuyOuter, &MRVFrameEx::mouseClicked, this, &OrderMainFormPanel::openLongOrderFrameClicked);
    connect(ui->frmSellOuter, &MRVFrameEx::mouseClicked, this, &OrderMainFormPanel::openShortOrderFrameClicked);
    m_closeMenu = new QMenu(this);
    m_closeLongAction = m_closeMenu->addAction(tr("平多仓"));
    m_closeShortAction = m_closeMenu->addAction(tr("平空仓"));
    connect(m_closeLongAction, &QAction::triggered, this, &OrderMainFormPanel::closeLongActionTriggered);
    connect(m_closeShortAction, &QAction::triggered, this, &OrderMainFormPanel::closeShortActionTriggered);
    m_backhandMenu = new QMenu(this);
    m_backhandLongAction = m_backhandMenu->addAction(tr("反手多仓"));
    m_backhandShortAction = m_backhandMenu->addAction(tr("反手空仓"));
    connect(m_backhandLongAction, &QAction::triggered, this, &OrderMainFormPanel::backhandLongActionTriggered);
    connect(m_backhandShortAction, &QAction::triggered, this, &OrderMainFormPanel::backhandShortActionTriggered);

    MRVTraderDataManager::getInstance()->addListener(this);

    if (!instrumentId.isEmpty() && m_instrumentIdSet.contains(instrumentId)) {
        ui->edtInstrumentID->setText(instrumentId);
        afterInstrumentSelected(instrumentId);
    }
    connect(ui->btnSelectUserInstrument, &QPushButton::clicked, this,
            [this] { m_userInstrumentControls->toggle(m_currentInstrument.m_instrumentID); });
    connect(ui->fastOrderCheckBox, &QCheckBox::clicked, this,
            [this] { m_confirmMode = ui->fastOrderCheckBox->isChecked() ? 0 : 1; });
    connect(ui->conditionBtn, &QPushButton::clicked, this, &OrderMainFormPanel::conditionButtonClicked);
    ui->conditionBtn->setStyleSheet(QString::fromLatin1(conditionButtonStyle));
    updateUserInstrumentStatus();
}

OrderMainFormPanel::~OrderMainFormPanel()
{
    MRVUserInstrumentManager::instance()->removeListener(this);
    deregistInstrument();
}

bool OrderMainFormPanel::setCurrentInstrument(const QString &instrumentId)
{
    if (instrumentId.isEmpty())
        return false;
    if (!m_instrumentIdSet.contains(instrumentId)) {
        LOG(ERROR) << tr("设定的合约id不存在:%1").arg(instrumentId);
        return false;
    }
    ui->edtInstrumentID->setText(instrumentId);
    return afterInstrumentSelected(instrumentId);
}

QMenu *OrderMainFormPanel::userInstrumentMenu() const
{
    return m_userInstrumentControls->menu();
}

int OrderMainFormPanel::priceMode() const
{
    return m_display->priceMode();
}

bool OrderMainFormPanel::isQuotePending() const
{
    return m_quote->isQuotePending();
}

bool OrderMainFormPanel::afterInstrumentSelected(const QString &instrumentId)
{
    if (instrumentId == m_currentInstrument.m_instrumentID)
        return true;
    const MRVInstrumentResolution r = MRVInstrumentResolver::resolve(instrumentId);
    if (!r.ok) {
        // Nothing of a refused id is kept: the edit shows the instrument orders still go to.
        MRVMessageBox::critical(this, r.refusalTitle, r.refusalText);
        ui->edtInstrumentID->setText(m_currentInstrument.m_instrumentID);
        return false;
    }
    m_currentInstrument = r.instrument;
    m_currentProduct = r.product;
    m_isCombination = r.isCombination();
    m_isOption = r.kind == MRVInstrumentResolution::Option;
    if (m_isCombination) {
        m_combinationProducts = r.legProducts;
        m_combinationInstruments = r.legInstruments;
    }
    m_limits->setInstrument(m_currentInstrument.m_instrumentID, m_isCombination);
    m_display->setProduct(m_currentProduct, m_isCombination);
    // A click on "账号" let go of the hub; trades must refresh the close maxima of this instrument.
    MRVTraderDataManager::getInstance()->addListener(this);

    updateUserInstrumentStatus();
    ui->lblProductDetail->setText(r.description());
    ui->spnPriceInput->setEnabled(true);
    ui->spnPriceInput->setDecimals(m_currentProduct.m_priceDecimals);
    ui->spnPriceInput->setSingleStep(m_currentProduct.m_priceTick);
    triggerCloseMaxVolumeUpdate();

    if (m_quote->quoteStatus() == MRVQuoteManager::QuoteManagerStatus_LongConnected)
        m_display->setPriceMode(MRVQuotePriceDisplay::Opponent);
    // The follower starts the new instrument's quote empty, connected or not, so the previous
    // instrument's prices are never shown for this one.
    m_quote->follow(m_currentInstrument.m_instrumentID);
    updateQuoteDisplay();
    return true;
}

void OrderMainFormPanel::deregistInstrument()
{
    MRVTraderDataManager::getInstance()->removeListener(this);
    m_quote->stop();
    m_currentInstrument = MRVInstrumentModel();
    m_currentProduct = MRVProductModel();
    m_limits->setInstrument(QString(), m_isCombination);
    ui->edtInstrumentID->clear();
}

void OrderMainFormPanel::updateUserInstrumentStatus()
{
    m_userInstrumentControls->updateStatus(m_currentInstrument.m_instrumentID, m_loginType);
}

void OrderMainFormPanel::typedInstrumentFinished()
{
    const QString text = ui->edtInstrumentID->text();
    if (m_instrumentIdSet.contains(text)) {
        afterInstrumentSelected(text);
        return;
    }
    MRVMessageBox::information(this, tr("合约输入错误"), tr("输入的合约不存在"));
    // As after a refused resolution, the edit shows the instrument orders go to.
    ui->edtInstrumentID->setText(m_currentInstrument.m_instrumentID);
}

void OrderMainFormPanel::followSelection(const QString &instrumentId)
{
    if (!isVisible())
        return;
    setWindowState(Qt::WindowNoState);
    raise();
    followInstrument(instrumentId);
}

void OrderMainFormPanel::followInstrument(const QString &instrumentId)
{
    if (!ui->edtInstrumentID->isEnabled())
        return;
    if (instrumentId == m_currentInstrument.m_instrumentID || !m_instrumentIdSet.contains(instrumentId))
        return;
    ui->edtInstrumentID->setText(instrumentId);
    ui->spnVolumeInput->setValue(1);
    afterInstrumentSelected(instrumentId);
}

void OrderMainFormPanel::updateQuoteDisplay()
{
    m_display->showQuote(m_quote->lastQuote());
}

void OrderMainFormPanel::snapshotApplied()
{
    m_display->setPriceMode(MRVQuotePriceDisplay::Opponent);
    updateQuoteDisplay();
}

void OrderMainFormPanel::updateVolumeTotal()
{
    ui->lblVolumeTotal->setText(
        MRVAccountVolumeLimits::totalVolumeText(m_limits->totalVolume(ui->spnVolumeInput->value())));
}

void OrderMainFormPanel::triggerCloseMaxVolumeUpdate()
{
    if (m_currentInstrument.m_instrumentID.isEmpty())
        return;
    const QPair<int, int> closable = m_limits->closableVolumes();
    const QString longText = MRVAccountVolumeLimits::limitText(closable.first);
    const QString shortText = MRVAccountVolumeLimits::limitText(closable.second);
    ui->lblLongCloseMax->setText(longText);
    ui->lblShortCloseMax->setText(shortText);
    ui->lblLongBackhandMax->setText(longText);
    ui->lblShortBackhandMax->setText(shortText);
}

void OrderMainFormPanel::conditionButtonClicked(bool)
{
    if (TimeCondOrderSettingDetailDialog::addRulesThroughEditor())
        emit signalRefreshTimeCondOrderLogRuleTable();
}

double OrderMainFormPanel::getPriceByText(const QString &text, bool *ok)
{
    return m_display->getPriceByText(text, ok);
}

QString OrderMainFormPanel::formatPrice(double value)
{
    return m_display->formatPrice(value);
}

void OrderMainFormPanel::tradeChanged(MRVTraderDataManager::TraderData *, const QList<MRVTradeModel> &,
                                      MRVTraderDataManager::TradeChangeType)
{
    triggerCloseMaxVolumeUpdate();
}

void OrderMainFormPanel::userInstrumentReloaded(MRVUserInstrumentManager *)
{
    updateUserInstrumentStatus();
}

void OrderMainFormPanel::userInstrumentAdded(QString, int)
{
    updateUserInstrumentStatus();
}

void OrderMainFormPanel::userInstrumentRemoved(QString)
{
    updateUserInstrumentStatus();
}

void OrderMainFormPanel::slotUpdateSelectedPosition(AccountDetailPosition::PositionTableData tableData)
{
    followSelection(tableData.m_instrumentID);
}

void OrderMainFormPanel::slotUpdateSelectedCombinationPosition(MRVInvestorCombinationPositionModel combinationPosition)
{
    followSelection(combinationPosition.instrumentId);
}

void OrderMainFormPanel::slotUpdateSelectedOrder(AccountDetailOrder::OrderTableData tableData)
{
    followSelection(tableData.order.m_instrumentCode);
}

void OrderMainFormPanel::slotUpdateSelectedTrade(AccountDetailTrade::TradeTableData tableData)
{
    followSelection(tableData.trade.m_instrumentCode);
}

void OrderMainFormPanel::slotUpdateSelectedInstrument(MRVInstrumentModel im)
{
    followSelection(im.m_instrumentID);
}

void OrderMainFormPanel::slotUpdateSelectedUserInstrument(MRVInstrumentModel im)
{
    followSelection(im.m_instrumentID);
}

void OrderMainFormPanel::slotInstrumentDoubleClicked(MRVInstrumentModel model, signed char, int)
{
    followSelection(model.m_instrumentID);
}

void OrderMainFormPanel::slotOptionDoubleClicked(MRVOptionInstrumentModel model, int)
{
    followSelection(model.m_instrumentID);
}

void OrderMainFormPanel::userInstrumentMenuItemTriggered(bool)
{
    if (auto *action = qobject_cast<QAction *>(sender()))
        followInstrument(action->data().toString());
}

void OrderMainFormPanel::slotOrderTabBarClicked(int index)
{
    if (index == 0) {
        deregistInstrument();
        m_limits->clearMarginRates();
    } else if (index == 1) {
        m_limits->loadCheckedAccounts();
    }
}

void OrderMainFormPanel::slotSubOrderTabBarClicked(int index)
{
    if (index == 1)
        deregistInstrument();
}

void OrderMainFormPanel::priceValueChanged(QString content)
{
    if (QLineEdit *edit = editorOf(ui->spnPriceInput))
        edit->deselect();
    m_display->applyManualPrice(content);
}

void OrderMainFormPanel::volumeValueChanged(QString content)
{
    Q_UNUSED(content)
    if (QLineEdit *edit = editorOf(ui->spnVolumeInput))
        edit->deselect();
    updateVolumeTotal();
}

// The frames trade once the panel sends orders; until then their handlers do nothing.
void OrderMainFormPanel::openLongOrderFrameClicked(QMouseEvent *) {}
void OrderMainFormPanel::openShortOrderFrameClicked(QMouseEvent *) {}
void OrderMainFormPanel::closeLongActionTriggered(bool) {}
void OrderMainFormPanel::closeShortActionTriggered(bool) {}
void OrderMainFormPanel::backhandLongActionTriggered(bool) {}
void OrderMainFormPanel::backhandShortActionTriggered(bool) {}

bool OrderMainFormPanel::eventFilter(QObject *watched, QEvent *event)
{
    const bool release = event->type() == QEvent::MouseButtonRelease;
    if (watched != this && release && qobject_cast<QLineEdit *>(watched)
        && qobject_cast<QSpinBox *>(watched->parent())) {
        m_volumeInputPopup->showBelow(ui->spnVolumeInput);
    } else if (watched == this && event->type() == QEvent::MouseMove) {
        m_volumeInputPopup->hide();
    }
    if (release) {
        if (auto *label = qobject_cast<QLabel *>(watched); label && m_maxVolumeLabels.contains(label)) {
            // "<=12" copies 12; "<=——" copies nothing.
            const QString text = label->text();
            const int equals = text.indexOf(QLatin1Char('='));
            bool ok = false;
            const int volume = text.mid(equals + 1).toInt(&ok);
            if (ok)
                ui->spnVolumeInput->setValue(volume);
        }
    }
    return false;
}

void OrderMainFormPanel::closeEvent(QCloseEvent *event)
{
    deregistInstrument();
    hide();
    event->ignore();
}
