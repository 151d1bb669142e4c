#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ThemeColours.h"

// A light rounded box with an optional border whose outer edge lies on the component's bounds.
class RoundedPanel : public juce::Component
{
public:
    RoundedPanel();
    ~RoundedPanel() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    juce::Colour borderColour = ThemeColours::charcoal;
    double borderThickness = 2.0; // 0 or less: no border
    double cornerRadius = 10.0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RoundedPanel)
};
