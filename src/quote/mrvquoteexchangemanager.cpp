#include "quote/mrvquoteexchangemanager.h"

MRVQuoteExchangeManager *MRVQuoteExchangeManager::getInstance()
{
    static MRVQuoteExchangeManager *instance = new MRVQuoteExchangeManager;
    return instance;
}

void MRVQuoteExchangeManager::setExchangeModel(const QList<ExchangeData> &exchanges)
{
    auto next = std::make_shared<QMap<QString, ExchangeData>>(*m_exchanges.get());
    for (const ExchangeData &e : exchanges)
        next->insert(e.exchangeID, e);
    m_exchanges.publish(std::move(next));
    emit exchangeSettingFinished();
}

ExchangeData MRVQuoteExchangeManager::getExchange(const QString &exchangeID, bool *found) const
{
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
