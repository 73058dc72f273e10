/*
 * Holds the product records in one map keyed by product ID, changed only by setProductModel and
 * read through published snapshots. The trading-time test looks a product up and tries its
 * sections one after another. The combination lookups take a longer path: the ID is split into two
 * legs, each leg's instrument record comes from MRVQuoteInstrumentManager, and that record's
 * product ID leads back into this map. They therefore find something only once both managers have
 * been filled.
 */
#include "quote/mrvquoteproductmanager.h"

#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquoterecordcheck.h"

#include <easylogging++.h>

MRVQuoteProductManager *MRVQuoteProductManager::getInstance()
{
    static MRVQuoteProductManager *instance = new MRVQuoteProductManager;
    return instance;
}

void MRVQuoteProductManager::setProductModel(const QList<MRVProductModel> &products)
{
    // A refused record also takes the product's earlier one out: its instruments cannot be ordered
    // at a step the product no longer has until a sound record arrives.
    MRVQuoteRecordCheck::Refusals refused(tr("品种"));
    // The list is merged into the existing map, so products it does not mention keep their
    // records. When an ID occurs twice the later entry decides: a sound record followed by a
    // refused one leaves the product absent.
    m_products.update([&products, &refused](QMap<QString, MRVProductModel> &next) {
        for (const MRVProductModel &p : products) {
            const QString fault = MRVQuoteRecordCheck::faultOf(p);
            if (fault.isEmpty()) {
                next.insert(p.m_productID, p);
            } else {
                refused.add(p.m_productID, fault);
                next.remove(p.m_productID);
            }
        }
    });
    // Emitted after the update, so a directly connected slot already reads the new records. It is
    // emitted even if every record was refused. The refusals reach the log view only afterwards,
    // when refused is destroyed on return.
    emit productSettingFinished();
}

MRVProductModel MRVQuoteProductManager::getProductModel(const QString &productID, bool *found) const
{
    // Holding the snapshot keeps the iterator valid until the record has been copied out, even if
    // a new map is published meanwhile.
    const auto products = m_products.get();
    const auto it = products->constFind(productID);
    const bool present = it != products->constEnd();
    if (found)
        *found = present;
    return present ? *it : MRVProductModel();
}

QList<MRVProductModel> MRVQuoteProductManager::getProductModels() const
{
    // The records come in ascending order of product ID, the map's key order.
    return m_products.get()->values();
}

QList<MRVProductModel> MRVQuoteProductManager::getProductModelsOfExchange(const QString &exchangeID) const
{
    QList<MRVProductModel> result;
    const auto products = m_products.get(); // the snapshot outlives the loop over it
    for (const MRVProductModel &p : *products) {
        if (p.m_exchangeID == exchangeID)
            result.append(p);
    }
    return result;
}

bool MRVQuoteProductManager::sectionContains(const MRVTradingTimeSection &s, int hhmm)
{
    // A section past midnight is the union of two ranges. With 2100 to 230, 2330 passes the first
    // test, 100 the second, and 1200 neither.
    if (s.m_nextDay != 0 && s.m_end < s.m_start)
        return hhmm >= s.m_start || hhmm <= s.m_end;
    return s.m_start <= hhmm && hhmm <= s.m_end;
}

bool MRVQuoteProductManager::isInTradingTime(const QString &productID, int time) const
{
    bool found = false;
    const MRVProductModel product = getProductModel(productID, &found);
    if (!found)
        return false;
    // Dropping the seconds keeps the whole closing minute inside: 113059 becomes 1130, which a
    // section ending at 1130 still contains.
    const int hhmm = time / 100;
    for (const MRVTradingTimeSection &s : product.m_tradingTimes) {
        if (sectionContains(s, hhmm))
            return true;
    }
    return false;
}

MRVProductModel MRVQuoteProductManager::getArbitaryProductModelOfCombination(const QString &combinationID) const
{
    QString leg1, leg2;
    if (!MRVQuoteInstrumentManager::combinationLegs(combinationID, &leg1, &leg2))
        return MRVProductModel();
    const MRVQuoteInstrumentManager *instruments = MRVQuoteInstrumentManager::getInstance();
    // The first leg with both an instrument and a product record wins, so the second is consulted
    // only when the first fails at either step.
    for (const QString &leg : {leg1, leg2}) {
        bool instrumentFound = false, productFound = false;
        const MRVInstrumentModel instrument = instruments->getInstrumentModel(leg, &instrumentFound);
        if (!instrumentFound)
            continue;
        const MRVProductModel product = getProductModel(instrument.m_productID, &productFound);
        if (productFound)
            return product;
    }
    LOG(ERROR) << QStringLiteral("合约1和合约2均未能获取product model");
    return MRVProductModel();
}

QPair<MRVProductModel, MRVProductModel>
MRVQuoteProductManager::getProductModelOfCombination(const QString &combinationID) const
{
    const QPair<MRVProductModel, MRVProductModel> none;
    QString leg1, leg2;
    if (!MRVQuoteInstrumentManager::combinationLegs(combinationID, &leg1, &leg2))
        return none;
    const MRVQuoteInstrumentManager *instruments = MRVQuoteInstrumentManager::getInstance();
    bool f1 = false, f2 = false, p1 = false, p2 = false;
    const MRVInstrumentModel i1 = instruments->getInstrumentModel(leg1, &f1);
    const MRVInstrumentModel i2 = instruments->getInstrumentModel(leg2, &f2);
    MRVProductModel m1, m2;
    // Unlike the single-product lookup above, this one needs both legs complete. One missing
    // record gives two default models, never a half-filled pair.
    if (f1 && f2) {
        m1 = getProductModel(i1.m_productID, &p1);
        m2 = getProductModel(i2.m_productID, &p2);
    }
    if (f1 && f2 && p1 && p2)
        return qMakePair(m1, m2);
    LOG(ERROR) << QStringLiteral("合约1和合约2未能获取到product model。原始合约id为%1").arg(combinationID);
    return none;
}
