#pragma once

#include "custom/ispinboxpriceprovider.h"
#include "model/mrvinstrumentquotemodel.h"
#include "model/mrvproductmodel.h"

#include <QMetaObject>
#include <QString>

class MRVDoubleSpinBoxPriceEx;
class QLabel;
class QLineEdit;

// The quote side of an order window: the limit prices, best bid and ask with their volumes, and
// the two order prices of the price mode (or a typed price) in their labels, with the price box
// showing the mode's word. It is the price box's provider too. Texts and style sheets are set only
// when they change, since every push of the instrument redraws.
class MRVQuotePriceDisplay : public ISpinBoxPriceProvider
{
public:
    enum PriceMode { Queue = 0, Opponent = 1, Market = 2, Last = 3, Over = 4, Typed = 5 };

    // The widgets drawn; a null one is skipped (windows without limits or best prices).
    struct Widgets
    {
        QLabel *maxPrice = nullptr;
        QLabel *minPrice = nullptr;
        QLabel *buyPrice = nullptr;
        QLabel *sellPrice = nullptr;
        QLabel *sellOne = nullptr;
        QLabel *sellOneVolume = nullptr;
        QLabel *buyOne = nullptr;
        QLabel *buyOneVolume = nullptr;
        MRVDoubleSpinBoxPriceEx *priceBox = nullptr;
    };
    // The style sheets of the two price labels when a redraw changed their text and when not.
    struct Styles
    {
        QString buyChanged = QStringLiteral("QLabel{background-color: rgb(255, 186, 165); color: rgb(255, 85, 0);}");
        QString buyUnchanged = QStringLiteral("color: rgb(255, 85, 0);");
        QString sellChanged = QStringLiteral("QLabel{background-color: rgb(175, 255, 138); color: rgb(0, 180, 0);}");
        QString sellUnchanged = QStringLiteral("color: rgb(0, 180, 0);");
    };

    // The widgets of a form that names them as the order windows do.
    template <class Form>
    static Widgets widgetsOf(const Form *form)
    {
        Widgets w;
        w.maxPrice = form->lblMaxPrice;
        w.minPrice = form->lblMinPrice;
        w.buyPrice = form->lblBuyPrice;
        w.sellPrice = form->lblSellPrice;
        w.sellOne = form->lblSellOne;
        w.sellOneVolume = form->lblSellOneVol;
        w.buyOne = form->lblBuyOne;
        w.buyOneVolume = form->lblBuyOneVol;
        w.priceBox = form->spnPriceInput;
        return w;
    }

    // The order window's styles.
    explicit MRVQuotePriceDisplay(const Widgets &widgets);
    MRVQuotePriceDisplay(const Widgets &widgets, const Styles &styles);
    ~MRVQuotePriceDisplay() override;
    MRVQuotePriceDisplay(const MRVQuotePriceDisplay &) = delete;
    MRVQuotePriceDisplay &operator=(const MRVQuotePriceDisplay &) = delete;

    // The product gives decimals and tick; a combination's prices may be negative and show "0"
    // for a side without value.
    void setProduct(const MRVProductModel &product, bool combination);
    // A combination's order price without value shows "0" (the order windows send the label's
    // text) or, when false, "——" like a plain instrument's (the rule editors only show it).
    void setCombinationBlankAsZero(bool zero) { m_combinationBlankAsZero = zero; }
    // A plain instrument's best volumes right-aligned in five places like a combination's, or,
    // when false, as plain numbers.
    void setPlainVolumesPadded(bool padded) { m_plainVolumesPadded = padded; }
    int priceMode() const { return m_mode; }
    void setPriceMode(int mode)
    {
        m_mode = mode;
        m_userTyped = false;
        m_wordBeforeTyping = -1;
    }
    // The mode a snapshot of the current instrument sets, unless the user typed a price since the
    // instrument was taken (setProduct): that price stays.
    void setSnapshotPriceMode(int mode)
    {
        if (!(m_mode == Typed && m_userTyped))
            setPriceMode(mode);
    }
    static QString priceModeText(int mode);

    // Whether blank labels end a typed price (the order windows, whose orders read the labels): the
    // mode becomes 对手价 and the box shows its word, so that the next quote fills the labels again.
    // Otherwise (the rule editors, which keep a stored price) the typed mode stays.
    void setTypedPriceEndsWhenBlank(bool ends) { m_typedEndsWhenBlank = ends; }

    // Redraws from a quote; a quote without instrument code blanks every label and disables the
    // price box.
    void showQuote(const MRVInstrumentQuoteModel &quote);
    // A typed price: any text but a mode word sets the typed mode and both price labels.
    void applyManualPrice(const QString &text);
    // The user's own edit of the price box (also one Qt reports no value for: "-", ".", "1e"): it
    // ends a word's mode at once, so no quote writes the word back over the keys; the price labels
    // show the text while it is a price and "——" until then. The word of the mode the box showed
    // before the user's edits, typed whole, is that mode again.
    void typedByUser(const QString &text);

    // Whether the quote field behind each order price had a value at the last redraw; a typed
    // price has one when its label shows a number.
    bool buyPriceHasValue() const { return m_mode == Typed ? showsNumber(m_w.buyPrice) : m_buyHasValue; }
    bool sellPriceHasValue() const { return m_mode == Typed ? showsNumber(m_w.sellPrice) : m_sellHasValue; }

    double getPriceByText(const QString &text, bool *ok) override;
    QString formatPrice(double value) override;

private:
    // One quote field's last value and its texts, formatted again only when the value changes
    // (most pushes move one or two of the fields), and only for the labels that show them.
    // Each text keeps the one before it as a spare, whose buffer is written again once its label
    // let go of it: a moving price costs no allocation.
    struct Field
    {
        bool known = false;
        double value = 0;
        bool has = false;
        bool textReady = false;
        bool bestReady = false;
        QString text;      // the price, empty without value; built on first use
        QString best;      // the best-price text, built on first use
        QString textSpare;
        QString bestSpare;
    };
    // The price text and whether the value exists; plain instruments test isValidPrice, a
    // combination isDisplayablePrice.
    bool hasPrice(double value) const;
    static bool showsNumber(const QLabel *label);
    void showTypedPrice(const QString &text);
    QString priceText(double value) const;
    Field &field(Field &f, double value);
    const QString &fieldText(Field &f) const;
    const QString &orderPriceText(Field &f) const;
    const QString &bestText(Field &f, const QString &prefix) const;
    const QString &volumeText(Field &f, int volume) const;
    void showOrderPrices(const MRVInstrumentQuoteModel &quote, Field &buy, Field &sell);

    Widgets m_w;
    QLineEdit *m_priceEditor = nullptr;
    QString m_sellOnePattern; // "卖一  "
    QString m_buyOnePattern;  // "买一  "
    QString m_modeWords[5];
    Field m_upper, m_lower, m_ask, m_bid, m_last, m_askVolume, m_bidVolume;
    Styles m_styles;
    MRVProductModel m_product;
    bool m_combination = false;
    bool m_combinationBlankAsZero = true;
    bool m_plainVolumesPadded = true;
    bool m_typedEndsWhenBlank = false;
    int m_mode = Last;
    // The typed mode came from the user's text for the current product, not from setPriceMode.
    bool m_userTyped = false;
    // The word mode the user's edits ended, -1 for none.
    int m_wordBeforeTyping = -1;
    QMetaObject::Connection m_typedConnection;
    // What the price box's provider needs of the last quote.
    bool m_haveQuote = false;
    float m_lastPrice = MRVInstrumentQuoteModel::NoPrice;
    bool m_buyHasValue = false;
    bool m_sellHasValue = false;
};
