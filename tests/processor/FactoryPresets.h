#pragma once

#include "processor/Parameters.h"

struct FactoryPreset
{
    const char* name;
    float values[numParameters]; // normalised, in parameter order
};

extern const FactoryPreset factoryPresets[];
extern const int numFactoryPresets;

// The preset-file text of one factory preset, exactly as the processor saves it.
juce::MemoryBlock factoryPresetText(const FactoryPreset& preset);
