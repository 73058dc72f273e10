/*
 * Prepares a crash report while the process is healthy and writes it when a fatal signal arrives.
 * install() fills the file-level state, then hooks the signals and std::terminate; onFatalSignal
 * later reads that state through writeReport and raises the signal again. An uncaught exception
 * takes the same path by way of abort(). The text goes through Out, which formats on the stack,
 * because the handler cannot rely on the heap or on stdio.
 */
#include "platform/crashhandler.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t alternateStackSize = 64 * 1024;
constexpr int maxFrames = 64;

char g_version[64];
long g_utcOffset = 0; // seconds east of UTC, taken at install
// Set by the first thread to enter writeReport, so a second crash, even one inside the report
// itself, does not start another.
std::atomic<bool> g_reportWritten{false};
alignas(16) char g_alternateStack[alternateStackSize];

// Days since 1970-01-01 to a civil date (proleptic Gregorian), arithmetic only.
void civilFromDays(long long z, int *y, unsigned *m, unsigned *d)
{
    // Moves day 0 to 0000-03-01. Years then begin in March and the leap day comes last, which
    // keeps the month formula regular. Day 0 gives era 4, year 1969 of that count, doy 306 and mp
    // 10, which turn into 1 January 1970.
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = (long long)yoe + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = int(yy + (*m <= 2));
}

// Fills exactly width characters with leading zeros and writes no terminator: 7 in width 2 gives
// "07". Higher digits that do not fit are dropped.
void putDigits(char *out, unsigned value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        out[i] = char('0' + value % 10);
        value /= 10;
    }
}

// A small output buffer over one descriptor; flushes with write().
class Out
{
public:
    explicit Out(int fd) : m_fd(fd) {}
    ~Out() { flush(); }
    void text(const char *s)
    {
        while (*s)
            put(*s++);
    }
    void decimal(long long v)
    {
        char digits[24];
        int n = 0;
        const bool negative = v < 0;
        // Negating in unsigned arithmetic also works for the smallest long long, whose magnitude
        // has no signed form.
        unsigned long long u = negative ? 0ULL - (unsigned long long)v : (unsigned long long)v;
        do {
            digits[n++] = char('0' + u % 10);
            u /= 10;
        } while (u);
        if (negative)
            put('-');
        while (n)
            put(digits[--n]);
    }
    void hex(std::uintptr_t v)
    {
        static const char hexDigits[] = "0123456789abcdef";
        char digits[2 * sizeof v];
        int n = 0;
        do {
            digits[n++] = hexDigits[v & 0xf];
            v >>= 4;
        } while (v);
        text("0x");
        while (n)
            put(digits[--n]);
    }
    void flush()
    {
        // write() may take only part of the buffer, so the loop goes on from where it stopped. On
        // an error the rest is dropped, which keeps the handler from looping forever.
        std::size_t done = 0;
        while (done < m_used) {
            const ssize_t w = ::write(m_fd, m_buffer + done, m_used - done);
            if (w <= 0)
                break;
            done += std::size_t(w);
        }
        m_used = 0;
    }

private:
    void put(char c)
    {
        if (m_used == sizeof m_buffer)
            flush();
        m_buffer[m_used++] = c;
    }
    int m_fd;
    char m_buffer[512];
    std::size_t m_used = 0;
};

void copyFile(const char *path, int to)
{
    const int from = ::open(path, O_RDONLY | O_CLOEXEC);
    if (from < 0)
        return;
    char buffer[1024];
    for (;;) {
        const ssize_t r = ::read(from, buffer, sizeof buffer);
        if (r <= 0)
            break;
        ssize_t done = 0;
        while (done < r) {
            const ssize_t w = ::write(to, buffer + done, std::size_t(r - done));
            if (w <= 0)
                break;
            done += w;
        }
    }
    ::close(from);
}

void writeReport(int sig, const siginfo_t *info)
{
    if (g_reportWritten.exchange(true))
        return;
    char name[CrashHandler::nameLength];
    CrashHandler::formatName((long long)::time(nullptr) + g_utcOffset, name);
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    {
        // The block ends before the frames are written: its destructor flushes the buffer, and
        // backtrace_symbols_fd writes straight to the descriptor, so the header would otherwise
        // land after them.
        Out out(fd);
        out.text("signal: ");
        out.decimal(sig);
        out.text("\ncode: ");
        out.decimal(info ? info->si_code : 0);
        // A signal another process sent (kill, sigqueue) carries its sender, not an address: the
        // same field holds the sender's pid.
        const bool sent = info && (info->si_code == SI_USER || info->si_code == SI_QUEUE || info->si_code == SI_TKILL);
        out.text("\naddress: ");
        out.hex(info && !sent ? std::uintptr_t(info->si_addr) : 0);
        // abort() signals the process from within, so its report has address 0x0 and no sender
        // line.
        if (sent && info->si_pid != ::getpid()) {
            out.text("\nsender: ");
            out.decimal(info->si_pid);
        }
        out.text("\nthread: ");
        out.decimal((long long)::syscall(SYS_gettid));
        out.text("\nversion: ");
        out.text(g_version);
        out.text("\nframes:\n");
    }
    void *frames[maxFrames];
    const int count = ::backtrace(frames, maxFrames);
    ::backtrace_symbols_fd(frames, count, fd);
    {
        Out out(fd);
        out.text("memory map:\n");
    }
    // The frame addresses are absolute and change with each load; the map ties them to their
    // modules.
    copyFile("/proc/self/maps", fd);
    ::close(fd);
}

void onFatalSignal(int sig, siginfo_t *info, void *)
{
    writeReport(sig, info);
    // The handler was reset to the default on entry (SA_RESETHAND); unblock and raise again so the
    // process ends by this signal.
    ::signal(sig, SIG_DFL);
    // The signal is blocked while its handler runs, so raising it now would only leave it pending.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
}

[[noreturn]] void onTerminate()
{
    // Names the exception on standard error, then aborts: the SIGABRT handler writes the report.
    __gnu_cxx::__verbose_terminate_handler();
    // The verbose handler already ends in abort(); this call keeps the [[noreturn]] promise.
    std::abort();
}

} // namespace

void CrashHandler::formatName(long long localSeconds, char *out)
{
    long long days = localSeconds / 86400;
    long long rest = localSeconds % 86400;
    // Division truncates toward zero, so times before 1970 need a borrow: -1 becomes day -1 and
    // second 86399, which is 1969-12-31 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civilFromDays(days, &year, &month, &day);
    std::memcpy(out, "Dump_0000_00_00_00_00_00.dmp", nameLength);
    putDigits(out + 5, unsigned(year), 4);
    putDigits(out + 10, month, 2);
    putDigits(out + 13, day, 2);
    putDigits(out + 16, unsigned(rest / 3600), 2);
    putDigits(out + 19, unsigned(rest / 60 % 60), 2);
    putDigits(out + 22, unsigned(rest % 60), 2);
}

void CrashHandler::install(const char *version)
{
    static std::atomic<bool> installed{false};
    if (installed.exchange(true))
        return;
    // Copies at most 63 bytes; the static array's last byte stays zero and ends a longer text.
    std::strncpy(g_version, version ? version : "", sizeof g_version - 1);

    // The local clock's offset, taken now: the handler cannot read the time-zone files.
    ::tzset();
    const std::time_t now = ::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    g_utcOffset = local.tm_gmtoff;

    // The first backtrace() loads the unwinder, which allocates: done here, not in the handler.
    void *frames[2];
    ::backtrace(frames, 2);

    // A stack overflow leaves no room for the handler on the normal stack. sigaltstack covers only
    // the calling thread.
    stack_t stack{};
    stack.ss_sp = g_alternateStack;
    stack.ss_size = sizeof g_alternateStack;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action{};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    // Hooked last, once the state that the handler reads is in place.
    for (int sig : fatalSignals)
        ::sigaction(sig, &action, nullptr);
    std::set_terminate(onTerminate);
}
