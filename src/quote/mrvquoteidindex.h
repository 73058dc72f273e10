#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstring>
#include <vector>

// An instrument-id-to-index map that can be searched by the id's text or by its UTF-8 bytes as a
// push carries them. The byte search builds no string and allocates nothing: an open-addressing
// table over the ids' UTF-8 bytes. Copied whole when a reload builds the next one.
class MRVQuoteIdIndex
{
public:
    void insert(const QString &id, int index);
    // Room for count ids without growing on the way.
    void reserve(int count);
    bool contains(const QString &id) const { return m_byText.contains(id); }
    int value(const QString &id, int defaultValue) const { return m_byText.value(id, defaultValue); }
    int size() const { return m_byText.size(); }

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
            if (s.key.size() == size && std::memcmp(s.key.constData(), bytes, size_t(size)) == 0)
                return s.index;
        }
    }

private:
    struct Slot
    {
        QByteArray key;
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
    void place(QByteArray key, int index);

    QHash<QString, int> m_byText;
    std::vector<Slot> m_slots; // a power of two in size, at most half full
};
