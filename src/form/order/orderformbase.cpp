/*
 * Ties an instrument, the checked accounts and the live quote to an order form's widgets and turns
 * its clicks into orders. setUpOrderForm has to run first, then startOrderForm; releaseOrderForm
 * ends the listening and the subscription. Typed ids, favourites and selections in other tables
 * meet in afterInstrumentSelected, which sets m_resolution, the instrument that orders go to.
 * Quote updates pass through updateQuoteDisplay into the price labels, and opening and closing
 * orders take their price from there. Clicks go through m_actions to m_fanOut, which can ask back
 * through OrderConfirmDialog.
 */
#include "form/order/orderformbase.h"

#include "custom/mrvdoublespinboxpriceex.h"
#include "custom/mrvframeex.h"
#include "custom/mrvinstrumentidvalidator.h"
#include "custom/mrvmenurunner.h"
#include "custom/mrvtypednumberbox.h"
#include "custom/mrvuserinstrumentcontrols.h"
#include "custom/mrvvolumeinputpopup.h"
#include "custom/mrvmessagebox.h"
#include "form/order/orderconfirmdialog.h"
#include "manager/mrvaccountvolumelimits.h"
#include "manager/mrvtraderdatamanager.h"
#include "service/mrvuserinstrumentmanager.h"
#include "service/mrvusermanager.h"
#include "quote/mrvinstrumentquotefollower.h"
#include "quote/mrvinstrumentresolver.h"
#include "quote/mrvquotemanager.h"
#include "quote/mrvquoteinstrumentmanager.h"

#include <QCheckBox>
#include <QEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <easylogging++.h>

namespace {

// Put into m_loginType at logout, in the place where a login puts its type;
// updateUserInstrumentStatus passes it on to the favourites controls.
constexpr int loggedOut = 2;

} // namespace

OrderFormBase::OrderFormBase(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
}

// The price box holds this form as its price provider. As a child widget it is deleted later, by
// QWidget's destructor, when the members here are already gone, so it has to let go now. The box
// is null if the form was never set up.
OrderFormBase::~OrderFormBase()
{
    if (m_w.priceBox)
        m_w.priceBox->detachOwner(this, this);
}

// Takes back both addListener calls of setUpOrderForm, the second one inside deregistInstrument.
// It needs the widgets and the quote follower, so it belongs after the set-up; the destructor does
// not call it.
void OrderFormBase::releaseOrderForm()
{
    MRVUserInstrumentManager::instance()->removeListener(this);
    deregistInstrument();
}

// Called once, before any other use of the form. The order matters: m_display, m_limits and
// m_quote must exist before m_actions takes their pointers, and m_fanOut before the first
// updateVolumeTotal. No instrument is chosen yet at the end; that is left to startOrderForm or a
// selection.
void OrderFormBase::setUpOrderForm(const Widgets &widgets, const MRVQuotePriceDisplay::Widgets &displayWidgets,
                                   const Options &options, MRVOrderFanOut::Params params)
{
    m_w = widgets;
    m_options = options;
    // Moves without a pressed button reach the filter, which hides the volume pop-up on them.
    setMouseTracking(true);

    m_volumeInputPopup = MRVVolumeInputPopup::attach(this, m_w.volumeBox, this);
    // A pressed lock disables the edit, and followInstrument reads that disabled edit as the lock,
    // so selections elsewhere no longer move the form.
    connect(m_w.lockButton, &QPushButton::clicked, this,
            [this](bool checked) { m_w.instrumentEdit->setEnabled(!checked); });

    // Each menu action handed to this callback is connected to the slot that reads the instrument
    // id from the action's data.
    m_userInstrumentControls = std::make_unique<MRVUserInstrumentControls>(
        m_w.favouriteButton, m_w.favouritesMenuButton, this, [this](QAction *action) {
            connect(action, &QAction::triggered, this, &OrderFormBase::userInstrumentMenuItemTriggered);
        });
    connect(m_w.favouritesMenuButton, &QPushButton::clicked, this, [this] { m_userInstrumentControls->showMenu(); });

    MRVUserManager *users = MRVUserManager::instance();
    m_loginType = users->getLoginType();
    // The reload is optional: a form without reloadAccountsOnLogin keeps the accounts it loaded at
    // set-up.
    connect(users, &MRVUserManager::signalCustomLogin, this, [this](SingleOrMultipleAccountLoginType t) {
        m_loginType = t;
        if (m_options.reloadAccountsOnLogin)
            reloadCheckedAccounts();
    });
    connect(users, &MRVUserManager::signalCustomLogout, this,
            [this](SingleOrMultipleAccountLoginType) { m_loginType = loggedOut; });
    MRVUserInstrumentManager::instance()->addListener(this);

    // Taken once: an instrument the quote server announces later is not offered here.
    const QList<MRVInstrumentModel> instruments = MRVQuoteInstrumentManager::getInstance()->getInstrumentModels();
    m_instrumentIdList.reserve(instruments.size());
    for (const MRVInstrumentModel &m : instruments)
        m_instrumentIdList << m.m_instrumentID;
    // The list serves the entry's validator, the set the frequent question whether an id is known.
    m_instrumentIdSet = QSet<QString>(m_instrumentIdList.cbegin(), m_instrumentIdList.cend());
    MRVInstrumentIDValidator::Window entry;
    entry.boxParent = this;
    // Both callbacks look at the form when they are called, so the validator works with the
    // instrument of that moment and hands a new id to the same path as every other selection.
    entry.current = [this] { return m_resolution.id(); };
    entry.take = [this](const QString &id) { afterInstrumentSelected(id); };
    MRVInstrumentIDValidator::installOn(m_w.instrumentEdit, m_instrumentIdList, entry);

    // The quote side: subscription, snapshot with its backup, the connection's state and pushes.
    m_quote = new MRVInstrumentQuoteFollower(this);
    connect(m_quote, &MRVInstrumentQuoteFollower::quoteUpdated, this, &OrderFormBase::updateQuoteDisplay);
    connect(m_quote, &MRVInstrumentQuoteFollower::snapshotApplied, this, &OrderFormBase::snapshotApplied);
    m_display = std::make_unique<MRVQuotePriceDisplay>(displayWidgets);
    // Orders read the price labels: once they are blank, the box no longer holds a typed price.
    m_display->setTypedPriceEndsWhenBlank(true);

    m_priceModeMenu = new QMenu(this);
    // Counts through the mode values, so Queue to Over must stay consecutive, and a mode placed
    // between them gets its menu entry by itself.
    for (int mode = MRVQuotePriceDisplay::Queue; mode <= MRVQuotePriceDisplay::Over; ++mode) {
        QAction *action = m_priceModeMenu->addAction(MRVQuotePriceDisplay::priceModeText(mode));
        connect(action, &QAction::triggered, this, [this, mode] {
            m_display->setPriceMode(mode);
            // Redraws from the last quote, so the labels change with the mode at once and do not
            // wait for the next push.
            updateQuoteDisplay();
        });
    }
    connect(m_w.priceModeButton, &QPushButton::clicked, this,
            [this] { MRVMenuRunner::execAbove(m_priceModeMenu, m_w.priceModeButton, this); });

    m_w.volumeBox->setRange(1, m_options.maxVolume);
    m_w.volumeBox->setValue(1);
    m_w.priceBox->setPriceProvider(this);
    m_w.priceBox->setRange(-1000000.0, 1000000.0);
    // No price can be typed until afterInstrumentSelected has set the product's decimals and tick
    // and enables the box.
    m_w.priceBox->setEnabled(false);
    // Queued, so that the handler runs after the box finished the edit and the deselection sticks.
    connect(m_w.volumeBox, &QSpinBox::textChanged, this, &OrderFormBase::volumeValueChanged, Qt::QueuedConnection);
    // A text that is no volume counts too: the total and the estimates say "no volume" as the order does.
    connect(MRVTypedNumberBox::install(m_w.volumeBox, MRVTypedNumberBox::Volume), &MRVTypedNumberBox::edited, this,
            [this] { volumeValueChanged(m_w.volumeBox->text()); }, Qt::QueuedConnection);
    m_w.priceBox->connectTypedText(this, [this](const QString &text) { priceValueChanged(text); });

    // Accounts are kept as ids and found in the hub at each use.
    m_limits = new MRVAccountVolumeLimits(this);
    connect(m_limits, &MRVAccountVolumeLimits::marginRatesChanged, this, [this] { marginRatesChanged(); });
    m_limits->loadCheckedAccounts();

    connect(m_w.buyFrame, &MRVFrameEx::mouseClicked, this, &OrderFormBase::openLongOrderFrameClicked);
    connect(m_w.sellFrame, &MRVFrameEx::mouseClicked, this, &OrderFormBase::openShortOrderFrameClicked);
    connect(m_w.closeFrame, &MRVFrameEx::mouseClicked, this, &OrderFormBase::closeOrderFrameClicked);
    connect(m_w.backhandFrame, &MRVFrameEx::mouseClicked, this, &OrderFormBase::backhandOrderFrameClicked);
    // The menus are shown only when both sides have something to close; with one side the frame's
    // click calls the same slots directly.
    m_closeMenu = new QMenu(this);
    m_closeLongAction = m_closeMenu->addAction(tr("平多仓"));
    m_closeShortAction = m_closeMenu->addAction(tr("平空仓"));
    connect(m_closeLongAction, &QAction::triggered, this, &OrderFormBase::closeLongActionTriggered);
    connect(m_closeShortAction, &QAction::triggered, this, &OrderFormBase::closeShortActionTriggered);
    m_backhandMenu = new QMenu(this);
    m_backhandLongAction = m_backhandMenu->addAction(tr("反手多仓"));
    m_backhandShortAction = m_backhandMenu->addAction(tr("反手空仓"));
    connect(m_backhandLongAction, &QAction::triggered, this, &OrderFormBase::backhandLongActionTriggered);
    connect(m_backhandShortAction, &QAction::triggered, this, &OrderFormBase::backhandShortActionTriggered);

    // The confirmation's rows take what the window's volume box takes.
    params.maxShare = m_options.maxVolume;
    // The dialog fills rows only when it is confirmed; the return value tells the fan-out whether
    // to go on.
    params.confirm = [this](const OrderConfirmInfo &info, QList<OrderConfirmAccountResult> *rows) {
        return OrderConfirmDialog::confirm(this, info, rows);
    };
    params.refuse = [this](const QString &title, const QString &text) { MRVMessageBox::critical(this, title, text); };
    m_fanOut = new MRVOrderFanOut(params, this);
    OrderEntryActions::Parts parts;
    parts.window = this;
    parts.fanOut = m_fanOut;
    parts.limits = m_limits;
    parts.quote = m_quote;
    parts.display = m_display.get();
    parts.volume = m_w.volumeBox;
    parts.buyPrice = m_w.buyPrice;
    parts.sellPrice = m_w.sellPrice;
    // The parts are plain pointers and are not owned by m_actions, so the objects put in here must
    // not be replaced while it is in use.
    m_actions = std::make_unique<OrderEntryActions>(parts);
    updateVolumeTotal();
    // A ratio edited in the account table changes the shares the total adds up.
    connect(MRVTraderDataManager::getInstance(), &MRVTraderDataManager::multiplierChanged, this,
            &OrderFormBase::updateVolumeTotal);

    // Last of all, because a status change leads to updateVolumeTotal, which uses m_fanOut and
    // m_limits.
    MRVTraderDataManager::getInstance()->addListener(this);
}

// Follows setUpOrderForm and runs once, as a second run would connect the favourite button twice
// and each click would toggle and toggle back. An empty or unknown id is passed over without a
// message, and the form starts without an instrument.
void OrderFormBase::startOrderForm(const QString &instrumentId)
{
    if (!instrumentId.isEmpty() && m_instrumentIdSet.contains(instrumentId)) {
        m_w.instrumentEdit->setText(instrumentId);
        afterInstrumentSelected(instrumentId);
    }
    // The id is read at the click, so the button always works on the instrument then selected.
    connect(m_w.favouriteButton, &QPushButton::clicked, this,
            [this] { m_userInstrumentControls->toggle(m_resolution.id()); });
    // The fast flow sends the entered volume itself to every account: the total follows the mode.
    connect(m_w.fastOrderBox, &QCheckBox::clicked, this, [this](bool checked) {
        // 1 sends through the confirmation dialog, 0 sends at once. The clicked signal does not
        // come from setChecked, so ticking the box in code leaves the mode as it is.
        m_confirmMode = checked ? 0 : 1;
        updateVolumeTotal();
    });
    updateUserInstrumentStatus();
}

// For callers that need to know whether the id was taken. Unlike followInstrument it passes over
// the lock and leaves the entered volume alone. It is also true when the instrument was already
// selected.
bool OrderFormBase::setCurrentInstrument(const QString &instrumentId)
{
    if (instrumentId.isEmpty())
        return false;
    if (!m_instrumentIdSet.contains(instrumentId)) {
        LOG(ERROR) << tr("设定的合约id不存在:%1").arg(instrumentId);
        return false;
    }
    m_w.instrumentEdit->setText(instrumentId);
    return afterInstrumentSelected(instrumentId);
}

QMenu *OrderFormBase::userInstrumentMenu() const
{
    return m_userInstrumentControls->menu();
}

int OrderFormBase::priceMode() const
{
    return m_display->priceMode();
}

bool OrderFormBase::isQuotePending() const
{
    return m_quote->isQuotePending();
}

// The one place where the form changes its instrument. The id is resolved before anything is
// touched, so a refusal leaves the old instrument in full use. The current id returns true at
// once, which keeps its quote, price mode and typed price.
bool OrderFormBase::afterInstrumentSelected(const QString &instrumentId)
{
    if (instrumentId == m_resolution.id())
        return true;
    const MRVInstrumentResolution r = MRVInstrumentResolver::resolve(instrumentId);
    if (!r.ok) {
        // Nothing of a refused id is kept: the edit shows the instrument orders still go to.
        MRVMessageBox::critical(this, r.refusalTitle, r.refusalText);
        m_w.instrumentEdit->setText(m_resolution.id());
        return false;
    }
    // Set before the rest, because the steps below read it: formatPrice gives an empty text and
    // triggerCloseMaxVolumeUpdate returns early while there is no instrument.
    m_resolution = r;
    m_limits->setInstrument(r);
    m_display->setProduct(m_resolution.product, m_resolution.isCombination());
    // Runs with the new resolution, limits and display in place, but before the quote follower has
    // switched.
    instrumentTaken();

    updateUserInstrumentStatus();
    m_w.productDetail->setText(r.description());
    m_w.priceBox->setEnabled(true);
    MRVDoubleSpinBoxPriceEx::setPriceGrid(m_w.priceBox, m_resolution.product.m_priceDecimals,
                                          m_resolution.product.m_priceTick);
    triggerCloseMaxVolumeUpdate();

    // A typed price belongs to the instrument it was typed for: it never stays for this one, also
    // while the quote connection is down and the labels stay blank.
    if (m_quote->quoteStatus() == MRVQuoteManager::QuoteManagerStatus_LongConnected
        || m_display->priceMode() == MRVQuotePriceDisplay::Typed)
        m_display->setPriceMode(MRVQuotePriceDisplay::Opponent);
    // The follower starts the new instrument's quote empty, connected or not, so the previous
    // instrument's prices are never shown for this one.
    m_quote->follow(m_resolution.id());
    updateQuoteDisplay();
    // Every instrument, combinations and options too: the previous one's maxima never stay.
    triggerOpenMaxVolumeUpdate();
    return true;
}

// Brings the form back to having no instrument. The listener and the quote stop first, so no
// update writes into the labels while they are cleared. m_resolution is emptied before the price
// box, because formatPrice goes by it when the box writes its text again.
void OrderFormBase::deregistInstrument()
{
    MRVTraderDataManager::getInstance()->removeListener(this);
    m_quote->stop();
    m_resolution = MRVInstrumentResolution();
    m_limits->clearInstrument();
    m_w.instrumentEdit->clear();
    // Nothing of an instrument no longer followed stays on show: its prices would freeze there,
    // greyed in the price box too, and its product line.
    m_display->showQuote(MRVInstrumentQuoteModel());
    if (auto *editor = m_w.priceBox->findChild<QLineEdit *>())
        editor->clear();
    m_w.productDetail->setText(QStringLiteral("——"));
    // Without this the next instrument's first live quote would not count as a change in
    // updateQuoteDisplay, and the maxima would stay blank.
    m_quoteLive = false;
    triggerOpenMaxVolumeUpdate();
    // Written here directly, since triggerCloseMaxVolumeUpdate returns without touching the labels
    // when no instrument is set.
    const QString none = MRVAccountVolumeLimits::limitText(-1);
    for (QLabel *label : {m_w.longCloseMax, m_w.shortCloseMax, m_w.longBackhandMax, m_w.shortBackhandMax}) {
        if (label)
            label->setText(none);
    }
    instrumentReleased();
}

void OrderFormBase::updateUserInstrumentStatus()
{
    m_userInstrumentControls->updateStatus(m_resolution.id(), m_loginType);
}

// Entry for selections made in other tables. A hidden form ignores them; a visible one is brought
// back from the minimised state and to the front, even if the lock then keeps its instrument.
void OrderFormBase::followSelection(const QString &instrumentId)
{
    if (!isVisible())
        return;
    setWindowState(Qt::WindowNoState);
    raise();
    followInstrument(instrumentId);
}

// Does nothing when the edit is locked, the id is already current or the id is unknown, so a
// repeated selection keeps the entered volume.
void OrderFormBase::followInstrument(const QString &instrumentId)
{
    if (!m_w.instrumentEdit->isEnabled())
        return;
    if (instrumentId == m_resolution.id() || !m_instrumentIdSet.contains(instrumentId))
        return;
    m_w.instrumentEdit->setText(instrumentId);
    // The volume goes back to 1, so that lots entered for the previous instrument are not sent for
    // this one.
    m_w.volumeBox->setValue(1);
    afterInstrumentSelected(instrumentId);
}

// Runs for each push and after each change of mode or instrument. A quote counts as live once it
// carries an instrument code. The maxima are recalculated here only when that state turns: from
// empty to live they are, from one live quote to the next they are not.
void OrderFormBase::updateQuoteDisplay()
{
    const MRVInstrumentQuoteModel &quote = m_quote->lastQuote();
    m_display->showQuote(quote);
    const bool live = !quote.m_instrumentCode.isEmpty();
    const bool turned = live != m_quoteLive;
    m_quoteLive = live;
    if (live)
        quoteShown(quote);
    // The maxima and estimates are worked out from the prices shown: none while the quote is not
    // live, and again once it is.
    if (turned) {
        triggerOpenMaxVolumeUpdate();
        quoteLiveChanged();
    }
}

void OrderFormBase::snapshotApplied()
{
    // A price typed since the switch stays: the next fast click must not take the ask instead.
    m_display->setSnapshotPriceMode(MRVQuotePriceDisplay::Opponent);
    updateQuoteDisplay();
}

// The accounts come first; the total and the maxima are then worked out from the new set.
void OrderFormBase::reloadCheckedAccounts()
{
    m_limits->loadCheckedAccounts();
    updateVolumeTotal();
    triggerOpenMaxVolumeUpdate();
    triggerCloseMaxVolumeUpdate();
}

// Which account changed makes no difference, as the total is worked out again over all checked
// accounts.
void OrderFormBase::statusChanged(MRVTraderDataManager::TraderData *, MRVTraderStatus)
{
    updateVolumeTotal();
}

// The mode decides what the entered number means: with 2 entered and three accounts going out, the
// fast flow sends 2 to each, 6 in all, while the dialog flow adds up the accounts' shares.
void OrderFormBase::updateVolumeTotal()
{
    const int total = m_fanOut->goingOutVolume(m_limits->accounts(), MRVTypedNumberBox::volume(m_w.volumeBox),
                                               m_confirmMode == 1);
    m_w.volumeTotal->setText(MRVAccountVolumeLimits::totalVolumeText(total));
}

// Works from the prices on show, so the labels must be updated before the call. The first value
// belongs to buying, the second to selling.
void OrderFormBase::triggerOpenMaxVolumeUpdate()
{
    // A text that is not a number reads as 0, which no account counts at.
    const QPair<int, int> maxima =
        m_limits->openMaxima(m_w.buyPrice->text().toDouble(), m_w.sellPrice->text().toDouble());
    m_w.buyOpenMax->setText(MRVAccountVolumeLimits::limitText(maxima.first));
    m_w.sellOpenMax->setText(MRVAccountVolumeLimits::limitText(maxima.second));
}

// A reversal begins by closing, so the close and the backhand labels of one side show the same
// number.
void OrderFormBase::triggerCloseMaxVolumeUpdate()
{
    if (m_resolution.id().isEmpty())
        return;
    const QPair<int, int> closable = m_limits->closableVolumes();
    const QString longText = MRVAccountVolumeLimits::limitText(closable.first);
    const QString shortText = MRVAccountVolumeLimits::limitText(closable.second);
    m_w.longCloseMax->setText(longText);
    m_w.shortCloseMax->setText(shortText);
    m_w.longBackhandMax->setText(longText);
    m_w.shortBackhandMax->setText(shortText);
}

// Asked at the start of every order handler, where false sends nothing. Orders go to m_resolution
// and not to the edit's text, so the two have to agree first.
bool OrderFormBase::typedInstrumentSettled()
{
    return MRVInstrumentIDValidator::fieldIsCurrent(m_w.instrumentEdit);
}

// Returns a copy, so an order being confirmed keeps its instrument even if m_resolution changes
// while the dialog is open.
OrderEntryActions::Selection OrderFormBase::selection() const
{
    return {m_resolution};
}

// Together with formatPrice this is what the price box asks to turn text into a price and back;
// the display decides, so box and labels follow the same rules.
double OrderFormBase::getPriceByText(const QString &text, bool *ok)
{
    return m_display->getPriceByText(text, ok);
}

QString OrderFormBase::formatPrice(double value)
{
    // No instrument, no price: the box rewrites its text from its value at each showing, which
    // would bring the price of the instrument let go back, greyed.
    if (m_resolution.instrument.m_instrumentID.isEmpty())
        return QString();
    return m_display->formatPrice(value);
}

// The three notices about favourites lead to the same refresh for the current instrument, so it
// does not matter which entry changed.
void OrderFormBase::userInstrumentReloaded(MRVUserInstrumentManager *)
{
    updateUserInstrumentStatus();
}

void OrderFormBase::userInstrumentAdded(QString, int)
{
    updateUserInstrumentStatus();
}

void OrderFormBase::userInstrumentRemoved(QString)
{
    updateUserInstrumentStatus();
}

// This slot and the six after it differ only in where the id sits in their data; followSelection
// then applies the same rules to all.
void OrderFormBase::slotUpdateSelectedPosition(AccountDetailPosition::PositionTableData tableData)
{
    followSelection(tableData.m_instrumentID);
}

void OrderFormBase::slotUpdateSelectedOrder(AccountDetailOrder::OrderTableData tableData)
{
    followSelection(tableData.order.m_instrumentCode);
}

void OrderFormBase::slotUpdateSelectedTrade(AccountDetailTrade::TradeTableData tableData)
{
    followSelection(tableData.trade.m_instrumentCode);
}

void OrderFormBase::slotUpdateSelectedInstrument(MRVInstrumentModel im)
{
    followSelection(im.m_instrumentID);
}

void OrderFormBase::slotUpdateSelectedUserInstrument(MRVInstrumentModel im)
{
    followSelection(im.m_instrumentID);
}

void OrderFormBase::slotInstrumentDoubleClicked(MRVInstrumentModel model, signed char, int)
{
    followSelection(model.m_instrumentID);
}

void OrderFormBase::slotOptionDoubleClicked(MRVOptionInstrumentModel model, int)
{
    followSelection(model.m_instrumentID);
}

// The id comes from the action that sent the signal, so a direct call has no sender and does
// nothing. The menu belongs to this form, which is why the step of raising the window is left out.
void OrderFormBase::userInstrumentMenuItemTriggered(bool)
{
    if (auto *action = qobject_cast<QAction *>(sender()))
        followInstrument(action->data().toString());
}

void OrderFormBase::priceValueChanged(QString content)
{
    m_display->applyManualPrice(content);
}

// The text is not used: the call is queued, so the total reads the box itself and gets its latest
// content.
void OrderFormBase::volumeValueChanged(QString content)
{
    Q_UNUSED(content)
    if (QLineEdit *edit = MRVVolumeInputPopup::editorOf(m_w.volumeBox))
        edit->deselect();
    updateVolumeTotal();
}

// Opening orders use the mode set by the fast order box; with 0 the order goes out without a
// question.
void OrderFormBase::openLongOrderFrameClicked(QMouseEvent *)
{
    if (!typedInstrumentSettled())
        return;
    m_actions->sendOrder(selection(), TradeDirectionBuy, TradeOffsetOpen, m_confirmMode == 1);
}

void OrderFormBase::openShortOrderFrameClicked(QMouseEvent *)
{
    if (!typedInstrumentSettled())
        return;
    m_actions->sendOrder(selection(), TradeDirectionSell, TradeOffsetOpen, m_confirmMode == 1);
}

// With one closable side the callback runs its slot at once; with both, the menu's action runs the
// same slot. Either way the order is sent from closeLongActionTriggered or
// closeShortActionTriggered.
void OrderFormBase::closeOrderFrameClicked(QMouseEvent *)
{
    if (!typedInstrumentSettled())
        return;
    m_actions->frameClicked(
        selection(), m_closeMenu, m_w.closeFrame, [this] { closeLongActionTriggered(false); },
        [this] { closeShortActionTriggered(false); }, tr("平仓错误"), tr("选定合约没有可平仓位"));
}

void OrderFormBase::backhandOrderFrameClicked(QMouseEvent *)
{
    if (!typedInstrumentSettled())
        return;
    m_actions->frameClicked(
        selection(), m_backhandMenu, m_w.backhandFrame, [this] { backhandLongActionTriggered(false); },
        [this] { backhandShortActionTriggered(false); }, tr("反手错误"), tr("选定合约没有可反手仓位"));
}

// A long position is closed by selling. The edit is checked again here, because the slot is also
// reached from the menu, some time after the frame's own check.
void OrderFormBase::closeLongActionTriggered(bool)
{
    if (!typedInstrumentSettled())
        return;
    m_actions->sendOrder(selection(), TradeDirectionSell, TradeOffsetClose, m_confirmMode == 1);
}

void OrderFormBase::closeShortActionTriggered(bool)
{
    if (!typedInstrumentSettled())
        return;
    m_actions->sendOrder(selection(), TradeDirectionBuy, TradeOffsetClose, m_confirmMode == 1);
}

// No mode is passed on: a reversal goes through the dialog even when fast ordering is ticked. 0
// names the long side, 1 the short side.
void OrderFormBase::backhandLongActionTriggered(bool)
{
    if (!typedInstrumentSettled())
        return;
    m_actions->reverseOrder(selection(), 0);
}

void OrderFormBase::backhandShortActionTriggered(bool)
{
    if (!typedInstrumentSettled())
        return;
    m_actions->reverseOrder(selection(), 1);
}

// Hides the pop-up when the mouse moves over the form itself. The event is not consumed and goes
// on to its normal handling.
bool OrderFormBase::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::MouseMove)
        m_volumeInputPopup->hide();
    return QWidget::eventFilter(watched, event);
}
