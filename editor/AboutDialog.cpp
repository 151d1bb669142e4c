/*
 * Builds the about panel: a centred white title above a link button, both laid out in the left
 * half, and a vertical divider painted down the middle. Clicking the link opens the web site in
 * the default browser.
 */
#include "AboutDialog.h"

#include "controls/EmbeddedFonts.h"

AboutDialog::AboutDialog()
{
    titleLabel.setFont(EmbeddedFonts::light(24.0f));
    titleLabel.setText(juce::String("Valdrith") + " " + "1.2.0" + "\nDesigned by " + "Tollbrook",
                       juce::sendNotificationAsync);
    titleLabel.setColour(juce::Label::textColourId, juce::Colours::white);
    titleLabel.setJustificationType(juce::Justification::centred);
    addAndMakeVisible(titleLabel);

    linkButton.setColour(juce::Label::textColourId, juce::Colours::white);
    linkButton.setButtonText(websiteAddress);
    addAndMakeVisible(linkButton);

    // Nothing is reported when no browser can be started; the box stays open either way.
    linkButton.onClick = [] { juce::URL(websiteAddress).launchInDefaultBrowser(); };
}

AboutDialog::~AboutDialog() = default;

void AboutDialog::paint(juce::Graphics& g)
{
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());

    g.setColour(juce::Colour::fromFloatRGBA(0.1f, 0.1f, 0.1f, 1.0f));
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, 5.0f);

    g.setColour(juce::Colour::fromHSL(0.0f, 0.0f, 1.0f, 0.5f));
    // Uses the same integer middle as resized(), so the divider lines up with the half the label
    // and link are sized from.
    const auto middle = static_cast<float>(getWidth() / 2);
    g.drawLine(middle, 10.0f, middle, h - 10.0f, 2.0f);
}

void AboutDialog::resized()
{
    const int middle = getWidth() / 2;
    // In the 550-wide box the middle is 275, so the title spans x 10 to 265 and the link spans 30
    // to 245.
    titleLabel.setBounds(10, 30, middle - 20, 50);
    linkButton.setBounds(30, 100, middle - 60, 24);
}
