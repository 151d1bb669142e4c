#pragma once

#include "processor/PluginProcessor.h"

#include <memory>

// Points the user's application-data directory at a fresh temporary folder for this process (JUCE resolves
// it from HOME; XDG_CONFIG_HOME is set too), so nothing touches the real user's files.
void useTemporaryHome();
// <temporary home>/.config/Tollbrook/Valdrith and its Presets folder.
juce::File productDir();
juce::File presetsDir();
// Deletes the temporary home again.
void removeTemporaryHome();
// Removes the maker folder, so each test starts like a first start.
void removeDataFolders();

// Sets a parameter as the host or the editor would.
void setParameter(TesselAudioProcessor& processor, int index, float value);
// The state block as bytes.
juce::MemoryBlock stateOf(TesselAudioProcessor& processor);
// The XML text of a state block (bytes 8 to size - 2): the preset-file form.
juce::MemoryBlock presetTextOf(const juce::MemoryBlock& state);
