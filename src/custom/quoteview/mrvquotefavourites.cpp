/*
 * Keeps the one installed favourites object in a plain pointer that it never deletes; while none
 * is installed, contains answers false for any id.
 */
#include "custom/quoteview/mrvquotefavourites.h"

namespace {
MRVQuoteFavourites *s_favourites = nullptr; // GUI thread only
}

MRVQuoteFavourites *MRVQuoteFavourites::current()
{
    return s_favourites;
}

void MRVQuoteFavourites::install(MRVQuoteFavourites *favourites)
{
    s_favourites = favourites;
}

bool MRVQuoteFavourites::contains(const QString &instrumentId)
{
    return s_favourites && s_favourites->containsUserInstrument(instrumentId);
}
