#include "form/ordermainform.h"

#include "custom/mrvinstrumentidvalidator.h"
#include "custom/mrvmenurunner.h"
#include "custom/mrvquotepricedisplay.h"
#include "custom/mrvvolumeinputpopup.h"
#include "form/futuresrurezar.h"
#include "form/mrvmessagebox.h"
#include "manager/mrvaccountvolumelimits.h"
#include "manager/mrvtraderdatamanager.h"
#include "manager/mrvuserinstrumentmanager.h"
#include "manager/mrvusermanager.h"
#include "manager/mrvusersettingmanager.h"
#include "quote/mrvinstrumentquotefollower.h"
#include "quote/mrvinstrumentresolver.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "ui_ordermainform.h"
#include "util/mrvformtopmost.h"
#include "util/mrvstringutil.h"

#include <QCloseEvent>
#include <QCompleter>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <easylogging++.h>

namespace {

const char *const userInstrumentStatus = "userinstrumentstatus";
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

OrderMainForm::OrderMainForm(const QString &instrumentId, TimeCondOrderMainForm *timeCondForm, QWidget *parent)
    : QWidget(parent, Qt::WindowFlags())
    , ui(std::make_unique<Ui::OrderMainForm>())
    , m_timeCondForm(timeCondForm)
{
    ui->setupUi(this);
    setWindowFlags(Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setMouseTracking(true);

    m_volumePopup = new MRVVolumeInputPopup(this);
    m_volumePopup->setMinimumSize(120, 120);
    m_volumePopup->setMaximumSize(120, 120);
    m_volumePopup->hide();
    connect(m_volumePopup, &MRVVolumeInputPopup::volumeSelected, this,
            [this](int v) { ui->spnVolumeInput->setValue(v); });
    if (QLineEdit *edit = editorOf(ui->spnVolumeInput))
        edit->installEventFilter(this);
    installEventFilter(this);

    // The four order frames: a resting and a hover look each.
    for (MRVFrameEx *frame : {ui->frmBuyOuter, ui->frmSellOuter, ui->frmCloseOuter, ui->frmBackhandOuter})
        frame->useOrderFrameLook();
    connect(ui->btnLock, &QPushButton::clicked, this, [this](bool checked) { ui->edtInstrumentID->setEnabled(!checked); });

    m_userInstrumentMenu = new QMenu(ui->btnUserInstrument);
    connect(ui->btnUserInstrument, &QPushButton::clicked, this, &OrderMainForm::showUserInstrumentMenu);

    MRVUserManager *users = MRVUserManager::instance();
    m_loginType = users->getLoginType();
    connect(users, &MRVUserManager::signalCustomLogin, this,
            [this](SingleOrMultipleAccountLoginType t) { m_loginType = t; });
    connect(users, &MRVUserManager::signalCustomLogout, this,
            [this](SingleOrMultipleAccountLoginType) { m_loginType = loggedOut; });
    MRVUserInstrumentManager::instance()->addListener(this);

    // Taken once: an instrument announced later is never typed into this window.
    for (const MRVInstrumentModel &m : MRVQuoteInstrumentManager::getInstance()->getInstrumentModels())
        m_knownIds << m.m_instrumentID;
    m_knownIdSet = QSet<QString>(m_knownIds.cbegin(), m_knownIds.cend());
    auto *completer = new QCompleter(m_knownIds, ui->edtInstrumentID);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    ui->edtInstrumentID->setCompleter(completer);
    ui->edtInstrumentID->setValidator(new MRVInstrumentIDValidator(m_knownIds, this));
    connect(ui->edtInstrumentID, &QLineEdit::editingFinished, this, &OrderMainForm::typedInstrumentFinished);

    m_quote = new MRVInstrumentQuoteFollower(this);
    connect(m_quote, &MRVInstrumentQuoteFollower::quoteUpdated, this, &OrderMainForm::updateQuoteDisplay);
    connect(m_quote, &MRVInstrumentQuoteFollower::snapshotApplied, this, &OrderMainForm::snapshotApplied);
    MRVQuotePriceDisplay::Widgets widgets;
    widgets.maxPrice = ui->lblMaxPrice;
    widgets.minPrice = ui->lblMinPrice;
    widgets.buyPrice = ui->lblBuyPrice;
    widgets.sellPrice = ui->lblSellPrice;
    widgets.sellOne = ui->lblSellOne;
    widgets.sellOneVolume = ui->lblSellOneVol;
    widgets.buyOne = ui->lblBuyOne;
    widgets.buyOneVolume = ui->lblBuyOneVol;
    widgets.priceBox = ui->spnPriceInput;
    m_display = std::make_unique<MRVQuotePriceDisplay>(widgets);

    m_priceModeMenu = new QMenu(this);
    for (int mode = MRVQuotePriceDisplay::Queue; mode <= MRVQuotePriceDisplay::Over; ++mode) {
        QAction *action = m_priceModeMenu->addAction(MRVQuotePriceDisplay::priceModeText(mode));
        connect(action, &QAction::triggered, this, [this, mode] {
            m_display->setPriceMode(mode);
            updateQuoteDisplay();
        });
    }
    connect(ui->btnPriceInput, &QPushButton::clicked, this, [this] {
        const QRect g = ui->btnPriceInput->geometry();
        MRVMenuRunner::exec(m_priceModeMenu, mapToGlobal(QPoint(g.x() + g.width() / 2, g.y() - g.height() / 2)));
    });

    ui->spnVolumeInput->setRange(1, 10000);
    ui->spnVolumeInput->setValue(1);
    ui->spnPriceInput->setPriceProvider(this);
    ui->spnPriceInput->setRange(-1000000, 1000000);
    ui->spnPriceInput->setEnabled(false);
    // Queued, so that the handlers run after the box finished the edit and the deselection sticks.
    connect(ui->spnVolumeInput, &QSpinBox::textChanged, this, &OrderMainForm::volumeValueChanged,
            Qt::QueuedConnection);
    connect(ui->spnPriceInput, &QDoubleSpinBox::textChanged, this, &OrderMainForm::priceValueChanged,
            Qt::QueuedConnection);

    m_limits = new MRVAccountVolumeLimits(this);
    connect(m_limits, &MRVAccountVolumeLimits::marginRatesChanged, this, &OrderMainForm::updateOpenMaxVolume);
    m_limits->loadCheckedAccounts();
    updateVolumeTotal();

    connect(ui->frmBuyOuter, &MRVFrameEx::mouseClicked, this, &OrderMainForm::openLongOrderFrameClicked);
    connect(ui->frmSellOuter, &MRVFrameEx::mouseClicked, this, &OrderMainForm::openShortOrderFrameClicked);
    m_closeMenu = new QMenu(this);
    m_closeLongAction = m_closeMenu->addAction(tr("平多仓"));
    m_closeShortAction = m_closeMenu->addAction(tr("平空仓"));
    connect(ui->frmCloseOuter, &MRVFrameEx::mouseClicked, this, [this] {
        closeFrameClicked(m_closeMenu, ui->frmCloseOuter, &OrderMainForm::closeLongActionTriggered,
                          &OrderMainForm::closeShortActionTriggered, tr("平仓错误"), tr("选定合约没有可平仓位"));
    });
    connect(m_closeLongAction, &QAction::triggered, this, &OrderMainForm::closeLongActionTriggered);
    connect(m_closeShortAction, &QAction::triggered, this, &OrderMainForm::closeShortActionTriggered);
    m_backhandMenu = new QMenu(this);
    m_backhandLongAction = m_backhandMenu->addAction(tr("反手多仓"));
    m_backhandShortAction = m_backhandMenu->addAction(tr("反手空仓"));
    connect(ui->frmBackhandOuter, &MRVFrameEx::mouseClicked, this, [this] {
        closeFrameClicked(m_backhandMenu, ui->frmBackhandOuter, &OrderMainForm::backhandLongActionTriggered,
                          &OrderMainForm::backhandShortActionTriggered, tr("反手错误"), tr("选定合约没有可反手仓位"));
    });
    connect(m_backhandLongAction, &QAction::triggered, this, &OrderMainForm::backhandLongActionTriggered);
    connect(m_backhandShortAction, &QAction::triggered, this, &OrderMainForm::backhandShortActionTriggered);

    MRVTraderDataManager::getInstance()->addListener(this);

    if (!instrumentId.isEmpty() && m_knownIdSet.contains(instrumentId)) {
        ui->edtInstrumentID->setText(instrumentId);
        afterInstrumentSelected(instrumentId);
    }
    connect(ui->btnSelectUserInstrument, &QPushButton::clicked, this, &OrderMainForm::userInstrumentButtonClicked);
    connect(ui->fastOrderCheckBox, &QCheckBox::clicked, this, [this](bool checked) { m_confirmMode = checked ? 0 : 1; });
    updateUserInstrumentButton();
}

OrderMainForm::~OrderMainForm()
{
    MRVUserInstrumentManager::instance()->removeListener(this);
    deregistInstrument();
}

bool OrderMainForm::setCurrentInstrument(const QString &instrumentId)
{
    if (instrumentId.isEmpty())
        return false;
    if (!m_knownIdSet.contains(instrumentId)) {
        LOG(ERROR) << tr("设定的合约id不存在:%1").arg(instrumentId);
        return false;
    }
    ui->edtInstrumentID->setText(instrumentId);
    return afterInstrumentSelected(instrumentId);
}

void OrderMainForm::showForm()
{
    MRVTraderDataManager::getInstance()->addListener(this);
    m_limits->clearMarginRates();
    ui->spnVolumeInput->setValue(1);
    m_limits->loadCheckedAccounts();
    updateVolumeTotal();
    ui->tblOrder->clearContents();
    ui->tblOrder->setRowCount(0);
    if (m_instrument.m_instrumentID.isEmpty() && m_loginType != 0) {
        ui->btnSelectUserInstrument->setText(tr("添加自选"));
        ui->btnSelectUserInstrument->setEnabled(false);
        ui->btnSelectUserInstrument->setProperty(userInstrumentStatus, 0);
    }
    show();
    setWindowState(Qt::WindowNoState);
    raise();
}

void OrderMainForm::setMainWindow(FuturesRurezar *mainWindow)
{
    m_mainWindow = mainWindow;
}

bool OrderMainForm::isInstrumentLocked() const
{
    return !ui->edtInstrumentID->isEnabled();
}

void OrderMainForm::setInstrumentLocked(bool locked)
{
    ui->btnLock->setChecked(locked);
    ui->edtInstrumentID->setEnabled(!locked);
}

int OrderMainForm::priceMode() const
{
    return m_display->priceMode();
}

bool OrderMainForm::isQuotePending() const
{
    return m_quote->isQuotePending();
}

bool OrderMainForm::afterInstrumentSelected(const QString &instrumentId)
{
    if (instrumentId == m_instrument.m_instrumentID)
        return true;
    const MRVInstrumentResolution r = MRVInstrumentResolver::resolve(instrumentId);
    if (!r.ok) {
        // Nothing of a refused id is kept: the field shows the instrument orders still go to.
        MRVMessageBox::critical(this, r.refusalTitle, r.refusalText);
        ui->edtInstrumentID->setText(m_instrument.m_instrumentID);
        return false;
    }
    m_instrument = r.instrument;
    m_product = r.product;
    m_combination = r.isCombination();
    m_legProducts = r.legProducts;
    m_legInstruments = r.legInstruments;
    m_limits->setInstrument(m_instrument.m_instrumentID, m_combination);
    m_display->setProduct(m_product, m_combination);

    updateUserInstrumentButton();
    ui->lblProductDetail->setText(r.description());
    ui->spnPriceInput->setEnabled(true);
    ui->spnPriceInput->setDecimals(m_product.m_priceDecimals);
    ui->spnPriceInput->setSingleStep(m_product.m_priceTick);
    ui->lblMaxPrice->setText(QObject::tr("——"));
    ui->lblMinPrice->setText(QObject::tr("——"));
    updateCloseMaxVolume();

    if (m_quote->quoteStatus() == MRVQuoteManager::QuoteManagerStatus_LongConnected)
        m_display->setPriceMode(MRVQuotePriceDisplay::Opponent);
    // The follower starts the new instrument's quote empty, connected or not.
    m_quote->follow(m_instrument.m_instrumentID);
    updateQuoteDisplay();
    updateOpenMaxVolume();
    return true;
}

void OrderMainForm::deregistInstrument()
{
    MRVTraderDataManager::getInstance()->removeListener(this);
    m_quote->stop();
    m_instrument = MRVInstrumentModel();
    m_product = MRVProductModel();
    m_limits->setInstrument(QString(), m_combination);
    ui->edtInstrumentID->clear();
}

void OrderMainForm::updateUserInstrumentButton()
{
    if (m_loginType != 0 && m_loginType != 1)
        return;
    QPushButton *button = ui->btnSelectUserInstrument;
    const QString id = m_instrument.m_instrumentID;
    if (id.isEmpty() || MRVStringUtil::isOptionInstrumentID(id)) {
        button->setEnabled(false);
        button->setText(QObject::tr("——"));
        button->setProperty(userInstrumentStatus, -1);
        return;
    }
    button->setEnabled(true);
    const bool favourite = MRVUserInstrumentManager::instance()->containsUserInstrument(id);
    button->setText(favourite ? tr("移除自选") : tr("添加自选"));
    button->setProperty(userInstrumentStatus, favourite ? 1 : 0);
}

void OrderMainForm::userInstrumentButtonClicked()
{
    const int status = ui->btnSelectUserInstrument->property(userInstrumentStatus).toInt();
    const QString id = m_instrument.m_instrumentID;
    if (status == 0 && !id.isEmpty())
        MRVUserInstrumentManager::instance()->addUserInstrument(id, 0);
    else if (status == 1)
        MRVUserInstrumentManager::instance()->removeUserInstrument(id);
}

void OrderMainForm::updateQuoteDisplay()
{
    const MRVInstrumentQuoteModel &quote = m_quote->lastQuote();
    m_display->showQuote(quote);
    if (!quote.m_instrumentCode.isEmpty())
        m_limits->queryMarginRates(quote.m_instrumentCode, TradeHedgeSpeculation);
}

void OrderMainForm::snapshotApplied()
{
    m_display->setPriceMode(MRVQuotePriceDisplay::Opponent);
    updateQuoteDisplay();
}

void OrderMainForm::updateOpenMaxVolume()
{
    bool ok = false;
    double price = ui->lblBuyPrice->text().toDouble(&ok);
    ui->lblBuyOpenMax->setText(MRVAccountVolumeLimits::limitText(m_limits->openMaximum(ok ? price : 0, TradeDirectionBuy)));
    price = ui->lblSellPrice->text().toDouble(&ok);
    ui->lblSellOpenMax->setText(
        MRVAccountVolumeLimits::limitText(m_limits->openMaximum(ok ? price : 0, TradeDirectionSell)));
}

void OrderMainForm::updateCloseMaxVolume()
{
    if (m_instrument.m_instrumentID.isEmpty())
        return;
    const QPair<int, int> closable = m_limits->closableVolumes();
    const QString longText = MRVAccountVolumeLimits::limitText(closable.first);
    const QString shortText = MRVAccountVolumeLimits::limitText(closable.second);
    ui->lblLongCloseMax->setText(longText);
    ui->lblLongBackhandMax->setText(longText);
    ui->lblShortCloseMax->setText(shortText);
    ui->lblShortBackhandMax->setText(shortText);
}

void OrderMainForm::updateVolumeTotal()
{
    ui->lblVolumeTotal->setText(
        MRVAccountVolumeLimits::totalVolumeText(m_limits->totalVolume(ui->spnVolumeInput->value())));
}

double OrderMainForm::getPriceByText(const QString &text, bool *ok)
{
    return m_display->getPriceByText(text, ok);
}

QString OrderMainForm::formatPrice(double value)
{
    return m_display->formatPrice(value);
}

void OrderMainForm::tradeChanged(MRVTraderDataManager::TraderData *, const QList<MRVTradeModel> &,
                                 MRVTraderDataManager::TradeChangeType)
{
    updateCloseMaxVolume();
}

void OrderMainForm::userInstrumentReloaded(MRVUserInstrumentManager *)
{
    updateUserInstrumentButton();
}

void OrderMainForm::userInstrumentAdded(QString, int)
{
    updateUserInstrumentButton();
}

void OrderMainForm::userInstrumentRemoved(QString)
{
    updateUserInstrumentButton();
}

void OrderMainForm::followSelection(const QString &instrumentId)
{
    if (!isVisible())
        return;
    setWindowState(Qt::WindowNoState);
    raise();
    followInstrument(instrumentId);
}

void OrderMainForm::followInstrument(const QString &instrumentId)
{
    if (isInstrumentLocked())
        return;
    if (instrumentId == m_instrument.m_instrumentID || !m_knownIdSet.contains(instrumentId))
        return;
    ui->edtInstrumentID->setText(instrumentId);
    ui->spnVolumeInput->setValue(1);
    afterInstrumentSelected(instrumentId);
}

void OrderMainForm::slotUpdateSelectedPosition(AccountDetailPosition::PositionTableData tableData)
{
    followSelection(tableData.m_instrumentID);
}

void OrderMainForm::slotUpdateSelectedOrder(AccountDetailOrder::OrderTableData tableData)
{
    followSelection(tableData.order.m_instrumentCode);
}

void OrderMainForm::slotUpdateSelectedTrade(AccountDetailTrade::TradeTableData tableData)
{
    followSelection(tableData.trade.m_instrumentCode);
}

void OrderMainForm::slotUpdateSelectedInstrument(MRVInstrumentModel im)
{
    followSelection(im.m_instrumentID);
}

void OrderMainForm::slotUpdateSelectedUserInstrument(MRVInstrumentModel im)
{
    followSelection(im.m_instrumentID);
}

void OrderMainForm::slotInstrumentDoubleClicked(MRVInstrumentModel model, signed char, int)
{
    followSelection(model.m_instrumentID);
}

void OrderMainForm::slotOptionDoubleClicked(MRVOptionInstrumentModel model, int)
{
    followSelection(model.m_instrumentID);
}

void OrderMainForm::userInstrumentMenuItemTriggered(bool)
{
    if (auto *action = qobject_cast<QAction *>(sender()))
        followInstrument(action->data().toString());
}

void OrderMainForm::showUserInstrumentMenu()
{
    QStringList ids;
    for (const MRVUserInstrumentManager::UserInstrument &f : MRVUserInstrumentManager::instance()->getUserInstruments())
        ids << f.instrumentId;
    MRVMenuRunner::execPool(m_userInstrumentMenu, m_userInstrumentActions, ids, [this] {
        auto *action = new QAction(this);
        connect(action, &QAction::triggered, this, &OrderMainForm::userInstrumentMenuItemTriggered);
        return action;
    }, QCursor::pos());
}

void OrderMainForm::closeFrameClicked(QMenu *menu, QWidget *frame, void (OrderMainForm::*onLong)(bool),
                                      void (OrderMainForm::*onShort)(bool), const QString &title,
                                      const QString &text)
{
    const QPair<int, int> closable = m_limits->closableVolumes();
    if (m_instrument.m_instrumentID.isEmpty()) {
        MRVMessageBox::critical(this, tr("合约错误"), tr("尚未选定合约"));
        return;
    }
    const bool longs = closable.first >= 1;
    const bool shorts = closable.second >= 1;
    if (longs && !shorts) {
        (this->*onLong)(false);
    } else if (!longs && shorts) {
        (this->*onShort)(false);
    } else if (!longs && !shorts) {
        MRVMessageBox::critical(this, title, text);
    } else {
        for (QAction *action : menu->actions())
            action->setEnabled(true);
        const QRect g = frame->geometry();
        MRVMenuRunner::exec(menu, mapToGlobal(QPoint(g.x() + g.width() / 2, g.y() + g.height() / 2)));
    }
}

void OrderMainForm::typedInstrumentFinished()
{
    const QString text = ui->edtInstrumentID->text();
    if (m_knownIdSet.contains(text))
        afterInstrumentSelected(text);
    else
        MRVMessageBox::information(this, tr("合约输入错误"), tr("输入的合约不存在"));
}

void OrderMainForm::priceValueChanged(QString content)
{
    if (QLineEdit *edit = editorOf(ui->spnPriceInput))
        edit->deselect();
    m_display->applyManualPrice(content);
}

void OrderMainForm::volumeValueChanged(QString content)
{
    Q_UNUSED(content)
    if (QLineEdit *edit = editorOf(ui->spnVolumeInput))
        edit->deselect();
    updateVolumeTotal();
}

// Sending and closing orders come with the order table; until then the handlers record the call.
void OrderMainForm::openLongOrderFrameClicked(QMouseEvent *)
{
    recordCall(QStringLiteral("openLongOrderFrameClicked"));
}

void OrderMainForm::openShortOrderFrameClicked(QMouseEvent *)
{
    recordCall(QStringLiteral("openShortOrderFrameClicked"));
}

void OrderMainForm::closeLongActionTriggered(bool)
{
    recordCall(QStringLiteral("closeLongActionTriggered"));
}

void OrderMainForm::closeShortActionTriggered(bool)
{
    recordCall(QStringLiteral("closeShortActionTriggered"));
}

void OrderMainForm::backhandLongActionTriggered(bool)
{
    recordCall(QStringLiteral("backhandLongActionTriggered"));
}

void OrderMainForm::backhandShortActionTriggered(bool)
{
    recordCall(QStringLiteral("backhandShortActionTriggered"));
}

bool OrderMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::MouseMove) {
        m_volumePopup->hide();
    } else if (event->type() == QEvent::MouseButtonRelease && qobject_cast<QLineEdit *>(watched)
               && qobject_cast<QSpinBox *>(watched->parent())) {
        m_volumePopup->showBelow(ui->spnVolumeInput);
    }
    return QWidget::eventFilter(watched, event);
}

void OrderMainForm::closeEvent(QCloseEvent *event)
{
    m_lastInstrument = m_instrument;
    deregistInstrument();
    if (MRVUserSettingManager::instance()->isWindowStayOnTop())
        setOrderFormTopMost(m_mainWindow, this, 0, false);
    hide();
    event->ignore();
}
