// What every host-level test shares: the bundle under test, the render tool, and a private application-data
// folder holding the factory presets, set up before any plug-in is loaded so the user's own folders stay
// untouched.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace hosttest
{

struct Paths
{
    juce::File bundle;      // Valdrith.vst3
    juce::File renderTool;  // valdrith-render
    juce::File presetsRepo; // the repository's factory presets
    juce::File dataRoot;    // private HOME / XDG_CONFIG_HOME for this test process
};

const Paths& paths();

} // namespace hosttest
