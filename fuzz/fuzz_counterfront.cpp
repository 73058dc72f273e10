// libFuzzer entry for the simulated counter front's requests.
#include "fuzz/fuzzinputs.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    quietFuzzLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzCounterRequests(data, size);
}
