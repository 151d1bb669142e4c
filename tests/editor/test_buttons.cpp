/*
 * Renders the round toggle, triangle and label buttons with the editor's look-and-feel and checks
 * their geometry and alpha pixel by pixel across on, hover, pressed and size cases. Each case
 * builds a fresh button and attaches the fixture's look-and-feel. It then sets state through the
 * button's own calls or hand-made mouse events, renders, and probes chosen pixels or the bounds of
 * the inked pixels.
 */
#include "EditorTestSupport.h"
#include "controls/EmbeddedFonts.h"
#include "controls/LabelButton.h"
#include "controls/RoundToggleButton.h"
#include "controls/ThemeColours.h"
#include "controls/TriangleButton.h"

namespace
{
// Each toggle case pairs a state and hover flag with the expected ring and disc alpha; in the
// table the alphas follow only the on state.
struct RoundCase
{
    bool on, hover;
    float ringAlpha, discAlpha;
};
} // namespace

TEST_F(EditorTest, RoundToggleRingAndDisc)
{
    const RoundCase cases[] = {
        {true, false, 0.9f, 0.6f},
        {false, false, 0.5f, 0.3f},
        {true, true, 0.9f, 0.6f},
        {false, true, 0.5f, 0.3f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "on " << c.on << ", hover " << c.hover);
        RoundToggleButton button;
        button.setLookAndFeel(&lookAndFeel);
        button.setSize(90, 90);
        button.setToggleState(c.on, juce::dontSendNotification);
        if (c.hover)
            button.mouseEnter(mouseEventFor(button));
        const auto image = render(button);

        // Hover changes the colour rather than the alpha: the accent darkened by 0.2.
        const auto base = c.hover ? ThemeColours::accent.darker(0.2f) : ThemeColours::accent;
        // Ring: rectangle (4, 4, 82, 82) stroked 6 wide, so from 1 to 7 in from each edge.
        for (auto p : {juce::Point<int>(3, 45), juce::Point<int>(86, 45), juce::Point<int>(45, 3),
                       juce::Point<int>(45, 86)})
            EXPECT_TRUE(pixelIs(image, p.x, p.y, base.withAlpha(c.ringAlpha)));
        // Disc: rectangle (13, 13, 64, 64).
        EXPECT_TRUE(pixelIs(image, 45, 45, base.withAlpha(c.discAlpha)));
        // x 14 is one pixel inside the disc's left edge at 13, so this checks the disc's extent as
        // well as its centre.
        EXPECT_TRUE(pixelIs(image, 14, 45, base.withAlpha(c.discAlpha)));
        // Gap between ring and disc, and the margin outside the ring.
        EXPECT_EQ(image.getPixelAt(10, 45).getAlpha(), 0);
        // x 0 and 89 lie outside the ring's stroked span from 1 to 88.
        EXPECT_EQ(image.getPixelAt(0, 45).getAlpha(), 0);
        EXPECT_EQ(image.getPixelAt(89, 45).getAlpha(), 0);
        button.setLookAndFeel(nullptr);
    }
}

namespace
{
// The alpha-weighted mean row of one column of the image.
double meanRow(const juce::Image& image, int x)
{
    double sum = 0.0, weight = 0.0;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        const auto a = image.getPixelAt(x, y).getAlpha();
        // Each row counts at its pixel centre y + 0.5, weighted by alpha; a column with no ink
        // returns -1, which fails the tip check.
        sum += a * (y + 0.5);
        weight += a;
    }
    return weight > 0.0 ? sum / weight : -1.0;
}

struct TriangleCase
{
    bool pointsLeft;
    int height;
};
} // namespace

TEST_F(EditorTest, TriangleCornersAndAlpha)
{
    // Heights 20 and 21 both truncate to a half height of 10, so the odd height checks that the
    // tip does not shift by half a pixel.
    const TriangleCase cases[] = {{true, 20}, {false, 20}, {true, 21}, {false, 21}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "left " << c.pointsLeft << ", height " << c.height);
        TriangleButton button;
        button.setLookAndFeel(&lookAndFeel);
        button.pointsLeft = c.pointsLeft;
        button.setSize(18, c.height);

        // An 18-wide button has columns 0 to 17; the tip column is on the pointed side and the
        // base column on the flat side.
        const int tipColumn = c.pointsLeft ? 0 : 17;
        const int baseColumn = c.pointsLeft ? 17 : 0;

        auto image = render(button);
        // The tip lies at y = 10 for both heights (the half height is truncated).
        EXPECT_NEAR(meanRow(image, tipColumn), 10.0, 0.15);
        // The base runs the full height along the opposite edge, in white at alpha 0.5.
        EXPECT_TRUE(pixelIs(image, baseColumn, 1, juce::Colours::white.withAlpha(0.5f)));
        EXPECT_TRUE(pixelIs(image, baseColumn, c.height - 2, juce::Colours::white.withAlpha(0.5f)));
        // The tip column's top and bottom pixels must stay empty, so the tip is a point and not a
        // full-height edge.
        EXPECT_EQ(image.getPixelAt(tipColumn, 0).getAlpha(), 0);
        EXPECT_EQ(image.getPixelAt(tipColumn, c.height - 1).getAlpha(), 0);

        // Over or pressed: alpha 0.7.
        for (auto state : {juce::Button::buttonOver, juce::Button::buttonDown})
        {
            button.setState(state);
            EXPECT_TRUE(pixelIs(render(button), baseColumn, 10, juce::Colours::white.withAlpha(0.7f)));
        }
        button.setState(juce::Button::buttonNormal);
        button.setLookAndFeel(nullptr);
    }
}

TEST_F(EditorTest, LabelButtonHoverShowsHandAndBrightens)
{
    LabelButton button;
    button.setLookAndFeel(&lookAndFeel);
    button.setColour(juce::Label::textColourId, juce::Colours::white);
    button.setButtonText("https://tollbrook.example");
    button.setSize(215, 24);

    // The brightest alpha in the whole render measures the text's opacity regardless of glyph
    // shapes: 178 is about 0.7 of 255 and 229 about 0.9.
    auto strongestAlpha = [&button]
    {
        const auto image = render(button);
        int strongest = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                strongest = juce::jmax(strongest, static_cast<int>(image.getPixelAt(x, y).getAlpha()));
        return strongest;
    };

    EXPECT_NEAR(strongestAlpha(), 178, 1);

    // Open Sans Light at height 24, centred in the button.
    juce::Image reference(juce::Image::ARGB, 215, 24, true);
    {
        juce::Graphics g(reference);
        g.setColour(juce::Colours::white);
        g.setFont(EmbeddedFonts::light(24.0f));
        g.drawText(button.getButtonText(), 0, 0, 215, 24, juce::Justification::centred, true);
    }
    // Requiring alpha above 100 keeps antialiased fringes out of the box comparison, so only solid
    // ink must match the reference drawn in the light font.
    auto inked = [](juce::Colour c) { return c.getAlpha() > 100; };
    EXPECT_EQ(boundsWhere(render(button), inked), boundsWhere(reference, inked));

    // mouseEnter is called directly with a hand-made event, so the cursor and alpha change that
    // follows comes from the button's own handler.
    button.mouseEnter(mouseEventFor(button));
    EXPECT_EQ(button.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));
    EXPECT_NEAR(strongestAlpha(), 229, 1);
    EXPECT_FALSE(button.isOver()); // the framework's over-state is not used

    button.mouseExit(mouseEventFor(button));
    EXPECT_EQ(button.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NormalCursor));
    EXPECT_NEAR(strongestAlpha(), 178, 1);
    button.setLookAndFeel(nullptr);
}
