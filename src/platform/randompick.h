#pragma once

#include <QtGlobal>

// The one generator behind the terminal's random server picks (the trade server of the run, then
// the quote server), seeded from the clock on first use. Tests fix the seed to get a known pick.
class RandomPick
{
public:
    static void seed(quint32 seed);
    // An index in [0, count), or -1 when count is not positive.
    static int index(int count);
};
