#include "quote/mrvquotevaluation.h"

#include "quote/mrvquoteproductmanager.h"
#include "quote/option/mrvquoteoptioninstrumentmanager.h"
#include "util/mrvstringutil.h"

#include <easylogging++.h>

#include <QtGlobal>

bool MRVQuoteValuation::priceMoved(float stored, float received)
{
    return !qFuzzyCompare(stored, received);
}

float MRVQuoteValuation::valuationPrice(const QString &instrumentId, float last, float settlement, int updateTime,
                                        bool option, bool logSwitch)
{
    // Only a settlement price that exists replaces the last one: the no-value mark (1e8) would
    // leave the positions unvalued outside trading hours.
    if (settlement <= 1 || !MRVStringUtil::isValidPrice(settlement))
        return last;
    bool inTradingTime = true;
    if (option) {
        bool found = false;
        const MRVOptionInstrumentModel model =
            MRVQuoteOptionInstrumentManager::getInstance()->getOptionInstrumentModel(instrumentId, &found);
        if (!found || model.m_instrumentID.isEmpty())
            return last;
        // An option trades in its underlying product's sessions.
        const QString productId = model.m_underlyingProductID.isEmpty() ? model.m_productID : model.m_underlyingProductID;
        inTradingTime = MRVQuoteProductManager::getInstance()->isInTradingTime(productId, updateTime);
    } else {
        inTradingTime = MRVQuoteProductManager::getInstance()->isInTradingTime(
            MRVStringUtil::getProductIDFromInstrumentID(instrumentId), updateTime);
    }
    if (inTradingTime)
        return last;
    if (logSwitch)
        LOG(ERROR) << QStringLiteral("在非运行时段收到了推送行情。改变持仓合约%1更新价格为结算价:%2")
                          .arg(instrumentId, QString::number(double(settlement)));
    return settlement;
}

MRVQuoteValuation::Outcome MRVQuoteValuation::mergeQuote(QMap<QString, MRVQuotePriceData> &records,
                                                         const MRVInstrumentQuoteModel &quote, bool option,
                                                         const Rules &rules, float *price)
{
    const QString id = quote.m_instrumentCode;
    auto it = records.find(id);
    if (it == records.end()) {
        records.insert(id, MRVQuotePriceData::fromQuote(quote));
        *price = valuationPrice(id, quote.m_lastPrice, quote.m_settlementPrice, quote.m_updateTime, option, option);
        return Outcome::Added;
    }
    MRVQuotePriceData &r = it.value();
    // A settlement price equal to the one stored counts as a change: it confirms the price the
    // positions are valued at outside trading time.
    const bool changed = (option && rules.optionOnEveryPrice)
        ? (quote.m_lastPrice > 0 || quote.m_settlementPrice > 0)
        : ((quote.m_lastPrice > 0 && priceMoved(r.lastPrice, quote.m_lastPrice))
           || (quote.m_settlementPrice > 0 && !priceMoved(r.settlementPrice, quote.m_settlementPrice)));
    r.mergeQuote(quote);
    if (!rules.settlementOnlyAbovePrice0 || quote.m_settlementPrice > 0)
        r.settlementPrice = quote.m_settlementPrice;
    if (!changed)
        return Outcome::Unchanged;
    *price = valuationPrice(id, r.lastPrice, r.settlementPrice, quote.m_updateTime, option, true);
    return Outcome::Changed;
}
