#include "data/mrvquoteslotstore.h"

#include "util/mrvstringutil.h"

#include "data/mrvinstrumentquotedataunit.h"
#include "data/mrvoptionquotedataunit.h"

#include <algorithm>
#include <easylogging++.h>

MRVQuoteSlotStore::MRVQuoteSlotStore(int capacity, bool optionStore, const Texts &texts)
    : m_optionStore(optionStore)
    , m_texts(texts)
    , m_map(std::make_shared<const Map>())
{
    m_units.reserve(size_t(capacity));
    for (int i = 0; i < capacity; ++i) {
        if (optionStore)
            m_units.push_back(std::make_unique<MRVOptionQuoteDataUnit>());
        else
            m_units.push_back(std::make_unique<MRVInstrumentQuoteDataUnit>());
    }
}

std::shared_ptr<const MRVQuoteSlotStore::Map> MRVQuoteSlotStore::map() const
{
    QMutexLocker lock(&m_mapMutex);
    return m_map;
}

int MRVQuoteSlotStore::slotOf(const QString &id) const
{
    return map()->value(id, -1);
}

void MRVQuoteSlotStore::clearQuotes()
{
    QMutexLocker writer(&m_writeMutex);
    for (const std::unique_ptr<MRVQuoteDataUnit> &unit : m_units) {
        if (unit->m_used)
            unit->clearQuote();
    }
}

void MRVQuoteSlotStore::setList(const QStringList &ids)
{
    QMutexLocker writer(&m_writeMutex);
    const std::shared_ptr<const Map> current = map();
    // The slots of the listed ids are marked as they are found or given: a slot belongs to one id
    // at most, so a map entry whose slot stays unmarked is an id no longer listed. A list that
    // changes nothing (every reload of the same lists) leaves the published map as it is.
    std::vector<bool> listed(m_units.size(), false);
    std::shared_ptr<Map> next;
    size_t freeFrom = 0;
    for (const QString &id : ids) {
        const Map &now = next ? *next : *current;
        const auto found = now.constFind(id);
        if (found != now.constEnd()) {
            listed[size_t(*found)] = true;
            m_units[size_t(*found)]->shareCode(id);
            continue;
        }
        while (freeFrom < m_units.size() && m_units[freeFrom]->m_used)
            ++freeFrom;
        if (freeFrom == m_units.size()) {
            LOG(ERROR) << QString::fromUtf8(m_texts.noFreeSlot).arg(id);
            continue;
        }
        if (!next)
            next = std::make_shared<Map>(*current);
        next->insert(id, int(freeFrom));
        m_units[freeFrom]->assign(id);
        listed[freeFrom] = true;
    }
    // Slots of ids no longer listed are freed only now, so a new id never takes them in this call.
    const Map &now = next ? *next : *current;
    const bool dropsIds = std::any_of(now.constBegin(), now.constEnd(),
                                      [&listed](int slot) { return !listed[size_t(slot)]; });
    if (dropsIds) {
        if (!next)
            next = std::make_shared<Map>(*current);
        for (auto it = next->begin(); it != next->end();) {
            if (!listed[size_t(it.value())]) {
                m_units[size_t(it.value())]->release();
                it = next->erase(it);
            } else {
                ++it;
            }
        }
    }
    if (!next)
        return;
    std::shared_ptr<const Map> published = std::move(next);
    QMutexLocker lock(&m_mapMutex);
    m_map.swap(published);
}

bool MRVQuoteSlotStore::setQuote(const MRVInstrumentQuoteModel &quote)
{
    int slotHint = -1;
    return setQuote(quote, &slotHint);
}

bool MRVQuoteSlotStore::setQuote(const MRVInstrumentQuoteModel &quote, int *slotHint)
{
    QMutexLocker writer(&m_writeMutex);
    return setQuoteLocked(quote, slotHint);
}

bool MRVQuoteSlotStore::setQuoteLookedUp(const MRVInstrumentQuoteModel &quote, int *slotHint)
{
    // A slot holds at most one code and a code at most one slot, so a hinted slot that still holds
    // the quote's code is the one the map would give.
    int slot = *slotHint;
    if (slot < 0 || size_t(slot) >= m_units.size() || !m_units[size_t(slot)]->m_used
        || !m_units[size_t(slot)]->holds(quote.m_instrumentCode)) {
        slot = m_map->value(quote.m_instrumentCode, -1); // the writer is the only one that swaps
        *slotHint = slot;
    }
    if (slot < 0) {
        LOG(ERROR) << QString::fromUtf8(m_texts.noSlot).arg(quote.m_instrumentCode);
        return false;
    }
    MRVQuoteDataUnit &unit = *m_units[size_t(slot)];
    if (!unit.holds(quote.m_instrumentCode)) {
        LOG(ERROR) << QString::fromUtf8(m_texts.codeMismatch).arg(quote.m_instrumentCode, unit.m_code);
        return true;
    }
    // The code's kind was worked out when the slot was given it (the codes are equal here).
    if (m_optionStore) {
        if (!unit.m_codeIsOption) {
            LOG(ERROR) << QStringLiteral("期权Data收到了非期权合约的行情:%1").arg(quote.m_instrumentCode);
            return true;
        }
        unit.writeQuote(quote, false);
    } else {
        unit.writeQuote(quote, unit.m_codeIsCombination);
    }
    return true;
}

const MRVQuoteDataField *MRVQuoteSlotStore::fields(const QString &id) const
{
    const int slot = slotOf(id);
    return slot < 0 ? nullptr : m_units[size_t(slot)]->m_fields.data();
}

bool MRVQuoteSlotStore::readFields(const QString &id, MRVQuoteDataFields *out) const
{
    const int slot = slotOf(id);
    if (slot < 0)
        return false;
    *out = m_units[size_t(slot)]->readFields();
    return true;
}
