#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// An on/off switch that looks like a Spinner and shows offText or onText.
class SpinToggleButton : public juce::ToggleButton
{
public:
    SpinToggleButton();
    ~SpinToggleButton() override;

    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;

private:
    bool hover = false;

public:
    juce::String offText{"Off"};
    juce::String onText{"On"};

protected:
    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                     bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SpinToggleButton)
};
