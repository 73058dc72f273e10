#pragma once

#include <QString>

// The crash report of the start-up: installs the fatal-signal handler (it writes the report) and,
// at the next start, shows each report not shown before in the box "Dump".
class MRVCrashReport
{
public:
    // Installs the handler, then shows the reports in the working folder that are new.
    static void install();

    // The reports "Dump_*.dmp" in folder newer than the last one shown, each in one box; the newest
    // is remembered in the settings. The number of boxes shown.
    static int showNewReports(const QString &folder);

    // The box text of one report's content: "ErrorCode%1  ErrorAddr：%2  ErrorFlag:%3 ErrorPara:%4"
    // (signal, address, code, 0, lower-case hexadecimal without prefix), then a line naming the
    // signal ("Signal:SIGSEGV") and, for a signal another process sent, its pid ("  Sender:1234").
    static QString boxText(const QByteArray &report);
    // "SIGSEGV" and the like; "signal N" for one without a name here.
    static QString signalName(int signal);
};
