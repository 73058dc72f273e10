#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

// Stands in for the session's end message of the Windows original: SIGTERM, SIGHUP and SIGINT
// become the Qt signal received() on the thread that installed them. The handler only writes the
// signal's number into a socket pair whose other end that thread's event loop watches, so the
// program ends through its own close path, not in the middle of what the signal interrupted.
// A thread that cannot get to its event loop (a long load, a peer that does not answer) would
// leave the signal unread: with a grace period the process ends by itself that many seconds after
// the first signal, with exit code 128 plus the signal's number, whatever the thread is doing.
// One instance at a time; its destructor puts the earlier handlers back.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // False when the socket pair or a handler could not be set up (the signals then keep their
    // default action). graceSeconds 0: no end of the process's own.
    bool install(unsigned graceSeconds = 0);

signals:
    void received(int signalNumber);

private:
    void readPending();

    QSocketNotifier *m_notifier = nullptr;
    int m_readFd = -1;
    bool m_installed = false;
    struct sigaction m_previous[3];
    struct sigaction m_previousAlarm;
};
