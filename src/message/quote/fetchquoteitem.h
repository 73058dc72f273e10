#pragma once

#include "model/mrvinstrumentquotemodel.h"

#include <QString>

// One requested instrument of a snapshot request and the quote its reply filled (an empty
// m_instrumentCode: no snapshot came for it).
struct FetchQuoteItem
{
    QString instrumentID;
    MRVInstrumentQuoteModel quote;
};
