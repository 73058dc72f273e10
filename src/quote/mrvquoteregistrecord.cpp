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
    // Appended in one buffer: the dumps write this for every registered record on each recompute
    // of a quote page, where four passes of arg() cost more than the line's logging.
    QString text;
    text.reserve(64);
    text += QLatin1String(" t_simple:");
    text += QString::number(m_traderSimpleCounter.load());
    text += QLatin1String(" t_full:");
    text += QString::number(m_traderFullCounter.load());
    text += QLatin1String(" v_simple:");
    text += QString::number(m_viewSimpleCounter.load());
    text += QLatin1String(" v_full:");
    text += QString::number(m_viewFullCounter.load());
    return text;
}
