#include "SpinToggleButton.h"

#include "EmbeddedFonts.h"
#include "ThemeColours.h"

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
    const int w = getWidth();
    const int h = getHeight();

    const auto fill = findColour(spinnerFillColourId);
    g.setColour(hover ? fill.brighter(0.2f) : fill);
    g.fillRoundedRectangle(1.0f, 1.0f, static_cast<float>(w - 2), static_cast<float>(h - 2), 20.0f);

    const auto textColour = findColour(spinnerTextColourId);
    g.setColour(hover ? textColour.brighter(0.3f) : textColour);
    g.setFont(EmbeddedFonts::regular(static_cast<float>(h / 24.0 * 16.0)));
    g.drawText(getToggleState() ? onText : offText, juce::Rectangle<int>(2, 0, w, h),
               juce::Justification::centred, true);
}
