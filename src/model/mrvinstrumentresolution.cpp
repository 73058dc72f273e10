/*
 * Answers questions about an already resolved instrument purely from the values it carries. The
 * price methods share one rule: without a product id there is no grid to apply, so the price
 * passes unchanged and counts as fitting.
 */
#include "model/mrvinstrumentresolution.h"

#include "util/mrvstringutil.h"

#include <QCoreApplication>

QString MRVInstrumentResolution::description() const
{
    if (isCombination()) {
        // All values go into one arg call, which replaces in a single pass, so a "%2" inside a
        // product name stays plain text.
        return QCoreApplication::translate("OrderMainForm", "%1&%2,倍率%3,%4")
            .arg(legProducts.first.m_productName, legProducts.second.m_productName,
                 QString::number(legInstruments.first.m_volumeMultiple), exchangeName);
    }
    return QCoreApplication::translate("OrderMainForm", "%1,倍率%2,%3")
        .arg(product.m_productName, QString::number(instrument.m_volumeMultiple), exchangeName);
}

MRVInstrumentResolution MRVInstrumentResolution::leg(int index) const
{
    // The kind keeps its default, so the leg describes itself in the single-instrument form.
    MRVInstrumentResolution r;
    r.ok = ok;
    // Any index other than 0 gives the second leg.
    r.instrument = index == 0 ? legInstruments.first : legInstruments.second;
    r.instrumentFound = !r.instrument.m_instrumentID.isEmpty();
    r.product = index == 0 ? legProducts.first : legProducts.second;
    r.exchangeName = exchangeName;
    return r;
}

bool MRVInstrumentResolution::closesTodayApart() const
{
    return instrument.m_exchangeID == QLatin1String("SHFE") || instrument.m_exchangeID == QLatin1String("INE");
}

double MRVInstrumentResolution::priceOnGrid(double price) const
{
    const double tick = double(product.m_priceTick);
    const int decimals = product.m_priceDecimals;
    // Tested before rounding: with a tick of 0.5, a price of 3.7 is returned as it is, not moved
    // to 3.5.
    if (product.m_productID.isEmpty() || !MRVStringUtil::isOnTickGrid(price, tick, decimals))
        return price;
    return MRVStringUtil::roundToTick(price, tick, decimals);
}

bool MRVInstrumentResolution::isOnGrid(double price, bool typed) const
{
    if (product.m_productID.isEmpty())
        return true;
    const double tick = double(product.m_priceTick);
    return typed ? MRVStringUtil::isExactlyOnTickGrid(price, tick, product.m_priceDecimals)
                 : MRVStringUtil::isOnTickGrid(price, tick, product.m_priceDecimals);
}
