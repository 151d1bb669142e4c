/*
 * Checks the about dialog at widths 550 and 551: it must have exactly two children, a title label
 * and a link button, each with fixed bounds, text, centring and white colour. The painted divider
 * must sit over the dark panel, and the corners must be transparent.
 */
#include "AboutDialog.h"
#include "EditorTestSupport.h"

TEST_F(EditorTest, AboutBoxLayoutAndDivider)
{
    // The two neighbouring widths expect identical positions, so the layout and divider must not
    // follow the dialog's width.
    for (int width : {550, 551})
    {
        SCOPED_TRACE(width);
        AboutDialog about;
        about.setLookAndFeel(&lookAndFeel);
        about.setBounds(0, 0, width, 180);

        ASSERT_EQ(about.getNumChildComponents(), 2);
        auto* title = dynamic_cast<juce::Label*>(about.getChildComponent(0));
        auto* link = dynamic_cast<juce::Button*>(about.getChildComponent(1));
        ASSERT_NE(title, nullptr);
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(title->getBounds(), juce::Rectangle<int>(10, 30, 255, 50));
        EXPECT_EQ(link->getBounds(), juce::Rectangle<int>(30, 100, 215, 24));

        EXPECT_EQ(title->getText(), "Valdrith 1.2.0\nDesigned by Tollbrook");
        EXPECT_EQ(title->getJustificationType(), juce::Justification::centred);
        EXPECT_EQ(title->findColour(juce::Label::textColourId), juce::Colours::white);
        EXPECT_EQ(link->getButtonText(), "https://tollbrook.example");
        EXPECT_EQ(link->findColour(juce::Label::textColourId), juce::Colours::white);

        // Divider: 2 wide at x 275 from y 10 to 170 over the dark panel.
        const auto image = render(about);
        const auto panel = juce::Colour::fromFloatRGBA(0.1f, 0.1f, 0.1f, 1.0f);
        // The divider is expected to be the panel colour mixed halfway to white, and a tolerance
        // of 3 absorbs rounding in the blend.
        const auto divider = panel.interpolatedWith(juce::Colours::white, 0.5f);
        for (int x : {274, 275})
        {
            EXPECT_TRUE(pixelIs(image, x, 11, divider, 3));
            EXPECT_TRUE(pixelIs(image, x, 168, divider, 3));
            // Rows 9 and 171 lie just outside the divider's span from 10 to 170, so they must show
            // plain panel.
            EXPECT_TRUE(pixelIs(image, x, 9, panel, 1));
            EXPECT_TRUE(pixelIs(image, x, 171, panel, 1));
        }
        EXPECT_TRUE(pixelIs(image, 273, 90, panel, 1));
        EXPECT_TRUE(pixelIs(image, 276, 90, panel, 1));
        EXPECT_TRUE(pixelIs(image, width - 20, 90, panel, 1)); // nothing right of the divider
        EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0);       // rounded corners
        about.setLookAndFeel(nullptr);
    }
}
