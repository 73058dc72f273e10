/*
 * Keeps the quotes of futures and combination instruments by passing the work straight to one slot
 * store. The list call names the ids for the store, pushes are written through it, and readers get
 * either a pointer to the live fields or a copy. Nothing is cached or locked here.
 */
#include "data/mrvinstrumentquotedatacollector.h"

MRVInstrumentQuoteDataCollector::MRVInstrumentQuoteDataCollector()
    : m_store(SlotCount, false,
              {"无法为合约%1找到空闲的Instrument Data下标", "无法为合约%1找到对应的Instrument Data下标",
               "合约%1找到对应的下标中，基本数据不一致:%2。放弃操作"})
{
}

MRVInstrumentQuoteDataCollector *MRVInstrumentQuoteDataCollector::getInstance()
{
    // Created on first use and kept to the end of the process: views may read it until then.
    static MRVInstrumentQuoteDataCollector *instance = new MRVInstrumentQuoteDataCollector;
    return instance;
}

// The store takes ids alone, so the models are reduced to them in list order; an empty list goes
// on as an empty one.
void MRVInstrumentQuoteDataCollector::setInstrumentList(const QList<MRVInstrumentModel> &instruments)
{
    QStringList ids;
    ids.reserve(instruments.size());
    for (const MRVInstrumentModel &m : instruments)
        ids.append(m.m_instrumentID);
    m_store.setList(ids);
}

bool MRVInstrumentQuoteDataCollector::setInstrumentQuote(const MRVInstrumentQuoteModel &quote)
{
    return m_store.setQuote(quote);
}

const MRVQuoteDataField *MRVInstrumentQuoteDataCollector::getInstrumentQuoteData(const QString &instrumentID) const
{
    return m_store.fields(instrumentID);
}

bool MRVInstrumentQuoteDataCollector::readInstrumentQuoteData(const QString &instrumentID,
                                                              MRVQuoteDataFields *out) const
{
    return m_store.readFields(instrumentID, out);
}
