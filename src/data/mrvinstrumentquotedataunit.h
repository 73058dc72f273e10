#pragma once

#include "data/mrvquotedataunit.h"

// One slot of the instrument quote slot store.
class MRVInstrumentQuoteDataUnit : public MRVQuoteDataUnit
{
public:
    QString toString() const override
    {
        return fieldsText(QStringLiteral("MRVInstrumentQuoteDataUnit m_instrumentCode:"));
    }
};
