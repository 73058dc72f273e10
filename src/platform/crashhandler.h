#pragma once

#include <cstddef>

// Stands in for the unhandled-exception filter and its minidump: on a fatal signal (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT, and std::terminate through SIGABRT) the handler writes one text
// report "Dump_yyyy_MM_dd_hh_mm_ss.dmp" into the working folder (signal, code, address, the sender's
// pid for a signal another process sent, thread, version, frames, memory map) and ends the process
// by the signal's default action. Threads the program starts get their alternate stack from
// ThreadSignalStack.
//
// The handler runs in a process that may hold the heap's and any other lock: it uses only
// async-signal-safe calls (open with O_NOFOLLOW, write, close) on an alternate stack, and writes at
// most one report per process. Everything it needs (version, time-zone offset, the unwinder) is
// prepared by install().
class CrashHandler
{
public:
    static constexpr std::size_t nameLength = 29; // "Dump_2024_03_07_09_05_03.dmp" and its end

    // Installs the handlers once; version is written into every report.
    static void install(const char *version);

    // The report name for local time given as seconds since 1970-01-01 00:00:00 of that local
    // clock; out receives nameLength bytes including the terminating zero. Allocation-free.
    static void formatName(long long localSeconds, char *out);
};
