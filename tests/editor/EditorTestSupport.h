#pragma once

#include <functional>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "UiTestSupport.h"
#include "controls/CustomLookAndFeel.h"

// Every editor test runs with the framework's GUI side initialised and the editor's look-and-feel at hand.
class EditorTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceInit;
    CustomLookAndFeel lookAndFeel;
};

// Paints the component with its children into a transparent image of its own size (no window needed).
juce::Image render(juce::Component& component);

// True when each channel (alpha included) differs by at most the tolerance.
bool sameColour(juce::Colour actual, juce::Colour expected, int tolerance = 2);
::testing::AssertionResult pixelIs(const juce::Image& image, int x, int y, juce::Colour expected,
                                   int tolerance = 2);

// Bounds of the pixels that satisfy the predicate; empty when none does.
juce::Rectangle<int> boundsWhere(const juce::Image& image,
                                 const std::function<bool(juce::Colour)>& predicate);
