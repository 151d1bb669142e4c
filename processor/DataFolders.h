#pragma once

#include <juce_core/juce_core.h>

// <user application data>/Tollbrook/Valdrith. Built afresh at each call; creates nothing.
juce::String productFolder();

// Creates whichever of the maker, product and presets folders is missing. An existing file of the same
// name counts as present; failures are silent.
void ensureDataFolders();

// The editor's display scale, shared by every processor and editor in the host process and kept in
// "Settings.json" in the product folder.
struct PluginSettings
{
    int uiScaling = 100;

    // Reads "Settings.json" (creating it when missing); an unreadable or malformed file changes nothing.
    void loadSettings();
    // Replaces "Settings.json" with the current value; failures are silent.
    void saveSettings();
};

// The single process-wide settings record.
extern PluginSettings pluginSettings;
