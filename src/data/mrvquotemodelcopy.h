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
