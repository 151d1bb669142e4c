/*
 * Helpers the editor tests share for painting a component offscreen and inspecting the pixels.
 * render paints into a transparent image, sameColour compares two colours channel by channel,
 * pixelIs wraps that comparison in a gtest result naming the pixel and both colours, and
 * boundsWhere scans every pixel to find a bounding box.
 */
#include "EditorTestSupport.h"

#include <cstdlib>

juce::Image render(juce::Component& component)
{
    // jmax keeps a zero-sized component from asking for an empty image, and the cleared image
    // leaves unpainted pixels at alpha 0.
    juce::Image image(juce::Image::ARGB, juce::jmax(1, component.getWidth()),
                      juce::jmax(1, component.getHeight()), true);
    juce::Graphics g(image);
    component.paintEntireComponent(g, true);
    return image;
}

bool sameColour(juce::Colour actual, juce::Colour expected, int tolerance)
{
    // Images keep premultiplied channels, so translucent pixels lose up to 255 / alpha steps of colour.
    const int alpha = juce::jmax(1, static_cast<int>(expected.getAlpha()));
    // For example, expected alpha 128 adds (254 + 128) / 128 = 2, so the default tolerance of 2
    // becomes 4 for red, green and blue while alpha stays at 2; opaque colours add nothing.
    const int colourTolerance = tolerance + (alpha < 255 ? (254 + alpha) / alpha : 0);
    auto close = [](int a, int b, int within) { return std::abs(a - b) <= within; };
    return close(actual.getAlpha(), expected.getAlpha(), tolerance) &&
           close(actual.getRed(), expected.getRed(), colourTolerance) &&
           close(actual.getGreen(), expected.getGreen(), colourTolerance) &&
           close(actual.getBlue(), expected.getBlue(), colourTolerance);
}

::testing::AssertionResult pixelIs(const juce::Image& image, int x, int y, juce::Colour expected,
                                   int tolerance)
{
    const auto actual = image.getPixelAt(x, y);
    if (sameColour(actual, expected, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel (" << x << ", " << y << ") is " << actual.toDisplayString(true) << ", expected "
           << expected.toDisplayString(true);
}

juce::Rectangle<int> boundsWhere(const juce::Image& image, const std::function<bool(juce::Colour)>& predicate)
{
    // The box starts inverted, so the first match sets all four edges; if right is still below 0
    // afterwards, nothing matched.
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (predicate(image.getPixelAt(x, y)))
            {
                left = juce::jmin(left, x);
                right = juce::jmax(right, x);
                top = juce::jmin(top, y);
                bottom = juce::jmax(bottom, y);
            }
    if (right < 0)
        return {};
    return {left, top, right - left + 1, bottom - top + 1};
}
