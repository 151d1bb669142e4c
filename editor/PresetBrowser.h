#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class TesselAudioProcessor;

// The preset browser: one file per preset directly inside the presets folder. The list is read afresh for
// every action and nothing is cached. Names that could leave the folder are never written, loaded or
// deleted.

// <product folder>/Presets.
juce::File presetsFolder();
// The file of a preset name: the presets folder, the name and ".xml".
juce::File presetFileFor(const juce::String& name);
// Every file directly in the presets folder, under its name less the last extension, sorted without regard
// to letter case; duplicates stay.
juce::StringArray getPresetNames();

// Menu items: 1 "Save Preset", 2 "Delete Preset", a separator, then 10000 + i for name i.
juce::PopupMenu createPresetMenu(const juce::StringArray& names);
// Opens the preset menu at the mouse. The result is acted on only while `owner` (the window that opened the
// menu) still exists: the host may close the window, and delete the processor, while the menu is open.
void showPresetMenu(TesselAudioProcessor& processor, juce::LookAndFeel* lookAndFeel, juce::Component& owner,
                    std::function<void()> onPresetChanged, std::function<void()> onSaveRequested);
// The menu's result body; `names` is the list the menu showed.
void handlePresetMenuResult(int itemId, TesselAudioProcessor& processor, const juce::StringArray& names,
                            const std::function<void()>& onPresetChanged,
                            const std::function<void()>& onSaveRequested);
// The guarded result callback that showPresetMenu hands to the menu.
std::function<void(int)> makePresetMenuCallback(TesselAudioProcessor& processor, juce::Component& owner,
                                                juce::StringArray names,
                                                std::function<void()> onPresetChanged,
                                                std::function<void()> onSaveRequested);

// Why a typed preset name cannot be saved, or an empty text when it can.
juce::String presetNameProblem(const juce::String& name);
