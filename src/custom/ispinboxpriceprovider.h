#pragma once

#include <QString>

// The window behind a price spin box: it knows the instrument and its tick, so it turns a price-mode
// word into a price and a price into the text shown.
class ISpinBoxPriceProvider
{
public:
    virtual ~ISpinBoxPriceProvider() = default;
    // The price of a text that is not a number (a price-mode word); *ok tells whether there is one.
    virtual double getPriceByText(const QString &text, bool *ok) = 0;
    virtual QString formatPrice(double value) = 0;
};
