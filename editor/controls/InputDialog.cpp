#include "InputDialog.h"

#include "EmbeddedFonts.h"
#include "ThemeColours.h"

namespace
{
juce::String fromUtf8(const std::string& text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}
} // namespace

InputDialog::InputDialog()
{
    setSize(450, 200);
}

InputDialog::~InputDialog()
{
    buttons.clear(true);
}

void InputDialog::show(std::string newTitle, std::vector<std::string> labels, Callback newCallback)
{
    title = std::move(newTitle);
    callback = std::move(newCallback);

    buttons.clear(true);

    for (size_t i = 0; i < labels.size(); ++i)
    {
        auto* button = buttons.add(new juce::TextButton(fromUtf8(labels[i])));
        const int index = static_cast<int>(i);

        button->onClick = [this, index]
        {
            // A copy, because the callback may call show() again, which deletes this button and its handler.
            // An empty callback makes the click do nothing.
            auto handler = callback;
            if (handler)
                handler(textEditor.getTextValue().toString().toStdString(), index);
        };

        addAndMakeVisible(button);
    }

    textEditor.clear();
    addAndMakeVisible(textEditor);
    textEditor.setMultiLine(false, true);

    resized();
}

void InputDialog::focusTextField()
{
    // Only a field on the screen can take the focus.
    if (textEditor.isShowing())
        textEditor.grabKeyboardFocus();
}

void InputDialog::paint(juce::Graphics& g)
{
    RoundedPanel::paint(g);

    g.setColour(ThemeColours::deepAccent);
    g.setFont(EmbeddedFonts::light(24.0f));
    g.drawFittedText(fromUtf8(title), 10, 10, getWidth() - 20, 50, juce::Justification::centredTop, 3);
}

void InputDialog::resized()
{
    textEditor.setFont(EmbeddedFonts::regular(16.0f));
    textEditor.setBounds(getWidth() / 2 - 200, 70, 400, 25);

    if (buttons.isEmpty())
        return;

    // A row wider than the dialog still stays centred: x0 is negative then and both ends overhang alike.
    const int count = buttons.size();
    const int rowWidth = 100 * count + 15 * (count - 1);
    const double x0 = (getWidth() - rowWidth) / 2.0;

    for (int i = 0; i < count; ++i)
        buttons[i]->setBounds(static_cast<int>(x0 + 115.0 * i), getHeight() - 40, 100, 25);
}
