// libFuzzer entry for the user centre's JSON replies.
#include "fuzz/fuzzinputs.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    quietFuzzLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzUserCentreReplies(data, size);
}
