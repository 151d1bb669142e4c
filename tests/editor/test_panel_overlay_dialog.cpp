/*
 * Tests the editor's rounded panel, text-input dialog and modal overlay, through rendered images
 * and through their child components. The dialog tests find its text field and buttons among its
 * children by dynamic type. They check layout against exact pixel bounds, and they call the
 * buttons' onClick handlers directly to record what the callback receives. The overlay tests cover
 * centring of content, removal of other children, the dark veil and click-to-close. One test needs
 * a real display and checks that painting the overlay brings it to the front and focuses the
 * dialog's field.
 */
#include <string>
#include <vector>

#include "EditorTestSupport.h"
#include "controls/InputDialog.h"
#include "controls/ModalOverlay.h"
#include "controls/RoundedPanel.h"
#include "controls/ThemeColours.h"

// Each thickness renders a fresh 100 by 60 panel. A positive thickness must put the charcoal
// border on the top and left edges, while zero and negative thicknesses leave those edges in the
// fill colour.
TEST_F(EditorTest, RoundedPanelBorder)
{
    struct Case
    {
        double thickness;
        juce::Colour topEdge;
    };
    const Case cases[] = {
        {2.0, ThemeColours::charcoal}, {0.0, ThemeColours::panelGrey}, {-1.0, ThemeColours::panelGrey}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.thickness);
        RoundedPanel panel;
        panel.borderThickness = c.thickness;
        panel.setSize(100, 60);
        const auto image = render(panel);

        EXPECT_TRUE(pixelIs(image, 50, 0, c.topEdge));
        EXPECT_TRUE(pixelIs(image, 0, 30, c.topEdge));
        EXPECT_TRUE(pixelIs(image, 50, 30, ThemeColours::panelGrey));
        EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0); // rounded corner

        // Opaque pixels with red below 100 count as border, so the fill must not match. The box of
        // such pixels is therefore empty exactly when no border is drawn.
        const auto charcoal =
            boundsWhere(image, [](juce::Colour p) { return p.getAlpha() > 0 && p.getRed() < 100; });
        EXPECT_EQ(charcoal.isEmpty(), c.thickness <= 0.0);
    }
}

namespace
{
// Returns the dialog's first TextEditor child, or nullptr when there is none, so callers assert
// before using it.
juce::TextEditor* fieldOf(InputDialog& dialog)
{
    for (auto* child : dialog.getChildren())
        if (auto* field = dynamic_cast<juce::TextEditor*>(child))
            return field;
    return nullptr;
}

// Collects TextButton children in child order; the tests pair this order with the order of the
// labels given to show.
std::vector<juce::TextButton*> buttonsOf(InputDialog& dialog)
{
    std::vector<juce::TextButton*> buttons;
    for (auto* child : dialog.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*>(child))
            buttons.push_back(button);
    return buttons;
}

// One layout expectation: the dialog width, the button labels, and the expected x of each button
// in label order.
struct LayoutCase
{
    int width;
    std::vector<std::string> labels;
    std::vector<int> buttonX;
};
} // namespace

// The expected x values fit a centred row of 100-wide buttons with 15-pixel gaps, fractions cut
// toward zero. Two buttons in 450 start at (450 - 215) / 2 = 117.5, giving 117 and 232. Five
// buttons in 451 start at -54.5, giving -54, then 60, 175, 290 and 405.
TEST_F(EditorTest, DialogLayout)
{
    const LayoutCase cases[] = {
        {450, {"Save", "Cancel"}, {117, 232}},
        {451, {"Save", "Cancel"}, {118, 233}},
        {450, {}, {}},
        {451,
         {"A", "B", "C", "D", "E"},
         {-54, 60, 175, 290, 405}}, // a row wider than the dialog overhangs alike
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.width << " wide, " << c.labels.size() << " buttons");
        InputDialog dialog;
        // A freshly made dialog is 450 by 200 at the origin before anything sizes it.
        EXPECT_EQ(dialog.getBounds(), juce::Rectangle<int>(0, 0, 450, 200));
        dialog.setLookAndFeel(&lookAndFeel);
        dialog.setSize(c.width, 200);
        // The field keeps the same 400-wide box at x 25 for both widths, so only the button row
        // moves with the width.
        dialog.show("Save Preset", c.labels, [](std::string, int) {});

        auto* field = fieldOf(dialog);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->getBounds(), juce::Rectangle<int>(25, 70, 400, 25));
        EXPECT_TRUE(field->isVisible());
        EXPECT_FALSE(field->isMultiLine());
        EXPECT_TRUE(field->isEmpty());

        const auto buttons = buttonsOf(dialog);
        ASSERT_EQ(buttons.size(), c.buttonX.size());
        for (size_t i = 0; i < buttons.size(); ++i)
        {
            EXPECT_EQ(buttons[i]->getBounds(), juce::Rectangle<int>(c.buttonX[i], 160, 100, 25)) << i;
            EXPECT_EQ(buttons[i]->getButtonText(), juce::String(c.labels[i]));
            EXPECT_TRUE(buttons[i]->isVisible());
        }
        // Drops the dialog's pointer to the fixture's look-and-feel before the dialog goes out of
        // scope at the end of each case.
        dialog.setLookAndFeel(nullptr);
    }
}

// Clicks are made by calling onClick, so no mouse events or display are needed; the callback
// records each text and index pair.
TEST_F(EditorTest, DialogReportsTypedTextAndButtonIndex)
{
    InputDialog dialog;
    std::vector<std::pair<std::string, int>> calls;
    dialog.show("Save Preset", {"Save", "Cancel"},
                [&calls](std::string text, int index) { calls.emplace_back(std::move(text), index); });

    auto* field = fieldOf(dialog);
    auto buttons = buttonsOf(dialog);
    ASSERT_EQ(buttons.size(), 2u);

    buttons[1]->onClick(); // empty text is passed on as it is
    field->setText(juce::String::fromUTF8(u8"  Hall \u00fcber  "));
    // The text must reach the callback as UTF-8 with its surrounding spaces kept, so nothing is
    // trimmed.
    buttons[0]->onClick();

    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], std::make_pair(std::string(), 1));
    EXPECT_EQ(calls[1], std::make_pair(std::string(u8"  Hall \u00fcber  "), 0));
    EXPECT_EQ(field->getText(), juce::String::fromUTF8(u8"  Hall \u00fcber  ")); // the dialog clears nothing

    // A second show replaces the buttons and empties the field.
    dialog.show("Rename", {"OK"},
                [&calls](std::string text, int index) { calls.emplace_back(text, index + 10); });
    // The earlier pointers belonged to the replaced buttons, so the list is fetched again. The new
    // callback adds 10 to the index, which tells its calls apart from the first callback's and
    // shows that show swaps the callback too.
    buttons = buttonsOf(dialog);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0]->getButtonText(), "OK");
    EXPECT_TRUE(field->isEmpty());
    // Two children, the field and the one new button, so the old buttons were removed and not just
    // hidden.
    EXPECT_EQ(dialog.getNumChildComponents(), 2);
    buttons[0]->onClick();
    EXPECT_EQ(calls.back(), std::make_pair(std::string(), 10));
}

// Covers an empty std::function, and a callback that calls show on the same dialog while its own
// button's click is still running.
TEST_F(EditorTest, DialogCallbackMayReshowOrBeEmpty)
{
    InputDialog dialog;
    dialog.show("Save Preset", {"Save"}, {});
    buttonsOf(dialog)[0]->onClick(); // an empty callback: the click does nothing

    // A callback that shows the dialog again deletes the button being clicked.
    int calls = 0;
    dialog.show("Save Preset", {"Save"},
                [&](std::string, int)
                {
                    ++calls;
                    dialog.show("Again", {"A", "B"}, [](std::string, int) {});
                });
    buttonsOf(dialog)[0]->onClick();
    // The nested show takes effect, and the outer callback ran exactly once.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(buttonsOf(dialog).size(), 2u);
}

// Centring halves the leftover space. For the first content, (1062 - 550) / 2 = 256 and (897 -
// 180) / 2 = 358.5, which is kept as 358; the second content gets 306 and 348.
TEST_F(EditorTest, OverlaySetContentReplacesEveryChildAndCentres)
{
    ModalOverlay overlay;
    overlay.setBounds(0, 0, 1062, 897);
    juce::Component first, second, stray;
    first.setSize(550, 180);
    second.setSize(450, 200);

    // A stray child is added before each setContent to see which calls also remove children that
    // are not content.
    overlay.addChildComponent(stray);
    overlay.setContent(first); // no content yet: nothing is removed
    EXPECT_EQ(overlay.getNumChildComponents(), 2);
    EXPECT_EQ(first.getBounds(), juce::Rectangle<int>(256, 358, 550, 180));
    EXPECT_TRUE(first.isVisible());

    overlay.addChildComponent(stray);
    // With content already set, setContent removes both the old content and the stray, leaving
    // only the new content.
    overlay.setContent(second);
    ASSERT_EQ(overlay.getNumChildComponents(), 1);
    EXPECT_EQ(overlay.getChildComponent(0), &second);
    EXPECT_EQ(second.getBounds(), juce::Rectangle<int>(306, 348, 450, 200));
    EXPECT_FALSE(overlay.isVisible()); // visibility is the caller's business

    // Clicks inside the content land on the content, not on the veil.
    overlay.setVisible(true);
    // Point (531, 448) lies inside the second content's box, while (5, 5) lies only on the
    // overlay.
    EXPECT_EQ(overlay.getComponentAt(531, 448), &second);
    EXPECT_EQ(overlay.getComponentAt(5, 5), &overlay);
}

// With no size, the overlay centres the content on the origin, giving the box (-275, -90, 550,
// 180). setBounds then re-centres it to the box (256, 358, 550, 180).
TEST_F(EditorTest, OverlayWithoutSizeCentresOnResize)
{
    ModalOverlay overlay;
    juce::Component content;
    content.setSize(550, 180);
    overlay.setContent(content);
    EXPECT_EQ(content.getBounds().getCentre(), juce::Point<int>(0, 0));

    overlay.setBounds(0, 0, 1062, 897);
    EXPECT_EQ(content.getBounds().getCentre(), juce::Point<int>(531, 448));
}

// The veil is black at alpha 178 over the whole area, checked at two opposite corners with zero
// tolerance. A mouse down on the overlay hides it only when closeOnClick is set.
TEST_F(EditorTest, OverlayVeilAndClicks)
{
    ModalOverlay overlay;
    overlay.setBounds(0, 0, 100, 80);
    const auto image = render(overlay);
    EXPECT_TRUE(pixelIs(image, 0, 0, juce::Colour(0, 0, 0).withAlpha(static_cast<juce::uint8>(178)), 0));
    EXPECT_TRUE(pixelIs(image, 99, 79, juce::Colour(0, 0, 0).withAlpha(static_cast<juce::uint8>(178)), 0));

    for (bool closeOnClick : {true, false})
    {
        overlay.closeOnClick = closeOnClick;
        overlay.setVisible(true);
        overlay.mouseDown(mouseEventFor(overlay));
        EXPECT_EQ(overlay.isVisible(), !closeOnClick) << closeOnClick;
    }
}

// Needs a real desktop window, because keyboard focus only moves between on-screen components. The
// test skips when there is no display or when no focus can be given.
TEST_F(EditorTest, OverlayPaintHandsFocusToDialogField)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    tolerateXErrors();

    juce::Component editor;
    juce::TextButton control("behind");
    ModalOverlay overlay;
    InputDialog dialog;
    editor.setLookAndFeel(&lookAndFeel);
    editor.setBounds(0, 0, 1062, 897);
    control.setBounds(10, 10, 100, 25);
    editor.addAndMakeVisible(overlay);
    editor.addAndMakeVisible(control); // lies above the overlay until the overlay paints
    overlay.setBounds(editor.getLocalBounds());
    editor.addToDesktop(0);
    editor.setVisible(true);

    dialog.show("Save Preset", {"Save", "Cancel"}, [](std::string, int) {});
    overlay.setContent(dialog);
    overlay.setVisible(true);
    // Focus starts on the control, so the later check shows that painting moved it.
    control.grabKeyboardFocus();
    if (!control.hasKeyboardFocus(false))
        GTEST_SKIP() << "the display gives no keyboard focus";

    // Rendering runs the overlay's paint, which must raise the overlay to the top of its parent
    // and focus the dialog's field.
    render(editor);

    EXPECT_EQ(editor.getChildComponent(editor.getNumChildComponents() - 1), &overlay);
    auto* field = fieldOf(dialog);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->hasKeyboardFocus(false));

    // Removes the window and clears the look-and-feel before the stack objects are destroyed.
    editor.removeFromDesktop();
    editor.setLookAndFeel(nullptr);
}
