#pragma once

#include <QString>

// Stands in for the Windows file-version resource: the version is compiled in from the build's
// project version, and carried in the program file as a marker (prefix, version, end byte) that
// the update program reads from the file without running it.
class ProgramVersion
{
public:
    static QString text();

    static constexpr const char *markerPrefix = "\x7f" "KORVEL-VERSION:";
    static constexpr char markerEnd = '\x7f';
};
