// libFuzzer target: raw state blocks as a host hands them to setStateInformation.
#include "FuzzHarness.h"

#include <climits>
#include <cstdint>

namespace
{
// Created once and kept across every input, so each input starts from whatever the previous inputs
// left in the subject.
TwinProcessors* twins = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    twins = new TwinProcessors(stateBlockForPresetFile(fuzz::presetBytes("Concert Hall.xml")));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    // setStateInformation takes an int size; larger inputs are refused with -1, which libFuzzer
    // keeps out of the corpus, rather than cut by the cast.
    if (size > INT_MAX)
        return -1;
    const int n = static_cast<int>(size);
    const bool refused = isRefusedStateBlock(data, n);
    twins->subject().setStateInformation(data, n);
    const auto problem = twins->checkOutcome(refused, data, n);
    fuzz::require(problem.isEmpty(), problem);
    return 0;
}
