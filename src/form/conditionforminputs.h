#pragma once

#include "custom/ispinboxpriceprovider.h"
#include "custom/mrvuserinstrumentcontrols.h"
#include "manager/iuserinstrumentlistener.h"
#include "model/mrvinstrumentmodel.h"
#include "model/mrvinstrumentquotemodel.h"
#include "model/mrvproductmodel.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <memory>

class MRVDoubleSpinBoxPriceEx;
class MRVInstrumentQuoteFollower;
class MRVQuotePriceDisplay;
class MRVVolumeInputPopup;
class QAction;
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
// points where the forms differ; the form keeps its own rule values and wiring.
class ConditionFormInputs : public QObject, public ISpinBoxPriceProvider, public IUserInstrumentListener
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
    };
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
    };

    ConditionFormInputs(const Widgets &widgets, const Options &options, QObject *parent = nullptr);
    ~ConditionFormInputs() override;

    // Resolves an id and makes it the current instrument; a refusal shows its box and keeps
    // everything as it was. True when the id is the current instrument afterwards.
    bool afterInstrumentSelected(const QString &instrumentId);
    // Gives the quote subscription back; the instrument stays shown.
    void stop();

    const QStringList &knownIds() const { return m_knownIds; }
    // A look-up through the list: taken on a typed or picked id only, while a set of the ids would
    // cost every opening of the form.
    bool isKnownId(const QString &id) const { return m_knownIds.contains(id); }
    const MRVInstrumentModel &instrument() const { return m_instrument; }
    const MRVProductModel &product() const { return m_product; }
    bool isCombination() const { return m_combination; }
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
    void typedInstrumentFinished();
    void priceTextChanged(const QString &content);
    void quoteArrived(bool snapshot);

    Widgets m_w;
    Options m_options;
    QStringList m_knownIds;
    MRVInstrumentModel m_instrument;
    MRVProductModel m_product;
    bool m_combination = false;
    MRVInstrumentQuoteFollower *m_follower = nullptr;
    std::unique_ptr<MRVQuotePriceDisplay> m_display;
    MRVVolumeInputPopup *m_volumePopup = nullptr;
    std::unique_ptr<MRVUserInstrumentControls> m_favourites;
    QMenu *m_priceModeMenu = nullptr;
    QLineEdit *m_volumeEditor = nullptr;
};
