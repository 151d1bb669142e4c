#include "SpinToggleButton.h"

#include "SpinnerBox.h"

// The button text is never drawn; the texts come from offText and onText.
SpinToggleButton::SpinToggleButton() : juce::ToggleButton("-") {}

SpinToggleButton::~SpinToggleButton() = default;

void SpinToggleButton::mouseEnter(const juce::MouseEvent& event)
{
    hover = true;
    juce::ToggleButton::mouseEnter(event);
}

void SpinToggleButton::mouseExit(const juce::MouseEvent& event)
{
    hover = false;
    juce::ToggleButton::mouseExit(event);
}

void SpinToggleButton::paintButton(juce::Graphics& g, bool, bool)
{
    drawSpinnerBox(g, *this, hover, getToggleState() ? onText : offText);
}
