#pragma once

#include "model/mrvinstrumentquotemodel.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

// Every field after the code is a plain number: the values of a quote, as one block of bytes.
constexpr std::size_t quoteValuesOffset = offsetof(MRVInstrumentQuoteModel, m_status);
constexpr std::size_t quoteValuesSize = sizeof(MRVInstrumentQuoteModel) - quoteValuesOffset;
static_assert(std::is_standard_layout<MRVInstrumentQuoteModel>::value, "the values are copied as bytes");
static_assert(offsetof(MRVInstrumentQuoteModel, m_instrumentCode) == 0, "the code leads the record");
static_assert(quoteValuesOffset == sizeof(QString), "only numbers follow the code");

// Copies a quote into another without touching the instrument code when both already share it.
// Assigning a whole quote costs two atomic reference-count changes for its code; on the push path,
// where the same instrument's quote is copied again and again, the values alone are copied, as one
// block: every field after the code is a plain number.
inline void copyQuoteValues(MRVInstrumentQuoteModel &to, const MRVInstrumentQuoteModel &from)
{
    if (!to.m_instrumentCode.isSharedWith(from.m_instrumentCode))
        to.m_instrumentCode = from.m_instrumentCode;
    std::memcpy(reinterpret_cast<char *>(&to) + quoteValuesOffset,
                reinterpret_cast<const char *>(&from) + quoteValuesOffset, quoteValuesSize);
}
