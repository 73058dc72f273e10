#pragma once

#include "model/mrvproductmodel.h"

#include <QString>

// A stored rule's explicit price may be finer than its product's tick (the rule was written for
// another tick, or by another program): the rule editors show it and keep it whole.
class TimeCondPriceText
{
public:
    // The decimals the price needs to show whole, at most six.
    static int decimalsOf(double price);
    // The price with all its decimals when it has more than the product shows; an empty text when
    // the product's own format shows it whole (or no product is known), so that format applies.
    static QString finerText(double price, const MRVProductModel &product);
};
