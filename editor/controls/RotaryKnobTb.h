#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A rotary knob drawn as two arcs (travel behind and ahead of the value), an inner ring and a pointer bar.
// It brightens while the mouse is over it.
class RotaryKnobTb : public juce::Slider
{
public:
    RotaryKnobTb();
    ~RotaryKnobTb() override;

    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

private:
    bool hover = false;
    double arcThickness = 2.5; // stroke width of the arcs, ring and pointer

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RotaryKnobTb)
};
