/*
 * Checks the editor's look-and-feel and embedded resources: the theme colours' alphas, the decoded
 * background image and fonts, the colour table the look-and-feel installs, and button backgrounds
 * when idle, hovered, pressed, disabled, focused and at degenerate sizes. Button faces are sampled
 * by drawing the background straight into an image and reading its centre pixel; only the focus
 * test needs a window.
 */
#include <BinaryData.h>

#include "EditorTestSupport.h"
#include "controls/EmbeddedFonts.h"
#include "controls/ThemeColours.h"

namespace
{
struct ColourRow
{
    int id;
    juce::Colour expected;
};
} // namespace

TEST_F(EditorTest, ThemeColoursAreOpaqueExceptSoftWhite)
{
    // White at alpha 0.9 is 229.5 of 255, stored as 0xe6.
    EXPECT_EQ(ThemeColours::softWhite.getARGB(), 0xe6ffffffu);
    EXPECT_EQ(ThemeColours::softWhite, juce::Colours::white.withAlpha(0.9f));

    for (auto colour : {ThemeColours::offWhite, ThemeColours::accent, ThemeColours::paleSteel,
                        ThemeColours::darkSlate, ThemeColours::deepAccent, ThemeColours::panelGrey,
                        ThemeColours::charcoal, ThemeColours::highlightGrey})
        EXPECT_EQ(colour.getAlpha(), 255) << colour.toDisplayString(true);
}

TEST_F(EditorTest, EmbeddedResourcesDecode)
{
    // A failed decode gives an empty image, whose width of 0 fails the first check.
    const auto background = juce::ImageFileFormat::loadFrom(BinaryData::bg100_png, BinaryData::bg100_pngSize);
    EXPECT_EQ(background.getWidth(), 1062);
    EXPECT_EQ(background.getHeight(), 898);
    EXPECT_FALSE(background.hasAlphaChannel());

    // Both typefaces must be non-null before their names are read, hence ASSERT rather than
    // EXPECT.
    const auto light = EmbeddedFonts::makeLightTypeface();
    const auto regular = EmbeddedFonts::makeRegularTypeface();
    ASSERT_NE(light, nullptr);
    ASSERT_NE(regular, nullptr);
    EXPECT_EQ(light->getName(), "Open Sans");
    EXPECT_EQ(light->getStyle(), "Light");
    EXPECT_EQ(regular->getName(), "Open Sans");
    EXPECT_EQ(regular->getStyle(), "Regular");
}

TEST_F(EditorTest, LookAndFeelColourTable)
{
    const ColourRow rows[] = {
        {juce::Slider::backgroundColourId, juce::Colour(38, 50, 56)},
        {juce::Slider::trackColourId, juce::Colour(213, 222, 224)},
        {juce::Slider::thumbColourId, juce::Colour(93, 134, 143)},
        {0x200001, juce::Colour(93, 134, 143)},
        {0x200002, juce::Colour(0xe6ffffffu)},
        {0x200003, juce::Colour(93, 134, 143)},
        {juce::PopupMenu::backgroundColourId, juce::Colour(240, 240, 240)},
        {juce::PopupMenu::textColourId, juce::Colour(40, 40, 40)},
        {juce::PopupMenu::highlightedBackgroundColourId, juce::Colour(190, 190, 190)},
        {juce::TextButton::buttonColourId, juce::Colour(65, 114, 126)},
        {juce::TextButton::textColourOffId, juce::Colour(252, 252, 252)},
        {juce::TextEditor::outlineColourId, juce::Colour(65, 114, 126)},
        {juce::TextEditor::focusedOutlineColourId, juce::Colour(65, 114, 126)},
        {juce::TextEditor::textColourId, juce::Colour(40, 40, 40)},
        {juce::TextEditor::backgroundColourId, juce::Colour(252, 252, 252)},
    };
    for (const auto& row : rows)
        EXPECT_EQ(lookAndFeel.findColour(row.id), row.expected) << std::hex << row.id;

    EXPECT_EQ(spinnerFillColourId, 0x200001);
    EXPECT_EQ(spinnerTextColourId, 0x200002);
    EXPECT_EQ(roundToggleColourId, 0x200003);

    // Everything else keeps the framework's defaults.
    juce::LookAndFeel_V4 plain;
    for (int id :
         {static_cast<int>(juce::PopupMenu::highlightedTextColourId),
          static_cast<int>(juce::TextButton::buttonOnColourId),
          static_cast<int>(juce::TextButton::textColourOnId), static_cast<int>(juce::Label::textColourId)})
        EXPECT_EQ(lookAndFeel.findColour(id), plain.findColour(id)) << std::hex << id;

    // Controls inside the editor see the table unless they set their own colour.
    juce::TextButton button;
    button.setLookAndFeel(&lookAndFeel);
    // A component without its own colour falls back to its look-and-feel's table, and setColour
    // overrides the table.
    EXPECT_EQ(button.findColour(juce::TextButton::buttonColourId), ThemeColours::deepAccent);
    button.setColour(juce::TextButton::buttonColourId, juce::Colours::red);
    EXPECT_EQ(button.findColour(juce::TextButton::buttonColourId), juce::Colours::red);
    button.setLookAndFeel(nullptr);
}

namespace
{
// Paints only the background, with deepAccent and the given hover and press flags, into an image
// the size of the button; jmax avoids a zero-sized image, and the centre pixel stands for the
// face.
juce::Colour buttonFace(CustomLookAndFeel& lookAndFeel, juce::Button& button, bool highlighted, bool down)
{
    juce::Image image(juce::Image::ARGB, juce::jmax(1, button.getWidth()), juce::jmax(1, button.getHeight()),
                      true);
    juce::Graphics g(image);
    lookAndFeel.drawButtonBackground(g, button, ThemeColours::deepAccent, highlighted, down);
    return image.getPixelAt(image.getWidth() / 2, image.getHeight() / 2);
}

bool isBlank(const juce::Image& image)
{
    return boundsWhere(image, [](juce::Colour c) { return c.getAlpha() > 0; }).isEmpty();
}
} // namespace

TEST_F(EditorTest, ButtonBackgroundStates)
{
    juce::TextButton button("b");
    button.setBounds(0, 0, 60, 24);

    const auto idle = buttonFace(lookAndFeel, button, false, false);
    // An unfocused idle face has 0.9 saturation; the focus test below expects 1.3 instead.
    EXPECT_TRUE(sameColour(idle, ThemeColours::deepAccent.withMultipliedSaturation(0.9f), 1))
        << idle.toDisplayString(true);

    // Pressing beats hovering, and contrasts more than hovering alone.
    const auto hover = buttonFace(lookAndFeel, button, true, false);
    const auto down = buttonFace(lookAndFeel, button, false, true);
    EXPECT_EQ(buttonFace(lookAndFeel, button, true, true), down);
    EXPECT_NE(hover, idle);
    EXPECT_GT(std::abs(down.getBrightness() - idle.getBrightness()),
              std::abs(hover.getBrightness() - idle.getBrightness()));

    button.setEnabled(false);
    const auto disabled = buttonFace(lookAndFeel, button, false, false);
    // When disabled, the face keeps the idle colour at about half alpha.
    EXPECT_NEAR(disabled.getAlpha(), 128, 1);
    EXPECT_TRUE(sameColour(disabled.withAlpha(1.0f), idle, 2));
}

TEST_F(EditorTest, ButtonBackgroundOfOnePixelButtonIsEmpty)
{
    juce::TextButton button("b");
    // Buttons one pixel wide, one pixel high, or one by one must draw nothing even when hovered
    // and pressed.
    for (auto size : {juce::Point<int>(1, 20), juce::Point<int>(40, 1), juce::Point<int>(1, 1)})
    {
        button.setSize(size.x, size.y);
        juce::Image image(juce::Image::ARGB, size.x, size.y, true);
        juce::Graphics g(image);
        lookAndFeel.drawButtonBackground(g, button, ThemeColours::deepAccent, true, true);
        EXPECT_TRUE(isBlank(image)) << size.x << " x " << size.y;
    }
}

TEST_F(EditorTest, FocusedButtonIsMoreSaturated)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    // The error handler is installed before addToDesktop so that X errors from a server without a
    // window manager do not end the process.
    tolerateXErrors();
    juce::Component window;
    juce::TextButton button("b");
    window.setBounds(0, 0, 100, 50);
    button.setBounds(10, 10, 60, 24);
    window.addAndMakeVisible(button);
    window.addToDesktop(0);
    window.setVisible(true);
    button.setWantsKeyboardFocus(true);
    // The window is put on the desktop and made visible, and the button is made to want focus,
    // before focus is grabbed.
    button.grabKeyboardFocus();
    if (!button.hasKeyboardFocus(true))
        GTEST_SKIP() << "the display gives no keyboard focus";

    const auto focused = buttonFace(lookAndFeel, button, false, false);
    // Taking the window off the desktop and giving focus away makes the same button unfocused for
    // the second sample.
    window.removeFromDesktop();
    button.giveAwayKeyboardFocus();
    const auto unfocused = buttonFace(lookAndFeel, button, false, false);

    // The two faces should differ only in saturation, so the ratio should be 1.3 / 0.9, about
    // 1.44.
    EXPECT_NEAR(focused.getSaturation() / unfocused.getSaturation(), 1.3f / 0.9f, 0.05f);
}
