#pragma once

#include "data/mrvquotedataunit.h"

#include <QHash>
#include <QMutex>
#include <QStringList>
#include <memory>
#include <vector>

// The fixed slot array and code-to-slot map shared by the futures and the option slot stores.
// Writers (list loads on the quote thread, quotes from the quote thread and snapshots from the GUI
// thread) are serialised by one mutex; readers look ids up in an immutable map that is swapped whole,
// so a look-up never sees a map being changed or freed.
class MRVQuoteSlotStore
{
public:
    struct Texts
    {
        const char *noFreeSlot;   // %1 the id
        const char *noSlot;       // %1 the code
        const char *codeMismatch; // %1 the code, %2 the slot's code
    };

    MRVQuoteSlotStore(int capacity, bool optionStore, const Texts &texts);

    int capacity() const { return int(m_units.size()); }
    void setList(const QStringList &ids);
    // Forgets every slot's quote (the slots keep their instruments): what a lost quote link showed
    // is no price any more.
    void clearQuotes();
    bool setQuote(const MRVInstrumentQuoteModel &quote);
    // As setQuote; slotHint (owned by the one writer thread, -1 at first) remembers the quote's slot,
    // so that the next quote of the same code skips the map look-up when the slot still has it.
    bool setQuote(const MRVInstrumentQuoteModel &quote, int *slotHint);
    // Quote writes of one writer thread under one taking of the writer lock: the pushes cut from
    // one read are written without a lock and an unlock each. The lock is taken at the first write
    // and given back by release(), at the end of the scope, or after every batchLimit writes (so a
    // snapshot written on another thread waits for a few microseconds at most). While it is held
    // the holder runs nothing but quote writes: release() before a signal or a log line.
    class WriteBatch
    {
    public:
        static constexpr int batchLimit = 256;

        explicit WriteBatch(MRVQuoteSlotStore &store)
            : m_store(store)
        {
        }
        ~WriteBatch() { release(); }
        WriteBatch(const WriteBatch &) = delete;
        WriteBatch &operator=(const WriteBatch &) = delete;

        // As MRVQuoteSlotStore::setQuote with a slot hint.
        bool setQuote(const MRVInstrumentQuoteModel &quote, int *slotHint)
        {
            if (m_writes == 0)
                m_store.m_writeMutex.lock();
            const bool written = m_store.setQuoteLocked(quote, slotHint);
            if (++m_writes == batchLimit)
                release();
            return written;
        }
        void release()
        {
            if (m_writes == 0)
                return;
            m_writes = 0;
            m_store.m_writeMutex.unlock();
        }

    private:
        MRVQuoteSlotStore &m_store;
        int m_writes = 0; // writes since the lock was taken; 0: not held
    };

    // The slot's fields in place (valid for the life of the store), or null when the id has no slot.
    const MRVQuoteDataField *fields(const QString &id) const;
    // A copy of all fields taken from one write; false when the id has no slot.
    bool readFields(const QString &id, MRVQuoteDataFields *out) const;
    int slotOf(const QString &id) const;
    const MRVQuoteDataUnit &unit(int slot) const { return *m_units[size_t(slot)]; }

private:
    using Map = QHash<QString, int>;
    std::shared_ptr<const Map> map() const;
    // The push path: a hinted slot that holds the quote's code string itself is written at once;
    // anything else (no hint yet, a reload, a mismatch to log) goes the whole way.
    bool setQuoteLocked(const MRVInstrumentQuoteModel &quote, int *slotHint)
    {
        const int slot = *slotHint;
        if (Q_LIKELY(slot >= 0 && size_t(slot) < m_units.size())) {
            MRVQuoteDataUnit &unit = *m_units[size_t(slot)];
            if (Q_LIKELY(unit.m_used && unit.m_code.isSharedWith(quote.m_instrumentCode)
                         && (!m_optionStore || unit.m_codeIsOption))) {
                unit.writeQuote(quote, !m_optionStore && unit.m_codeIsCombination);
                return true;
            }
        }
        return setQuoteLookedUp(quote, slotHint);
    }
    bool setQuoteLookedUp(const MRVInstrumentQuoteModel &quote, int *slotHint);

    std::vector<std::unique_ptr<MRVQuoteDataUnit>> m_units;
    bool m_optionStore;
    Texts m_texts;
    mutable QMutex m_writeMutex;
    mutable QMutex m_mapMutex;
    std::shared_ptr<const Map> m_map;
};
