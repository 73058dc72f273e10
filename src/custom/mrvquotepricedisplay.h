#pragma once

#include "custom/ispinboxpriceprovider.h"
#include "model/mrvinstrumentquotemodel.h"
#include "model/mrvproductmodel.h"

#include <QString>

class MRVDoubleSpinBoxPriceEx;
class QLabel;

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

    // The order window's styles.
    explicit MRVQuotePriceDisplay(const Widgets &widgets);
    MRVQuotePriceDisplay(const Widgets &widgets, const Styles &styles);

    // The product gives decimals and tick; a combination's prices may be negative and show "0"
    // for a side without value.
    void setProduct(const MRVProductModel &product, bool combination);
    int priceMode() const { return m_mode; }
    void setPriceMode(int mode) { m_mode = mode; }
    static QString priceModeText(int mode);

    // Redraws from a quote; a quote without instrument code blanks every label and disables the
    // price box.
    void showQuote(const MRVInstrumentQuoteModel &quote);
    // A typed price: any text but a mode word sets the typed mode and both price labels.
    void applyManualPrice(const QString &text);

    // Whether the quote field behind each order price had a value at the last redraw (a typed
    // price always has one).
    bool buyPriceHasValue() const { return m_mode == Typed || m_buyHasValue; }
    bool sellPriceHasValue() const { return m_mode == Typed || m_sellHasValue; }

    double getPriceByText(const QString &text, bool *ok) override;
    QString formatPrice(double value) override;

private:
    // The price text and whether the value exists; plain instruments test isValidPrice, a
    // combination isDisplayablePrice.
    bool hasPrice(double value) const;
    QString priceText(double value) const;
    QString orderPriceText(double value, bool has) const;
    QString bestText(const char *pattern, double price) const;
    static QString volumeText(int volume);

    Widgets m_w;
    Styles m_styles;
    MRVProductModel m_product;
    bool m_combination = false;
    int m_mode = Last;
    MRVInstrumentQuoteModel m_quote;
    bool m_buyHasValue = false;
    bool m_sellHasValue = false;
};
