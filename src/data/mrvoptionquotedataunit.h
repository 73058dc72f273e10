#pragma once

#include "data/mrvquotedataunit.h"

// One slot of the option quote slot store.
class MRVOptionQuoteDataUnit : public MRVQuoteDataUnit
{
public:
    QString toString() const override
    {
        return fieldsText(QStringLiteral("MRVOptionQuoteDataUnit m_optionID:"));
    }
};
