#pragma once

#include <QString>

// The services the main window's close, exit and logout act on. The terminal uses the real
// services (this class); tests put a recorder in its place to see what was done, in which order.
class MRVShellServices
{
public:
    virtual ~MRVShellServices();

    virtual bool isLoggedIn() const;
    virtual QString userName() const;
    // Stores once more the accounts the user chose to run, which the next login starts again.
    // False when the settings store refused it.
    virtual bool storeActiveAccounts();
    // After a refused store: whether the starts and stops it lacks are noted for the next login.
    virtual bool unsavedChoicesNoted() const;

    // The delayed orders still held go unsent, each with a log-view line.
    virtual void withdrawDelayedOrders();
    // The logout's: the delayed orders and the local reverses of the session end.
    virtual void endSessionHeldOrders();
    virtual void requestLogQuit();
    virtual void setTraderSignalsEnabled(bool enabled);
    // Waits at most the trader manager's stop time-out; the number stopped, -1 on time-out.
    virtual int stopAllTradingSync();
    virtual void setLocalSignalsEnabled(bool enabled);
    virtual bool stopAllProcessUnits();
    virtual void stopQuote();
    // Stops every cloud and local account and forgets them; negative when the cloud accounts did
    // not stop in time.
    virtual int stopAndClearAllAccounts();
};
