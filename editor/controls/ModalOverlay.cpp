#include "ModalOverlay.h"

ModalOverlay::ModalOverlay() = default;

ModalOverlay::~ModalOverlay() = default;

void ModalOverlay::setContent(juce::Component& newContent)
{
    // Everything the overlay holds goes, not only the previous content.
    if (content != nullptr)
        removeAllChildren();

    content = &newContent;
    addAndMakeVisible(newContent);
    newContent.setCentreRelative(0.5f, 0.5f);
}

void ModalOverlay::mouseDown(const juce::MouseEvent&)
{
    // Only clicks on the veil arrive here; the content takes its own clicks.
    if (closeOnClick)
        setVisible(false);
}

void ModalOverlay::paint(juce::Graphics& g)
{
    // Stay above the editor's controls and hand the keyboard focus to the content (the dialog's text field),
    // so that a name can be typed at once.
    toFront(true);
    setPaintingIsUnclipped(true);
    g.fillAll(juce::Colour::fromFloatRGBA(0.0f, 0.0f, 0.0f, 0.7f));
}

void ModalOverlay::resized()
{
    if (content != nullptr)
        content->setCentreRelative(0.5f, 0.5f);
}
