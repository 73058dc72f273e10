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
    bool setQuote(const MRVInstrumentQuoteModel &quote);
    // As setQuote; slotHint (owned by the one writer thread, -1 at first) remembers the quote's slot,
    // so that the next quote of the same code skips the map look-up when the slot still has it.
    bool setQuote(const MRVInstrumentQuoteModel &quote, int *slotHint);
    // The slot's fields in place (valid for the life of the store), or null when the id has no slot.
    const MRVQuoteDataField *fields(const QString &id) const;
    // A copy of all fields taken from one write; false when the id has no slot.
    bool readFields(const QString &id, MRVQuoteDataFields *out) const;
    int slotOf(const QString &id) const;
    const MRVQuoteDataUnit &unit(int slot) const { return *m_units[size_t(slot)]; }
    QString unitText(int slot) const;

private:
    using Map = QHash<QString, int>;
    std::shared_ptr<const Map> map() const;

    std::vector<std::unique_ptr<MRVQuoteDataUnit>> m_units;
    bool m_optionStore;
    Texts m_texts;
    mutable QMutex m_writeMutex;
    mutable QMutex m_mapMutex;
    std::shared_ptr<const Map> m_map;
};
