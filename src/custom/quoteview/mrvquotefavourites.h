#pragma once

#include <QList>
#include <QPair>
#include <QString>

// What the quote views need of the favourites: the "(自)" mark, the favourites menu and the
// favourites categories. The terminal installs its favourites manager behind it; without one the
// views show no favourites and every change is refused.
class MRVQuoteFavourites
{
public:
    virtual ~MRVQuoteFavourites() = default;

    virtual bool containsUserInstrument(const QString &instrumentId) const = 0;
    virtual bool addUserInstrument(const QString &instrumentId, int groupId) = 0;
    virtual bool removeUserInstrument(const QString &instrumentId) = 0;
    // (instrument id, group id) in stored order.
    virtual QList<QPair<QString, int>> getUserInstruments() const = 0;

    // The installed favourites (not owned); null when none is installed.
    static MRVQuoteFavourites *current();
    static void install(MRVQuoteFavourites *favourites);
    static bool contains(const QString &instrumentId);
};
