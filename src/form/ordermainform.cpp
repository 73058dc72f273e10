/*
 * Runs an order entry window: a chosen instrument, its live quote, the open, close and reverse
 * frames, and a table of the orders sent from here. Every way of choosing an instrument ends in
 * afterInstrumentSelected, which passes it to the limits, the price display and the quote
 * follower. A click on a frame is checked and handed to m_fanOut, whose hook adds a table row;
 * later pushes find that row by account and custom number and update it. Closing only hides the
 * window and drops the instrument, and showForm starts it afresh.
 */
#include "form/ordermainform.h"

#include "custom/mrvinstrumentidvalidator.h"
#include "custom/mrvmenurunner.h"
#include "custom/mrvquotepricedisplay.h"
#include "custom/mrvtablesetup.h"
#include "custom/mrvuserinstrumentcontrols.h"
#include "custom/mrvvolumeinputpopup.h"
#include "form/futuresrurezar.h"
#include "form/mrvmessagebox.h"
#include "form/orderconfirmdialog.h"
#include "manager/mrvaccountvolumelimits.h"
#include "manager/mrvordergroupmanager.h"
#include "manager/mrvorderfanout.h"
#include "manager/mrvtraderdatamanager.h"
#include "manager/mrvuserinstrumentmanager.h"
#include "manager/mrvusermanager.h"
#include "manager/mrvusersettingmanager.h"
#include "quote/mrvinstrumentquotefollower.h"
#include "quote/mrvinstrumentresolver.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquoteproductmanager.h"
#include "ui_ordermainform.h"
#include "util/mrvformtopmost.h"
#include "util/mrvstringutil.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSet>
#include <QTableWidgetItem>
#include <QTimer>
#include <easylogging++.h>

namespace {

const char *const userInstrumentStatus = "userinstrumentstatus";
// The login type this window stores for itself on logout. It differs from 0, the value that
// showForm and orderError test for.
constexpr int loggedOut = 2;

// QAbstractSpinBox keeps its lineEdit() accessor protected, so the editor is searched for among
// the direct children. The result is null if there is none, which is why the callers test it.
QLineEdit *editorOf(QWidget *spinBox)
{
    for (QObject *child : spinBox->children()) {
        if (auto *edit = qobject_cast<QLineEdit *>(child))
            return edit;
    }
    return nullptr;
}

} // namespace

// The order of the steps matters: each helper object is created before the first signal, listener
// or call that uses it. The instrument passed in is selected near the end, because
// afterInstrumentSelected needs m_limits, m_display and m_quote.
OrderMainForm::OrderMainForm(const QString &instrumentId, TimeCondOrderMainForm *timeCondForm, QWidget *parent)
    : QWidget(parent, Qt::WindowFlags())
    , ui(std::make_unique<Ui::OrderMainForm>())
    , m_timeCondForm(timeCondForm)
{
    ui->setupUi(this);
    setWindowFlags(Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setMouseTracking(true);

    m_volumePopup = new MRVVolumeInputPopup(this);
    // Equal minimum and maximum sizes fix the popup at 120 by 120.
    m_volumePopup->setMinimumSize(120, 120);
    m_volumePopup->setMaximumSize(120, 120);
    m_volumePopup->hide();
    connect(m_volumePopup, &MRVVolumeInputPopup::volumeSelected, this,
            [this](int v) { ui->spnVolumeInput->setValue(v); });
    // A mouse release over the number goes to the inner line edit and not to the spin box, so the
    // filter has to sit on the editor.
    if (QLineEdit *edit = editorOf(ui->spnVolumeInput))
        edit->installEventFilter(this);
    // The window filters its own events too, which lets eventFilter hide the popup on a mouse
    // move. Mouse tracking, switched on above, delivers moves with no button pressed.
    installEventFilter(this);

    // The four order frames: a resting and a hover look each.
    for (MRVFrameEx *frame : {ui->frmBuyOuter, ui->frmSellOuter, ui->frmCloseOuter, ui->frmBackhandOuter})
        frame->useOrderFrameLook();
    // clicked is emitted for a user's click but not for setChecked, so setInstrumentLocked has to
    // switch the field itself.
    connect(ui->btnLock, &QPushButton::clicked, this, [this](bool checked) { ui->edtInstrumentID->setEnabled(!checked); });

    m_userInstrumentControls = std::make_unique<MRVUserInstrumentControls>(
        ui->btnSelectUserInstrument, ui->btnUserInstrument, this, [this](QAction *action) {
            connect(action, &QAction::triggered, this, &OrderMainForm::userInstrumentMenuItemTriggered);
        });
    connect(ui->btnUserInstrument, &QPushButton::clicked, this, [this] { m_userInstrumentControls->showMenu(); });

    MRVUserManager *users = MRVUserManager::instance();
    m_loginType = users->getLoginType();
    connect(users, &MRVUserManager::signalCustomLogin, this,
            [this](SingleOrMultipleAccountLoginType t) { m_loginType = t; });
    connect(users, &MRVUserManager::signalCustomLogout, this,
            [this](SingleOrMultipleAccountLoginType) { m_loginType = loggedOut; });
    // Comes after m_userInstrumentControls is made, since each of these callbacks goes through
    // that object.
    MRVUserInstrumentManager::instance()->addListener(this);

    // Taken once: an instrument announced later is never typed into this window.
    for (const MRVInstrumentModel &m : MRVQuoteInstrumentManager::getInstance()->getInstrumentModels())
        m_knownIds << m.m_instrumentID;
    // The list feeds the validator; the set holds the same ids for the quick membership tests made
    // on each selection.
    m_knownIdSet = QSet<QString>(m_knownIds.cbegin(), m_knownIds.cend());
    MRVInstrumentIDValidator::installOn(ui->edtInstrumentID, m_knownIds);
    connect(ui->edtInstrumentID, &QLineEdit::editingFinished, this, &OrderMainForm::typedInstrumentFinished);

    m_quote = new MRVInstrumentQuoteFollower(this);
    connect(m_quote, &MRVInstrumentQuoteFollower::quoteUpdated, this, &OrderMainForm::updateQuoteDisplay);
    connect(m_quote, &MRVInstrumentQuoteFollower::snapshotApplied, this, &OrderMainForm::snapshotApplied);
    m_display = std::make_unique<MRVQuotePriceDisplay>(MRVQuotePriceDisplay::widgetsOf(ui.get()));

    m_priceModeMenu = new QMenu(this);
    // Counts through the enumerators from Queue to Over, so they must stay consecutive. The lambda
    // captures mode by value, which gives each action its own number.
    for (int mode = MRVQuotePriceDisplay::Queue; mode <= MRVQuotePriceDisplay::Over; ++mode) {
        QAction *action = m_priceModeMenu->addAction(MRVQuotePriceDisplay::priceModeText(mode));
        connect(action, &QAction::triggered, this, [this, mode] {
            m_display->setPriceMode(mode);
            updateQuoteDisplay();
        });
    }
    connect(ui->btnPriceInput, &QPushButton::clicked, this,
            [this] { MRVMenuRunner::execAbove(m_priceModeMenu, ui->btnPriceInput, this); });

    ui->spnVolumeInput->setRange(1, 10000);
    ui->spnVolumeInput->setValue(1);
    // The window serves as the price box's provider through getPriceByText and formatPrice. Both
    // go straight to m_display, so m_display must exist before this line.
    ui->spnPriceInput->setPriceProvider(this);
    // The range reaches below zero so that a negative price can be entered. The box stays disabled
    // until afterInstrumentSelected has set its decimals and step.
    ui->spnPriceInput->setRange(-1000000, 1000000);
    ui->spnPriceInput->setEnabled(false);
    // Queued, so that the handlers run after the box finished the edit and the deselection sticks.
    connect(ui->spnVolumeInput, &QSpinBox::textChanged, this, &OrderMainForm::volumeValueChanged,
            Qt::QueuedConnection);
    connect(ui->spnPriceInput, &QDoubleSpinBox::textChanged, this, &OrderMainForm::priceValueChanged,
            Qt::QueuedConnection);

    m_limits = new MRVAccountVolumeLimits(this);
    // New margin rates change how much can be opened, so their arrival recalculates the two open
    // limits. The rates themselves are requested from updateQuoteDisplay.
    connect(m_limits, &MRVAccountVolumeLimits::marginRatesChanged, this, &OrderMainForm::updateOpenMaxVolume);
    m_limits->loadCheckedAccounts();
    updateVolumeTotal();

    connect(ui->frmBuyOuter, &MRVFrameEx::mouseClicked, this, &OrderMainForm::openLongOrderFrameClicked);
    connect(ui->frmSellOuter, &MRVFrameEx::mouseClicked, this, &OrderMainForm::openShortOrderFrameClicked);
    m_closeMenu = new QMenu(this);
    m_closeLongAction = m_closeMenu->addAction(tr("平多仓"));
    m_closeShortAction = m_closeMenu->addAction(tr("平空仓"));
    // The close and reverse frames share closeFrameClicked and differ only in the menu, the two
    // handlers and the refusal texts passed to it.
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

    MRVOrderFanOut::Params params = MRVOrderFanOut::orderWindowParams();
    // The row is stored under the leg's account and custom number, the same pair applyPush looks
    // up. A push that finds no row is logged and dropped, so the row has to be there first.
    params.beforeRequest = [this](const MRVFanOutLeg &leg) {
        addOrderListTableRow(leg.customNo, leg.accountId, leg.accountName, leg.instrumentId, leg.direction, leg.offset,
                             leg.price, leg.volume, leg.orderType, leg.hedge, leg.batchId);
    };
    params.confirm = [this](const OrderConfirmInfo &info, QList<OrderConfirmAccountResult> *rows) {
        return OrderConfirmDialog::confirm(this, info, rows);
    };
    params.refuse = [this](const QString &title, const QString &text) { MRVMessageBox::critical(this, title, text); };
    m_fanOut = new MRVOrderFanOut(params, this);
    initOrderTable();

    // Registered once the table and m_limits are ready, because the order and trade callbacks use
    // them.
    MRVTraderDataManager::getInstance()->addListener(this);

    // An unknown id is passed over without a message, and the window then opens with no
    // instrument. setText does not emit editingFinished, so the selection has to be made by an
    // explicit call.
    if (!instrumentId.isEmpty() && m_knownIdSet.contains(instrumentId)) {
        ui->edtInstrumentID->setText(instrumentId);
        afterInstrumentSelected(instrumentId);
    }
    connect(ui->btnSelectUserInstrument, &QPushButton::clicked, this,
            [this] { m_userInstrumentControls->toggle(m_instrument.m_instrumentID); });
    // A ticked box gives mode 0 and sends without asking; an unticked one gives mode 1, for which
    // sendOrder requests confirmation.
    connect(ui->fastOrderCheckBox, &QCheckBox::clicked, this, [this](bool checked) { m_confirmMode = checked ? 0 : 1; });
    updateUserInstrumentButton();
}

// Groups still waiting for their timer are written here, since a timer bound to this window does
// not fire once it is gone. Both listener registrations end here as well, so that no manager calls
// a destroyed window.
OrderMainForm::~OrderMainForm()
{
    flushOrderGroups();
    MRVUserInstrumentManager::instance()->removeListener(this);
    deregistInstrument();
}

// Selects an instrument on request from code, whether or not the field is locked; followInstrument
// is the variant that respects the lock. Returns false for an empty, unknown or refused id, and
// true if the id is already the current one.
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

// Brings the window back after closeEvent, which removed the trader data listener and cleared the
// instrument. Volume, margin rates, account data and the order table start anew, and pushes for
// orders of an earlier showing no longer find a row.
void OrderMainForm::showForm()
{
    MRVTraderDataManager::getInstance()->addListener(this);
    m_limits->clearMarginRates();
    ui->spnVolumeInput->setValue(1);
    m_limits->loadCheckedAccounts();
    updateVolumeTotal();
    // The table, m_orderRows and m_rowByOrder share one row numbering, so they must be emptied
    // together. A leftover map entry would send a push to the wrong row or past the end of the
    // list.
    ui->tblOrder->clearContents();
    ui->tblOrder->setRowCount(0);
    m_orderRows.clear();
    m_rowByOrder.clear();
    // Without an instrument there is nothing to add to the user's list, so text, enabled state and
    // status property go back to the starting state together.
    if (m_instrument.m_instrumentID.isEmpty() && m_loginType != 0) {
        ui->btnSelectUserInstrument->setText(tr("添加自选"));
        ui->btnSelectUserInstrument->setEnabled(false);
        ui->btnSelectUserInstrument->setProperty(userInstrumentStatus, 0);
    }
    show();
    // Undoes a minimised state, which show() alone would keep.
    setWindowState(Qt::WindowNoState);
    raise();
}

void OrderMainForm::setMainWindow(FuturesRurezar *mainWindow)
{
    m_mainWindow = mainWindow;
}

QMenu *OrderMainForm::userInstrumentMenu() const
{
    return m_userInstrumentControls->menu();
}

// The lock has no flag of its own; it is read from the enabled state of the instrument field.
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

// Makes an id the window's current instrument and returns whether it now is. All members are set
// only after the resolver has accepted the id, so a refusal leaves the former instrument, limits
// and quote fully in place.
bool OrderMainForm::afterInstrumentSelected(const QString &instrumentId)
{
    // editingFinished fires on Enter and again when the field loses focus, so the same id can
    // arrive repeatedly. Stopping here keeps the running quote and the entered price from being
    // reset.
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
    // The limits and the display must know the new instrument before the calls below ask them for
    // volumes and prices.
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

    // While the quote connection is down the chosen price mode is kept; snapshotApplied switches
    // it to Opponent once a snapshot comes in.
    if (m_quote->quoteStatus() == MRVQuoteManager::QuoteManagerStatus_LongConnected)
        m_display->setPriceMode(MRVQuotePriceDisplay::Opponent);
    // The follower starts the new instrument's quote empty, connected or not.
    m_quote->follow(m_instrument.m_instrumentID);
    // Right after follow the last quote is empty, so this call replaces the former instrument's
    // quote on screen and requests no margin rates.
    updateQuoteDisplay();
    // Must follow updateQuoteDisplay, because the open limits are calculated from the text of the
    // price labels.
    updateOpenMaxVolume();
    return true;
}

// Shared by the destructor and closeEvent. Clearing m_instrument matters for the next showing: if
// the old id stayed, choosing it again would end at the first test of afterInstrumentSelected and
// the stopped quote would not restart.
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
    m_userInstrumentControls->updateStatus(m_instrument.m_instrumentID, m_loginType);
}

// Draws the follower's last quote and, if that quote carries an instrument code, asks for the
// margin rates of that code. The answer comes back through marginRatesChanged and renews the open
// limits.
void OrderMainForm::updateQuoteDisplay()
{
    const MRVInstrumentQuoteModel &quote = m_quote->lastQuote();
    m_display->showQuote(quote);
    if (!quote.m_instrumentCode.isEmpty())
        m_limits->queryMarginRates(quote.m_instrumentCode, TradeHedgeSpeculation);
}

void OrderMainForm::snapshotApplied()
{
    // Replaces a price mode chosen before the snapshot came in.
    m_display->setPriceMode(MRVQuotePriceDisplay::Opponent);
    updateQuoteDisplay();
}

// Each side uses its own label: a buy label of 3500.5 asks for the maximum at 3500.5, while a
// label that is not a number, such as a dash, asks for it at price 0.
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
    // The first number counts long positions and the second short ones. Closing and reversing act
    // on the same positions, so each number fills two labels.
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

// The pushed trades are not examined; any trade may change what can be closed, so both numbers are
// calculated again from m_limits.
void OrderMainForm::tradeChanged(MRVTraderDataManager::TraderData *, const QList<MRVTradeModel> &,
                                 MRVTraderDataManager::TradeChangeType)
{
    updateCloseMaxVolume();
}

// This and the next two callbacks ignore which entry changed, since the button depends only on the
// current instrument and the login type.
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

// Common end of the selection slots for positions, orders, trades, instruments and options. A
// hidden window ignores the selection. A visible one comes to the front even if its instrument is
// locked; the lock is tested only in followInstrument.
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
    // Selecting the current instrument again leaves the entered volume alone.
    if (instrumentId == m_instrument.m_instrumentID || !m_knownIdSet.contains(instrumentId))
        return;
    ui->edtInstrumentID->setText(instrumentId);
    // The volume goes back to 1 so that a size entered for the former instrument is not carried
    // over to the new one.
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

// The menu action that was triggered is found through sender(), so this slot works only when run
// by a signal. A plain call has no sender and does nothing.
void OrderMainForm::userInstrumentMenuItemTriggered(bool)
{
    if (auto *action = qobject_cast<QAction *>(sender()))
        followInstrument(action->data().toString());
}

// Chooses between the long and the short handler by what can be closed. With (3, 0) onLong runs at
// once, with (0, 2) onShort does, with (0, 0) the given refusal is shown, and with (3, 2) the menu
// lets the user decide.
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

// Runs for edits by the user, since setText and clear do not emit editingFinished. Unknown text
// raises a message and leaves m_instrument unchanged.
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
    // The text is interpreted by the display, which holds the price mode and the product's
    // settings.
    m_display->applyManualPrice(content);
}

void OrderMainForm::volumeValueChanged(QString content)
{
    Q_UNUSED(content)
    if (QLineEdit *edit = editorOf(ui->spnVolumeInput))
        edit->deselect();
    // Reads the box's value instead of the queued text, so the total follows the latest number
    // even if several edits are waiting.
    updateVolumeTotal();
}

// The order handlers record their calls for the wiring checks, then make the click's checks and
// hand the order to the fan-out, which adds this window's rows through its hook.
bool OrderMainForm::refusedBeforeSending(bool checkInstrumentAndVolume)
{
    // Returns true if the order must not go out, after telling the user why. The first two tests
    // can be skipped by the caller; the wait for a quote applies to every order.
    if (checkInstrumentAndVolume) {
        if (m_instrument.m_instrumentID.isEmpty()) {
            MRVMessageBox::critical(this, QStringLiteral("合约错误"), QStringLiteral("尚未选定合约"));
            return true;
        }
        // The box's range starts at 1, so a total of 0 results from what m_limits calculates for
        // the accounts and not from the box.
        if (m_limits->totalVolume(ui->spnVolumeInput->value()) == 0) {
            MRVMessageBox::critical(this, QStringLiteral("手数错误"), QStringLiteral("尚未选定下单手数"));
            return true;
        }
    }
    if (m_quote->isQuotePending()) {
        MRVMessageBox::critical(this, QStringLiteral("等待行情"), QStringLiteral("尚未收到选定合约的行情，请稍等"));
        return true;
    }
    return false;
}

// Collects the order from the window's current state and passes it to the fan-out with the
// accounts. It serves opening and closing alike; direction is the side of the order, not of the
// position, so closing a long position arrives here as a sell.
void OrderMainForm::sendOrder(MRVTradeDirectionType direction, MRVTradeOffsetType offset)
{
    // Opens check the instrument and the total; the close frame has checked before a close.
    if (refusedBeforeSending(offset == TradeOffsetOpen))
        return;
    const bool buy = direction == TradeDirectionBuy;
    MRVOrderFanOut::Order order;
    order.instrument = m_instrument;
    order.product = m_product;
    order.combination = m_combination;
    order.direction = direction;
    order.offset = offset;
    order.price = (buy ? ui->lblBuyPrice : ui->lblSellPrice)->text().toDouble();
    order.priceHasValue = buy ? m_display->buyPriceHasValue() : m_display->sellPriceHasValue();
    order.volume = ui->spnVolumeInput->value();
    m_fanOut->send(order, m_limits->accounts(), m_confirmMode == 1);
}

// The caller, closeFrameClicked, has already made sure of an instrument and a position, so only
// the pending quote is tested here.
void OrderMainForm::reverseOrder(int positionDirection)
{
    if (refusedBeforeSending(false))
        return;
    const MRVInstrumentQuoteModel &quote = m_quote->lastQuote();
    // Leaving a long position (0) means selling, which meets the best bid; leaving a short one (1)
    // means buying, which meets the best ask. The price therefore comes from the quote and not
    // from the price labels.
    const double price = positionDirection == 0 ? double(quote.buy1Price) : double(quote.sell1Price);
    m_fanOut->reverse(m_instrument, m_product, positionDirection, price, ui->spnVolumeInput->value(),
                      m_limits->accounts());
}

void OrderMainForm::openLongOrderFrameClicked(QMouseEvent *)
{
    // Recorded before the checks in sendOrder, so a refused click leaves a record too.
    recordCall(QStringLiteral("openLongOrderFrameClicked"));
    sendOrder(TradeDirectionBuy, TradeOffsetOpen);
}

void OrderMainForm::openShortOrderFrameClicked(QMouseEvent *)
{
    recordCall(QStringLiteral("openShortOrderFrameClicked"));
    sendOrder(TradeDirectionSell, TradeOffsetOpen);
}

// Reached from the menu action and directly from closeFrameClicked, so the bool carries no
// meaning. Long positions are closed by selling, short ones by buying.
void OrderMainForm::closeLongActionTriggered(bool)
{
    recordCall(QStringLiteral("closeLongActionTriggered"));
    sendOrder(TradeDirectionSell, TradeOffsetClose);
}

void OrderMainForm::closeShortActionTriggered(bool)
{
    recordCall(QStringLiteral("closeShortActionTriggered"));
    sendOrder(TradeDirectionBuy, TradeOffsetClose);
}

void OrderMainForm::backhandLongActionTriggered(bool)
{
    recordCall(QStringLiteral("backhandLongActionTriggered"));
    // The number names the side of the position held, not of the new order: 0 for long and 1 for
    // short.
    reverseOrder(0);
}

void OrderMainForm::backhandShortActionTriggered(bool)
{
    recordCall(QStringLiteral("backhandShortActionTriggered"));
    reverseOrder(1);
}

// ---- the working-order table ----------------------------------------------------------------

void OrderMainForm::initOrderTable()
{
    QTableWidget *table = ui->tblOrder;
    // The column order is a contract: addTableRow fills the columns by position, and
    // updateTableRow addresses time, status, cancellable volume, filled volume, fill price and
    // sysid as 0, 3, 8, 9, 10 and 13. A column inserted or moved here must be changed in both.
    MRVTableSetup::setUp(table, {{QStringLiteral("时间"), 80},   {QStringLiteral("账号"), 100},
                                 {QStringLiteral("合约"), 80},   {QStringLiteral("状态"), 85},
                                 {QStringLiteral("买卖"), 50},   {QStringLiteral("开平"), 50},
                                 {QStringLiteral("委托价"), 100}, {QStringLiteral("委托量"), 50},
                                 {QStringLiteral("可撤"), 50},   {QStringLiteral("已成交"), 50},
                                 {QStringLiteral("成交价"), 100}, {QStringLiteral("投保"), 70},
                                 {QStringLiteral("预止损"), 100}, {QStringLiteral("sysid"), 150}});
    table->setStyleSheet(QStringLiteral("selection-background-color: rgb(85, 255, 0);"));
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(table, &QTableWidget::itemSelectionChanged, this, &OrderMainForm::tableOrderItemSelectionChangedSlot);
    connect(ui->btnCancelOrder, &QPushButton::clicked, this, &OrderMainForm::cancelOrderButtonClickedSlot);
    connect(ui->btnFollowAsOppoPrice, &QPushButton::clicked, this, &OrderMainForm::followAsOppoPriceClickedSlot);
    connect(ui->btnFollowAsQueue, &QPushButton::clicked, this, &OrderMainForm::followAsQueuePriceClickedSlot);
    connect(table, &QTableWidget::itemDoubleClicked, this, &OrderMainForm::tableItemDoubleClickedSlot);

    m_orderTableMenu = new QMenu(table);
    m_cancelOrderAction = new QAction(QStringLiteral("撤单(含延时单)"), table);
    connect(m_cancelOrderAction, &QAction::triggered, this, &OrderMainForm::cancelOrderActionTriggeredSlot);
    m_orderTableMenu->addAction(m_cancelOrderAction);
    m_cancelBatchAction = new QAction(QStringLiteral("同批次撤单"), table);
    connect(m_cancelBatchAction, &QAction::triggered, this,
            &OrderMainForm::cancelSameProductPriceOrderActionTriggeredSlot);
    m_orderTableMenu->addAction(m_cancelBatchAction);
    // Without this policy the table would not emit customContextMenuRequested and the menu would
    // never open.
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table, &QWidget::customContextMenuRequested, this, &OrderMainForm::orderTableMenuRequestedSlot);
}

bool OrderMainForm::addOrderListTableRow(int customNo, const QString &accountId, const QString &accountName,
                                         const QString &instrumentId, MRVTradeDirectionType direction,
                                         MRVTradeOffsetType offset, double price, int volume,
                                         MRVTradeOrderType orderType, MRVTradeHedgeType hedge,
                                         const QString &batchId)
{
    // Account and custom number together form the key, so the same number under two accounts gives
    // two rows. A repeated pair is logged and refused, and the existing row stays as it is.
    const QPair<QString, int> key(accountId, customNo);
    if (m_rowByOrder.contains(key)) {
        LOG(ERROR) << tr("在列表中已经存在了相同customno的下单:%1").arg(customNo);
        return false;
    }
    ProcessedOrderTableInfo row;
    row.customNo = customNo;
    row.accountId = accountId;
    row.accountName = accountName;
    row.instrumentId = instrumentId;
    row.direction = direction;
    row.offset = offset;
    row.price = price;
    row.volume = volume;
    row.orderType = orderType;
    row.hedge = hedge;
    row.batchId = batchId;
    // The size before the append is the new row's number. With two rows present, the table row,
    // the map entry and the list position all become 2, so append must come after both uses.
    addTableRow(row, m_orderRows.size());
    m_rowByOrder.insert(key, m_orderRows.size());
    m_orderRows.append(row);
    return true;
}

// Returns -1 for an unknown pair, which applyPush takes as a push for an order not shown in this
// window.
int OrderMainForm::findOrderTableRow(const QString &accountId, int customNo) const
{
    return m_rowByOrder.value(QPair<QString, int>(accountId, customNo), -1);
}

int OrderMainForm::rowPriceDecimals(const QString &instrumentId) const
{
    bool known = false;
    const MRVInstrumentModel instrument = MRVQuoteInstrumentManager::getInstance()->getInstrumentModel(instrumentId, &known);
    MRVProductModel product;
    bool found = false;
    if (!known) {
        LOG(ERROR) << tr("无法获取instrument的基本数据:%1").arg(instrumentId);
    } else if (m_combination) {
        product = MRVQuoteProductManager::getInstance()->getArbitaryProductModelOfCombination(instrumentId);
        // This lookup has no success flag, so an empty product id stands for failure.
        found = !product.m_productID.isEmpty();
    } else {
        product = MRVQuoteProductManager::getInstance()->getProductModel(instrument.m_productID, &found);
    }
    // A failed lookup does not hold the row back: it is logged and prices are shown with 3
    // decimals.
    if (!found) {
        LOG(ERROR) << tr("无法获取product的基本数据:%1").arg(instrument.m_productID);
        return 3;
    }
    return product.m_priceDecimals;
}

void OrderMainForm::addTableRow(const ProcessedOrderTableInfo &info, int row)
{
    const int decimals = rowPriceDecimals(info.instrumentId);
    const QString none = QObject::tr("——");
    QTableWidget *table = ui->tblOrder;
    table->insertRow(row);
    // One text for each of the 14 columns, in the order set up by initOrderTable. The empty ones
    // wait for the first push.
    const QStringList texts{QString(),
                            info.accountName,
                            info.instrumentId,
                            QStringLiteral("延时中"),
                            info.direction == TradeDirectionBuy ? QStringLiteral("买") : QStringLiteral("卖"),
                            MRVStringUtil::getOffsetText(info.offset),
                            MRVStringUtil::formatDouble(info.price, decimals),
                            QString::number(info.volume),
                            none,
                            QString(),
                            QString(),
                            MRVStringUtil::getHedgeText(info.hedge),
                            QString(),
                            QString()};
    // Cells with empty text get an item as well, because updateTableRow only writes into items
    // that exist.
    for (int c = 0; c < texts.size(); ++c) {
        auto *item = new QTableWidgetItem(texts.at(c));
        if (c > 0)
            item->setTextAlignment(Qt::AlignCenter);
        table->setItem(row, c, item);
    }
    if (info.orderedflag)
        updateTableRow(info, row);
    else
        setTableRowWidgetBackground(row, info.orderedflag, info.errorflag, info.delaycancelflag);
}

// Rewrites the cells that a push or a cancellation can change; account, instrument, side, price
// and volume stay as addTableRow set them. The row's data must be updated before the call, since
// everything is taken from info.
void OrderMainForm::updateTableRow(const ProcessedOrderTableInfo &info, int row)
{
    const int decimals = rowPriceDecimals(info.instrumentId);
    QTableWidget *table = ui->tblOrder;
    const MRVOrderModel &o = info.order;
    // Example for the columns below: a working order of 5 with 2 left shows 2 as cancellable and 3
    // as filled. Once it stops working the cancellable cell turns into a dash, while the filled
    // volume remains.
    const auto set = [table, row](int column, const QString &text) {
        if (QTableWidgetItem *item = table->item(row, column))
            item->setText(text);
    };
    set(0, info.orderedflag ? o.insertTime : QString());
    // A cancelled delay takes precedence over the order status, and a row with neither still
    // counts as delayed.
    QString status = QStringLiteral("延时中");
    if (info.delaycancelflag)
        status = QStringLiteral("延时取消");
    else if (info.orderedflag)
        status = MRVStringUtil::getOrderStatusText(o.orderStatus);
    set(3, status);
    set(8, isWorking(info) ? QString::number(o.volumnLeft) : QObject::tr("——"));
    set(9, info.orderedflag ? QString::number(o.volumn - o.volumnLeft) : QString());
    set(10, info.orderedflag ? MRVStringUtil::formatDouble(o.averagePrice, decimals) : QString());
    set(13, info.orderedflag ? o.sysID : QString());
    setTableRowWidgetBackground(row, info.orderedflag, info.errorflag, info.delaycancelflag);
}

void OrderMainForm::setTableRowWidgetBackground(int row, bool orderedflag, bool errorflag, bool delaycancelflag)
{
    // Red is what remains when no test below applies, which means an order that was pushed with an
    // error. White is a pushed order without error, dark grey a cancelled delay, light grey one
    // still waiting.
    QColor colour(220, 100, 100);
    if (orderedflag && !errorflag)
        colour = QColor(255, 255, 255);
    else if (delaycancelflag)
        colour = QColor(120, 120, 120);
    else if (!orderedflag)
        colour = QColor(220, 220, 220);
    MRVTableSetup::paintRow(ui->tblOrder, row, colour);
}

// Statuses 0 and 1 are the ones in which an order can still be withdrawn. Such an order is
// cancelled by its order id.
bool OrderMainForm::isWorking(const ProcessedOrderTableInfo &row) const
{
    return row.orderedflag && (row.order.orderStatus == 0 || row.order.orderStatus == 1);
}

// No push has come for this row and its delay has not been cancelled. It may have no order id yet,
// so it is cancelled by its custom number.
bool OrderMainForm::isWaiting(const ProcessedOrderTableInfo &row) const
{
    return !row.orderedflag && !row.delaycancelflag;
}

// Common path for all order pushes: finds the row, notes the batch group if asked to, stores the
// order and redraws. Returns the row number, or -1 for a null account or an order without a row,
// in which case nothing changes.
int OrderMainForm::applyPush(MRVTraderDataManager::TraderData *account, const MRVOrderModel &o, bool error,
                             bool recordGroup)
{
    const int index = account ? findOrderTableRow(account->id, o.custom) : -1;
    if (index < 0) {
        LOG(ERROR) << tr("未能获取到customno为%1的对应order数据").arg(o.custom);
        return -1;
    }
    ProcessedOrderTableInfo &row = m_orderRows[index];
    // The first working push that brings the order id records the order in its send's batch.
    if (recordGroup && !o.m_orderID.isEmpty() && row.order.m_orderID.trimmed().isEmpty()
        && (o.orderStatus == 0 || o.orderStatus == 1)) {
        MRVDBOrderGroup group;
        group.orderGroupId = row.batchId;
        group.orderId = o.m_orderID;
        group.accountId = row.accountId.toLongLong();
        group.userId = MRVUserManager::instance()->getUserId();
        m_pendingGroups.append(group);
        // One transaction for all the groups of this event-loop turn.
        if (!m_groupFlushQueued) {
            m_groupFlushQueued = true;
            QTimer::singleShot(0, this, &OrderMainForm::flushOrderGroups);
        }
    }
    // Must come after the group test above, which compares the push with the order stored so far.
    // If the new order were stored first, its id would already be there and the group would never
    // be noted.
    row.order = o;
    // An error push sets this too, so a rejected order no longer counts as waiting and is painted
    // red.
    row.orderedflag = true;
    row.errorflag = error;
    updateTableRow(row, index);
    return index;
}

void OrderMainForm::orderChanged(MRVTraderDataManager::TraderData *account, const QList<MRVOrderModel> &orders,
                                 MRVTraderDataManager::OrderChangeType kind)
{
    // Other kinds of change leave the table alone. This is the only callback that lets applyPush
    // note a batch group.
    if ((kind != MRVTraderDataManager::OrderChangeAdded && kind != MRVTraderDataManager::OrderChangeUpdated)
        || orders.isEmpty())
        return;
    applyPush(account, orders.first(), false, true);
}

// Writes the collected groups in one call. It runs from the timer, the destructor and the batch
// cancellation; if one of those comes before the timer, the timer finds an empty list and returns.
void OrderMainForm::flushOrderGroups()
{
    m_groupFlushQueued = false;
    if (m_pendingGroups.isEmpty())
        return;
    // The list is copied and emptied before the manager is called, so a group added during that
    // call stays queued for the next flush.
    const QList<MRVDBOrderGroup> groups = m_pendingGroups;
    m_pendingGroups.clear();
    MRVOrderGroupManager::instance()->addOrders(groups);
}

void OrderMainForm::orderError(MRVTraderDataManager::TraderData *account, TradeOrderErrorSourceType source, int,
                               QString message, const MRVOrderModel &order)
{
    // Errors from other sources do not touch the table.
    if (source != OrderErrorSourceExchangeOrder && source != OrderErrorSourceCounterOrder
        && source != OrderErrorSourceExchangeCheck)
        return;
    // The row is marked in any case; the message box appears only for login type 0 and only if the
    // order has a row here.
    if (applyPush(account, order, true, false) < 0 || m_loginType != 0)
        return;
    // Not inside the hub's call: a modal loop there could let the hub delete what it walks.
    m_orderErrors.append(message);
    QMetaObject::invokeMethod(this, &OrderMainForm::showNextOrderError, Qt::QueuedConnection);
}

// Shows one message at a time. If errors A and B arrive together, two calls are queued: the first
// shows A, the second runs inside A's modal loop and returns at the flag, and after A is closed a
// new call is queued for B.
void OrderMainForm::showNextOrderError()
{
    if (m_orderErrorShowing || m_orderErrors.isEmpty())
        return;
    m_orderErrorShowing = true;
    MRVMessageBox::Box box;
    box.kind = MRVMessageBox::Information;
    box.title = QStringLiteral("消息提示");
    // The server's text is shown as text, never as markup.
    box.text = QStringLiteral("<font color=red>%1").arg(m_orderErrors.takeFirst().toHtmlEscaped());
    box.buttons = QMessageBox::Ok;
    box.parent = this;
    MRVMessageBox::show(box);
    m_orderErrorShowing = false;
    if (!m_orderErrors.isEmpty())
        QMetaObject::invokeMethod(this, &OrderMainForm::showNextOrderError, Qt::QueuedConnection);
}

// Stores the pushed order without marking an error and without noting a batch group.
void OrderMainForm::orderAction(MRVTraderDataManager::TraderData *account, const MRVOrderModel &order)
{
    applyPush(account, order, false, false);
}

// Cancels one row by the route its state requires and returns whether it could. Out-of-range rows
// and orders that are neither working nor waiting, such as rejected ones, give false, and the
// callers decide whether to warn.
bool OrderMainForm::cancelOrderTableRow(int index)
{
    if (index < 0 || index >= m_orderRows.size())
        return false;
    ProcessedOrderTableInfo &row = m_orderRows[index];
    if (isWorking(row)) {
        // A refusal (no such account, no road) is logged; the withdrawal counts as done.
        m_fanOut->cancelOrder(row.accountId, row.accountName, row.order.m_orderID);
        // The row is not changed here; its status follows with the next push for this order.
        return true;
    }
    if (!isWaiting(row))
        return false;
    if (!m_fanOut->cancelDelayed(row.accountId, row.accountName, row.customNo))
        return false;
    // Marked here because no push has come for a waiting order that could change its row. Without
    // the flag it would still read as delayed and could be cancelled again.
    row.delaycancelflag = true;
    updateTableRow(row, index);
    return true;
}

// Whole rows are selected, so one selected row yields several items, and the first is enough to
// name it. Returns -1 with no selection.
int OrderMainForm::firstSelectedRow() const
{
    const QList<QTableWidgetItem *> items = ui->tblOrder->selectedItems();
    return items.isEmpty() ? -1 : items.first()->row();
}

void OrderMainForm::warnNotCancelled()
{
    MRVMessageBox::Box box;
    box.kind = MRVMessageBox::Warning;
    box.title = QStringLiteral("无法撤单");
    box.text = QStringLiteral("选中的挂单无法撤销");
    box.buttons = QMessageBox::Ok;
    box.parent = this;
    MRVMessageBox::show(box);
}

void OrderMainForm::tableOrderItemSelectionChangedSlot()
{
}

// A double click cancels without asking first. The row is taken from the selection and not from
// the clicked item.
void OrderMainForm::tableItemDoubleClickedSlot(QTableWidgetItem *)
{
    const QList<QTableWidgetItem *> items = ui->tblOrder->selectedItems();
    if (items.isEmpty())
        return;
    const int row = items.last()->row();
    if (row >= 0 && !cancelOrderTableRow(row))
        warnNotCancelled();
}

void OrderMainForm::orderTableMenuRequestedSlot(QPoint)
{
    const int row = firstSelectedRow();
    // The same states that cancelOrderTableRow accepts, so the entries are enabled only for a row
    // that can still be cancelled. The menu opens in either case.
    const bool enabled = row >= 0 && row < m_orderRows.size()
        && (isWorking(m_orderRows.at(row)) || isWaiting(m_orderRows.at(row)));
    m_cancelOrderAction->setEnabled(enabled);
    m_cancelBatchAction->setEnabled(enabled);
    MRVMenuRunner::exec(m_orderTableMenu, QCursor::pos());
}

void OrderMainForm::cancelOrderActionTriggeredSlot(bool)
{
    const int row = firstSelectedRow();
    // Pushes may arrive while the menu is open, so the row can have left its cancellable state by
    // now; the result is tested for that reason.
    if (row >= 0 && !cancelOrderTableRow(row))
        warnNotCancelled();
}

void OrderMainForm::cancelSameProductPriceOrderActionTriggeredSlot(bool)
{
    const int selected = firstSelectedRow();
    if (selected < 0 || selected >= m_orderRows.size())
        return;
    const ProcessedOrderTableInfo row = m_orderRows.at(selected);
    // The batch is looked up by order id, so a row without one ends here.
    if (row.order.m_orderID.isEmpty())
        return;
    flushOrderGroups(); // groups of this turn's pushes count too
    // Order ids repeat across accounts: a batch member is an (account, order id) pair.
    QSet<QPair<qint64, QString>> members;
    // If id 15 exists under accounts 7 and 8 and only (7, 15) belongs to the batch, the order of
    // account 8 is left alone.
    for (const MRVDBOrderGroup &g :
         MRVOrderGroupManager::instance()->getSameGroupOrders(row.accountId.toLongLong(), row.order.m_orderID))
        members.insert({g.accountId, g.orderId});
    if (members.isEmpty())
        return;
    // Only rows of this window are considered. Members that are already finished are refused by
    // cancelOrderTableRow, and no warning is shown for them.
    for (int i = 0; i < m_orderRows.size(); ++i) {
        const ProcessedOrderTableInfo &r = m_orderRows.at(i);
        if (members.contains({r.accountId.toLongLong(), r.order.m_orderID}))
            cancelOrderTableRow(i);
    }
}

// The three buttons under the table stay disabled: the window offers no follow action.
void OrderMainForm::cancelOrderButtonClickedSlot(bool)
{
}

void OrderMainForm::followAsOppoPriceClickedSlot(bool)
{
}

void OrderMainForm::followAsQueuePriceClickedSlot(bool)
{
}

bool OrderMainForm::eventFilter(QObject *watched, QEvent *event)
{
    // Moving over the window itself puts the volume popup away; a release inside a spin box's
    // editor opens it. The event is then passed on, so the editor still handles the click in its
    // usual way.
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
    // Saved first, because deregistInstrument empties m_instrument.
    m_lastInstrument = m_instrument;
    deregistInstrument();
    if (MRVUserSettingManager::instance()->isWindowStayOnTop())
        setOrderFormTopMost(m_mainWindow, this, 0, false);
    // Hiding and ignoring the event keeps the window object alive, so showForm can bring it back.
    // Until then no order or trade pushes reach it, as deregistInstrument has removed the
    // listener.
    hide();
    event->ignore();
}
