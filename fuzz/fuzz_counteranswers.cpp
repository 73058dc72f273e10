// libFuzzer entry for a counter library's answers reaching the adapter.
#include "fuzz/fuzzinputs.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    quietFuzzLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzCounterAnswers(data, size);
}
