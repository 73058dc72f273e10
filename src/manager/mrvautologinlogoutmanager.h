#pragma once

#include "message/quote/mrvquoteserverstatusmodel.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QMutex>

class MRVQuoteManager;
#include <QObject>
#include <atomic>

// Keeps, from the quote server's clock carried by every heartbeat reply, whether starting accounts
// is forbidden (the morning and evening logout windows) and stops the running accounts of both
// roads at every third reply inside a window. It never starts an account.
//
// Written on the quote thread, read on the GUI thread (the state) and the trader manager's thread
// (the kept clock record): the state is atomic and the record is kept under a lock.
class MRVAutoLoginLogoutManager : public QObject
{
    Q_OBJECT
public:
    static MRVAutoLoginLogoutManager *getInstance();

    // 0 starting accounts allowed, 1 inside a logout window.
    int getState() const { return m_state.load(); }
    MRVQuoteServerStatusModel getQuoteServerStatus() const;

    // Called by the quote manager for every heartbeat reply, on the quote thread.
    void setQuoteServerStatus(MRVQuoteServerStatusModel model);

    // Makes a quote manager hand every heartbeat's server clock to this service; the program's own
    // quote manager does so from its creation.
    static void attachTo(MRVQuoteManager *quoteManager);

    // Whether the server clock hour * 100 + minute lies inside a logout window.
    static bool isInsideLogoutWindow(int hhmm);
    // Whether the quote server's clock lies inside a logout window at this moment: the last
    // heartbeat's clock moved on by the time since it came, so a moment between two heartbeats
    // counts as what it is, not as the last heartbeat said (the stop itself comes at a heartbeat).
    // The heartbeat's clock drops the fraction of its second, so a moment within a second of the
    // window counts as inside. False before the first clock.
    bool isInsideLogoutWindowNow() const;
    // The quote server's clock at this moment, in the exchanges' zone: the last heartbeat's date
    // and time moved on by the time since it came. Invalid before the first clock.
    QDateTime serverClockNow() const;

    // A heartbeat's clock in the exchanges' zone; invalid when it carries none.
    static QDateTime clockOf(const MRVQuoteServerStatusModel &model);

private:
    explicit MRVAutoLoginLogoutManager(QObject *parent = nullptr);

    mutable QMutex m_recordMutex;
    MRVQuoteServerStatusModel m_record;
    QElapsedTimer m_recordAge; // since the record came
    std::atomic<int> m_state{0};
    // Heartbeat replies that fell inside a window, since program start; never reset.
    std::atomic<int> m_counter{0};
};
