/*
 * Turns SIGTERM, SIGHUP and SIGINT into a Qt signal. A handler may call only async-signal-safe
 * functions, so it writes the signal number as one byte into a socket pair, and a notifier on the
 * other end emits received from the event loop. With a grace period, the first signal also starts
 * an alarm that ends the process if it is still running by then. The handlers share file-level
 * state, so one instance can be installed at a time.
 */
#include "platform/terminationsignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const int handledSignals[3] = {SIGTERM, SIGHUP, SIGINT};

// Written by the handler; only the installed instance sets it.
volatile sig_atomic_t writeFd = -1;
volatile sig_atomic_t graceSecondsSet = 0;
volatile sig_atomic_t firstSignal = 0;

// SIGTERM (15) gives exit status 143; _exit skips destructors and exit handlers, which must not
// run inside a signal handler.
void onAlarm(int)
{
    ::_exit(128 + firstSignal);
}

void onSignal(int signalNumber)
{
    const int savedErrno = errno;
    // Later signals do not restart the alarm, so they cannot push the deadline back.
    if (firstSignal == 0) {
        firstSignal = signalNumber;
        if (graceSecondsSet > 0)
            ::alarm(unsigned(graceSecondsSet));
    }
    const int fd = writeFd;
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        // A full pipe already holds a request to end: dropping this one loses nothing.
        const ssize_t written = ::write(fd, &byte, 1);
        (void)written;
    }
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
}

TerminationSignals::~TerminationSignals()
{
    if (m_installed) {
        // Restored before writeFd is closed, so that a later signal does not write to a closed or
        // reused descriptor.
        for (int i = 0; i < 3; ++i)
            ::sigaction(handledSignals[i], &m_previous[i], nullptr);
        // An end already under way keeps its deadline (the alarm's default action ends the
        // process too).
        if (graceSecondsSet > 0 && firstSignal == 0)
            ::sigaction(SIGALRM, &m_previousAlarm, nullptr);
        graceSecondsSet = 0;
        const int fd = writeFd;
        writeFd = -1;
        ::close(fd);
    }
    delete m_notifier;
    if (m_readFd >= 0)
        ::close(m_readFd);
}

bool TerminationSignals::install(unsigned graceSeconds)
{
    // True when this instance is already installed, false when another one holds writeFd.
    if (m_installed || writeFd >= 0)
        return m_installed;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0)
        return false;
    m_readFd = fds[0];
    writeFd = fds[1];
    m_notifier = new QSocketNotifier(m_readFd, QSocketNotifier::Read);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPending);

    firstSignal = 0;
    if (graceSeconds > 0) {
        struct sigaction alarmAction = {};
        alarmAction.sa_handler = onAlarm;
        sigemptyset(&alarmAction.sa_mask);
        ::sigaction(SIGALRM, &alarmAction, &m_previousAlarm);
        graceSecondsSet = sig_atomic_t(graceSeconds);
    }
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i)
        ::sigaction(handledSignals[i], &action, &m_previous[i]);
    m_installed = true;
    return true;
}

void TerminationSignals::readPending()
{
    unsigned char bytes[16];
    // Signals beyond 16 stay queued and wake the notifier again; a failed read gives -1 and emits
    // nothing.
    const ssize_t n = ::read(m_readFd, bytes, sizeof bytes);
    for (ssize_t i = 0; i < n; ++i)
        emit received(bytes[i]);
}
