#pragma once

#include "StateRules.h"

#include "../processor/TestSupport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size);

// What every fuzz target shares: JUCE set up once, the user's data folders in a temporary home, and a hard
// stop with a readable reason when a rule breaks (libFuzzer then keeps the input as a crash).
namespace fuzz
{
inline juce::MemoryBlock presetBytes(const char* name)
{
    juce::MemoryBlock bytes;
    juce::File(juce::String(VALDRITH_PRESETS_DIR) + "/" + name).loadFileAsData(bytes);
    return bytes;
}

inline void setUp()
{
    // Files are rewritten (and synced) at every input: keep them in memory when the machine offers it.
    if (std::getenv("TMPDIR") == nullptr && juce::File("/dev/shm").isDirectory())
        setenv("TMPDIR", "/dev/shm", 1);
    useTemporaryHome();
    std::atexit(removeTemporaryHome);
    // Kept for the whole run, like the host's message thread.
    static juce::ScopedJuceInitialiser_GUI* juce = new juce::ScopedJuceInitialiser_GUI();
    (void)juce;
}

inline void require(bool ok, const juce::String& problem)
{
    if (ok)
        return;
    std::fprintf(stderr, "\nRULE BROKEN: %s\n", problem.toRawUTF8());
    std::abort();
}
} // namespace fuzz
