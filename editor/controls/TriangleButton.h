#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A filled triangle pointing left or right, brighter while the mouse is over it or presses it.
class TriangleButton : public juce::Button
{
public:
    explicit TriangleButton(const juce::String& buttonName = {});
    ~TriangleButton() override;

    bool pointsLeft = false;

protected:
    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                     bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TriangleButton)
};
