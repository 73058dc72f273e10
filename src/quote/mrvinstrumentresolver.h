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
    // False, with the refusal's box, for an id a later trading day's list dropped (an ended
    // contract): also where a window resolved it before the day changed.
    static bool stillListed(const QString &instrumentId, QString *title, QString *text);
};
