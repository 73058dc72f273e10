// libFuzzer entry for the update program's package handling.
#include "fuzz/fuzzinputs.h"

#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The listing goes to standard output; libFuzzer reports on standard error.
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzUpdateZip(data, size);
}
