/*
 * Gives the editor its theme: the constructor fills the colour table that controls read back
 * through findColour, and drawButtonBackground paints the faces of text buttons. A control gets
 * these colours only while it uses this look-and-feel and has no colour of its own for the same
 * identifier.
 */
#include "CustomLookAndFeel.h"

#include "EmbeddedFonts.h"
#include "ThemeColours.h"

CustomLookAndFeel::CustomLookAndFeel()
{
    // RotaryKnobTb draws its ring, its track arc and its value arc from these three.
    setColour(juce::Slider::backgroundColourId, ThemeColours::darkSlate);
    setColour(juce::Slider::trackColourId, ThemeColours::paleSteel);
    setColour(juce::Slider::thumbColourId, ThemeColours::accent);

    // Only reaches text drawn through this look-and-feel; text that needs Open Sans builds its own font.
    setDefaultSansSerifTypeface(EmbeddedFonts::makeRegularTypeface());

    // These are the identifiers from ThemeColours.h that drawSpinnerBox and RoundToggleButton
    // read.
    setColour(spinnerFillColourId, ThemeColours::accent);
    setColour(spinnerTextColourId, ThemeColours::softWhite);
    setColour(roundToggleColourId, ThemeColours::accent);
    setColour(juce::PopupMenu::backgroundColourId, ThemeColours::panelGrey);
    setColour(juce::PopupMenu::textColourId, ThemeColours::charcoal);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, ThemeColours::highlightGrey);
    setColour(juce::TextButton::buttonColourId, ThemeColours::deepAccent);
    setColour(juce::TextButton::textColourOffId, ThemeColours::offWhite);
    setColour(juce::TextEditor::outlineColourId, ThemeColours::deepAccent);
    setColour(juce::TextEditor::focusedOutlineColourId, ThemeColours::deepAccent);
    setColour(juce::TextEditor::textColourId, ThemeColours::charcoal);
    setColour(juce::TextEditor::backgroundColourId, ThemeColours::offWhite);
}

CustomLookAndFeel::~CustomLookAndFeel() = default;

void CustomLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                             const juce::Colour& backgroundColour,
                                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto bounds = button.getLocalBounds().toFloat().reduced(0.5f);

    // Saturation is multiplied by 1.3 while the button or one of its children has the keyboard
    // focus, and by 0.9 otherwise. A disabled face is drawn half as opaque.
    auto colour = backgroundColour.withMultipliedSaturation(button.hasKeyboardFocus(true) ? 1.3f : 0.9f)
                      .withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.5f);

    // A press shifts the colour further toward its contrast than a hover does: 0.2 against 0.05.
    if (shouldDrawButtonAsDown || shouldDrawButtonAsHighlighted)
        colour = colour.contrasting(shouldDrawButtonAsDown ? 0.2f : 0.05f);

    g.setColour(colour);
    g.fillRoundedRectangle(bounds, 2.0f);
}
