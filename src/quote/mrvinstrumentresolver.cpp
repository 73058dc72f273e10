#include "quote/mrvinstrumentresolver.h"

#include "quote/mrvquoteexchangemanager.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquoteproductmanager.h"
#include "util/mrvstringutil.h"

#include <QCoreApplication>

namespace {

MRVInstrumentResolution refused(const char *title, const char *text)
{
    MRVInstrumentResolution r;
    r.refusalTitle = QCoreApplication::translate("MRVInstrumentResolver", title);
    r.refusalText = QCoreApplication::translate("MRVInstrumentResolver", text);
    return r;
}

} // namespace

QString MRVInstrumentResolution::description() const
{
    const QString exchange = MRVQuoteExchangeManager::getInstance()->getExchange(product.m_exchangeID).exchangeName;
    if (isCombination()) {
        return QCoreApplication::translate("OrderMainForm", "%1&%2,倍率%3,%4")
            .arg(legProducts.first.m_productName, legProducts.second.m_productName,
                 QString::number(legInstruments.first.m_volumeMultiple), exchange);
    }
    return QCoreApplication::translate("OrderMainForm", "%1,倍率%2,%3")
        .arg(product.m_productName, QString::number(instrument.m_volumeMultiple), exchange);
}

MRVInstrumentResolution MRVInstrumentResolver::resolve(const QString &instrumentId)
{
    MRVQuoteInstrumentManager *instruments = MRVQuoteInstrumentManager::getInstance();
    MRVQuoteProductManager *products = MRVQuoteProductManager::getInstance();
    MRVInstrumentResolution r;
    bool found = false;
    if (MRVStringUtil::isOptionInstrumentID(instrumentId)) {
        r.instrument = instruments->getInstrumentModel(instrumentId, &found);
        if (!found)
            return refused("期权错误", "无法找到期权对应的基本信息");
        r.kind = MRVInstrumentResolution::Option;
        r.product = products->getProductModel(r.instrument.m_productID, &found);
        if (!found)
            return refused("期权错误", "无法找到期权对应的品种基本信息");
        r.ok = true;
        return r;
    }
    r.instrument = instruments->getInstrumentModel(instrumentId, &found);
    if (!found)
        return refused("合约错误", "无法找到合约对应的基本信息");
    if (MRVStringUtil::isCombinationInstrumentID(instrumentId)) {
        r.kind = MRVInstrumentResolution::Combination;
        r.product = products->getArbitaryProductModelOfCombination(instrumentId);
        if (r.product.m_productID.isEmpty())
            return refused("合约错误", "无法找到组合合约对应的任意品种基本信息");
        r.legProducts = products->getProductModelOfCombination(instrumentId);
        if (r.legProducts.first.m_productID.isEmpty())
            return refused("合约错误", "无法找到组合合约对应的品种基本信息");
        r.legInstruments = instruments->getInstrumentModelOfCombination(instrumentId);
        if (r.legInstruments.first.m_instrumentID.isEmpty())
            return refused("合约错误", "无法找到组合合约对应的合约基本信息");
        r.ok = true;
        return r;
    }
    r.product = products->getProductModel(r.instrument.m_productID, &found);
    if (!found)
        return refused("合约错误", "无法找到合约对应的品种基本信息");
    r.ok = true;
    return r;
}
