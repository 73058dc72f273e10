#include "quote/mrvquoteregistrecord.h"

#include <thread>

void MRVQuoteRegistRecord::lock(std::atomic<bool> &flag)
{
    for (;;) {
        bool expected = false;
        if (flag.compare_exchange_strong(expected, true, std::memory_order_acquire))
            return;
        // Holders keep a record only for a few field copies; yielding is enough.
        std::this_thread::yield();
    }
}

QString MRVQuoteRegistRecord::countersText() const
{
    return QStringLiteral(" t_simple:%1 t_full:%2 v_simple:%3 v_full:%4")
        .arg(m_traderSimpleCounter.load())
        .arg(m_traderFullCounter.load())
        .arg(m_viewSimpleCounter.load())
        .arg(m_viewFullCounter.load());
}
