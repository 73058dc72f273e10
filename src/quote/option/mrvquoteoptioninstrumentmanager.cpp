/*
 * Keeps the option list together with two indexes into it: a hash table from instrument ID to list
 * position, and one ID-sorted position list per exchange. Each call of the setter builds a
 * complete new State and publishes it, replacing the former list instead of merging into it.
 * Readers take one snapshot and use its positions only with that same snapshot's options, since a
 * position means nothing in another State.
 */
#include "quote/option/mrvquoteoptioninstrumentmanager.h"

#include "util/mrvstringutil.h"

#include <QHash>
#include <QStringView>
#include <algorithm>
#include <vector>
#include <easylogging++.h>

MRVQuoteOptionInstrumentManager *MRVQuoteOptionInstrumentManager::getInstance()
{
    static MRVQuoteOptionInstrumentManager *instance = [] {
        auto *created = new MRVQuoteOptionInstrumentManager;
        // The string utilities name an option's product through this manager's list.
        MRVStringUtil::setOptionProductLookup([](const QString &optionId) {
            // This calls getInstance again, so it may run only after the static's initialiser has
            // returned. An unknown option yields an empty product ID.
            bool found = false;
            const MRVOptionInstrumentModel option = getInstance()->getOptionInstrumentModel(optionId, &found);
            return found && !option.m_instrumentID.isEmpty() ? option.m_productID : QString();
        });
        return created;
    }();
    return instance;
}

// An exchange's place in this list is also its index into State::lists, for the setter and the
// getters alike.
const QStringList &MRVQuoteOptionInstrumentManager::exchangeOrder()
{
    static const QStringList order = {QStringLiteral("DCE"), QStringLiteral("CZCE"), QStringLiteral("SHFE"),
                                      QStringLiteral("CFFEX"), QStringLiteral("INE"), QStringLiteral("GFEX")};
    return order;
}

size_t MRVQuoteOptionInstrumentManager::State::probe(const QString &id) const
{
    // The mask replaces a modulo and needs a power-of-two size. In a table of 16, hash 31 starts
    // at slot 15 and a collision wraps to slot 0. The loop ends at the ID or at a free slot, so
    // the table must never be full.
    const size_t mask = byId.size() - 1;
    for (size_t i = qHash(id) & mask;; i = (i + 1) & mask) {
        if (byId[i] < 0 || options.at(byId[i]).m_instrumentID == id)
            return i;
    }
}

void MRVQuoteOptionInstrumentManager::State::insertId(int position)
{
    // A repeated ID lands on its existing slot, so lookups by ID return the later record, while
    // both stay in the list and its exchange's order.
    byId[probe(options.at(position).m_instrumentID)] = position;
}

int MRVQuoteOptionInstrumentManager::State::find(const QString &optionID) const
{
    // Before the first list is set the table has no slots, and probing it would index out of
    // range.
    return byId.empty() ? -1 : byId[probe(optionID)];
}

void MRVQuoteOptionInstrumentManager::setOptionInstrumentModel(const QList<MRVOptionInstrumentModel> &options)
{
    auto next = std::make_shared<State>();
    next->options = options;
    // At least two slots per option keep free ones for probe to stop at: 100 options need 200, so
    // the size doubles from 16 to 256.
    size_t tableSize = 16;
    while (tableSize < size_t(options.size()) * 2)
        tableSize *= 2;
    next->byId.assign(tableSize, -1);
    // Consecutive options mostly share their exchange: its list is looked up once per run of them.
    bool haveLast = false;
    QString lastExchange;
    int lastList = -1;
    for (int i = 0; i < options.size(); ++i) {
        const MRVOptionInstrumentModel &o = options.at(i);
        next->insertId(i);
        // The flag is needed because an empty exchange ID on the first option would equal the
        // initial lastExchange and skip the lookup.
        if (!haveLast || o.m_exchangeID != lastExchange) {
            haveLast = true;
            lastExchange = o.m_exchangeID;
            lastList = exchangeOrder().indexOf(o.m_exchangeID.toUpper());
        }
        // Such an option can still be found by its ID but appears in no exchange's or product's
        // list.
        if (lastList < 0) {
            LOG(ERROR) << QStringLiteral("未能找到期权对应的交易所:%1").arg(o.m_instrumentID);
            continue;
        }
        next->lists[size_t(lastList)].push_back(i);
    }
    // The ids are compared through views of their text, one indirection instead of three.
    std::vector<QStringView> ids;
    // The views point into the strings of the options parameter, which outlives the sorting.
    ids.reserve(size_t(options.size()));
    for (const MRVOptionInstrumentModel &o : options)
        ids.emplace_back(o.m_instrumentID);
    const auto byId = [&ids](int a, int b) { return ids[size_t(a)] < ids[size_t(b)]; };
    for (std::vector<int> &order : next->lists) {
        // A list already in order costs one linear pass. The stable sort leaves equal IDs in the
        // order received.
        if (!std::is_sorted(order.begin(), order.end(), byId))
            std::stable_sort(order.begin(), order.end(), byId);
    }
    // Nothing may change the State after this point, as readers share it. The signal follows so
    // that its receivers find the new list.
    m_state.publish(std::move(next));
    emit optionInstrumentSettingFinished();
}

MRVOptionInstrumentModel MRVQuoteOptionInstrumentManager::getOptionInstrumentModel(const QString &optionID,
                                                                                   bool *found) const
{
    const auto state = m_state.get();
    const int position = state->find(optionID);
    if (found)
        *found = position >= 0;
    return position >= 0 ? state->options.at(position) : MRVOptionInstrumentModel();
}

QList<MRVOptionInstrumentModel>
MRVQuoteOptionInstrumentManager::getOptionInstrumentModelsOfExchange(const QString &exchangeID) const
{
    QList<MRVOptionInstrumentModel> result;
    // The ID is matched exactly as given, whereas the setter upper-cases the records' exchange
    // first. An unlisted one gives an empty result.
    const int list = exchangeOrder().indexOf(exchangeID);
    if (list < 0)
        return result;
    const auto state = m_state.get();
    const std::vector<int> &order = state->lists[size_t(list)];
    result.reserve(int(order.size()));
    for (int i : order)
        result.append(state->options.at(i));
    return result;
}

QList<MRVOptionInstrumentModel>
MRVQuoteOptionInstrumentManager::getOptionInstrumentModelsOfProduct(const QString &exchangeID,
                                                                    const QString &productID) const
{
    QList<MRVOptionInstrumentModel> result;
    const int list = exchangeOrder().indexOf(exchangeID);
    if (list < 0)
        return result;
    const auto state = m_state.get();
    // Walking the exchange's sorted positions returns the product's options in ID order without
    // another sort.
    for (int i : state->lists[size_t(list)]) {
        const MRVOptionInstrumentModel &o = state->options.at(i);
        if (o.m_productID == productID)
            result.append(o);
    }
    return result;
}
