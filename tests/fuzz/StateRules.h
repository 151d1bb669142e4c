#pragma once

#include "processor/PluginProcessor.h"

#include <memory>

// Whether the restore rules refuse a state block: it does not decode (too short, another magic, a length
// field of 0 or below as a signed number, text that does not parse as XML) or its root has no "PresetName"
// child (tag compared without letter case).
bool isRefusedStateBlock(const void* data, int size);

// The state block that loading a preset file with these bytes builds: magic, the low 32 bits of the file
// size, the bytes, a zero byte.
juce::MemoryBlock stateBlockForPresetFile(const juce::MemoryBlock& fileBytes);

// Replaces `file` with exactly these bytes; unlike File::replaceWithData an empty write leaves an empty
// file rather than none.
bool writeBytes(const juce::File& file, const void* data, size_t size);

// Everything a restore may change, taken from outside: the state block (all parameter values and the preset
// name) and the parameter values as the tree reports them.
struct Observed
{
    juce::MemoryBlock state;
    juce::String presetName;
    std::vector<float> values;

    bool operator==(const Observed& other) const;
    juce::String describe() const;
};
Observed observe(TesselAudioProcessor& processor);

// Two processors driven in lockstep: the subject takes the bytes under test, the twin takes only what the
// subject is expected to end up with. Rendering the same probe through both shows whether the subject's
// engines (sample memory, modulation, every derived setting) still match the twin's bit for bit.
class TwinProcessors
{
public:
    // Both start from `state` (a valid block), with sound in their engines.
    explicit TwinProcessors(const juce::MemoryBlock& state);

    TesselAudioProcessor& subject() { return *processors[0]; }
    TesselAudioProcessor& twin() { return *processors[1]; }

    // Renders one probe block through both and compares the outputs bit for bit. Returns an empty string when
    // they match, else where they first differ.
    juce::String renderAndCompare();
    // Gives the twin the same block the subject accepted, so both are in lockstep again.
    void restoreTwin(const void* data, int size);

    // After the subject has been handed `data`: a refused block must have changed nothing (state, name,
    // values, engines); an accepted one must leave the subject where the twin ends up with the same block.
    // Returns an empty string when the rules held, else what broke them.
    juce::String checkOutcome(bool refused, const void* data, int size);
    // Takes the subject's current state as the reference for the next refused block.
    void rememberSubject() { before = observe(subject()); }

private:
    void render(TesselAudioProcessor& processor, juce::AudioBuffer<float>& buffer);

    std::unique_ptr<TesselAudioProcessor> processors[2];
    Observed before;
    int probeCount = 0;
};
