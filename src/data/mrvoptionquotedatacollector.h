#pragma once

#include "data/mrvquoteslotstore.h"
#include "model/mrvoptioninstrumentmodel.h"

#include <QList>
#include <QObject>

// The 25000 quote slots of options that the quote lists paint from.
class MRVOptionQuoteDataCollector : public QObject
{
    Q_OBJECT
public:
    static constexpr int SlotCount = 25000;

    static MRVOptionQuoteDataCollector *getInstance();

    void setOptionList(const QList<MRVOptionInstrumentModel> &options);
    bool setOptionQuote(const MRVInstrumentQuoteModel &quote);
    // The 18 fields of the instrument's slot, read in place; null when the id has no slot.
    const MRVQuoteDataField *getOptionQuoteData(const QString &optionID) const;
    // All 18 fields copied from one quote (for readers that must not mix two quotes).
    bool readOptionQuoteData(const QString &optionID, MRVQuoteDataFields *out) const;

    MRVQuoteSlotStore &store() { return m_store; }
    const MRVQuoteSlotStore &store() const { return m_store; }

private:
    MRVOptionQuoteDataCollector();

    MRVQuoteSlotStore m_store;
};
