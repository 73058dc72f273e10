/*
 * Turns an instrument id into a resolved instrument and keeps the form's price mode, quote labels,
 * favourite button and volume total in step with it. Ids from the validator, the favourites menu
 * and setCurrentInstrument meet in afterInstrumentSelected, which stores the resolution, prepares
 * the boxes and sets the follower on the new id. Quotes come back through quoteArrived to
 * refreshQuoteDisplay, which shows the follower's quote or, before there is one, an empty quote.
 * The price mode lives in the display object, not here, so it is translated between two scales on
 * the way in and out. The constructor registers this object as a listener, and the destructor has
 * to undo that.
 */
#include "form/condition/conditionforminputs.h"

#include "custom/mrvdoublespinboxpriceex.h"
#include "custom/mrvinstrumentidvalidator.h"
#include "custom/mrvmenurunner.h"
#include "custom/mrvtypednumberbox.h"
#include "custom/mrvquotepricedisplay.h"
#include "custom/mrvvolumeinputpopup.h"
#include "custom/mrvmessagebox.h"
#include "manager/mrvaccountvolumelimits.h"
#include "manager/mrvorderfanout.h"
#include "service/mrvuserinstrumentmanager.h"
#include "service/mrvusermanager.h"
#include "util/ctpconditionordertexts.h"
#include "quote/mrvinstrumentquotefollower.h"
#include "quote/mrvinstrumentresolver.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquotemanager.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <easylogging++.h>

namespace {

// Dynamic property on the favourite button: -1 without an instrument, 0 when the instrument is not
// a favourite, 1 when it is. A single-account logout writes 0 as well.
const char *const userInstrumentStatus = "userinstrumentstatus";

} // namespace

// The form and the display each have their own enum, so modes are matched by name and never cast.
// A number outside the form's range, such as 7, becomes Typed just as 3 does.
int ConditionFormInputs::displayModeOf(int mode)
{
    switch (mode) {
    case ConditionFormInputs::Opponent: return MRVQuotePriceDisplay::Opponent;
    case ConditionFormInputs::Market: return MRVQuotePriceDisplay::Market;
    case ConditionFormInputs::Over: return MRVQuotePriceDisplay::Over;
    default: return MRVQuotePriceDisplay::Typed;
    }
}

// The way back from displayModeOf. A display mode that the condition forms do not offer reads as
// Typed, so only the four shared modes survive a round trip.
int ConditionFormInputs::formModeOf(int displayMode)
{
    switch (displayMode) {
    case MRVQuotePriceDisplay::Opponent: return ConditionFormInputs::Opponent;
    case MRVQuotePriceDisplay::Market: return ConditionFormInputs::Market;
    case MRVQuotePriceDisplay::Over: return ConditionFormInputs::Over;
    default: return ConditionFormInputs::Typed;
    }
}

ConditionFormInputs::Options ConditionFormInputs::conditionOrderOptions()
{
    Options options;
    options.initialPriceMode = Opponent;
    // Typed only bridges the gap until the first snapshot: afterInstrumentSelected sets it while
    // the connection is up, and quoteArrived then asks the display for Opponent because of the
    // next option.
    options.priceModeOnNewInstrument = Typed;
    options.snapshotResetsPriceMode = true;
    options.snapshotSetsTriggerPrice = true;
    options.resolutionEnablesTriggerPrice = true;
    // With renewWhileDown set, quote() hands out m_renewedQuote until the follower has a quote, so
    // the last price reads 0 in that time and not NoPrice, the default of this option.
    options.renewedLastPrice = 0;
    options.renewWhileDown = true;
    options.blankQuoteShowsBestMarks = true;
    options.followsLogout = true;
    return options;
}

// The trigger price box, the two combos, the direction and offset buttons and the total label may
// be null and are tested before use. The other widgets are used without a test, so a form has to
// supply them.
ConditionFormInputs::ConditionFormInputs(const Widgets &widgets, const Options &options, QObject *parent)
    : QObject(parent)
    , m_w(widgets)
    , m_options(options)
{
    QWidget *form = m_w.form;
    m_volumePopup = MRVVolumeInputPopup::attach(form, m_w.volumeBox, this);
    m_volumeEditor = MRVVolumeInputPopup::editorOf(m_w.volumeBox);

    // The enabled state of the edit is the only record of the lock. favouriteTriggered reads it
    // too, so a locked form also ignores picks from the favourites menu.
    connect(m_w.lockButton, &QPushButton::clicked, this, [this](bool checked) { m_w.instrumentEdit->setEnabled(!checked); });
    m_favourites = std::make_unique<MRVUserInstrumentControls>(
        m_w.favouriteButton, m_w.favouritesMenuButton, m_w.form,
        [this](QAction *action) { connect(action, &QAction::triggered, this, &ConditionFormInputs::favouriteTriggered); });
    connect(m_w.favouritesMenuButton, &QPushButton::clicked, this, [this] { m_favourites->showMenu(); });
    connect(m_w.favouriteButton, &QPushButton::clicked, this,
            [this] { m_favourites->toggle(m_resolution.id()); });
    refreshFavouriteButton();
    MRVUserInstrumentManager::instance()->addListener(this);

    // Taken once: an instrument announced later is never typed into this form.
    for (const MRVInstrumentModel &m : MRVQuoteInstrumentManager::getInstance()->getInstrumentModelsWithoutOption())
        m_knownIds << m.m_instrumentID;
    MRVInstrumentIDValidator::Window entry;
    entry.boxParent = m_w.form;
    // Reads the id at each call instead of capturing it once, so the validator compares with the
    // instrument that is current at that moment.
    entry.current = [this] { return m_resolution.id(); };
    entry.take = [this](const QString &id) { afterInstrumentSelected(id); };
    MRVInstrumentIDValidator::installOn(m_w.instrumentEdit, m_knownIds, entry);

    m_follower = new MRVInstrumentQuoteFollower(this);
    m_follower->setPushLogged(m_options.logPushes);
    // Both signals end in a redraw. Only the snapshot one passes true, which also lets the price
    // mode and the trigger price be set first.
    connect(m_follower, &MRVInstrumentQuoteFollower::quoteUpdated, this, [this] { quoteArrived(false); });
    connect(m_follower, &MRVInstrumentQuoteFollower::snapshotApplied, this, [this] { quoteArrived(true); });

    MRVQuotePriceDisplay::Widgets shown;
    shown.maxPrice = m_w.maxPrice;
    shown.minPrice = m_w.minPrice;
    shown.sellOne = m_w.sellOne;
    shown.sellOneVolume = m_w.sellOneVolume;
    shown.buyOne = m_w.buyOne;
    shown.buyOneVolume = m_w.buyOneVolume;
    shown.priceBox = m_w.priceBox;
    m_display = std::make_unique<MRVQuotePriceDisplay>(shown);
    m_display->setCombinationBlankAsZero(false);
    m_display->setPlainVolumesPadded(false);
    m_display->setPriceMode(displayModeOf(m_options.initialPriceMode));

    m_priceModeMenu = new QMenu(form);
    // Relies on Opponent, Market and Over being the consecutive values 0, 1 and 2. Typed (3) gets
    // no menu entry. The mode is captured by value because the loop variable is gone when an
    // action fires.
    for (int mode = Opponent; mode <= Over; ++mode) {
        QAction *action = m_priceModeMenu->addAction(priceModeText(mode));
        connect(action, &QAction::triggered, this, [this, mode] {
            setPriceMode(mode);
            refreshQuoteDisplay();
        });
    }
    connect(m_w.priceModeButton, &QPushButton::clicked, this,
            [this] { MRVMenuRunner::execAbove(m_priceModeMenu, m_w.priceModeButton, m_w.form); });

    // getPriceByText and formatPrice pass straight on to m_display, so the display has to exist
    // before the box is given its provider.
    m_w.priceBox->setPriceProvider(this);
    // The destructor and eventFilter go through this guarded pointer and not m_w.priceBox, because
    // it turns null when the box is deleted first.
    m_priceBox = m_w.priceBox;
    m_w.priceBox->connectTypedText(this, [this](const QString &text) { priceTextChanged(text); });
    // Queued, so the handler runs after the box has finished its change: a selection made along
    // the way is there to be removed, and the total reads the final text. m_limits is null on
    // forms without a total label.
    connect(m_w.volumeBox, &QSpinBox::textChanged, this, [this] {
        if (m_volumeEditor)
            m_volumeEditor->deselect();
        if (m_limits)
            refreshVolumeTotal();
    }, Qt::QueuedConnection);
    // A text that is no volume counts too: the total says "no volume" as the send does.
    connect(MRVTypedNumberBox::install(m_w.volumeBox, MRVTypedNumberBox::Volume), &MRVTypedNumberBox::edited, this,
            [this] {
                if (m_limits)
                    refreshVolumeTotal();
            }, Qt::QueuedConnection);
    if (m_w.priceConditionBox)
        MRVTypedNumberBox::install(m_w.priceConditionBox, MRVTypedNumberBox::Price);

    setUpOrderValues();
    if (m_w.volumeTotal) {
        // Created only along with the label, so a non-null m_limits means "this form shows a
        // total" everywhere else. The accounts are loaded before the first refresh, which adds up
        // their shares.
        m_limits = new MRVAccountVolumeLimits(this);
        m_limits->loadCheckedAccounts();
        refreshVolumeTotal();
        // A ratio edited in the account table changes the shares the total adds up.
        connect(MRVTraderDataManager::getInstance(), &MRVTraderDataManager::multiplierChanged, this,
                &ConditionFormInputs::refreshVolumeTotal);
        // A new login brings new account records, ticked as that login ticks them, which become
        // ready one by one: the total follows both.
        connect(MRVUserManager::instance(), &MRVUserManager::signalCustomLogin, this,
                [this] { reloadAccountsAndTotal(); });
        // Paired with the removeListener in the destructor, which tests m_limits. Registration and
        // m_limits must therefore stay in the same block.
        MRVTraderDataManager::getInstance()->addListener(this);
    }
    if (m_options.followsLogout) {
        MRVUserManager *users = MRVUserManager::instance();
        // The signals below report later changes only, so the login type in force when the form
        // opens is read here. Without followsLogout, m_loginType keeps its initial 2.
        m_loginType = users->getLoginType();
        connect(users, &MRVUserManager::signalCustomLogin, this,
                [this](SingleOrMultipleAccountLoginType t) { m_loginType = t; });
        connect(users, &MRVUserManager::signalCustomLogout, this,
                [this](SingleOrMultipleAccountLoginType t) { loggedOut(t); });
    }
}

// Wires up whichever order-value widgets the form passed. The value behind a missing widget stays
// at its initial 0.
void ConditionFormInputs::setUpOrderValues()
{
    // The combos select their first item as the items go in, before the handlers exist: that is
    // the values' 0.
    if (QComboBox *combo = m_w.priceConditionCombo) {
        for (int mode = 0; mode <= 3; ++mode)
            combo->addItem(CTPConditionOrderTexts::formText(CTPConditionOrderTexts::TriggerMode, mode));
        connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                [this, combo](int index) {
                    // The value is found by the item's text and not its index, so it does not
                    // depend on the order of the items. Choosing the item with the text of mode 2
                    // stores 2, and a text that matches no mode leaves the old value.
                    const QString text = combo->itemText(index);
                    for (int mode = 0; mode <= 3; ++mode) {
                        if (text == CTPConditionOrderTexts::formText(CTPConditionOrderTexts::TriggerMode, mode))
                            m_triggerMode = mode;
                    }
                });
    }
    if (QComboBox *combo = m_w.validityCombo) {
        // Offered as "永久有效"; every text of the chosen value says "长期有效".
        combo->addItem(CTPConditionOrderTexts::formText(CTPConditionOrderTexts::ValidTimeRange, 0));
        // The handler below recognises this item by the same literal. Change both together, or
        // choosing the item would leave m_validity as it was.
        combo->addItem(tr("永久有效"));
        connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                [this, combo](int index) {
                    const QString text = combo->itemText(index);
                    if (text == CTPConditionOrderTexts::formText(CTPConditionOrderTexts::ValidTimeRange, 0))
                        m_validity = 0;
                    else if (text == tr("永久有效"))
                        m_validity = 1;
                });
    }
    if (QPushButton *button = m_w.directionButton) {
        button->setText(CTPConditionOrderTexts::formText(CTPConditionOrderTexts::Direction, m_direction));
        connect(button, &QPushButton::clicked, this, [this, button] {
            // Flips between the two values: 1 - 0 = 1 and 1 - 1 = 0.
            if (m_direction == 0 || m_direction == 1)
                m_direction = 1 - m_direction;
            button->setText(CTPConditionOrderTexts::formText(CTPConditionOrderTexts::Direction, m_direction));
        });
    }
    if (QPushButton *button = m_w.offsetButton) {
        button->setText(CTPConditionOrderTexts::formText(CTPConditionOrderTexts::Offset, m_offset));
        connect(button, &QPushButton::clicked, this, [this, button] {
            // Offset alternates between 0 and 2, not 0 and 1: 2 - 0 = 2 and 2 - 2 = 0. This button
            // never produces 1, and any value other than 0 or 2 would be left alone.
            if (m_offset == 0 || m_offset == 2)
                m_offset = 2 - m_offset;
            button->setText(CTPConditionOrderTexts::formText(CTPConditionOrderTexts::Offset, m_offset));
        });
    }
}

// The argument is the kind of login that ended. The stored type is cleared for every kind, the
// favourites buttons are reset for a single account only. The resolution stays, so the next
// refreshFavouriteButton enables the button again if an instrument is still chosen.
void ConditionFormInputs::loggedOut(int loginType)
{
    m_loginType = NobodyLoggedIn;
    if (loginType != SingleAccountLogin)
        return;
    m_w.favouritesMenuButton->setText(tr("自选合约"));
    m_w.favouritesMenuButton->setEnabled(true);
    m_w.favouriteButton->setEnabled(false);
    m_w.favouriteButton->setText(tr("添加自选"));
    m_w.favouriteButton->setProperty(userInstrumentStatus, 0);
}

void ConditionFormInputs::reloadAccounts()
{
    if (m_limits)
        m_limits->loadCheckedAccounts();
}

void ConditionFormInputs::reloadAccountsAndTotal()
{
    reloadAccounts();
    refreshVolumeTotal();
}

// Takes the share of each eligible account separately and adds the results, instead of multiplying
// the volume by a summed ratio. Forms without a total get 0.
int ConditionFormInputs::calculateTotalVolume(int volume)
{
    if (!m_limits)
        return 0;
    // Makes a tick changed in the account table count at once. Without this option it counts only
    // after reloadAccounts or a new login.
    if (m_options.totalReloadsAccounts)
        m_limits->loadCheckedAccounts();
    // What goes out: the send leaves out the accounts that cannot take a conditional order or are
    // not ready.
    int total = 0;
    for (const MRVTraderDataManager::TraderData *td : MRVOrderFanOut::conditionEligible(m_limits->readyAccounts(), nullptr))
        total += MRVAccountVolumeLimits::accountShare(td->multiplier, volume);
    return total;
}

// Does nothing without a total label, so callers such as reloadAccountsAndTotal need no test of
// their own.
void ConditionFormInputs::refreshVolumeTotal()
{
    if (m_w.volumeTotal)
        m_w.volumeTotal->setText(MRVAccountVolumeLimits::totalVolumeText(calculateTotalVolume(MRVTypedNumberBox::volume(m_w.volumeBox))));
}

// Whichever account changed, the whole total is worked out again, since a status change can bring
// an account into the ready ones or take it out.
void ConditionFormInputs::statusChanged(MRVTraderDataManager::TraderData *, MRVTraderStatus)
{
    refreshVolumeTotal();
}

// Qt drops the signal connections by itself, but not these listener entries: the managers would go
// on calling a destroyed object. The price box, if it still exists, must likewise let go of its
// provider and text handler.
ConditionFormInputs::~ConditionFormInputs()
{
    if (m_limits)
        MRVTraderDataManager::getInstance()->removeListener(this);
    if (m_priceBox)
        m_priceBox->detachOwner(this, this);
    MRVUserInstrumentManager::instance()->removeListener(this);
}

QString ConditionFormInputs::priceModeText(int mode)
{
    return CTPConditionOrderTexts::formText(CTPConditionOrderTexts::PriceInputMode, mode);
}

int ConditionFormInputs::priceMode() const
{
    return formModeOf(m_display->priceMode());
}

void ConditionFormInputs::setPriceMode(int mode)
{
    m_display->setPriceMode(displayModeOf(mode));
}

// Works on a copy, so filling in the code does not touch the follower's own quote. The code is
// filled in only when the follower has an id and the connection is up; otherwise the quote stays
// without one, which callers read as "no quote".
MRVInstrumentQuoteModel ConditionFormInputs::shownQuote(const MRVInstrumentQuoteFollower *follower)
{
    MRVInstrumentQuoteModel q = follower->lastQuote();
    if (q.m_instrumentCode.isEmpty() && !follower->instrumentId().isEmpty()
        && follower->quoteStatus() == MRVQuoteManager::QuoteManagerStatus_LongConnected)
        q.m_instrumentCode = follower->instrumentId();
    return q;
}

// The follower's quote wins as soon as it carries a code. Before that, renewWhileDown decides:
// with it the quote prepared at selection is returned whatever the connection state, without it an
// empty quote that has a code only while connected.
MRVInstrumentQuoteModel ConditionFormInputs::quote() const
{
    if (!m_follower->lastQuote().m_instrumentCode.isEmpty())
        return m_follower->lastQuote();
    if (m_options.renewWhileDown)
        return m_renewedQuote;
    MRVInstrumentQuoteModel q = shownQuote(m_follower);
    if (!q.m_instrumentCode.isEmpty())
        q.m_lastPrice = m_options.renewedLastPrice;
    return q;
}

void ConditionFormInputs::refreshQuoteDisplay()
{
    // Every push redraws: the follower's quote is shown without a copy once it has one.
    const MRVInstrumentQuoteModel &last = m_follower->lastQuote();
    if (!last.m_instrumentCode.isEmpty()) {
        m_display->showQuote(last);
        return;
    }
    const MRVInstrumentQuoteModel shown = quote();
    if (!shown.m_instrumentCode.isEmpty() || !m_options.blankQuoteShowsBestMarks || m_resolution.isCombination()) {
        m_display->showQuote(shown);
        return;
    }
    // A plain instrument without a quote: both best prices marked empty, the volumes as they were.
    const QString sellVolume = m_w.sellOneVolume->text();
    const QString buyVolume = m_w.buyOneVolume->text();
    m_display->showQuote(shown);
    const QString mark = tr("——");
    m_w.sellOne->setText(tr("卖一  %1  %2").arg(mark, mark));
    m_w.buyOne->setText(tr("买一  %1  %2").arg(mark, mark));
    m_w.sellOneVolume->setText(sellVolume);
    m_w.buyOneVolume->setText(buyVolume);
}

bool ConditionFormInputs::afterInstrumentSelected(const QString &instrumentId)
{
    // Choosing the current instrument again counts as success and changes nothing: price mode,
    // typed prices and subscription stay.
    if (instrumentId == m_resolution.id())
        return true;
    const MRVInstrumentResolution r = MRVInstrumentResolver::resolve(instrumentId);
    if (!r.ok) {
        // Nothing of a refused id is kept: the field shows the current instrument again.
        MRVMessageBox::critical(m_w.form, r.refusalTitle, r.refusalText);
        m_w.instrumentEdit->setText(m_resolution.id());
        return false;
    }
    // Stored before the steps below because they read it: the favourite button looks up its id,
    // and the price grid takes its decimals and tick.
    m_resolution = r;
    m_display->setProduct(m_resolution.product, m_resolution.isCombination());
    refreshFavouriteButton();
    m_w.productDetail->setText(r.description());
    // Neither box keeps a number of the previous instrument: the order price shows the mode's word
    // again below (or stays empty in the explicit mode), the trigger price waits for a snapshot.
    for (QDoubleSpinBox *box : {static_cast<QDoubleSpinBox *>(m_w.priceConditionBox),
                                static_cast<QDoubleSpinBox *>(m_w.priceBox)}) {
        if (box)
            MRVDoubleSpinBoxPriceEx::setPriceGrid(box, m_resolution.product.m_priceDecimals,
                                                  m_resolution.product.m_priceTick);
    }
    m_w.maxPrice->setText(tr("——"));
    m_w.minPrice->setText(tr("——"));
    if (m_options.resolutionEnablesTriggerPrice && m_w.priceConditionBox)
        m_w.priceConditionBox->setEnabled(true);
    // Emitted before follow(): a directly connected slot sees the new resolution and product,
    // while the follower and the price mode still belong to the previous instrument.
    emit instrumentSelected();

    // With the connection down the mode is left as it was.
    if (m_follower->quoteStatus() == MRVQuoteManager::QuoteManagerStatus_LongConnected)
        setPriceMode(m_options.priceModeOnNewInstrument);
    // The empty quote is prepared before the redraw, which may show it. follow() also comes first,
    // because the redraw asks the follower before it falls back on this quote.
    m_renewedQuote = MRVInstrumentQuoteModel();
    m_renewedQuote.m_instrumentCode = m_resolution.id();
    m_renewedQuote.m_lastPrice = m_options.renewedLastPrice;
    m_quoteShown = true;
    m_follower->follow(m_resolution.id());
    refreshQuoteDisplay();
    return true;
}

void ConditionFormInputs::stop()
{
    m_follower->stop();
}

// The result of afterInstrumentSelected is not passed on. A known id that is refused on resolving
// still gives true, with the field back on the previous instrument, so a caller that needs
// certainty compares resolution().
bool ConditionFormInputs::setCurrentInstrument(const QString &instrumentId)
{
    if (instrumentId.isEmpty())
        return false;
    if (!isKnownId(instrumentId)) {
        LOG(ERROR) << tr("设定的合约id不存在:%1").arg(instrumentId);
        return false;
    }
    m_w.instrumentEdit->setText(instrumentId);
    afterInstrumentSelected(instrumentId);
    return true;
}

void ConditionFormInputs::deregistInstrument()
{
    m_follower->stop();
    m_resolution = MRVInstrumentResolution();
    m_w.instrumentEdit->clear();
    m_renewedQuote = MRVInstrumentQuoteModel();
    // The prices of an instrument no longer followed would freeze on show: every figure blank,
    // then the marks a window without an instrument shows (also at each later redraw).
    m_display->showQuote(MRVInstrumentQuoteModel());
    refreshQuoteDisplay();
}

// The snapshot's mode change comes before the redraw, so the labels and the price word are drawn
// once, in the new mode. The signal also goes out before the redraw.
void ConditionFormInputs::quoteArrived(bool snapshot)
{
    if (snapshot) {
        // Prices the user typed since the switch stay: the order price with its mode, and a
        // trigger price (the box the switch emptied is filled only while it is still empty).
        if (m_options.snapshotResetsPriceMode)
            m_display->setSnapshotPriceMode(displayModeOf(Opponent));
        const double lastPrice = m_follower->lastQuote().m_lastPrice;
        // Tests the text and not the value, because an emptied spin box still holds a number. With
        // a last price of 3520, an empty box takes 3520 and one showing 3500 keeps it.
        if (m_options.snapshotSetsTriggerPrice && m_w.priceConditionBox
            && m_w.priceConditionBox->cleanText().trimmed().isEmpty())
            m_w.priceConditionBox->setValue(lastPrice);
        emit snapshotApplied(lastPrice);
    }
    refreshQuoteDisplay();
}

void ConditionFormInputs::priceTextChanged(const QString &content)
{
    m_display->applyManualPrice(content);
}

// Text and number are converted by the object that holds the price mode, so the box itself need
// not know the modes.
double ConditionFormInputs::getPriceByText(const QString &text, bool *ok)
{
    return m_display->getPriceByText(text, ok);
}

QString ConditionFormInputs::formatPrice(double value)
{
    return m_display->formatPrice(value);
}

// Asks the manager each time instead of flipping a state of its own. The listener calls below can
// therefore ignore which instrument changed. Without an instrument the button keeps its last text
// and is only disabled.
void ConditionFormInputs::refreshFavouriteButton()
{
    QPushButton *button = m_w.favouriteButton;
    const QString id = m_resolution.id();
    if (id.isEmpty()) {
        button->setEnabled(false);
        button->setProperty(userInstrumentStatus, -1);
        return;
    }
    button->setEnabled(true);
    const bool favourite = MRVUserInstrumentManager::instance()->containsUserInstrument(id);
    button->setText(favourite ? tr("移除自选") : tr("添加自选"));
    button->setProperty(userInstrumentStatus, favourite ? 1 : 0);
}

void ConditionFormInputs::favouriteTriggered()
{
    // sender() is null unless a signal is being delivered, so a plain call of this method does
    // nothing.
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    const QString id = action->data().toString();
    // Leaving early for the current instrument also protects the volume: with 5 entered, picking
    // the same instrument keeps 5, while picking another sets 1. The id is checked because the
    // favourites are kept apart from the list taken at construction.
    if (!m_w.instrumentEdit->isEnabled() || id == m_resolution.id() || !isKnownId(id))
        return;
    m_w.instrumentEdit->setText(id);
    m_w.volumeBox->setValue(1);
    afterInstrumentSelected(id);
}

bool ConditionFormInputs::instrumentFieldIsCurrent()
{
    return MRVInstrumentIDValidator::fieldIsCurrent(m_w.instrumentEdit);
}

void ConditionFormInputs::userInstrumentReloaded(MRVUserInstrumentManager *)
{
    refreshFavouriteButton();
}

void ConditionFormInputs::userInstrumentAdded(QString, int)
{
    refreshFavouriteButton();
}

void ConditionFormInputs::userInstrumentRemoved(QString)
{
    refreshFavouriteButton();
}

// On show, the test for a missing instrument must come before m_quoteShown, which stays true after
// deregisterInstrument. In the other order a form without an instrument would be redrawn instead
// of having its price text cleared.
bool ConditionFormInputs::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_w.form && event->type() == QEvent::MouseMove) {
        m_volumePopup->hide();
    } else if (watched == m_w.form && event->type() == QEvent::Show && m_resolution.instrument.m_instrumentID.isEmpty()) {
        // A spin box writes its value over its text when it is shown: without an instrument that
        // value is the price of the one let go, greyed.
        if (auto *editor = m_priceBox ? m_priceBox->findChild<QLineEdit *>() : nullptr)
            editor->clear();
    } else if (watched == m_w.form && event->type() == QEvent::Show && m_quoteShown) {
        // A spin box writes its value over its text when it is shown: the mode's word goes back.
        refreshQuoteDisplay();
    }
    // The base class returns false, so events are only observed here and still reach the form.
    return QObject::eventFilter(watched, event);
}
