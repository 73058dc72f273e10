#pragma once

#include <QByteArray>
#include <QString>
#include <QtAlgorithms>
#include <QtEndian>
#include <cstring>

// The instrument id of a decoded quote push, kept as the UTF-8 bytes of the wire. Decoding copies
// the bytes into inline room (ids are a few bytes; a longer one moves to the heap), so a push
// allocates nothing for its id; the QString is made only when someone asks for it (a log line, a
// test), and kept until the next push replaces the bytes.
class MRVQuotePushId
{
public:
    static constexpr int inlineCapacity = 48;

    MRVQuotePushId() = default;
    MRVQuotePushId(const MRVQuotePushId &) = delete;
    MRVQuotePushId &operator=(const MRVQuotePushId &) = delete;

    void setBytes(const char *bytes, int size)
    {
        if (size <= inlineCapacity) {
            if (size > 0)
                std::memcpy(m_inline, bytes, size_t(size));
            if (m_size > inlineCapacity)
                m_heap.clear();
        } else {
            m_heap = QByteArray(bytes, size);
        }
        m_size = size;
        m_textValid = false;
    }

    // The length of the id in a fixed-width field of N bytes: up to its first zero byte.
    template<int N>
    static int fixedFieldSize(const char *field)
    {
        static_assert(N >= 8, "the first eight bytes are searched as one word");
        // The first zero byte of the first eight: the lowest byte whose top bit the borrow trick
        // sets (bytes above a zero may be marked too, the lowest one never falsely).
        const quint64 word = qFromLittleEndian<quint64>(field);
        const quint64 zeros = (word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull;
        if (zeros)
            return qCountTrailingZeroBits(zeros) / 8;
        int size = 8;
        while (size < N && field[size] != 0)
            ++size;
        return size;
    }

    // A fixed-width field of N bytes holding the id up to its first zero byte.
    template<int N>
    void setFixedField(const char *field)
    {
        static_assert(N <= inlineCapacity, "a fixed field fits the inline room");
        const int size = fixedFieldSize<N>(field);
        std::memcpy(m_inline, field, N); // a constant-size copy; only size bytes count
        if (Q_UNLIKELY(m_size > inlineCapacity))
            m_heap.clear();
        m_size = size;
        m_textValid = false;
    }

    // Valid until the next setBytes.
    const char *data() const { return m_size <= inlineCapacity ? m_inline : m_heap.constData(); }
    int size() const { return m_size; }

    const QString &text() const
    {
        if (!m_textValid) {
            m_text = m_size > 0 ? QString::fromUtf8(data(), m_size) : QString();
            m_textValid = true;
        }
        return m_text;
    }

private:
    char m_inline[inlineCapacity];
    int m_size = 0;
    QByteArray m_heap;
    mutable QString m_text;
    mutable bool m_textValid = true; // no bytes yet: the empty text
};
