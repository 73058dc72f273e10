#pragma once

class QString;

// The terminal's files (log, local store, settings, crash reports) hold account names, orders and
// the user's choices: they are the user's alone, not readable by every user of the machine.
class PrivateFiles
{
public:
    // Every file and folder the process creates from now on is for its user only (umask 077).
    // Called first thing by the programs.
    static void restrictNewFiles();
    // An existing file made the user's only (an earlier version left it readable by all);
    // false when it exists and its mode could not be changed.
    static bool makePrivate(const QString &path);
};
