#pragma once

#include "model/mrvinstrumentresolution.h"

#include <QString>

// Resolves an instrument id where an order is made (a window's choice, an order file's line, a rule
// that fires); the order then carries the result.
class MRVInstrumentResolver
{
public:
    // Looks the id up in the instrument, product and exchange managers (exact, case-sensitive).
    static MRVInstrumentResolution resolve(const QString &instrumentId);
};
