#include "quote/mrvquoteidindex.h"

#include <cstring>

void MRVQuoteIdIndex::insert(const QString &id, int index)
{
    m_byText.insert(id, index);
    if (size_t(m_byText.size()) * 2 > m_slots.size()) {
        // Grow and place every id again (the text map holds them all, the new one included).
        size_t capacity = 64;
        while (capacity < size_t(m_byText.size()) * 2)
            capacity *= 2;
        m_slots.assign(capacity, Slot());
        for (auto it = m_byText.cbegin(); it != m_byText.cend(); ++it)
            place(it.key().toUtf8(), it.value());
        return;
    }
    place(id.toUtf8(), index);
}

void MRVQuoteIdIndex::place(const QByteArray &key, int index)
{
    const quint32 mask = quint32(m_slots.size()) - 1;
    for (quint32 i = hashOf(key.constData(), key.size()) & mask;; i = (i + 1) & mask) {
        Slot &s = m_slots[i];
        if (s.index < 0 || s.key == key) {
            s.key = key;
            s.index = index;
            return;
        }
    }
}
