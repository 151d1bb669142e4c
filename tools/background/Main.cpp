// valdrith-background: draws the editor's background picture (1062 x 898, 8-bit RGB PNG).
//
//   valdrith-background <output.png> [--mockup] [--fonts <folder with OpenSans-Light.ttf,
//   OpenSans-Regular.ttf>]
//
// The picture carries every static part of the editor's face: the gradient, the maker's mark and name, the
// product name, both panels and all control captions. The editor draws only the controls on top, so the
// caption positions below must follow the editor's control layout. --mockup adds stand-ins for the controls,
// for checking that alignment by eye; never commit a mock-up.
//
// The output is deterministic: the grain comes from a fixed seed and nothing depends on the time or machine.

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <iostream>

namespace
{
constexpr int pictureWidth = 1062;
constexpr int pictureHeight = 898;

// Theme colours the picture has to sit well with.
const juce::Colour accent{93, 134, 143};
const juce::Colour deepAccent{65, 114, 126};
const juce::Colour darkSlate{38, 50, 56};
const juce::Colour paleSteel{213, 222, 224};
const juce::Colour captionTeal{102, 147, 141};

// Gradient ends: dark blue at the lower left, teal towards the top and the right edge.
const juce::Colour gradientDeep{18, 33, 61};
const juce::Colour gradientMid{38, 82, 104};
const juce::Colour gradientTeal{88, 150, 150};

struct Fonts
{
    juce::Typeface::Ptr light;
    juce::Typeface::Ptr regular;
};

juce::Typeface::Ptr loadTypeface(const juce::File& file)
{
    juce::MemoryBlock data;
    if (!file.loadFileAsData(data) || data.getSize() == 0)
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor(data.getData(), data.getSize());
}

float smoothStep(float edge0, float edge1, float x)
{
    const auto t = juce::jlimit(0.0f, 1.0f, (x - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}

// Text as an outline, so it can be placed by its ink rather than by the font's line metrics.
juce::Path textOutline(const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath(path);
    return path;
}

// A font whose capitals are capHeight pixels tall, with the given letter spacing (a fraction of the height).
juce::Font capitalsFont(juce::Typeface::Ptr typeface, float capHeight, float tracking)
{
    juce::Font probe(typeface);
    probe.setHeight(100.0f);
    const auto capsAt100 = textOutline(probe, "H").getBounds().getHeight();
    juce::Font font(typeface);
    font.setHeight(100.0f * capHeight / capsAt100);
    font.setExtraKerningFactor(tracking);
    return font;
}

// Capitals whose ink runs from capTop to capBottom, centred horizontally on centreX (or starting at left).
juce::Path placedCapitals(juce::Typeface::Ptr typeface, const juce::String& text, float tracking,
                          float capTop, float capBottom, float x, bool centred)
{
    auto path = textOutline(capitalsFont(typeface, capBottom - capTop, tracking), text);
    const auto ink = path.getBounds();
    const auto dx = centred ? x - ink.getCentreX() : x - ink.getX();
    path.applyTransform(juce::AffineTransform::translation(dx, capBottom - ink.getBottom()));
    return path;
}

// The diagonal gradient with a faint angular pattern in its right half. The pattern is drawn as a mask first
// so that it can fade out towards the middle of the picture.
void drawBackdrop(juce::Image& image)
{
    juce::Image pattern(juce::Image::SingleChannel, pictureWidth, pictureHeight, true);
    {
        juce::Graphics g(pattern);
        // Broad folded bands, like light falling through a faceted pane.
        struct Band
        {
            std::initializer_list<juce::Point<float>> points;
            float width;
            float alpha;
        };
        const Band bands[] = {
            {{{560.0f, -40.0f}, {700.0f, 300.0f}, {610.0f, 560.0f}, {760.0f, 940.0f}}, 70.0f, 0.55f},
            {{{720.0f, -40.0f}, {860.0f, 250.0f}, {760.0f, 520.0f}, {930.0f, 940.0f}}, 46.0f, 0.45f},
            {{{880.0f, -40.0f}, {1010.0f, 200.0f}, {905.0f, 470.0f}, {1090.0f, 860.0f}}, 90.0f, 0.5f},
            {{{1000.0f, -40.0f}, {1110.0f, 160.0f}}, 40.0f, 0.4f},
            {{{640.0f, -40.0f}, {780.0f, 275.0f}, {685.0f, 540.0f}, {845.0f, 940.0f}}, 12.0f, 0.5f},
        };
        for (const auto& band : bands)
        {
            juce::Path path;
            bool first = true;
            for (auto p : band.points)
            {
                if (first)
                    path.startNewSubPath(p);
                else
                    path.lineTo(p);
                first = false;
            }
            g.setColour(juce::Colours::white.withAlpha(band.alpha));
            g.strokePath(path, juce::PathStrokeType(band.width, juce::PathStrokeType::mitered));
        }
    }

    const juce::Image::BitmapData mask(pattern, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < pictureHeight; ++y)
    {
        const auto up = 1.0f - (float)y / (float)(pictureHeight - 1); // 0 at the bottom, 1 at the top
        for (int x = 0; x < pictureWidth; ++x)
        {
            const auto across = (float)x / (float)(pictureWidth - 1);
            // Dark only where both "low" and "left" hold: teal along the whole top and the whole right edge.
            const auto t = 1.0f - (1.0f - std::pow(up, 0.8f)) * (1.0f - std::pow(across, 1.1f));
            const auto colour = t < 0.5f
                                    ? gradientDeep.interpolatedWith(gradientMid, smoothStep(0.0f, 0.5f, t))
                                    : gradientMid.interpolatedWith(gradientTeal, smoothStep(0.5f, 1.0f, t));

            const auto fade = smoothStep(0.42f, 0.72f, across);
            const auto strength = mask.getPixelColour(x, y).getFloatAlpha() * fade * 0.07f;
            pixels.setPixelColour(x, y, colour.interpolatedWith(juce::Colour(215, 240, 240), strength));
        }
    }
}

// The maker's mark: a ring holding a toll bridge, a solid span with one arch and two gate posts, over two
// runs of water.
void drawMakerMark(juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    const auto c = area.getCentre();
    const auto r = area.getWidth() * 0.5f;
    g.setColour(colour);
    g.drawEllipse(area.reduced(1.3f), 2.6f);

    // The span: a deck band with a round arch cut out of it.
    const auto deckTop = c.y - r * 0.10f;
    const auto spanFoot = c.y + r * 0.30f;
    const auto archRadius = r * 0.31f;
    juce::Path span;
    span.startNewSubPath(c.x - r * 0.68f, deckTop);
    span.lineTo(c.x + r * 0.68f, deckTop);
    span.lineTo(c.x + r * 0.58f, spanFoot);
    span.lineTo(c.x + archRadius, spanFoot);
    span.addCentredArc(c.x, spanFoot, archRadius, archRadius, 0.0f, juce::MathConstants<float>::halfPi,
                       -juce::MathConstants<float>::halfPi, false);
    span.lineTo(c.x - r * 0.58f, spanFoot);
    span.closeSubPath();
    g.fillPath(span);

    // Gate posts on the deck, joined by the toll bar.
    for (auto side : {-1.0f, 1.0f})
        g.fillRect(juce::Rectangle<float>(c.x + side * r * 0.44f - 1.4f, c.y - r * 0.50f, 2.8f,
                                          deckTop - (c.y - r * 0.50f)));
    g.fillRect(juce::Rectangle<float>(c.x - r * 0.44f, c.y - r * 0.42f, r * 0.88f, 1.8f));

    // The brook below the span.
    for (int i = 0; i < 2; ++i)
    {
        juce::Path wave;
        const auto y = c.y + r * (0.47f + 0.19f * (float)i);
        const auto halfWidth = r * (i == 0 ? 0.58f : 0.40f);
        const auto amplitude = r * 0.10f;
        const auto step = halfWidth / 2.0f;
        wave.startNewSubPath(c.x - halfWidth, y);
        for (int k = 0; k < 4; ++k)
        {
            const auto x0 = c.x - halfWidth + step * (float)k;
            wave.quadraticTo(x0 + step * 0.5f, y + (k % 2 == 0 ? -amplitude : amplitude), x0 + step, y);
        }
        g.strokePath(wave,
                     juce::PathStrokeType(1.9f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

juce::Path roundedBox(juce::Rectangle<float> box, float radius)
{
    juce::Path path;
    path.addRoundedRectangle(box, radius);
    return path;
}

void drawPicture(juce::Image& image, const Fonts& fonts)
{
    drawBackdrop(image);
    juce::Graphics g(image);

    // Maker: mark and name, top left.
    const auto makerColour = juce::Colour(236, 244, 244).withAlpha(0.92f);
    drawMakerMark(g, {24.0f, 31.0f, 64.0f, 64.0f}, makerColour);
    g.setColour(makerColour);
    g.fillPath(placedCapitals(fonts.regular, "TOLL", 0.42f, 40.0f, 59.0f, 117.0f, false));
    g.fillPath(placedCapitals(fonts.regular, "BROOK", 0.42f, 68.0f, 87.0f, 117.0f, false));
    g.setColour(makerColour.withAlpha(0.45f));
    g.fillRect(juce::Rectangle<float>(104.0f, 37.0f, 1.0f, 52.0f));

    // Product name, top right, with a soft shadow.
    {
        // Spaced so that the name spans the whole box from 605 to 1025: the extra spacing opens the seven
        // gaps.
        const auto plainWidth =
            placedCapitals(fonts.light, "VALDRITH", 0.0f, 50.0f, 90.0f, 0.0f, false).getBounds();
        const auto tracking =
            (420.0f - plainWidth.getWidth()) / 7.0f / capitalsFont(fonts.light, 40.0f, 0.0f).getHeight();
        const auto name = placedCapitals(fonts.light, "VALDRITH", tracking, 50.0f, 90.0f, 605.0f, false);
        juce::DropShadow(juce::Colour(8, 24, 34).withAlpha(0.55f), 12, {2, 4}).drawForPath(g, name);
        g.setColour(juce::Colour(246, 250, 250));
        g.fillPath(name);
    }

    // Outer panel: translucent off-white with a faint lit edge.
    const juce::Rectangle<float> outer{22.0f, 135.0f, 1018.0f, 651.0f};
    const auto outerPath = roundedBox(outer, 20.0f);
    juce::DropShadow(juce::Colour(6, 18, 30).withAlpha(0.35f), 22, {0, 6}).drawForPath(g, outerPath);
    g.setGradientFill(juce::ColourGradient(juce::Colour(250, 252, 252).withAlpha(0.80f), 0.0f, outer.getY(),
                                           juce::Colour(236, 242, 243).withAlpha(0.76f), 0.0f,
                                           outer.getBottom(), false));
    g.fillPath(outerPath);
    g.setColour(juce::Colours::white.withAlpha(0.55f));
    g.strokePath(roundedBox(outer.reduced(0.5f), 19.5f), juce::PathStrokeType(1.0f));

    // Captions of the upper row: spinners and the stereo switch, and, larger, the freeze switch.
    g.setColour(captionTeal);
    const std::pair<const char*, float> upperCaptions[] = {
        {"STAGES", 129.5f}, {"SHIMMER", 322.5f}, {"STEREO", 739.5f}, {"SATURATE", 932.5f}};
    for (const auto& [text, centreX] : upperCaptions)
        g.fillPath(placedCapitals(fonts.regular, text, 0.12f, 213.5f, 227.0f, centreX, true));
    g.fillPath(placedCapitals(fonts.regular, "FREEZE", 0.14f, 179.0f, 196.0f, 531.5f, true));

    // Inner panel around the knobs: lighter, lifted by a soft shadow along its edge.
    const juce::Rectangle<float> inner{81.0f, 357.0f, 900.0f, 366.0f};
    const auto innerPath = roundedBox(inner, 14.0f);
    juce::DropShadow(juce::Colour(20, 44, 52).withAlpha(0.30f), 14, {0, 3}).drawForPath(g, innerPath);
    g.setGradientFill(juce::ColourGradient(juce::Colour(240, 243, 243), 0.0f, inner.getY(),
                                           juce::Colour(231, 235, 236), 0.0f, inner.getBottom(), false));
    g.fillPath(innerPath);
    g.setColour(juce::Colour(200, 212, 214));
    g.strokePath(roundedBox(inner.reduced(0.5f), 13.5f), juce::PathStrokeType(1.0f));

    // Knob captions: the upper row under knobs 0, 2, ... 10, the lower row under knobs 1, 3, ... 11.
    const char* upperKnobs[] = {"DRY", "DECAY", "EARLY SIZE", "LOW CUT", "MODULATE", "LOWS"};
    const char* lowerKnobs[] = {"WET", "DIFFUSE", "LATE SIZE", "HIGH CUT", "MOD RATE", "HIGHS"};
    g.setColour(captionTeal.darker(0.15f));
    for (int k = 0; k < 6; ++k)
    {
        const auto centreX = 191.5f + 135.0f * (float)k;
        g.fillPath(placedCapitals(fonts.regular, upperKnobs[k], 0.10f, 503.0f, 516.0f, centreX, true));
        g.fillPath(placedCapitals(fonts.regular, lowerKnobs[k], 0.10f, 653.0f, 666.0f, centreX, true));
    }
}

// Fine grain over the whole picture, from a fixed seed so that every run gives the same file.
void addGrain(juce::Image& image)
{
    juce::Random random(0x7011b200);
    juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < pictureHeight; ++y)
        for (int x = 0; x < pictureWidth; ++x)
        {
            // Triangular noise of about +-2 levels, the same for all three channels so it stays colourless.
            const auto n = (random.nextInt(3) + random.nextInt(3)) - 2;
            auto* p = pixels.getPixelPointer(x, y);
            for (int c = 0; c < 3; ++c)
                p[c] = (juce::uint8)juce::jlimit(0, 255, (int)p[c] + n);
        }
}

// Stand-ins for the editor's controls, at the editor's own bounds, to check the captions against.
void drawMockup(juce::Image& image, const Fonts& fonts)
{
    juce::Graphics g(image);
    for (int i = 0; i < 12; ++i)
    {
        const auto x = 144.0f + 135.0f * (float)(i / 2);
        const auto y = i % 2 == 0 ? 393.0f : 545.0f;
        const auto c = juce::Point<float>(x + 47.5f, y + 47.5f);
        g.setColour(paleSteel);
        juce::Path arc;
        arc.addCentredArc(c.x, c.y, 44.75f, 44.75f, 0.0f, -2.3561945f, 2.3561945f, true);
        g.strokePath(arc, juce::PathStrokeType(2.5f));
        g.setColour(accent);
        juce::Path value;
        value.addCentredArc(c.x, c.y, 44.75f, 44.75f, 0.0f, -2.3561945f, 0.3f, true);
        g.strokePath(value, juce::PathStrokeType(2.5f));
        g.setColour(darkSlate);
        g.drawEllipse(juce::Rectangle<float>(72.0f, 72.0f).withCentre(c), 2.5f);
        g.setColour(juce::Colours::red.withAlpha(0.4f));
        g.drawRect(juce::Rectangle<float>(x, y, 95.0f, 85.0f), 1.0f);
    }
    juce::Font spinnerFont(fonts.regular);
    spinnerFont.setHeight(30.0f);
    g.setFont(spinnerFont);
    const std::pair<float, const char*> spinners[] = {
        {62.0f, "12"}, {255.0f, "+ U/D"}, {672.0f, "ON"}, {865.0f, "SOFT"}};
    for (const auto& [x, text] : spinners)
    {
        g.setColour(accent);
        g.fillRoundedRectangle(x + 1.0f, 241.0f, 133.0f, 43.0f, 20.0f);
        g.setColour(juce::Colours::white.withAlpha(0.9f));
        g.drawText(text, juce::Rectangle<float>(x + 2.0f, 240.0f, 135.0f, 45.0f),
                   juce::Justification::centred);
    }
    g.setColour(accent);
    g.drawEllipse(486.0f + 5.0f, 225.0f, 80.0f, 80.0f, 3.0f);
    g.setColour(accent.withAlpha(0.5f));
    g.fillEllipse(486.0f + 20.0f, 240.0f, 50.0f, 50.0f);

    juce::Font presetFont(fonts.regular);
    presetFont.setHeight(48.0f);
    g.setFont(presetFont);
    g.setColour(juce::Colours::white.withAlpha(0.7f));
    g.drawText("BASIC REVERB", juce::Rectangle<float>(231.0f, 812.0f, 600.0f, 50.0f),
               juce::Justification::centred);
    juce::Font readoutFont(fonts.regular);
    readoutFont.setHeight(36.0f);
    g.setFont(readoutFont);
    g.setColour(paleSteel.withAlpha(0.9f));
    g.drawText("DECAY: 1.89 SEC", juce::Rectangle<float>(630.0f, 855.0f, 400.0f, 32.0f),
               juce::Justification::centredRight);
    g.setColour(juce::Colours::white.withAlpha(0.8f));
    for (auto [x, left] : {std::pair<float, bool>{30.0f, true}, {60.0f, false}})
    {
        juce::Path arrow;
        if (left)
            arrow.addTriangle(x + 18.0f, 824.0f, x + 18.0f, 844.0f, x, 834.0f);
        else
            arrow.addTriangle(x, 824.0f, x, 844.0f, x + 18.0f, 834.0f);
        g.fillPath(arrow);
    }
    juce::Path corner;
    corner.addTriangle(1030.0f, 897.0f, 1062.0f, 865.0f, 1062.0f, 897.0f);
    g.setColour(juce::Colours::white.withAlpha(0.25f));
    g.fillPath(corner);
}

bool writePng(const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (!out.openedOk())
        return false;
    juce::PNGImageFormat png;
    return png.writeImageToStream(image, out) && (out.flush(), out.getStatus().wasOk());
}
} // namespace

int main(int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;

    juce::String outputPath;
    juce::File fontFolder(VALDRITH_FONT_DIR);
    bool mockup = false;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg(argv[i]);
        if (arg == "--mockup")
            mockup = true;
        else if (arg == "--fonts" && i + 1 < argc)
            fontFolder = juce::File::getCurrentWorkingDirectory().getChildFile(argv[++i]);
        else if (outputPath.isEmpty() && !arg.startsWith("-"))
            outputPath = arg;
        else
            outputPath = {};
    }
    if (outputPath.isEmpty())
    {
        std::cerr << "usage: valdrith-background <output.png> [--mockup] [--fonts <folder>]\n";
        return 2;
    }

    // The font files, not the embedded copies: the embedded data also holds the picture made here.
    const Fonts fonts{loadTypeface(fontFolder.getChildFile("OpenSans-Light.ttf")),
                      loadTypeface(fontFolder.getChildFile("OpenSans-Regular.ttf"))};
    if (fonts.light == nullptr || fonts.regular == nullptr)
    {
        std::cerr << "cannot read the Open Sans fonts in " << fontFolder.getFullPathName() << "\n";
        return 1;
    }

    juce::Image image(juce::Image::RGB, pictureWidth, pictureHeight, true, juce::SoftwareImageType());
    drawPicture(image, fonts);
    addGrain(image);
    if (mockup)
        drawMockup(image, fonts);

    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile(outputPath);
    if (!writePng(image, output))
    {
        std::cerr << "cannot write " << output.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
