#include "quote/mrvquoteidindex.h"

#include <cstring>

namespace {

// Writes the UTF-8 bytes of an ASCII id into out (room for capacity bytes) and returns their
// number; -1 when the id is not ASCII or does not fit, for the caller to encode it in full.
int asciiBytes(const QString &id, char *out, int capacity)
{
    const int n = id.size();
    if (n > capacity)
        return -1;
    const QChar *c = id.constData();
    for (int i = 0; i < n; ++i) {
        const ushort u = c[i].unicode();
        if (u >= 0x80)
            return -1;
        out[i] = char(u);
    }
    return n;
}

} // namespace

void MRVQuoteIdIndex::insert(const QString &id, int index)
{
    if (size_t(m_count + 1) * 2 > m_slots.size())
        rebuild(capacityFor(m_count + 1));
    // The bytes go to the end of the key buffer first; an id already present takes the new index
    // and gives its copy back.
    const int offset = m_keys.size();
    m_keys.resize(offset + id.size());
    int size = asciiBytes(id, m_keys.data() + offset, id.size());
    if (size < 0) {
        const QByteArray utf8 = id.toUtf8();
        m_keys.resize(offset);
        m_keys.append(utf8);
        size = utf8.size();
    }
    Slot &s = m_slots[probe(m_keys.constData() + offset, size)];
    if (s.index >= 0) {
        s.index = index;
        m_keys.resize(offset);
        return;
    }
    s = Slot{offset, size, index};
    ++m_count;
}

int MRVQuoteIdIndex::value(const QString &id, int defaultValue) const
{
    char local[64];
    const int size = asciiBytes(id, local, int(sizeof local));
    int found;
    if (size >= 0) {
        found = find(local, size);
    } else {
        const QByteArray utf8 = id.toUtf8();
        found = find(utf8.constData(), utf8.size());
    }
    return found < 0 ? defaultValue : found;
}

void MRVQuoteIdIndex::reserve(int count)
{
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

quint32 MRVQuoteIdIndex::probe(const char *bytes, int size) const
{
    const quint32 mask = quint32(m_slots.size()) - 1;
    for (quint32 i = hashOf(bytes, size) & mask;; i = (i + 1) & mask) {
        const Slot &s = m_slots[i];
        if (s.index < 0
            || (s.size == size && std::memcmp(m_keys.constData() + s.offset, bytes, size_t(size)) == 0))
            return i;
    }
}

void MRVQuoteIdIndex::rebuild(size_t capacity)
{
    // The ids' bytes stay where they are in the key buffer; only their slots move.
    std::vector<Slot> old(capacity);
    m_slots.swap(old);
    m_mask = quint32(capacity) - 1;
    for (const Slot &s : old) {
        if (s.index >= 0)
            m_slots[probe(m_keys.constData() + s.offset, s.size)] = s;
    }
}
