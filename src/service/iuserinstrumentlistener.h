#pragma once

#include <QString>

class MRVUserInstrumentManager;

// Told by the favourites manager about every change, on the GUI thread, in registration order.
class IUserInstrumentListener
{
public:
    virtual void userInstrumentReloaded(MRVUserInstrumentManager *manager) = 0;
    virtual void userInstrumentAdded(QString instrumentId, int groupId) = 0;
    virtual void userInstrumentRemoved(QString instrumentId) = 0;

protected:
    ~IUserInstrumentListener() = default;
};
