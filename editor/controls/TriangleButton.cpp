/*
 * Paints a Button as a triangle that fills its bounds, in the label text colour at alpha 0.5, or
 * 0.7 while highlighted.
 */
#include "TriangleButton.h"

TriangleButton::TriangleButton(const juce::String& buttonName) : juce::Button(buttonName) {}

TriangleButton::~TriangleButton() = default;

void TriangleButton::paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    g.setColour(findColour(juce::Label::textColourId).withAlpha(shouldDrawButtonAsHighlighted ? 0.7f : 0.5f));

    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    const auto tipY = static_cast<float>(getHeight() / 2); // whole pixels, also for odd heights

    juce::Path triangle;
    // Pointing left puts the tip on the left edge and the base on the right edge; otherwise the
    // two swap.
    if (pointsLeft)
        triangle.addTriangle(w, 0.0f, 0.0f, tipY, w, h);
    else
        triangle.addTriangle(0.0f, 0.0f, w, tipY, 0.0f, h);

    g.fillPath(triangle);
}
