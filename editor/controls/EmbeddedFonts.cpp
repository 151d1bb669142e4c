/*
 * Builds typefaces and fonts from the Open Sans data compiled in as BinaryData. regular and light
 * create a fresh typeface on every call.
 */
#include "EmbeddedFonts.h"

#include <BinaryData.h>

namespace EmbeddedFonts
{
juce::Typeface::Ptr makeRegularTypeface()
{
    return juce::Typeface::createSystemTypefaceFor(BinaryData::OpenSansRegular_ttf,
                                                   static_cast<size_t>(BinaryData::OpenSansRegular_ttfSize));
}

juce::Typeface::Ptr makeLightTypeface()
{
    return juce::Typeface::createSystemTypefaceFor(BinaryData::OpenSansLight_ttf,
                                                   static_cast<size_t>(BinaryData::OpenSansLight_ttfSize));
}

// Only the height is set on the font built from the typeface; no other style is applied.
static juce::Font fontOf(juce::Typeface::Ptr typeface, float height)
{
    juce::Font font(typeface);
    font.setHeight(height);
    return font;
}

juce::Font regular(float height)
{
    return fontOf(makeRegularTypeface(), height);
}

juce::Font light(float height)
{
    return fontOf(makeLightTypeface(), height);
}
} // namespace EmbeddedFonts
