// libFuzzer entry for the counter wire's frames and the libraries' record decoders.
#include "fuzz/fuzzinputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzCounterFrames(data, size);
}
