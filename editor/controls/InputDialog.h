#pragma once

#include <functional>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "RoundedPanel.h"

// A panel with a title, a single-line text field and a row of buttons. A click on a button reports the
// typed text and the button's index to the callback; hiding the dialog is the callback's business.
class InputDialog : public RoundedPanel
{
public:
    using Callback = std::function<void(std::string text, int buttonIndex)>;

    InputDialog();
    ~InputDialog() override;

    // Replaces the title, the buttons and the callback, and empties the text field.
    void show(std::string newTitle, std::vector<std::string> labels, Callback newCallback);
    // Gives the keyboard focus to the text field, its text kept, so that a refused entry can be retyped.
    void focusTextField();

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    std::string title;
    Callback callback;
    juce::TextEditor textEditor{{}, 0};
    juce::OwnedArray<juce::TextButton> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(InputDialog)
};
