#include "SpinnerBox.h"

#include "EmbeddedFonts.h"
#include "ThemeColours.h"

void drawSpinnerBox(juce::Graphics& g, const juce::Component& control, bool hover, const juce::String& text)
{
    const int w = control.getWidth();
    const int h = control.getHeight();

    const auto fill = control.findColour(spinnerFillColourId);
    g.setColour(hover ? fill.brighter(0.2f) : fill);
    g.fillRoundedRectangle(1.0f, 1.0f, static_cast<float>(w - 2), static_cast<float>(h - 2), 20.0f);

    // The text sits 2 pixels right of the centre; the font is two thirds of the height, made anew each time.
    const auto textColour = control.findColour(spinnerTextColourId);
    g.setColour(hover ? textColour.brighter(0.3f) : textColour);
    g.setFont(EmbeddedFonts::regular(static_cast<float>(h / 24.0 * 16.0)));
    g.drawText(text, juce::Rectangle<int>(2, 0, w, h), juce::Justification::centred, true);
}
