/*
 * Turns an instrument id into a filled resolution, or into a refusal with a title and a text to
 * show. The id's form picks the kind, the instrument manager gives the record and a combination's
 * legs, and the product manager is then asked according to the kind. Each failed look-up that
 * matters returns at once, so ok is set only when the whole path has been passed.
 */
#include "quote/mrvinstrumentresolver.h"

#include "quote/mrvquoteexchangemanager.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquoteproductmanager.h"
#include "util/mrvstringutil.h"

#include <QCoreApplication>

namespace {

// A refusal keeps what was found before it (at least the id asked for).
MRVInstrumentResolution refused(MRVInstrumentResolution r, const char *title, const char *text)
{
    r.ok = false;
    // The literals are the translation keys under this context; without a translation, translate
    // returns the Chinese text itself.
    r.refusalTitle = QCoreApplication::translate("MRVInstrumentResolver", title);
    r.refusalText = QCoreApplication::translate("MRVInstrumentResolver", text);
    return r;
}

QString exchangeNameOf(const MRVProductModel &product)
{
    // An unlisted exchange is no refusal: getExchange then gives a default ExchangeData, whose
    // name is taken as it is.
    return MRVQuoteExchangeManager::getInstance()->getExchange(product.m_exchangeID).exchangeName;
}

} // namespace

MRVInstrumentResolution MRVInstrumentResolver::resolve(const QString &instrumentId)
{
    MRVQuoteInstrumentManager *instruments = MRVQuoteInstrumentManager::getInstance();
    MRVQuoteProductManager *products = MRVQuoteProductManager::getInstance();
    MRVInstrumentResolution r;
    // The id's form gives the kind, also of an id nobody lists: a spread's price may be 0 or below.
    if (MRVStringUtil::isOptionInstrumentID(instrumentId))
        r.kind = MRVInstrumentResolution::Option;
    else if (MRVStringUtil::isCombinationInstrumentID(instrumentId))
        r.kind = MRVInstrumentResolution::Combination;
    r.instrument = instruments->getInstrumentModel(instrumentId, &r.instrumentFound);
    if (!r.instrumentFound)
        r.instrument.m_instrumentID = instrumentId;
    // A combination's positions are its legs' whether or not the list names the combination itself.
    if (r.isCombination())
        r.legInstruments = instruments->getInstrumentModelOfCombination(instrumentId);
    // Options come before the general not-found branch, so that an unlisted option is refused
    // under its own title.
    if (r.isOption()) {
        if (!r.instrumentFound)
            return refused(r, "期权错误", "无法找到期权对应的基本信息");
        bool found = false;
        r.product = products->getProductModel(r.instrument.m_productID, &found);
        if (!found)
            return refused(r, "期权错误", "无法找到期权对应的品种基本信息");
    } else if (!r.instrumentFound) {
        return refused(r, "合约错误", "无法找到合约对应的基本信息");
    } else if (r.isCombination()) {
        r.product = products->getArbitaryProductModelOfCombination(instrumentId);
        if (r.product.m_productID.isEmpty())
            return refused(r, "合约错误", "无法找到组合合约对应的任意品种基本信息");
        r.legProducts = products->getProductModelOfCombination(instrumentId);
        if (r.legProducts.first.m_productID.isEmpty())
            return refused(r, "合约错误", "无法找到组合合约对应的品种基本信息");
        // Testing one leg is enough: getInstrumentModelOfCombination gives both records or two
        // empty ones.
        if (r.legInstruments.first.m_instrumentID.isEmpty())
            return refused(r, "合约错误", "无法找到组合合约对应的合约基本信息");
    } else {
        bool found = false;
        r.product = products->getProductModel(r.instrument.m_productID, &found);
        if (!found)
            return refused(r, "合约错误", "无法找到合约对应的品种基本信息");
    }
    r.exchangeName = exchangeNameOf(r.product);
    r.ok = true;
    return r;
}
