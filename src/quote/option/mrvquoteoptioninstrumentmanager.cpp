#include "quote/option/mrvquoteoptioninstrumentmanager.h"

#include <algorithm>
#include <vector>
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
    next->options.reserve(options.size());
    // Each exchange's list is sorted as positions into the received list and filled once in that
    // order, so the sort moves ints instead of option records.
    std::array<std::vector<int>, std::tuple_size<decltype(State::lists)>::value> positions;
    // Consecutive options mostly share their exchange: its list is looked up once per run of them.
    bool haveLast = false;
    QString lastExchange;
    int lastList = -1;
    for (int i = 0; i < options.size(); ++i) {
        const MRVOptionInstrumentModel &o = options.at(i);
        next->options.insert(o.m_instrumentID, o);
        if (!haveLast || o.m_exchangeID != lastExchange) {
            haveLast = true;
            lastExchange = o.m_exchangeID;
            lastList = exchangeOrder().indexOf(o.m_exchangeID.toUpper());
        }
        if (lastList < 0) {
            LOG(ERROR) << QStringLiteral("未能找到期权对应的交易所:%1").arg(o.m_instrumentID);
            continue;
        }
        positions[size_t(lastList)].push_back(i);
    }
    const auto byId = [&options](int a, int b) {
        return options.at(a).m_instrumentID < options.at(b).m_instrumentID;
    };
    for (size_t l = 0; l < positions.size(); ++l) {
        std::vector<int> &order = positions[l];
        if (!std::is_sorted(order.begin(), order.end(), byId))
            std::stable_sort(order.begin(), order.end(), byId);
        QList<MRVOptionInstrumentModel> &list = next->lists[l];
        list.reserve(int(order.size()));
        for (int i : order)
            list.append(options.at(i));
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
