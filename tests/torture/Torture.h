// Shared pieces of the host-behaviour torture test: the hosted plug-in's parameters, output checks and the
// test's own options.
#pragma once

#include "PluginHost.h"

#include <array>
#include <cstdint>
#include <string>

namespace torture
{

constexpr int numParameters = 17;
extern const std::array<const char*, numParameters> identifiers;
constexpr int decayIndex = 2;
constexpr int diffuseIndex = 3;
constexpr int lateSizeIndex = 5;
constexpr int stereoIndex = 14;
constexpr int freezeIndex = 16;

struct Options
{
    juce::File bundle;
    double simulatedSeconds = 2000.0; // random walk, seconds of audio at whatever rate is current
    std::uint64_t seed = 1;
    bool runTail = true;
    bool runWalk = true;
    bool showEditor = false; // a display is there: put the editor on screen
    // Blocks larger than the size announced to prepareToPlay. Off by default: JUCE 7.0.5's VST3 client copies
    // each block into scratch buffers sized by the announced maximum, so such a block overruns the heap
    // before the plug-in's own code runs.
    bool oversizeBlocks = false;
};

juce::VST3PluginFormat& format();

// Loads the bundle and finds its 17 parameters; returns null with a message when anything is missing.
struct Hosted
{
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::array<juce::AudioProcessorParameter*, numParameters> parameters{};
};
bool load(const Options& options, Hosted& hosted, juce::String& error);

// What is wrong with one output sample, or null when it is a normal finite number or zero.
const char* badSample(float value);

// Whether a plug-in state block (magic, length, XML, zero byte) holds Freeze on.
bool stateHasFreezeOn(const juce::MemoryBlock& pluginState);

// The deterministic scenario: a burst at Decay minimum dies away to exact silence. Returns the number of
// failures.
int runBurstTail(const Options& options);

// The seeded random walk with three threads. Returns the number of failures.
int runRandomWalk(const Options& options);

} // namespace torture

// Ignores X errors (a bare X server has no window manager and Xlib's default handler exits); shared with the
// editor tests.
void tolerateXErrors();
