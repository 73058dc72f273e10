#pragma once

#include "platform/prefetch.h"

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

    // The index of the id whose UTF-8 bytes these are, or -1. Inline: it is on every quote push.
    Q_ALWAYS_INLINE int find(const char *bytes, int size) const { return find(bytes, size, hashOf(bytes, size)); }
    // The same with the bytes' hashOf worked out before.
    Q_ALWAYS_INLINE int find(const char *bytes, int size, quint32 hash) const
    {
        if (m_count == 0)
            return -1;
        const Slot *const table = m_slots.data();
        for (quint32 i = hash & m_mask;; i = (i + 1) & m_mask) {
            const Slot &s = table[i];
            if (s.index < 0)
                return -1;
            if (s.size == size && sameBytes(m_keys.constData() + s.offset, bytes, size))
                return s.index;
        }
    }

    // Starts loading the table entry where a search for this hash begins, ahead of the search.
    void prefetch(quint32 hash) const
    {
        if (m_count != 0)
            prefetchForRead(m_slots.data() + (hash & m_mask));
    }

    // Eight bytes at a time (a short id in two overlapping four-byte loads) and two multiplications:
    // the byte-wise chain of one multiplication per byte was a good part of a push's look-up.
    static Q_ALWAYS_INLINE quint32 hashOf(const char *bytes, int size)
    {
        constexpr quint64 k1 = 0x9E3779B97F4A7C15ull;
        constexpr quint64 k2 = 0xC2B2AE3D27D4EB4Full;
        quint64 h = quint64(size);
        int i = 0;
        for (; size - i > 8; i += 8)
            h = (h ^ load64(bytes + i)) * k1;
        h ^= tail(bytes + i, size - i);
        h *= k1;
        h = (h ^ (h >> 32)) * k2;
        return quint32(h >> 32);
    }

private:
    struct Slot
    {
        int offset = 0; // of the id's bytes in m_keys
        int size = 0;
        int index = -1;
    };

    static quint64 load64(const char *p)
    {
        quint64 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    // The last 0 to 8 bytes as one number, reading none beyond them.
    static quint64 tail(const char *p, int n)
    {
        if (n >= 4) {
            quint32 lo, hi;
            std::memcpy(&lo, p, 4);
            std::memcpy(&hi, p + n - 4, 4);
            return quint64(lo) | (quint64(hi) << (8 * (n - 4)));
        }
        quint64 v = 0;
        for (int i = 0; i < n; ++i)
            v |= quint64(quint8(p[i])) << (8 * i);
        return v;
    }
    // Ids are a few bytes: up to sixteen are compared in two overlapping loads, without a call.
    static bool sameBytes(const char *a, const char *b, int n)
    {
        if (n >= 8 && n <= 16)
            return ((load64(a) ^ load64(b)) | (load64(a + n - 8) ^ load64(b + n - 8))) == 0;
        if (n >= 4 && n < 8) {
            quint32 a0, a1, b0, b1;
            std::memcpy(&a0, a, 4);
            std::memcpy(&b0, b, 4);
            std::memcpy(&a1, a + n - 4, 4);
            std::memcpy(&b1, b + n - 4, 4);
            return ((a0 ^ b0) | (a1 ^ b1)) == 0;
        }
        return std::memcmp(a, b, size_t(n)) == 0;
    }
    static size_t capacityFor(int count);
    void rebuild(size_t capacity);
    // The table position of these bytes: their slot, or the free slot where they belong.
    quint32 probe(const char *bytes, int size) const;

    std::vector<Slot> m_slots; // a power of two in size, at most half full
    quint32 m_mask = 0;        // its size less one, kept so that a search does not work it out
    QByteArray m_keys;         // the UTF-8 bytes of every id, one after another
    int m_count = 0;
};
