#pragma once

#include <QtGlobal>

#include <atomic>
#include <memory>

// One bit per registration record of a table: set, under the record's registration lock, by every
// write that may leave the record registered; cleared by a walk that finds it without registration
// (under the same lock). A walk over the marked records visits the registered ones in index order
// without touching the others, whose records are large and mostly cold.
class RegistMarks
{
public:
    explicit RegistMarks(int capacity)
        : m_wordCount((capacity + 63) / 64)
        , m_words(new std::atomic<quint64>[size_t(m_wordCount)])
    {
        for (int i = 0; i < m_wordCount; ++i)
            m_words[i].store(0, std::memory_order_relaxed);
    }

    void mark(int index) { m_words[index >> 6].fetch_or(quint64(1) << (index & 63), std::memory_order_relaxed); }
    void unmark(int index) { m_words[index >> 6].fetch_and(~(quint64(1) << (index & 63)), std::memory_order_relaxed); }

    // Calls visit(index) for each marked index, ascending.
    template<typename Visit>
    void forEachMarked(Visit visit) const
    {
        for (int w = 0; w < m_wordCount; ++w) {
            quint64 bits = m_words[w].load(std::memory_order_relaxed);
            while (bits) {
                const int bit = __builtin_ctzll(bits);
                bits &= bits - 1;
                visit(w * 64 + bit);
            }
        }
    }

private:
    int m_wordCount;
    std::unique_ptr<std::atomic<quint64>[]> m_words;
};
