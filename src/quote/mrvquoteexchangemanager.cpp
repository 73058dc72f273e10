/*
 * Keeps the exchanges by id in a published map: a load merges its list into the map and then
 * signals, and readers work on the map they got. An exchange that a later list leaves out stays.
 */
#include "quote/mrvquoteexchangemanager.h"

MRVQuoteExchangeManager *MRVQuoteExchangeManager::getInstance()
{
    static MRVQuoteExchangeManager *instance = new MRVQuoteExchangeManager;
    return instance;
}

void MRVQuoteExchangeManager::setExchangeModel(const QList<ExchangeData> &exchanges)
{
    m_exchanges.update([&exchanges](QMap<QString, ExchangeData> &next) {
        for (const ExchangeData &e : exchanges)
            next.insert(e.exchangeID, e);
    });
    emit exchangeSettingFinished();
}

ExchangeData MRVQuoteExchangeManager::getExchange(const QString &exchangeID, bool *found) const
{
    // Held for the whole function, as the iterator points into this map.
    const auto exchanges = m_exchanges.get();
    const auto it = exchanges->constFind(exchangeID);
    if (found)
        *found = it != exchanges->constEnd();
    return it != exchanges->constEnd() ? *it : ExchangeData();
}

QList<ExchangeData> MRVQuoteExchangeManager::getExchangeModels() const
{
    return m_exchanges.get()->values();
}
