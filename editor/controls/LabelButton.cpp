#include "LabelButton.h"

#include "EmbeddedFonts.h"

LabelButton::LabelButton() : juce::Button({}) {}

LabelButton::~LabelButton() = default;

// The hover look is our own, so the framework's over-state is left alone; presses still work as usual.
void LabelButton::mouseEnter(const juce::MouseEvent&)
{
    hover = true;
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    repaint();
}

void LabelButton::mouseExit(const juce::MouseEvent&)
{
    hover = false;
    setMouseCursor(juce::MouseCursor::NormalCursor);
    repaint();
}

void LabelButton::paintButton(juce::Graphics& g, bool, bool)
{
    g.setFont(EmbeddedFonts::light(24.0f));
    g.setColour(findColour(juce::Label::textColourId).withAlpha(hover ? 0.9f : 0.7f));
    g.drawText(getButtonText(), juce::Rectangle<int>(0, 0, getWidth(), getHeight()),
               juce::Justification::centred, true);
}
