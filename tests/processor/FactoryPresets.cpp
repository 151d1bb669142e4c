#include "FactoryPresets.h"

#include "TestSupport.h"

// Columns: Dry, Wet, Decay, Diffuse, EarlySize, LateSize, LowCut, HighCut, Modulate, ModRate, Lows, Highs,
// Stages, Shimmer, Stereo, Saturate, Freeze.
const FactoryPreset factoryPresets[] = {
    // A medium room-to-hall sound of about 1.9 s: the start-up sound.
    {"Basic Reverb",
     {1.0f, 0.7f, 0.5f, 0.7f, 0.5f, 0.6f, 0.1f, 0.6f, 0.3f, 0.25f, 1.0f, 0.8f, 0.5f, 0.0f, 1.0f, 0.0f, 0.0f}},
    // Short and dense, little modulation: about 0.23 s.
    {"Small Room",
     {1.0f, 0.65f, 0.2f, 0.8f, 0.2f, 0.2f, 0.15f, 0.7f, 0.15f, 0.3f, 1.0f, 0.85f, 0.4f, 0.0f, 1.0f, 0.0f,
      0.0f}},
    // Large, dark and wide: about 4.3 s with softened highs.
    {"Concert Hall",
     {1.0f, 0.75f, 0.62f, 0.75f, 0.8f, 0.9f, 0.12f, 0.55f, 0.35f, 0.2f, 0.9f, 0.6f, 0.75f, 0.0f, 1.0f, 0.0f,
      0.0f}},
    // Small early size, full diffusion and open highs: a dense, bright 1.3 s.
    {"Bright Plate",
     {1.0f, 0.7f, 0.45f, 0.95f, 0.05f, 0.35f, 0.25f, 0.9f, 0.25f, 0.5f, 0.7f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f,
      0.0f}},
    // About 17 s with the octave-up voice added to the loop.
    {"Shimmer Cloud",
     {0.9f, 0.75f, 0.82f, 0.8f, 0.7f, 0.85f, 0.2f, 0.6f, 0.5f, 0.3f, 1.0f, 0.8f, 0.8f, 0.6f, 1.0f, 0.0f,
      0.0f}},
    // Octave up and down voices over a 60 s decay.
    {"Shimmer Octaves",
     {0.9f, 0.7f, 0.9f, 0.8f, 0.7f, 0.9f, 0.25f, 0.55f, 0.45f, 0.25f, 0.9f, 0.75f, 0.8f, 1.0f, 1.0f, 0.0f,
      0.0f}},
    // Holds whatever is in the loop; the dry signal plays on top.
    {"Frozen Pad",
     {0.85f, 0.8f, 1.0f, 0.7f, 0.8f, 1.0f, 0.25f, 0.5f, 0.4f, 0.2f, 1.0f, 0.7f, 1.0f, 0.0f, 1.0f, 0.0f,
      1.0f}},
    // A short, gritty ambience with soft saturation.
    {"Warm Chamber",
     {1.0f, 0.7f, 0.35f, 0.6f, 0.35f, 0.45f, 0.2f, 0.4f, 0.2f, 0.3f, 0.8f, 0.6f, 0.6f, 0.0f, 1.0f, 0.5f,
      0.0f}},
};

const int numFactoryPresets = static_cast<int>(sizeof(factoryPresets) / sizeof(factoryPresets[0]));

juce::MemoryBlock factoryPresetText(const FactoryPreset& preset)
{
    auto processor = std::make_unique<TesselAudioProcessor>();
    for (int i = 0; i < numParameters; ++i)
        setParameter(*processor, i, preset.values[i]);
    processor->changeProgramName(0, preset.name);
    return presetTextOf(stateOf(*processor));
}
