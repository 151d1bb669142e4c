#pragma once

#include "UiTestSupport.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <memory>

// Points HOME and XDG_CONFIG_HOME at a fresh temporary folder for this process, so no test touches the
// user's own files, and removes it again.
void useTemporaryHome();
void removeTemporaryHome();
juce::File presetsDir();
juce::File settingsFile();

// Runs the message loop for a while, so that asynchronous work (menus closing, their callbacks) happens.
void pumpMessages(int milliseconds);

// Writes a preset file `fileName` into the presets folder whose stored name is `storedName`, with
// parameter 0 (Dry) at `dry`, so that a test can tell which file was loaded.
void writePresetFile(const juce::String& fileName, const juce::String& storedName, float dry = 0.5f);

void setParameter(TesselAudioProcessor& processor, int index, float value);

// A processor with its editor opened the way a host opens it (the processor knows it as its active editor).
class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    TesselAudioProcessorEditor& editor() { return *editorObject; }
    void closeEditor() { editorObject.reset(); }

    std::unique_ptr<TesselAudioProcessor> processor;
    std::unique_ptr<TesselAudioProcessorEditor> editorObject;
};
