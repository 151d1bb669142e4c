#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's palette. Every colour is opaque except softWhite.
namespace ThemeColours
{
inline const juce::Colour offWhite{252, 252, 252};
inline const juce::Colour softWhite{0xe6ffffffu}; // white at alpha 0.9
inline const juce::Colour accent{93, 134, 143};
inline const juce::Colour paleSteel{213, 222, 224};
inline const juce::Colour darkSlate{38, 50, 56};
inline const juce::Colour deepAccent{65, 114, 126};
inline const juce::Colour panelGrey{240, 240, 240};
inline const juce::Colour charcoal{40, 40, 40};
inline const juce::Colour highlightGrey{190, 190, 190};
} // namespace ThemeColours

// Colour identifiers of our own controls, looked up like the framework's own identifiers.
constexpr int spinnerFillColourId = 0x200001;
constexpr int spinnerTextColourId = 0x200002;
constexpr int roundToggleColourId = 0x200003;
