/*
 * Counts the decimals a price really uses and formats it with them when they exceed the product's
 * own.
 */
#include "form/timecondorder/timecondpricetext.h"

#include "util/mrvstringutil.h"

namespace {
const int maxDecimals = 6;
}

int TimeCondPriceText::decimalsOf(double price)
{
    QString text = QString::number(price, 'f', maxDecimals);
    // Stops at the point: 3200.000000 ends as "3200." and counts 0, 0.250000 counts 2.
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    const int point = text.indexOf(QLatin1Char('.'));
    return point < 0 ? 0 : text.size() - point - 1;
}

QString TimeCondPriceText::finerText(double price, const MRVProductModel &product)
{
    const int decimals = decimalsOf(price);
    if (product.m_productID.isEmpty() || decimals <= product.m_priceDecimals)
        return QString();
    return MRVStringUtil::formatDouble(price, decimals);
}
