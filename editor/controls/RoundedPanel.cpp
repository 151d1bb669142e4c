/*
 * Fills a rounded rectangle in panelGrey and strokes the border over that same rectangle.
 */
#include "RoundedPanel.h"

RoundedPanel::RoundedPanel() = default;

RoundedPanel::~RoundedPanel() = default;

void RoundedPanel::paint(juce::Graphics& g)
{
    g.setColour(ThemeColours::panelGrey);

    const double t = borderThickness;
    // The rectangle is inset by half the thickness on each side. For t = 2 and a width of 200 it
    // runs from 1 to 199, and the stroke covers 0 to 200.
    const auto inset = static_cast<float>(t / 2.0);
    const auto width = static_cast<float>(getWidth() - t);
    const auto height = static_cast<float>(getHeight() - t);
    const auto corner = static_cast<float>(cornerRadius);

    g.fillRoundedRectangle(inset, inset, width, height, corner);

    if (t > 0.0)
    {
        g.setColour(borderColour);
        g.drawRoundedRectangle(inset, inset, width, height, corner, static_cast<float>(t));
    }
}

void RoundedPanel::resized() {}
