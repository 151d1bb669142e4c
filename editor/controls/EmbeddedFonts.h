#pragma once

#include <juce_graphics/juce_graphics.h>

// Fonts built from the Open Sans files compiled into the module. Each call makes a new typeface, so no
// font object outlives the component that asked for it.
namespace EmbeddedFonts
{
juce::Typeface::Ptr makeRegularTypeface();
juce::Typeface::Ptr makeLightTypeface();

juce::Font regular(float height);
juce::Font light(float height);
} // namespace EmbeddedFonts
