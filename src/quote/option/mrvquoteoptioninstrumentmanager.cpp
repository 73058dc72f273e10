#include "quote/option/mrvquoteoptioninstrumentmanager.h"

#include <algorithm>
#include <easylogging++.h>

MRVQuoteOptionInstrumentManager *MRVQuoteOptionInstrumentManager::getInstance()
{
    static MRVQuoteOptionInstrumentManager *instance = new MRVQuoteOptionInstrumentManager;
    return instance;
}

const QStringList &MRVQuoteOptionInstrumentManager::exchangeOrder()
{
    static const QStringList order = {QStringLiteral("DCE"), QStringLiteral("CZCE"), QStringLiteral("SHFE"),
                                      QStringLiteral("CFFEX"), QStringLiteral("INE"), QStringLiteral("GFEX")};
    return order;
}

void MRVQuoteOptionInstrumentManager::setOptionInstrumentModel(const QList<MRVOptionInstrumentModel> &options)
{
    auto next = std::make_shared<State>();
    for (const MRVOptionInstrumentModel &o : options) {
        next->options.insert(o.m_instrumentID, o);
        const int list = exchangeOrder().indexOf(o.m_exchangeID.toUpper());
        if (list < 0) {
            LOG(ERROR) << QStringLiteral("未能找到期权对应的交易所:%1").arg(o.m_instrumentID);
            continue;
        }
        next->lists[size_t(list)].append(o);
    }
    for (auto &list : next->lists) {
        std::stable_sort(list.begin(), list.end(), [](const MRVOptionInstrumentModel &a, const MRVOptionInstrumentModel &b) {
            return a.m_instrumentID < b.m_instrumentID;
        });
    }
    m_state.publish(std::move(next));
    emit optionInstrumentSettingFinished();
}

MRVOptionInstrumentModel MRVQuoteOptionInstrumentManager::getOptionInstrumentModel(const QString &optionID,
                                                                                   bool *found) const
{
    const auto state = m_state.get();
    const auto it = state->options.constFind(optionID);
    const bool present = it != state->options.constEnd();
    if (found)
        *found = present;
    return present ? *it : MRVOptionInstrumentModel();
}

QList<MRVOptionInstrumentModel>
MRVQuoteOptionInstrumentManager::getOptionInstrumentModelsOfExchange(const QString &exchangeID) const
{
    const int list = exchangeOrder().indexOf(exchangeID);
    return list < 0 ? QList<MRVOptionInstrumentModel>() : m_state.get()->lists[size_t(list)];
}

QList<MRVOptionInstrumentModel>
MRVQuoteOptionInstrumentManager::getOptionInstrumentModelsOfProduct(const QString &exchangeID,
                                                                    const QString &productID) const
{
    QList<MRVOptionInstrumentModel> result;
    for (const MRVOptionInstrumentModel &o : getOptionInstrumentModelsOfExchange(exchangeID)) {
        if (o.m_underlyingProductID.toUpper() == productID)
            result.append(o);
    }
    return result;
}
