#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstring>
#include <vector>

// An instrument-id-to-index map that can be searched by the id's text or by its UTF-8 bytes as a
// push carries them. One open-addressing table over the ids' UTF-8 bytes, which lie one after
// another in a single buffer: neither search builds a string or allocates (the text search of an
// id longer than 64 bytes excepted), and a load of thousands of ids allocates nothing per id.
// Copied whole when a reload builds the next one.
class MRVQuoteIdIndex
{
public:
    void insert(const QString &id, int index);
    // Room for count ids without growing on the way.
    void reserve(int count);
    bool contains(const QString &id) const { return value(id, -1) >= 0; }
    int value(const QString &id, int defaultValue) const;
    int size() const { return m_count; }

    // The index of the id whose UTF-8 bytes these are, or -1.
    int find(const char *bytes, int size) const
    {
        if (m_slots.empty())
            return -1;
        const quint32 mask = quint32(m_slots.size()) - 1;
        for (quint32 i = hashOf(bytes, size) & mask;; i = (i + 1) & mask) {
            const Slot &s = m_slots[i];
            if (s.index < 0)
                return -1;
            if (s.size == size && std::memcmp(m_keys.constData() + s.offset, bytes, size_t(size)) == 0)
                return s.index;
        }
    }

private:
    struct Slot
    {
        int offset = 0; // of the id's bytes in m_keys
        int size = 0;
        int index = -1;
    };

    static quint32 hashOf(const char *bytes, int size)
    {
        quint32 h = 2166136261u;
        for (int i = 0; i < size; ++i)
            h = (h ^ quint8(bytes[i])) * 16777619u;
        return h;
    }
    static size_t capacityFor(int count);
    void rebuild(size_t capacity);
    // The table position of these bytes: their slot, or the free slot where they belong.
    quint32 probe(const char *bytes, int size) const;

    std::vector<Slot> m_slots; // a power of two in size, at most half full
    QByteArray m_keys;         // the UTF-8 bytes of every id, one after another
    int m_count = 0;
};
