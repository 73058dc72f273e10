#pragma once

// A clock a test gives the order numbering (`MRVCustomNoSequencer::setClock`) is read as written:
// its fields and its trading day. Taken from the machine's own zone, its trading day differs from
// the one the program reads once the clock is given back, whenever the machine's date and China's
// evening (from 20:00 the next trading day) disagree, and rows stamped under it no longer match
// their orders' pushes. These are the exchanges' time, as a fixed offset the numbering keeps.
#include "util/mrvexchangetime.h"

#include <QDateTime>

inline QDateTime exchangeTimeIn(int seconds)
{
    const QDateTime at = MRVExchangeTime::now().addSecs(seconds);
    return at.toOffsetFromUtc(at.offsetFromUtc());
}
