/*
 * Switches off all registered easylogging++ loggers for the fuzz runs.
 */
#include "fuzz/fuzzinputs.h"

#include <easylogging++.h>

void quietFuzzLogging()
{
    el::Loggers::reconfigureAllLoggers(el::ConfigurationType::Enabled, "false");
}
