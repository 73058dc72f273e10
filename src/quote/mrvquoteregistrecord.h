#pragma once

#include "model/mrvinstrumentquotemodel.h"

#include <QString>
#include <atomic>

// What the futures and option registration records share: who has registered the instrument on
// which side and level, and the latest merged quote.
//
// Two byte-sized spin locks per record: m_registLock guards the counters and the code, m_quoteLock
// the quote. A waiter spins and yields; it never processes events, so no handler can run while a
// thread waits for or holds a record lock.
class MRVQuoteRegistRecord
{
public:
    MRVQuoteRegistRecord() = default;
    MRVQuoteRegistRecord(const MRVQuoteRegistRecord &) = delete;
    MRVQuoteRegistRecord &operator=(const MRVQuoteRegistRecord &) = delete;

    void lockRegist() { lock(m_registLock); }
    // A release store: what was written under the lock is seen by the next holder (whose lock is
    // an acquire); nothing after the unlock needs ordering against it, so no full fence.
    void unlockRegist() { m_registLock.store(false, std::memory_order_release); }
    void lockQuote()
    {
        // Uncontended on the push path: one exchange, no call.
        if (Q_UNLIKELY(m_quoteLock.exchange(true, std::memory_order_acquire)))
            lock(m_quoteLock);
    }
    void unlockQuote() { m_quoteLock.store(false, std::memory_order_release); }

    bool hasRegist() const
    {
        return m_inUse && (m_traderSimpleCounter != 0 || m_traderFullCounter != 0 || m_viewSimpleCounter != 0
                           || m_viewFullCounter != 0);
    }
    // Inline: read on every push.
    Q_ALWAYS_INLINE bool hasTraderRegist() const
    {
        return m_inUse && (m_traderSimpleCounter != 0 || m_traderFullCounter != 0);
    }
    bool hasViewRegist() const { return m_inUse && (m_viewSimpleCounter != 0 || m_viewFullCounter != 0); }

    // Counters to zero; in-use flag, code and quote unchanged.
    void clearCounters()
    {
        m_traderSimpleCounter = 0;
        m_traderFullCounter = 0;
        m_viewSimpleCounter = 0;
        m_viewFullCounter = 0;
    }

    std::atomic<bool> m_registLock{false};
    std::atomic<bool> m_quoteLock{false};
    std::atomic<bool> m_inUse{false};
    QString m_code; // written under m_registLock
    std::atomic<qint32> m_traderSimpleCounter{0};
    std::atomic<qint32> m_traderFullCounter{0};
    std::atomic<qint32> m_viewSimpleCounter{0};
    std::atomic<qint32> m_viewFullCounter{0};
    MRVInstrumentQuoteModel m_quoteModel; // under m_quoteLock
    // Under m_quoteLock: a push was merged since the instrument's subscription began in this
    // session, so the quote is the server's current one and not what was left from before.
    bool m_quoteLive = false;
    // The slot-store slot this instrument's quotes went to last; a hint the store checks (quote thread).
    int m_slotHint = -1;

protected:
    QString countersText() const;

private:
    static void lock(std::atomic<bool> &flag);
};
