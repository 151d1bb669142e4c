// libFuzzer target: the contents of a preset file, loaded by name from the presets folder.
#include "FuzzHarness.h"

#include <cstdint>

namespace
{
TwinProcessors* twins = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    twins = new TwinProcessors(stateBlockForPresetFile(fuzz::presetBytes("Shimmer Cloud.xml")));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return -1;
    const auto file = presetsDir().getChildFile("Fuzzed.xml");
    fuzz::require(writeBytes(file, data, size), "cannot write " + file.getFullPathName());

    // The loader must build exactly this block and restore it like any host block.
    const auto block = stateBlockForPresetFile(juce::MemoryBlock(data, size));
    const int n = static_cast<int>(block.getSize());
    const bool refused = isRefusedStateBlock(block.getData(), n);
    twins->subject().loadPreset("Fuzzed");
    const auto problem = twins->checkOutcome(refused, block.getData(), n);
    fuzz::require(problem.isEmpty(), problem);
    return 0;
}
