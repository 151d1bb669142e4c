/*
 * Paints a ToggleButton as a ring around a filled disc in roundToggleColourId. Both are more
 * opaque when on and darker while hovered. The mouse handlers only keep the hover flag.
 */
#include "RoundToggleButton.h"

#include "ThemeColours.h"

RoundToggleButton::RoundToggleButton(const juce::String& buttonText) : juce::ToggleButton(buttonText) {}

RoundToggleButton::~RoundToggleButton() = default;

void RoundToggleButton::mouseEnter(const juce::MouseEvent& event)
{
    hover = true;
    juce::ToggleButton::mouseEnter(event);
}

void RoundToggleButton::mouseExit(const juce::MouseEvent& event)
{
    hover = false;
    juce::ToggleButton::mouseExit(event);
}

void RoundToggleButton::paintButton(juce::Graphics& g, bool, bool)
{
    const bool on = getToggleState();
    const auto base = hover ? findColour(roundToggleColourId).darker(0.2f) : findColour(roundToggleColourId);

    // The line width follows the width alone; the ring's stroke stays one pixel inside the bounds.
    const auto lineWidth = static_cast<float>(getWidth() / 15.0);
    // For a width of 30: lineWidth is 2, the ring's centre line sits 2 pixels in, and the disc
    // sits 3 pixels further in.
    const auto ringArea = getLocalBounds().toFloat().reduced(lineWidth * 0.5f + 1.0f);

    g.setColour(base.withAlpha(on ? 0.9f : 0.5f));
    g.drawEllipse(ringArea, lineWidth);

    g.setColour(base.withAlpha(on ? 0.6f : 0.3f));
    g.fillEllipse(ringArea.reduced(1.5f * lineWidth));
}
