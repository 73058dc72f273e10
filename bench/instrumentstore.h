#pragma once

#include "message/quote/instrumentexdata.h"
#include "quote/mrvquoteinstrumentmanager.h"

#include <QList>

// The program's instrument store keeps whatever was loaded into it, so a benchmark measuring over
// its instruments starts from a store holding only its own. How often it was emptied: the quote
// manager's list then comes again with its next log-in (quoteManagerOn).
inline int &instrumentStoreClears()
{
    static int clears = 0;
    return clears;
}

// The store emptied, then holding `instruments` alone.
inline void instrumentStoreOnly(const QList<InstrumentExData> &instruments)
{
    MRVQuoteInstrumentManager::getInstance()->clear();
    ++instrumentStoreClears();
    if (!instruments.isEmpty())
        MRVQuoteInstrumentManager::getInstance()->setInstrumentModel(instruments);
}
