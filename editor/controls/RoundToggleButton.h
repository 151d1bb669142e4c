#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// An on/off switch drawn as a ring around a disc, both fainter when off.
class RoundToggleButton : public juce::ToggleButton
{
public:
    explicit RoundToggleButton(const juce::String& buttonText = {});
    ~RoundToggleButton() override;

    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;

protected:
    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                     bool shouldDrawButtonAsDown) override;

private:
    bool hover = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RoundToggleButton)
};
