/*
 * Draws a continuous slider from 0 to 1 that is dragged up and down. paint turns the normalised
 * value into an angle, strokes the arc behind it in the thumb colour, the arc ahead in the track
 * colour and an inner ring, then fills a pointer. The mouse handlers set the hover flag that
 * brightens each part.
 */
#include "RotaryKnobTb.h"

namespace
{
// Ends of the knob's travel, clockwise from twelve o'clock.
constexpr float travelStart = -2.3561945f;
constexpr float travelEnd = 2.3561945f;
} // namespace

RotaryKnobTb::RotaryKnobTb()
{
    setTextBoxStyle(juce::Slider::NoTextBox, false, 70, 25);
    setSliderStyle(juce::Slider::RotaryVerticalDrag);
    setRange(0.0, 1.0, 0.0);
}

RotaryKnobTb::~RotaryKnobTb() = default;

void RotaryKnobTb::mouseEnter(const juce::MouseEvent& event)
{
    // The slider repaints on mouse entry and exit by itself, which draws the new state.
    hover = true;
    juce::Slider::mouseEnter(event);
}

void RotaryKnobTb::mouseExit(const juce::MouseEvent& event)
{
    hover = false;
    juce::Slider::mouseExit(event);
}

void RotaryKnobTb::paint(juce::Graphics& g)
{
    const double p = (getValue() - getMinimum()) / (getMaximum() - getMinimum());
    const int w = getWidth();
    const double t = arcThickness;

    // w / 2 is integer division, and the stroke's outer edge stays one pixel inside the bounds.
    // For w = 60 and t = 2.5 this gives arcRadius 27.75, ringRadius 19 and c 30.
    const double arcRadius = (w / 2) - t * 0.5 - 1.0;
    const double ringRadius = arcRadius - 3.5 * t;
    const double c = w * 0.5;
    const double endCorrection = t / 300.0;
    // p = 0 gives -0.75 pi, which is travelStart, and p = 1 gives 0.75 pi, which is travelEnd.
    const double angle = (1.5 * p - 0.75) * juce::MathConstants<double>::pi;

    // Butt caps end each arc exactly at its angle.
    const juce::PathStrokeType stroke(static_cast<float>(t), juce::PathStrokeType::mitered,
                                      juce::PathStrokeType::butt);
    const auto arcX = static_cast<float>(c - arcRadius);
    const auto arcSide = static_cast<float>(2.0 * arcRadius);
    juce::Path path;

    auto track = findColour(juce::Slider::trackColourId);
    g.setColour(hover ? track.brighter(0.1f) : track);
    path.addArc(arcX, arcX, arcSide, arcSide, static_cast<float>(angle), travelEnd, true);
    g.strokePath(path, stroke, juce::AffineTransform());
    path.clear();

    auto thumb = findColour(juce::Slider::thumbColourId);
    g.setColour(hover ? thumb.brighter(0.2f) : thumb);
    path.addArc(arcX, arcX, arcSide, arcSide, travelStart, static_cast<float>(angle), true);
    g.strokePath(path, stroke, juce::AffineTransform());
    path.clear();

    auto ring = findColour(juce::Slider::backgroundColourId);
    g.setColour(hover ? ring.brighter(0.2f) : ring);
    const auto ringX = static_cast<float>(c - ringRadius);
    const auto ringSide = static_cast<float>(2.0 * ringRadius);
    path.addEllipse(ringX, ringX, ringSide, ringSide);
    g.strokePath(path, stroke, juce::AffineTransform());
    path.clear();

    // The pointer is built pointing left (nine o'clock) and turned; it stops a little short of the arcs'
    // ends.
    const double innerEdge = c - ringRadius;
    // The bar starts t/100 inside the outer edge of the ring's stroke and reaches 10 pixels toward
    // the centre. In the example above it runs from 9.775 to 21.
    path.addLineSegment(juce::Line<float>(static_cast<float>(innerEdge - t * 0.5 + t / 100.0),
                                          static_cast<float>(c), static_cast<float>(innerEdge + 10.0),
                                          static_cast<float>(c)),
                        static_cast<float>(t));
    // Nine o'clock lies at -0.5 pi from twelve, so p = 0 turns the bar to -(0.75 - e) pi and p = 1
    // to (0.75 - e) pi, where e = t/300. With t = 2.5 this is about 1.5 degrees inside each end.
    const double pointerAngle =
        ((1.5 - 2.0 * endCorrection) * p - (0.25 - endCorrection)) * juce::MathConstants<double>::pi;
    path.applyTransform(juce::AffineTransform::rotation(static_cast<float>(pointerAngle),
                                                        static_cast<float>(c), static_cast<float>(c)));
    // The pointer is filled in the ring's colour, the last colour set.
    g.fillPath(path);
}
