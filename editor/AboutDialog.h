#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/LabelButton.h"

// A small dark panel with the product name, version and maker, and a link to the maker's web site.
// Its owner sets its bounds; it reacts to no click except on the link.
class AboutDialog : public juce::Component
{
public:
    // The maker's web site: both the link's text and the page it opens.
    static constexpr const char* websiteAddress = "https://tollbrook.example";

    AboutDialog();
    ~AboutDialog() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    juce::Label titleLabel;
    LabelButton linkButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AboutDialog)
};
