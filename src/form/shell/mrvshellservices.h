#pragma once

#include "model/mrvhttpaccount.h"

#include <QList>
#include <QString>
#include <QStringList>

// The services the main window's close, exit and logout act on. The terminal uses the real
// services (this class); tests put a recorder in its place to see what was done, in which order.
class MRVShellServices
{
public:
    virtual ~MRVShellServices();

    virtual bool isLoggedIn() const;
    virtual QString userName() const;
    virtual QList<MRVHttpAccount> runningAccounts() const;
    // The accounts to start again at the user's next login, as "name@id".
    virtual void saveActiveAccounts(const QString &userName, const QStringList &accounts);

    // The delayed orders still held go unsent, each with a log-view line.
    virtual void withdrawDelayedOrders();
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

    // The stored form of a running account: name, "@", id in decimal.
    static QStringList activeAccountTexts(const QList<MRVHttpAccount> &accounts);
};
