#pragma once

#include "custom/ispinboxpriceprovider.h"
#include "custom/mrvuserinstrumentcontrols.h"
#include "manager/itraderdatasingleaccountlistener.h"
#include "service/iuserinstrumentlistener.h"
#include "model/mrvinstrumentmodel.h"
#include "model/mrvinstrumentquotemodel.h"
#include "model/mrvinstrumentresolution.h"
#include "model/mrvproductmodel.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>

class MRVAccountVolumeLimits;
class MRVDoubleSpinBoxPriceEx;
class MRVInstrumentQuoteFollower;
class MRVQuotePriceDisplay;
class MRVVolumeInputPopup;
class QAction;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QWidget;

// The block of instrument, quote and price inputs that the condition forms share (the rule editor,
// the conditional-order window and its panel): the instrument entry with its completer and
// validator, the resolution with its product line, the favourites menu and button, the lock, the
// volume pop-up, the order-price words menu with the price box it provides for, and the live quote
// of the instrument in the limit and best-price labels. Each form passes its widgets and the few
// points where the forms differ. The conditional-order forms also pass their trigger and validity
// combos, direction and offset buttons and total-volume label, whose values the block keeps; the
// rule editor keeps its own rule values and wiring.
class ConditionFormInputs : public QObject,
                            public ISpinBoxPriceProvider,
                            public IUserInstrumentListener,
                            public ITraderDataSingleAccountListener
{
    Q_OBJECT
public:
    // The order-price modes of the condition forms.
    enum PriceMode { Opponent = 0, Market = 1, Over = 2, Typed = 3 };

    struct Widgets
    {
        QWidget *form = nullptr;
        QLineEdit *instrumentEdit = nullptr;
        QPushButton *lockButton = nullptr;
        QPushButton *favouriteButton = nullptr;      // adds or removes the current instrument
        QPushButton *favouritesMenuButton = nullptr; // picks one of the favourites
        QLabel *productDetail = nullptr;
        QPushButton *priceModeButton = nullptr;
        MRVDoubleSpinBoxPriceEx *priceBox = nullptr;
        QDoubleSpinBox *priceConditionBox = nullptr;
        QSpinBox *volumeBox = nullptr;
        QLabel *maxPrice = nullptr;
        QLabel *minPrice = nullptr;
        QLabel *sellOne = nullptr;
        QLabel *sellOneVolume = nullptr;
        QLabel *buyOne = nullptr;
        QLabel *buyOneVolume = nullptr;
        // Optional: the conditional-order forms' order values and the total over the accounts.
        QComboBox *priceConditionCombo = nullptr;
        QComboBox *validityCombo = nullptr;
        QPushButton *directionButton = nullptr;
        QPushButton *offsetButton = nullptr;
        QLabel *volumeTotal = nullptr;
    };
    // The widgets of a form that names them as the condition forms do; the order values' widgets
    // are the caller's to add.
    template <class Ui>
    static Widgets widgetsOf(QWidget *form, const Ui *ui)
    {
        Widgets w;
        w.form = form;
        w.instrumentEdit = ui->edtInstrumentID;
        w.lockButton = ui->btnLock;
        w.favouriteButton = ui->btnSelectUserInstrument;
        w.favouritesMenuButton = ui->btnUserInstrument;
        w.productDetail = ui->lblProductDetail;
        w.priceModeButton = ui->btnPriceOrder;
        w.priceBox = ui->spnPriceOrderInput;
        w.priceConditionBox = ui->spnPriceConditionInput;
        w.volumeBox = ui->spnVolumeInput;
        w.maxPrice = ui->lblMaxPrice;
        w.minPrice = ui->lblMinPrice;
        w.sellOne = ui->lblSellOne;
        w.sellOneVolume = ui->lblSellOneVol;
        w.buyOne = ui->lblBuyOne;
        w.buyOneVolume = ui->lblBuyOneVol;
        return w;
    }
    // Where the forms differ.
    struct Options
    {
        // The price mode before any instrument (the rule editor opens at 市价).
        int initialPriceMode = Opponent;
        // The price mode an instrument taken with the quote connection up starts with.
        int priceModeOnNewInstrument = Opponent;
        // A snapshot taken sets the price mode back to 对手价.
        bool snapshotResetsPriceMode = false;
        // Every quote the quote manager pushes is logged before it is filtered.
        bool logPushes = false;
        // A snapshot taken writes its last price into the trigger price box.
        bool snapshotSetsTriggerPrice = false;
        // A resolution enables the trigger price box.
        bool resolutionEnablesTriggerPrice = false;
        // Until a quote arrives, a new instrument shows its own empty quote with this last price
        // (the price words' value)...
        float renewedLastPrice = MRVInstrumentQuoteModel::NoPrice;
        // ...also while the quote connection is down; otherwise it shows no quote then.
        bool renewWhileDown = false;
        // A plain instrument's quote without code shows "卖一  ——  ——" and keeps the volume labels.
        bool blankQuoteShowsBestMarks = false;
        // A single-account logout resets the favourites buttons.
        bool followsLogout = false;
        // The total reads the ticked accounts afresh each time (the panel) instead of keeping the
        // ones of the last reloadAccounts (the window).
        bool totalReloadsAccounts = false;
    };
    // The conditional-order window's options (the panel reads the ticked accounts at each total).
    static Options conditionOrderOptions();

    ConditionFormInputs(const Widgets &widgets, const Options &options, QObject *parent = nullptr);
    ~ConditionFormInputs() override;

    // Resolves an id and makes it the current instrument; a refusal shows its box and keeps
    // everything as it was. True when the id is the current instrument afterwards.
    bool afterInstrumentSelected(const QString &instrumentId);
    // Gives the quote subscription back; the instrument stays shown, its prices no longer.
    void stop();
    // The entry of other parts: a known id (exact case) is written into the edit and resolved;
    // an empty id changes nothing, an unknown one is logged. False unless the id was known.
    bool setCurrentInstrument(const QString &instrumentId);
    // Gives the quote subscription back and drops the instrument, its product, its quote and the
    // edit's text: the quote labels show no price; price boxes, product line and order values stay.
    void deregistInstrument();

    // The conditional-order values (forms that passed the combos and buttons).
    int triggerMode() const { return m_triggerMode; }
    int direction() const { return m_direction; }
    int offset() const { return m_offset; }
    int validity() const { return m_validity; }
    // Login type as the user manager last reported it (2: logged out).
    int loginType() const { return m_loginType; }
    // The accounts of the total (forms that passed the total label).
    MRVAccountVolumeLimits *accountLimits() const { return m_limits; }
    // Takes the accounts ticked in the account table now.
    void reloadAccounts();
    // The same, and the total shows them.
    void reloadAccountsAndTotal();
    int calculateTotalVolume(int volume);
    void refreshVolumeTotal();

    // A look-up through the list: taken on a typed or picked id only, while a set of the ids would
    // cost every opening of the form.
    bool isKnownId(const QString &id) const { return m_knownIds.contains(id); }
    // Whether the instrument field names the instrument followed; otherwise its text is taken or
    // refused now, and nothing is sent or stored for it.
    bool instrumentFieldIsCurrent();
    const MRVInstrumentModel &instrument() const { return m_resolution.instrument; }
    // The chosen instrument as resolved when it was chosen (empty when none is): the form's one
    // record of it, and what an order of the form carries.
    const MRVInstrumentResolution &resolution() const { return m_resolution; }
    const MRVProductModel &product() const { return m_resolution.product; }
    bool isCombination() const { return m_resolution.isCombination(); }
    MRVInstrumentQuoteModel quote() const;
    int priceMode() const;
    void setPriceMode(int mode);
    // Redraws the labels and the price word from the current quote.
    void refreshQuoteDisplay();
    MRVInstrumentQuoteFollower *follower() const { return m_follower; }
    MRVVolumeInputPopup *volumePopup() const { return m_volumePopup; }
    QMenu *favouritesMenu() const { return m_favourites->menu(); }
    QMenu *priceModeMenu() const { return m_priceModeMenu; }
    static QString priceModeText(int mode);
    // The modes above on the shared price display's scale, and back.
    static int displayModeOf(int mode);
    static int formModeOf(int displayMode);
    // The quote a follower's instrument shows: taken with the connection up, the instrument shows
    // its own empty quote (prices without value) until one arrives.
    static MRVInstrumentQuoteModel shownQuote(const MRVInstrumentQuoteFollower *follower);

    // ISpinBoxPriceProvider
    double getPriceByText(const QString &text, bool *ok) override;
    QString formatPrice(double value) override;

    // ITraderDataSingleAccountListener: the total counts the accounts that are ready now.
    void statusChanged(MRVTraderDataManager::TraderData *account, MRVTraderStatus status) override;

    // IUserInstrumentListener: the favourite button follows the favourites.
    void userInstrumentReloaded(MRVUserInstrumentManager *manager) override;
    void userInstrumentAdded(QString instrumentId, int groupId) override;
    void userInstrumentRemoved(QString instrumentId) override;

signals:
    // A new instrument became current (product, decimals and tick are in place).
    void instrumentSelected();
    // A snapshot of the current instrument was merged: its last price.
    void snapshotApplied(double lastPrice);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshFavouriteButton();
    void favouriteTriggered();
    void priceTextChanged(const QString &content);
    void quoteArrived(bool snapshot);
    void setUpOrderValues();
    void loggedOut(int loginType);

    Widgets m_w;
    // The box may go before this object (both are children of the form).
    QPointer<MRVDoubleSpinBoxPriceEx> m_priceBox;
    Options m_options;
    QStringList m_knownIds;
    MRVInstrumentResolution m_resolution;
    MRVInstrumentQuoteFollower *m_follower = nullptr;
    std::unique_ptr<MRVQuotePriceDisplay> m_display;
    MRVVolumeInputPopup *m_volumePopup = nullptr;
    std::unique_ptr<MRVUserInstrumentControls> m_favourites;
    QMenu *m_priceModeMenu = nullptr;
    QLineEdit *m_volumeEditor = nullptr;
    // The empty quote of the current instrument, shown until the follower has one.
    MRVInstrumentQuoteModel m_renewedQuote;
    // An instrument was chosen once: showing the form redraws the price word from then on.
    bool m_quoteShown = false;
    int m_triggerMode = 0;
    int m_direction = 0;
    int m_offset = 0;
    int m_validity = 0;
    int m_loginType = 2;
    MRVAccountVolumeLimits *m_limits = nullptr;
};
