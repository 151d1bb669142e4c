#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A translucent veil over the whole editor that shows one content component centred on itself.
// A click on the veil hides it while closeOnClick is set.
class ModalOverlay : public juce::Component
{
public:
    ModalOverlay();
    ~ModalOverlay() override;

    // Replaces what the overlay shows; the overlay's visibility is left as it is. The content is not owned.
    void setContent(juce::Component& newContent);

    void mouseDown(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    bool closeOnClick = true;

private:
    // Not owned; a safe pointer so that content destroyed before the overlay is never touched again.
    juce::Component::SafePointer<juce::Component> content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ModalOverlay)
};
