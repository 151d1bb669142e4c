/*
 * Pixel tests for the rotary knob, the spinner and toggle pills, and the value-to-text functions.
 * Knob probes are placed with onCircle around a centre of 47.5, and the pointer's direction is
 * measured from the alpha-weighted centroid of pixels inside radius 33.5. Pill tests check the box
 * at fixed pixels and compare the text's ink bounds with a reference drawn directly in the regular
 * embedded font. One knob instance is reused across cases, with only its value changed.
 */
#include <cmath>

#include "EditorTestSupport.h"
#include "controls/EmbeddedFonts.h"
#include "controls/RotaryKnobTb.h"
#include "controls/SpinToggleButton.h"
#include "controls/Spinner.h"
#include "controls/ThemeColours.h"

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
// This value is used for both x and y, although the knob is only 85 high.
constexpr double centre = 47.5;     // 95 x 85 knob
constexpr double arcRadius = 44.75; // (95 / 2) - 1.25 - 1

// The pixel under a point at the radius and angle (clockwise from twelve o'clock) from the knob's centre.
juce::Point<int> onCircle(double radius, double angle)
{
    // sin for x and minus cos for y make angle 0 point up and positive angles turn clockwise,
    // since y grows downward. For example, radius 44.75 at -pi/2 gives (2.75, 47.5), which floors
    // to pixel (2, 47).
    return {static_cast<int>(std::floor(centre + radius * std::sin(angle))),
            static_cast<int>(std::floor(centre - radius * std::cos(angle)))};
}

bool isOpaque(juce::Colour c)
{
    return c.getAlpha() > 200;
}

// Alpha-weighted centre of what is drawn inside the ring: the pointer alone.
juce::Point<double> pointerCentroid(const juce::Image& image)
{
    double sx = 0.0, sy = 0.0, weight = 0.0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const double px = x + 0.5, py = y + 0.5;
            // Radius 33.5 keeps only pixels well inside the ring at radius 36, so the arcs and
            // ring add no weight and the centroid is the pointer's.
            if (std::hypot(px - centre, py - centre) >= 33.5)
                continue;
            const double a = image.getPixelAt(x, y).getAlpha();
            sx += a * px;
            sy += a * py;
            weight += a;
        }
    return {sx / weight, sy / weight};
}

struct KnobCase
{
    // p is the knob value from 0 to 1. At 0 both probes show the track colour, at 1 both show the
    // value colour, and at 0.5 only the left one has been swept.
    double p;
    juce::Colour leftArc, rightArc; // at nine and three o'clock
};
} // namespace

TEST_F(EditorTest, KnobArcsRingAndPointer)
{
    const KnobCase cases[] = {
        {0.0, ThemeColours::paleSteel, ThemeColours::paleSteel},
        {0.5, ThemeColours::accent, ThemeColours::paleSteel},
        {1.0, ThemeColours::accent, ThemeColours::accent},
    };

    RotaryKnobTb knob;
    knob.setLookAndFeel(&lookAndFeel);
    knob.setSize(95, 85);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.p);
        knob.setValue(c.p, juce::dontSendNotification);
        const auto image = render(knob);

        const auto left = onCircle(arcRadius, -pi / 2);
        const auto right = onCircle(arcRadius, pi / 2);
        EXPECT_TRUE(pixelIs(image, left.x, left.y, c.leftArc));
        EXPECT_TRUE(pixelIs(image, right.x, right.y, c.rightArc));

        // The ring (radius 36) on the side the pointer is not on.
        const auto ring = onCircle(36.0, c.p < 0.75 ? pi / 2 : -pi / 2);
        EXPECT_TRUE(pixelIs(image, ring.x, ring.y, ThemeColours::darkSlate));

        // Everything lies inside the component: arcs from 1.5 to 93.5, the ring's lowest edge at 84.75.
        EXPECT_EQ(boundsWhere(image, [](juce::Colour p) { return p.getAlpha() > 8; }),
                  juce::Rectangle<int>(1, 1, 93, 84));

        // The pointer, 30 pixels from the centre, turned from nine o'clock by the pointer angle; nothing
        // lies opposite it inside the ring.
        const double e = 2.5 / 300.0;
        // e is 1.5 degrees as a fraction of pi (1.5 / 180 = 2.5 / 300). p 0 gives a turn of -(0.25
        // - e) pi, p 0.5 gives pi / 2 (pointer at twelve o'clock), and p 1 gives (1.25 - e) pi, a
        // sweep of 267 degrees.
        const double turn = ((1.5 - 2 * e) * c.p - (0.25 - e)) * pi;
        const double direction = turn - pi / 2; // nine o'clock is -pi/2 clockwise from twelve
        const auto tip = onCircle(30.0, direction);
        const auto opposite = onCircle(30.0, direction + pi);
        EXPECT_TRUE(isOpaque(image.getPixelAt(tip.x, tip.y)));
        // withAlpha(1) drops the pixel's partial coverage, so only the hue is compared with
        // darkSlate.
        EXPECT_TRUE(sameColour(image.getPixelAt(tip.x, tip.y).withAlpha(1.0f), ThemeColours::darkSlate, 2));
        EXPECT_EQ(image.getPixelAt(opposite.x, opposite.y).getAlpha(), 0);

        // The pointer's direction to a fraction of a degree: it stops 1.5 degrees short of the arcs' ends.
        const auto centroid = pointerCentroid(image);
        const double measured = std::atan2(centroid.x - centre, centre - centroid.y);
        // remainder wraps the difference into -pi to pi, so angles near a half turn compare
        // correctly; atan2(x, -y) measures clockwise from twelve o'clock, as onCircle does.
        EXPECT_NEAR(std::remainder(measured - direction, 2 * pi) * 180 / pi, 0.0, 0.3);
    }
}

TEST_F(EditorTest, KnobEndsAtTravelLimits)
{
    RotaryKnobTb knob;
    knob.setLookAndFeel(&lookAndFeel);
    knob.setSize(95, 85);

    // Just inside each end of the travel: the value arc at p = 1 reaches the start, the track at p = 0 the
    // end.
    for (double p : {0.0, 1.0})
    {
        knob.setValue(p, juce::dontSendNotification);
        const auto image = render(knob);
        // ±0.74 pi lies 1.8 degrees inside the arcs' ends at ±0.75 pi.
        const auto nearStart = onCircle(arcRadius, -0.74 * pi);
        const auto nearEnd = onCircle(arcRadius, 0.74 * pi);
        const auto expected = p == 0.0 ? ThemeColours::paleSteel : ThemeColours::accent;
        EXPECT_TRUE(sameColour(image.getPixelAt(nearStart.x, nearStart.y).withAlpha(1.0f), expected, 3)) << p;
        EXPECT_TRUE(sameColour(image.getPixelAt(nearEnd.x, nearEnd.y).withAlpha(1.0f), expected, 3)) << p;
        // Nothing below the arcs' ends at y 79.1 except the ring around the bottom.
        const auto belowEnd = onCircle(arcRadius, 0.8 * pi);
        EXPECT_EQ(image.getPixelAt(belowEnd.x, belowEnd.y).getAlpha(), 0) << p;
    }
}

TEST_F(EditorTest, KnobHoverBrightens)
{
    RotaryKnobTb knob;
    knob.setLookAndFeel(&lookAndFeel);
    knob.setSize(95, 85);
    knob.setValue(0.5, juce::dontSendNotification);

    const auto left = onCircle(arcRadius, -pi / 2);
    const auto right = onCircle(arcRadius, pi / 2);
    const auto ring = onCircle(36.0, pi / 2);

    // Hover brightens the track by 0.1 but the value arc and the ring by 0.2.
    knob.mouseEnter(mouseEventFor(knob));
    auto image = render(knob);
    EXPECT_TRUE(pixelIs(image, right.x, right.y, ThemeColours::paleSteel.brighter(0.1f)));
    EXPECT_TRUE(pixelIs(image, left.x, left.y, ThemeColours::accent.brighter(0.2f)));
    EXPECT_TRUE(pixelIs(image, ring.x, ring.y, ThemeColours::darkSlate.brighter(0.2f)));

    knob.mouseExit(mouseEventFor(knob));
    image = render(knob);
    EXPECT_TRUE(pixelIs(image, right.x, right.y, ThemeColours::paleSteel));
    EXPECT_TRUE(pixelIs(image, left.x, left.y, ThemeColours::accent));
    EXPECT_TRUE(pixelIs(image, ring.x, ring.y, ThemeColours::darkSlate));
}

namespace
{
bool isTextInk(juce::Colour c)
{
    // Pixels count as ink when they are near-white on all three channels, matching the white text
    // drawn in referenceInk.
    return c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200;
}

// Where the text lands when drawn as the pill controls should draw it.
juce::Rectangle<int> referenceInk(const juce::String& text, int w, int h)
{
    juce::Image image(juce::Image::ARGB, w, h, true);
    juce::Graphics g(image);
    g.setColour(juce::Colours::white);
    // The font height scales at 16 per 24 pixels of control height, so a height of 45 gives 30.
    g.setFont(EmbeddedFonts::regular(static_cast<float>(h / 24.0 * 16.0)));
    g.drawText(text, juce::Rectangle<int>(2, 0, w, h), juce::Justification::centred, true);
    // Alpha above 200 here and near-white in the test both pick out solid strokes, so the two
    // boxes agree within a pixel.
    return boundsWhere(image, [](juce::Colour c) { return c.getAlpha() > 200; });
}

struct PillCase
{
    const char* name;
    // Each case builds a fresh control, so settings from one case cannot carry into the next.
    std::function<std::unique_ptr<juce::Component>()> make;
    juce::String text;
};
} // namespace

TEST_F(EditorTest, PillControlsDrawBoxAndText)
{
    const PillCase cases[] = {
        {"spinner with its default text",
         []
         {
             auto s = std::make_unique<Spinner>();
             s->setValue(0.5);
             return s;
         },
         "0.5"},
        {"spinner showing stages",
         []
         {
             auto s = std::make_unique<Spinner>();
             s->valueTextFunction = stagesText;
             s->setValue(1.0);
             return s;
         },
         "12"},
        {"toggle off with default texts", [] { return std::make_unique<SpinToggleButton>(); }, "Off"},
        {"toggle on with default texts",
         []
         {
             auto b = std::make_unique<SpinToggleButton>();
             b->setToggleState(true, juce::dontSendNotification);
             return b;
         },
         "On"},
        {"toggle with the editor's texts",
         []
         {
             auto b = std::make_unique<SpinToggleButton>();
             b->offText = "OFF";
             b->onText = "ON";
             return b;
         },
         "OFF"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto control = c.make();
        control->setLookAndFeel(&lookAndFeel);
        control->setSize(135, 45);
        const auto image = render(*control);

        // Box at (1, 1) of 133 x 43 with corner 20.
        EXPECT_TRUE(pixelIs(image, 1, 22, ThemeColours::accent));
        EXPECT_TRUE(pixelIs(image, 133, 22, ThemeColours::accent));
        EXPECT_TRUE(pixelIs(image, 67, 1, ThemeColours::accent));
        EXPECT_TRUE(pixelIs(image, 67, 43, ThemeColours::accent));
        EXPECT_EQ(image.getPixelAt(0, 22).getAlpha(), 0);
        EXPECT_EQ(image.getPixelAt(134, 22).getAlpha(), 0);
        EXPECT_EQ(image.getPixelAt(67, 44).getAlpha(), 0);
        // (2, 2) lies inside the box's rectangle but outside its corner of radius 20.
        EXPECT_EQ(image.getPixelAt(2, 2).getAlpha(), 0); // rounded corner

        // Text at font height 30, centred in (2, 0, 135, 45).
        const auto ink = boundsWhere(image, isTextInk);
        const auto expected = referenceInk(c.text, 135, 45);
        // An empty reference would make the NEAR checks meaningless, so it stops the case.
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_NEAR(ink.getX(), expected.getX(), 1);
        EXPECT_NEAR(ink.getRight(), expected.getRight(), 1);
        EXPECT_NEAR(ink.getY(), expected.getY(), 1);
        EXPECT_NEAR(ink.getBottom(), expected.getBottom(), 1);
        control->setLookAndFeel(nullptr);
    }
}

TEST_F(EditorTest, PillControlsHoverBrightensBox)
{
    Spinner spinner;
    SpinToggleButton toggle;
    for (juce::Component* control :
         {static_cast<juce::Component*>(&spinner), static_cast<juce::Component*>(&toggle)})
    {
        control->setLookAndFeel(&lookAndFeel);
        control->setSize(135, 45);

        // A grey text (the control's own colour) shows the text's brightening, which white would hide.
        const auto grey = juce::Colour(120, 120, 120);
        control->setColour(spinnerTextColourId, grey);
        auto pixelsOf = [control](juce::Colour colour)
        {
            const auto image = render(*control);
            int count = 0;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    count += sameColour(image.getPixelAt(x, y), colour, 1) ? 1 : 0;
            return count;
        };

        control->mouseEnter(mouseEventFor(*control));
        // x 4 at mid-height lies inside the box, left of the centred text.
        EXPECT_TRUE(pixelIs(render(*control), 4, 22, ThemeColours::accent.brighter(0.2f)));
        EXPECT_GT(pixelsOf(grey.brighter(0.3f)), 20);
        // With no plain-grey pixels left, every text pixel has brightened, not just some.
        EXPECT_EQ(pixelsOf(grey), 0);

        control->mouseExit(mouseEventFor(*control));
        EXPECT_TRUE(pixelIs(render(*control), 4, 22, ThemeColours::accent));
        EXPECT_GT(pixelsOf(grey), 20);
        EXPECT_EQ(pixelsOf(grey.brighter(0.3f)), 0);
        control->setLookAndFeel(nullptr);
    }
}

namespace
{
struct TextCase
{
    juce::String (*function)(double);
    double value;
    const char* expected;
};
} // namespace

TEST(ValueTexts, StepsAndWords)
{
    // shimmerModeText gives DISABLED on both sides outside 0 to 1, while saturateModeText prints
    // 1.2 as a number with two decimals.
    const TextCase cases[] = {
        {stagesText, 0.0, "1"},
        {stagesText, 0.25, "3"},
        {stagesText, 0.5, "6"},
        {stagesText, 0.75, "9"},
        {stagesText, 1.0, "12"},
        {shimmerModeText, 0.0, "OFF"},
        {shimmerModeText, 0.25, "UP"},
        {shimmerModeText, 0.5, "DOWN"},
        {shimmerModeText, 0.6, "+ UP"},
        {shimmerModeText, 0.75, "+ DOWN"},
        {shimmerModeText, 1.0, "+ U/D"},
        {shimmerModeText, 1.5, "DISABLED"},
        {shimmerModeText, -0.5, "DISABLED"},
        {saturateModeText, 0.0, "OFF"},
        {saturateModeText, 0.25, "OFF"},
        {saturateModeText, 0.5, "SOFT"},
        {saturateModeText, 0.75, "HARD"},
        {saturateModeText, 1.0, "HARD"},
        {saturateModeText, 1.2, "3.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.function(c.value), juce::String(c.expected)) << c.value;
}
