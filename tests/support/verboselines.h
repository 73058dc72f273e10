#pragma once

#include <easylogging++.h>

// The verbose lines (--v=1), off unless switched on: on while it lives.
struct VerboseLines
{
    VerboseLines() { el::Loggers::setVerboseLevel(1); }
    ~VerboseLines() { el::Loggers::setVerboseLevel(0); }
    VerboseLines(const VerboseLines &) = delete;
    VerboseLines &operator=(const VerboseLines &) = delete;
};
