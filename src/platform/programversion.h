#pragma once

#include <QString>

// Stands in for the Windows file-version resource: the version is compiled in from the build's
// project version.
class ProgramVersion
{
public:
    static QString text();
};
