#pragma once

#include "model/mrvinstrumentquotemodel.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

// Copies a quote into another without touching the instrument code when both already share it.
// Assigning a whole quote costs two atomic reference-count changes for its code; on the push path,
// where the same instrument's quote is copied again and again, the values alone are copied, as one
// block: every field after the code is a plain number.
inline void copyQuoteValues(MRVInstrumentQuoteModel &to, const MRVInstrumentQuoteModel &from)
{
    static_assert(std::is_standard_layout<MRVInstrumentQuoteModel>::value, "the values are copied as bytes");
    static_assert(offsetof(MRVInstrumentQuoteModel, m_instrumentCode) == 0, "the code leads the record");
    constexpr std::size_t valuesFrom = offsetof(MRVInstrumentQuoteModel, m_status);
    static_assert(valuesFrom == sizeof(QString), "only numbers follow the code");
    if (!to.m_instrumentCode.isSharedWith(from.m_instrumentCode))
        to.m_instrumentCode = from.m_instrumentCode;
    std::memcpy(reinterpret_cast<char *>(&to) + valuesFrom, reinterpret_cast<const char *>(&from) + valuesFrom,
                sizeof(MRVInstrumentQuoteModel) - valuesFrom);
}
