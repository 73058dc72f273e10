#pragma once

#include <QString>

// Process-wide values with built-in defaults. Start-up writes them on the GUI thread before other
// threads read them; later only the time-condition dialog (GUI thread) changes its value.

// Quote server of every quote command connection and of the quote manager's start. The built-in
// address is the setting "quoteServer/host" (default loopback) and "quoteServer/port" (20000);
// start-up replaces both with the server picked from the user centre's master data.
extern QString quoteServerHost;
extern int quoteServerPort;

// The logical DPI of the first screen over 96 (1.0 until the start-up sets it): tables multiply their
// designed column widths by it.
extern double displayScale;

// The time the time-condition order dialog shows when it opens; it stores the last confirmed time.
extern QString timeCondOrderDefaultTime;

// Reads the quote server address from the settings store (after its folder is set).
void loadStartupValues();

// Settings keys of the built-in quote server address.
namespace StartupKeys {
inline constexpr const char *quoteServerHost = "quoteServer/host";
inline constexpr const char *quoteServerPort = "quoteServer/port";
}
