#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The pill shared by Spinner and SpinToggleButton: a rounded box with one centred word, both brighter while
// the mouse is over the control. Colours are looked up on the control itself.
void drawSpinnerBox(juce::Graphics& g, const juce::Component& control, bool hover, const juce::String& text);
