#include "quote/mrvquoteidindex.h"

#include <cstring>

void MRVQuoteIdIndex::insert(const QString &id, int index)
{
    m_byText.insert(id, index);
    if (size_t(m_byText.size()) * 2 > m_slots.size())
        rebuild(capacityFor(m_byText.size()));
    place(id.toUtf8(), index);
}

void MRVQuoteIdIndex::reserve(int count)
{
    m_byText.reserve(count);
    const size_t capacity = capacityFor(count);
    if (capacity > m_slots.size())
        rebuild(capacity);
}

size_t MRVQuoteIdIndex::capacityFor(int count)
{
    size_t capacity = 64;
    while (capacity < size_t(count) * 2)
        capacity *= 2;
    return capacity;
}

void MRVQuoteIdIndex::rebuild(size_t capacity)
{
    // The slots hold every id of the text map (an id being inserted is placed after this), so the
    // ids move over with their bytes instead of being encoded again.
    std::vector<Slot> old(capacity);
    m_slots.swap(old);
    for (Slot &s : old) {
        if (s.index >= 0)
            place(std::move(s.key), s.index);
    }
}

void MRVQuoteIdIndex::place(QByteArray key, int index)
{
    const quint32 mask = quint32(m_slots.size()) - 1;
    for (quint32 i = hashOf(key.constData(), key.size()) & mask;; i = (i + 1) & mask) {
        Slot &s = m_slots[i];
        if (s.index < 0 || s.key == key) {
            s.key = std::move(key);
            s.index = index;
            return;
        }
    }
}
