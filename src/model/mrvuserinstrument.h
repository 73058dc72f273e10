#pragma once

#include <QString>

// One favourite instrument of the user as the favourites manager keeps it and uploads it
// (MRVUserInstrumentManager::UserInstrument).
struct MRVUserInstrument {
    QString instrumentId;
    int groupId = 0; // 1 to 4 from the quote views, 0 for the local file
};
