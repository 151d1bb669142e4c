/*
 * Paints a Slider as the shared spinner pill, showing valueTextFunction's text for the normalised
 * position. The free functions turn that position into the step texts of particular parameters.
 */
#include "Spinner.h"

#include "SpinnerBox.h"

// By default the normalised position is shown as a plain number.
Spinner::Spinner() : valueTextFunction([](double value) { return juce::String(value); })
{
    setTextBoxStyle(juce::Slider::NoTextBox, false, 70, 25);
    setSliderStyle(juce::Slider::RotaryVerticalDrag);
    setRange(0.0, 1.0, 0.0);
}

Spinner::~Spinner() = default;

void Spinner::mouseEnter(const juce::MouseEvent& event)
{
    hover = true;
    juce::Slider::mouseEnter(event);
}

void Spinner::mouseExit(const juce::MouseEvent& event)
{
    hover = false;
    juce::Slider::mouseExit(event);
}

void Spinner::paint(juce::Graphics& g)
{
    const double p = (getValue() - getMinimum()) / (getMaximum() - getMinimum());
    drawSpinnerBox(g, *this, hover, valueTextFunction(p));
}

namespace
{
// The steps repeat the engine's mapping of these parameters, which works on the single-precision value.
int stepOf(double normalisedValue, double factor, double offset = 0.0)
{
    const auto narrowed = static_cast<double>(static_cast<float>(normalisedValue));
    return static_cast<int>(narrowed * factor + offset);
}
} // namespace

// A position of 0 gives 1, and 1 gives 12, because 12.999 is truncated.
juce::String stagesText(double normalisedValue)
{
    return juce::String(stepOf(normalisedValue, 11.999, 1.0)).toUpperCase();
}

juce::String shimmerModeText(double normalisedValue)
{
    static const char* const names[] = {"Off", "Up", "Down", "+ Up", "+ Down", "+ U/D"};
    // The index is truncated toward zero: 0 gives Off, and 1 gives 5.999, so + U/D. An index
    // outside 0 to 5 shows Disabled.
    const int k = stepOf(normalisedValue, 5.999);
    const juce::String text = (k >= 0 && k < 6) ? juce::String(names[k]) : juce::String("Disabled");
    return text.toUpperCase();
}

juce::String saturateModeText(double normalisedValue)
{
    static const char* const names[] = {"Off", "Soft", "Hard"};
    const int k = stepOf(normalisedValue, 2.999);
    // An index outside 0 to 2 is shown as that number with two decimals.
    const juce::String text =
        (k >= 0 && k < 3) ? juce::String(names[k]) : juce::String(static_cast<double>(k), 2);
    return text.toUpperCase();
}
