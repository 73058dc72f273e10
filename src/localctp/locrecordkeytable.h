#pragma once

#include <QHash>

#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

// A counter record's exchange and number fields as one key ("exchange|number"); a field ends at
// its first NUL.
template <int Width>
struct LOCRecordKey
{
    char bytes[Width];
    int length = 0;
    uint hash = 0;

    template <std::size_t E, std::size_t I>
    static LOCRecordKey of(const char (&exchange)[E], const char (&id)[I])
    {
        static_assert(E + I + 1 <= std::size_t(Width), "record key wider than the table's keys");
        LOCRecordKey k;
        const std::size_t e = ::strnlen(exchange, E);
        const std::size_t i = ::strnlen(id, I);
        std::memcpy(k.bytes, exchange, e);
        k.bytes[e] = '|';
        std::memcpy(k.bytes + e + 1, id, i);
        k.length = int(e + 1 + i);
        k.hash = qHashBits(k.bytes, std::size_t(k.length));
        return k;
    }
};

// Record keys to a value, in one open-addressed table. A return looks its order and its trade up
// here: a probe reads adjacent slots that hold the key bytes themselves, so no string is made for
// the key and no node is chased per entry. Entries are never removed one by one. One thread at a
// time (the owner's lock).
template <int Width, class Value>
class LOCRecordKeyTable
{
public:
    using Key = LOCRecordKey<Width>;

    Value *find(const Key &k)
    {
        if (m_slots.empty())
            return nullptr;
        Slot &s = m_slots[probe(k)];
        return s.length ? &s.value : nullptr;
    }

    // The entry of k, made with a default value when missing; second tells whether it was made.
    std::pair<Value *, bool> insert(const Key &k)
    {
        if (2 * (m_size + 1) > int(m_slots.size()))
            grow();
        Slot &s = m_slots[probe(k)];
        if (s.length)
            return {&s.value, false};
        std::memcpy(s.bytes, k.bytes, std::size_t(k.length));
        s.length = k.length;
        s.hash = k.hash;
        ++m_size;
        return {&s.value, true};
    }

    int size() const { return m_size; }

    void clear()
    {
        m_slots.clear();
        m_size = 0;
    }

private:
    struct Slot
    {
        uint hash = 0;
        int length = 0; // 0: free (a key holds at least the separator)
        char bytes[Width];
        Value value{};
    };

    // The slot holding k, or the free slot where it belongs (the table is never full).
    std::size_t probe(const Key &k) const
    {
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t at = k.hash & mask;; at = (at + 1) & mask) {
            const Slot &s = m_slots[at];
            if (!s.length
                || (s.hash == k.hash && s.length == k.length && std::memcmp(s.bytes, k.bytes, std::size_t(k.length)) == 0))
                return at;
        }
    }

    void grow()
    {
        std::vector<Slot> old(m_slots.empty() ? 64 : 2 * m_slots.size());
        old.swap(m_slots);
        const std::size_t mask = m_slots.size() - 1;
        for (Slot &s : old) {
            if (!s.length)
                continue;
            std::size_t at = s.hash & mask;
            while (m_slots[at].length)
                at = (at + 1) & mask;
            m_slots[at] = std::move(s);
        }
    }

    std::vector<Slot> m_slots;
    int m_size = 0;
};
