/*
 * Adds margin and commission estimates, hover frames, clickable maximum labels and the time-rule
 * button to the order form of OrderFormBase. A shown quote asks m_limits for rates; rate changes,
 * volume edits and changes of the quote's live state then lead to updateEstimate, which computes
 * from the last quote and the typed volume. Trade, position and status pushes only queue a refresh
 * of the close maxima, so a burst costs one calculation. The constructor needs its order: widgets
 * first, then setUpOrderForm, the connections, and startOrderForm.
 */
#include "form/orderpanel/ordermainformpanel.h"

#include "custom/mrvplainlabels.h"
#include "custom/mrvframeex.h"
#include "custom/mrvmessagebox.h"
#include "custom/mrvtypednumberbox.h"
#include "form/timecondorder/timecondordersettingdetaildialog.h"
#include "manager/mrvaccountvolumelimits.h"
#include "manager/mrvtraderdatamanager.h"
#include "quote/mrvinstrumentquotefollower.h"
#include "service/mrvusermanager.h"
#include "ui_ordermainformpanel.h"
#include "util/mrvstringutil.h"

#include <QCloseEvent>
#include <QTimer>

namespace {

// %1 takes the frame's object name, which limits the rule to that frame and spares the widgets
// inside it. Both styles carry the same 3px border, so hovering changes the background without
// moving the content.
const char *const frameStyle = "#%1{border-radius:10px;border:3px solid rgb(100, 100, 230)}";
const char *const frameHoverStyle =
    "#%1{border-radius:10px;background-color: rgb(194, 206, 220);border:3px solid rgb(100, 100, 230)}";
const char *const conditionButtonStyle =
    "QPushButton{background-color: rgb(245, 245, 245);border:1px groove gray;border-radius:4px;padding:1px 4px;"
    "border-style: outset;}QPushButton:hover{ background-color:rgb(229, 241, 251); color: black; }"
    "QPushButton:pressed{ background-color:rgb(204, 228, 247); border - style: inset; }"
    "QPushButton:disabled{ color: rgb(160, 160, 160); border-style: solid; }";

} // namespace

OrderMainFormPanel::OrderMainFormPanel(const QString &instrumentId, QWidget *parent)
    : OrderFormBase(parent)
    , ui(std::make_unique<Ui::OrderMainFormPanelClass>())
{
    ui->setupUi(this);
    MRVPlainLabels::apply(this);
    m_maxVolumeLabels = {ui->lblBuyOpenMax,      ui->lblSellOpenMax,      ui->lblLongCloseMax,
                         ui->lblShortCloseMax,   ui->lblLongBackhandMax,  ui->lblShortBackhandMax};
    // The clicks on these labels arrive in eventFilter, which recognises them by their place in
    // m_maxVolumeLabels.
    for (QLabel *label : qAsConst(m_maxVolumeLabels))
        label->installEventFilter(this);
    for (MRVFrameEx *frame : {ui->frmBuyOuter, ui->frmSellOuter, ui->frmCloseOuter, ui->frmBackhandOuter}) {
        const QString name = frame->objectName();
        frame->setStyleSheet(QString::fromLatin1(frameStyle).arg(name));
        // The lambdas outlive this loop pass, so they capture the frame pointer and its name by
        // value.
        connect(frame, &MRVFrameEx::mouseEntered, this,
                [frame, name] { frame->setStyleSheet(QString::fromLatin1(frameHoverStyle).arg(name)); });
        connect(frame, &MRVFrameEx::mouseLeaved, this,
                [frame, name] { frame->setStyleSheet(QString::fromLatin1(frameStyle).arg(name)); });
    }

    Options options;
    options.maxVolume = 100000;
    options.reloadAccountsOnLogin = true;
    // The panel keeps no rows of its own: the fan-out's texts and rules serve it as they are.
    setUpOrderForm(Widgets::of(ui.get()), MRVQuotePriceDisplay::widgetsOf(ui.get()), options,
                   MRVOrderFanOut::orderWindowParams());
    connect(m_limits, &MRVAccountVolumeLimits::commissionRatesChanged, this,
            &OrderMainFormPanel::triggerCommissionUpdate);
    // The hub's account list changed (an account added, removed, a logout): the ids are read again.
    connect(MRVTraderDataManager::getInstance(), &MRVTraderDataManager::accountChanged, this,
            &OrderMainFormPanel::reloadCheckedAccounts);

    // Starts only after the connections above, so rate or account signals raised while the first
    // instrument is taken already reach the panel.
    startOrderForm(instrumentId);
    connect(ui->conditionBtn, &QPushButton::clicked, this, &OrderMainFormPanel::conditionButtonClicked);
    ui->conditionBtn->setStyleSheet(QString::fromLatin1(conditionButtonStyle));
    // Time rules live in the user centre, which a single-account login does not reach.
    MRVUserManager *users = MRVUserManager::instance();
    auto followLogin = [this](SingleOrMultipleAccountLoginType type) {
        ui->conditionBtn->setEnabled(type != SingleAccountLogin);
    };
    // Called once by hand, because a login that happened before the panel was built sends no
    // further signal.
    followLogin(SingleOrMultipleAccountLoginType(users->getLoginType()));
    connect(users, &MRVUserManager::signalCustomLogin, this, followLogin);
    // The type carried by the logout signal is ignored: NobodyLoggedIn is passed instead, which
    // enables the button again after a single-account login ends.
    connect(users, &MRVUserManager::signalCustomLogout, this,
            [followLogin](SingleOrMultipleAccountLoginType) { followLogin(NobodyLoggedIn); });
}

OrderMainFormPanel::~OrderMainFormPanel()
{
    // Released here and not left to the base destructor, since ui is already destroyed by the time
    // that one runs.
    releaseOrderForm();
}

void OrderMainFormPanel::instrumentTaken()
{
    // A click on "账号" let go of the hub; trades must refresh the close maxima of this instrument.
    MRVTraderDataManager::getInstance()->addListener(this);
}

void OrderMainFormPanel::instrumentReleased()
{
    // Emptied so that the amounts of the released instrument don't stand beside the next one.
    ui->labelMargin->clear();
    ui->labelCommission->clear();
}

void OrderMainFormPanel::quoteShown(const MRVInstrumentQuoteModel &quote)
{
    triggerRateQuery(quote.m_instrumentCode, TradeHedgeSpeculation);
}

void OrderMainFormPanel::marginRatesChanged()
{
    // Margin rates feed both the open maxima and the margin estimate, so both are computed anew;
    // commission rates have their own signal, connected in the constructor.
    triggerOpenMaxVolumeUpdate();
    triggerMarginUpdate();
}

bool OrderMainFormPanel::estimatesHidden() const
{
    // Options and combinations get no estimate; the callers hide caption and amount together for
    // them.
    return m_resolution.isOption() || m_resolution.isCombination();
}

void OrderMainFormPanel::setMarginVisible(bool visible)
{
    ui->labelMarginText->setVisible(visible);
    ui->labelMargin->setVisible(visible);
}

void OrderMainFormPanel::setCommissionVisible(bool visible)
{
    ui->labelCommissionText->setVisible(visible);
    ui->labelCommission->setVisible(visible);
}

int OrderMainFormPanel::typedVolume() const
{
    return MRVTypedNumberBox::volume(ui->spnVolumeInput);
}

void OrderMainFormPanel::triggerRateQuery(const QString &instrumentId, MRVTradeHedgeType hedge)
{
    const bool hidden = estimatesHidden();
    // Visibility is set before the early return, so the labels vanish for an option and come back
    // with the next plain instrument.
    setMarginVisible(!hidden);
    setCommissionVisible(!hidden);
    if (hidden)
        return;
    // A query on its way empties the estimate until its answer; known rates refresh it at once
    // through the caches' signals. Both rates in one walk of the accounts: this runs on every quote.
    const MRVAccountVolumeLimits::RateQueries sent = m_limits->queryRates(instrumentId, hedge);
    // Each label is emptied only for its own queries: with 2 margin queries sent and 0 for
    // commission, the commission amount stays.
    if (sent.margin > 0)
        ui->labelMargin->clear();
    if (sent.commission > 0)
        ui->labelCommission->clear();
}

void OrderMainFormPanel::triggerMarginUpdate()
{
    updateEstimate(true);
}

void OrderMainFormPanel::triggerCommissionUpdate()
{
    updateEstimate(false);
}

void OrderMainFormPanel::quoteLiveChanged()
{
    // Both amounts rest on the last quote, so both have to be judged again when its live state
    // changes.
    updateEstimate(true);
    updateEstimate(false);
}

void OrderMainFormPanel::updateEstimate(bool margin)
{
    const MRVInstrumentQuoteModel &quote = m_quote->lastQuote();
    // Without a resolved instrument neither the texts nor the visibility are touched.
    if (m_resolution.id().isEmpty())
        return;
    const bool hidden = estimatesHidden();
    if (margin)
        setMarginVisible(!hidden);
    else
        setCommissionVisible(!hidden);
    if (hidden)
        return;
    QLabel *label = margin ? ui->labelMargin : ui->labelCommission;
    // Estimated only from a live, real last price and the volume the order would take: the
    // no-value mark is no price, a quote that is not live none either, and a text that is no
    // volume sends nothing.
    const int volume = typedVolume();
    if (volume == 0 || quote.m_instrumentCode.isEmpty() || !MRVStringUtil::isValidPrice(quote.m_lastPrice)) {
        label->setText(tr("——"));
        return;
    }
    // A result below 0 means there is no estimate, while 0 is a real amount: 0 shows as "0.00" and
    // 12.5 as "12.50".
    const double value = margin ? m_limits->marginEstimate(quote.m_lastPrice, volume)
                                : m_limits->commissionEstimate(quote.m_lastPrice, volume);
    // No answered rate (or an unknown instrument) leaves the label as it is.
    if (value >= 0)
        label->setText(QString::number(value, 'f', 2));
}

void OrderMainFormPanel::closeMaxVolumeUpdateLater()
{
    // Ten pushes in one event-loop turn lead to one calculation: the first sets the flag and
    // starts the timer, the other nine return here.
    if (m_closeMaxQueued)
        return;
    m_closeMaxQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the calculation, so a push arriving during it can queue another one. The
        // timer is bound to this panel and does not fire once the panel is destroyed.
        m_closeMaxQueued = false;
        triggerCloseMaxVolumeUpdate();
    });
}

void OrderMainFormPanel::statusChanged(MRVTraderDataManager::TraderData *account, MRVTraderStatus status)
{
    OrderFormBase::statusChanged(account, status);
    closeMaxVolumeUpdateLater();
}

void OrderMainFormPanel::tradeChanged(MRVTraderDataManager::TraderData *, const QList<MRVTradeModel> &,
                                      MRVTraderDataManager::TradeChangeType)
{
    closeMaxVolumeUpdateLater();
}

// A trade's position may come after the trade itself: the close maxima follow both.
void OrderMainFormPanel::positionChanged(MRVTraderDataManager::TraderData *, const QList<MRVInvestorPositionModel> &,
                                         MRVTraderDataManager::PositionChangeType)
{
    closeMaxVolumeUpdateLater();
}

void OrderMainFormPanel::conditionButtonClicked(bool)
{
    // The rule table is told to refresh only when the editor reports success.
    if (TimeCondOrderSettingDetailDialog::addRulesThroughEditor())
        emit signalRefreshTimeCondOrderLogRuleTable();
}

void OrderMainFormPanel::slotUpdateSelectedCombinationPosition(MRVInvestorCombinationPositionModel combinationPosition)
{
    followSelection(combinationPosition.instrumentId);
}

void OrderMainFormPanel::slotOrderTabBarClicked(int index)
{
    // Leaving through index 0 also drops the margin rates, after the instrument is given back;
    // index 1 reads the ticked accounts again.
    if (index == 0) {
        deregistInstrument();
        m_limits->clearMarginRates();
    } else if (index == 1) {
        reloadCheckedAccounts();
    }
}

void OrderMainFormPanel::slotSubOrderTabBarClicked(int index)
{
    // Index 1 releases here, whereas the conditional-order page releases on index 0, so each page
    // lets go when the other's tab is clicked.
    if (index == 1)
        deregistInstrument();
}

void OrderMainFormPanel::volumeValueChanged(QString content)
{
    // The base handles the new text first; the estimates then read the volume from the input box,
    // not from content.
    OrderFormBase::volumeValueChanged(content);
    triggerMarginUpdate();
    triggerCommissionUpdate();
}

bool OrderMainFormPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (auto *label = qobject_cast<QLabel *>(watched); label && m_maxVolumeLabels.contains(label)) {
            // "<=12" copies 12; "<=——" copies nothing.
            const QString text = label->text();
            // In "<=12" the sign is at index 1, so the text from index 2 on gives 12. Without a
            // sign indexOf returns -1 and the whole text is tried; a failed conversion leaves the
            // volume alone.
            const int equals = text.indexOf(QLatin1Char('='));
            bool ok = false;
            const int volume = text.mid(equals + 1).toInt(&ok);
            if (ok)
                ui->spnVolumeInput->setValue(volume);
        }
    }
    // The release is not swallowed: the base filter sees every event, including those used above.
    return OrderFormBase::eventFilter(watched, event);
}

void OrderMainFormPanel::closeEvent(QCloseEvent *event)
{
    // The instrument is given back even though the panel lives on: the ignored event leaves it
    // hidden, not closed.
    deregistInstrument();
    hide();
    event->ignore();
}
