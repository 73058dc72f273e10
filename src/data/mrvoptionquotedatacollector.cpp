/*
 * Does for options what the instrument collector does for futures, over a store of its own: ids go
 * in as a list, pushes are written by the store, and fields come back live or copied.
 */
#include "data/mrvoptionquotedatacollector.h"

MRVOptionQuoteDataCollector::MRVOptionQuoteDataCollector()
    : m_store(SlotCount, true,
              {"无法为合约%1找到空闲的Option Data下标", "无法为期权%1找到对应的Option Data下标",
               "期权%1找到对应的下标中，基本数据不一致:%2。放弃操作"})
{
}

MRVOptionQuoteDataCollector *MRVOptionQuoteDataCollector::getInstance()
{
    // Initialised once even if two threads make the first call together, and never deleted, so no
    // destructor runs at exit.
    static MRVOptionQuoteDataCollector *instance = new MRVOptionQuoteDataCollector;
    return instance;
}

void MRVOptionQuoteDataCollector::setOptionList(const QList<MRVOptionInstrumentModel> &options)
{
    QStringList ids;
    ids.reserve(options.size());
    for (const MRVOptionInstrumentModel &m : options)
        ids.append(m.m_instrumentID);
    m_store.setList(ids);
}

bool MRVOptionQuoteDataCollector::setOptionQuote(const MRVInstrumentQuoteModel &quote)
{
    return m_store.setQuote(quote);
}

const MRVQuoteDataField *MRVOptionQuoteDataCollector::getOptionQuoteData(const QString &optionID) const
{
    return m_store.fields(optionID);
}

bool MRVOptionQuoteDataCollector::readOptionQuoteData(const QString &optionID, MRVQuoteDataFields *out) const
{
    return m_store.readFields(optionID, out);
}
