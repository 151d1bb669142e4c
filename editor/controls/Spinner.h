#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

// A pill-shaped box showing a text for its value, changed by dragging up and down.
class Spinner : public juce::Slider
{
public:
    Spinner();
    ~Spinner() override;

    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

private:
    bool hover = false;

public:
    // Gives the text shown for the normalised position (0 to 1). Never leave it empty.
    std::function<juce::String(double)> valueTextFunction;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Spinner)
};

// Texts of the stepped parameters for a normalised position, upper-cased.
juce::String stagesText(double normalisedValue);
juce::String shimmerModeText(double normalisedValue);
juce::String saturateModeText(double normalisedValue);
