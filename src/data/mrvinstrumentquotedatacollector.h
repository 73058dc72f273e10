#pragma once

#include "data/mrvquoteslotstore.h"
#include "model/mrvinstrumentmodel.h"

#include <QList>
#include <QObject>

// The 5000 quote slots of futures and combination instruments that the quote lists paint from.
class MRVInstrumentQuoteDataCollector : public QObject
{
    Q_OBJECT
public:
    static constexpr int SlotCount = 5000;

    static MRVInstrumentQuoteDataCollector *getInstance();

    void setInstrumentList(const QList<MRVInstrumentModel> &instruments);
    // The same from the instrument ids alone, in list order.
    void setInstrumentIds(const QStringList &ids) { m_store.setList(ids); }
    bool setInstrumentQuote(const MRVInstrumentQuoteModel &quote);
    // The 18 fields of the instrument's slot, read in place; null when the id has no slot.
    const MRVQuoteDataField *getInstrumentQuoteData(const QString &instrumentID) const;
    // All 18 fields copied from one quote (for readers that must not mix two quotes).
    bool readInstrumentQuoteData(const QString &instrumentID, MRVQuoteDataFields *out) const;

    MRVQuoteSlotStore &store() { return m_store; }
    const MRVQuoteSlotStore &store() const { return m_store; }

private:
    MRVInstrumentQuoteDataCollector();

    MRVQuoteSlotStore m_store;
};
