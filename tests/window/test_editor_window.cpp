/*
 * Checks the editor window against its fixed 1062 × 897 layout and its behaviour. This covers
 * repeated opening and closing, the binding of the 17 controls to parameters, hover tracking, the
 * value readout, the logo and scale-corner hot spots, the preset label and painting. layoutOf and
 * boundControls are tables the tests walk. boundControls also sets which parameter index each
 * control must report through controlIndex.
 */
#include "WindowTestSupport.h"

#include "processor/Parameters.h"

namespace
{
struct Placement
{
    const char* what;
    juce::Component* component;
    juce::Rectangle<int> bounds;
};

std::vector<Placement> layoutOf(TesselAudioProcessorEditor& e)
{
    std::vector<Placement> table = {
        {"Stages spinner", &e.spinners[0], {62, 240, 135, 45}},
        {"Shimmer spinner", &e.spinners[1], {255, 240, 135, 45}},
        {"Freeze toggle", &e.freezeToggle, {486, 220, 90, 90}},
        {"Stereo toggle", &e.stereoToggle, {672, 240, 135, 45}},
        {"Saturate spinner", &e.spinners[2], {865, 240, 135, 45}},
        {"previous arrow", &e.previousPresetButton, {30, 824, 18, 20}},
        {"next arrow", &e.nextPresetButton, {60, 824, 18, 20}},
        {"preset name", &e.presetNameLabel, {231, 812, 600, 50}},
        {"readout", &e.valueReadout, {630, 855, 400, 32}},
        {"overlay", &e.overlay, {0, 0, 1062, 897}},
        {"about box", &e.aboutBox, {256, 358, 550, 180}},
    };
    // Knobs come in pairs per column: even indices sit in the row at y 393, odd ones at y 545.
    const int knobX[] = {144, 144, 279, 279, 414, 414, 549, 549, 684, 684, 819, 819};
    for (int i = 0; i < 12; ++i)
        table.push_back({"knob", &e.knobs[i], {knobX[i], i % 2 == 0 ? 393 : 545, 95, 85}});
    return table;
}

// Each bound control with its parameter index; the toggles are buttons, the rest sliders.
std::vector<std::pair<juce::Component*, int>> boundControls(TesselAudioProcessorEditor& e)
{
    // Knobs take parameters 0–11 in order; the spinners and toggles take 12–16, with the Stereo
    // toggle (14) between the second and third spinner.
    std::vector<std::pair<juce::Component*, int>> controls;
    for (int i = 0; i < 12; ++i)
        controls.emplace_back(&e.knobs[i], i);
    controls.emplace_back(&e.spinners[0], 12);
    controls.emplace_back(&e.spinners[1], 13);
    controls.emplace_back(&e.stereoToggle, 14);
    controls.emplace_back(&e.spinners[2], 15);
    controls.emplace_back(&e.freezeToggle, 16);
    return controls;
}

bool cursorIs(juce::Component& c, juce::MouseCursor::StandardCursorType type)
{
    return c.getMouseCursor() == juce::MouseCursor(type);
}
} // namespace

TEST_F(WindowTest, OpeningAndClosingRepeatedlyLeavesTheProcessorUsable)
{
    closeEditor();
    // Each round's editor is destroyed when its unique_ptr goes out of scope at the end of the
    // round. The processor must then drop it as its active editor before the next one opens.
    for (int round = 0; round < 50; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> e(processor->createEditorIfNeeded());
        ASSERT_NE(e, nullptr);
        e->setVisible(true);
        ASSERT_EQ(processor->getActiveEditor(), e.get());
    }
    EXPECT_EQ(processor->getActiveEditor(), nullptr);
    // A name change after the last window closed must not reach a destroyed editor.
    processor->changeProgramName(0, "After");
    EXPECT_EQ(processor->getProgramName(0), "After");
}

TEST_F(WindowTest, LayoutMatchesTheBackground)
{
    auto& e = editor();
    EXPECT_EQ(e.getWidth(), 1062);
    EXPECT_EQ(e.getHeight(), 897);
    for (const auto& placement : layoutOf(e))
        EXPECT_EQ(placement.component->getBounds(), placement.bounds) << placement.what;

    EXPECT_EQ(e.aboutBox.getParentComponent(), &e.overlay);
    EXPECT_FALSE(e.overlay.isVisible());
    // The overlay is scaled by 1.5 about (531, 448), the middle of the 1062 × 897 window.
    EXPECT_TRUE(e.overlay.getTransform() == juce::AffineTransform::scale(1.5f, 1.5f, 531.0f, 448.0f));
    EXPECT_TRUE(e.previousPresetButton.pointsLeft);
    EXPECT_FALSE(e.nextPresetButton.pointsLeft);
    // The overlay is the topmost child, so when shown it covers every control.
    EXPECT_EQ(e.getChildComponent(e.getNumChildComponents() - 1), &e.overlay);
    // 12 knobs, 3 spinners, 2 toggles, 2 arrows, the preset label, the readout and the overlay
    // make 22; the about box sits inside the overlay.
    EXPECT_EQ(e.getNumChildComponents(), 22);
    EXPECT_EQ(e.spinners[2].getMouseDragSensitivity(), 100);
    EXPECT_EQ(e.stereoToggle.offText, "OFF");
    EXPECT_EQ(e.stereoToggle.onText, "ON");
    EXPECT_EQ(e.presetNameLabel.getText(), "-----");
    EXPECT_EQ(e.valueReadout.getText(), " ");
}

TEST_F(WindowTest, ControlsAndParametersFollowEachOther)
{
    auto& e = editor();
    for (const auto& [control, index] : boundControls(e))
    {
        SCOPED_TRACE(parameterIDs[index]);
        EXPECT_EQ(e.controlIndex.at(control), index);
        auto* parameter = processor->valueTreeState.getParameter(parameterIDs[index]);
        if (auto* slider = dynamic_cast<juce::Slider*>(control))
        {
            // Synchronous notification, so the parameter has changed by the time the next line
            // reads it.
            slider->setValue(0.25, juce::sendNotificationSync);
            EXPECT_NEAR(processor->getParameterValue(index), 0.25f, 1e-4f);
            parameter->setValueNotifyingHost(0.75f);
            EXPECT_NEAR(slider->getValue(), 0.75, 1e-4);
        }
        else
        {
            auto* button = dynamic_cast<juce::Button*>(control);
            ASSERT_NE(button, nullptr);
            // The parameter is first reset to 0, so that toggling the button on is a real change
            // that must reach it.
            parameter->setValueNotifyingHost(0.0f);
            button->setToggleState(true, juce::sendNotificationSync);
            EXPECT_EQ(processor->getParameterValue(index), 1.0f);
            // And back: the parameter going to 0 must switch the button off.
            parameter->setValueNotifyingHost(0.0f);
            EXPECT_FALSE(button->getToggleState());
        }
    }
    // 17 entries: one per parameter, no more.
    EXPECT_EQ(e.controlIndex.size(), 17u);
}

TEST_F(WindowTest, RebindingReplacesTheAttachment)
{
    auto& e = editor();
    // Binds knob 0 to parameter 3, the slot knob 3 had.
    e.bindSliderToParameter(e.knobs[0], 3);
    EXPECT_EQ(e.controlIndex.at(&e.knobs[0]), 3);
    // The slot's earlier attachment (knob 3's) is gone: only knob 0 follows the parameter now.
    const double knob3Before = e.knobs[3].getValue();
    setParameter(*processor, 3, 0.9f);
    EXPECT_NEAR(e.knobs[0].getValue(), 0.9, 1e-4);
    EXPECT_EQ(e.knobs[3].getValue(), knob3Before);
}

TEST_F(WindowTest, HoverTracksTheControlUnderTheMouse)
{
    auto& e = editor();
    auto enter = [&](juce::Component& c) { e.mouseEnter(mouseEventAt(c, {1, 1})); };
    auto exit = [&](juce::Component& c) { e.mouseExit(mouseEventAt(c, {1, 1})); };
    // 17, one past the last parameter index, is what the test expects when no control is hovered.
    EXPECT_EQ(e.hoveredParameterIndex, 17);

    for (const auto& [control, index] : boundControls(e))
    {
        enter(*control);
        EXPECT_EQ(e.hoveredParameterIndex, index);
        exit(*control);
        EXPECT_EQ(e.hoveredParameterIndex, 17);
    }

    // Knob to knob, the exit arriving after the enter of the next knob, and the other way round.
    enter(e.knobs[2]);
    enter(e.knobs[3]);
    // An exit from a control that is no longer the hovered one leaves the newer hover in place.
    exit(e.knobs[2]);
    EXPECT_EQ(e.hoveredParameterIndex, 3);
    exit(e.knobs[3]);
    // Leaving knob 3 and then entering knob 4 ends on 4.
    enter(e.knobs[4]);
    EXPECT_EQ(e.hoveredParameterIndex, 4);

    // Components that are not bound change nothing and are never added.
    for (juce::Component* other :
         {static_cast<juce::Component*>(&e.presetNameLabel), static_cast<juce::Component*>(&e),
          static_cast<juce::Component*>(&e.valueReadout), static_cast<juce::Component*>(&e.nextPresetButton)})
    {
        enter(*other);
        exit(*other);
        // Hovering unbound components, the editor itself included, must neither clear the current
        // hover nor add them to controlIndex.
        EXPECT_EQ(e.hoveredParameterIndex, 4);
    }
    EXPECT_EQ(e.controlIndex.size(), 17u);
}

TEST_F(WindowTest, ReadoutShowsTheHoveredParameterUpperCased)
{
    auto& e = editor();
    // The first tick with nothing hovered clears the readout's initial single space to an empty
    // string.
    e.timerCallback();
    EXPECT_EQ(e.valueReadout.getText(), "");

    setParameter(*processor, 4, 0.5f);
    e.mouseEnter(mouseEventAt(e.knobs[4], {1, 1}));
    e.timerCallback();
    // The readout is the parameter's name and its text value, upper-cased.
    const auto expected = ("Early Size: " + valueToText(0.5f, 32, 4)).toUpperCase();
    EXPECT_EQ(e.valueReadout.getText(), expected);
    EXPECT_TRUE(e.valueReadout.getText().startsWith("EARLY SIZE: "));
    EXPECT_EQ(e.valueReadout.getText(), e.valueReadout.getText().toUpperCase());

    // It follows changes that do not come from the mouse.
    setParameter(*processor, 4, 1.0f);
    // The value changed without any mouse event, so the readout must pick it up on the next timer
    // tick.
    e.timerCallback();
    EXPECT_EQ(e.valueReadout.getText(), ("Early Size: " + valueToText(1.0f, 32, 4)).toUpperCase());

    e.mouseExit(mouseEventAt(e.knobs[4], {1, 1}));
    e.timerCallback();
    EXPECT_EQ(e.valueReadout.getText(), "");
}

TEST_F(WindowTest, LogoAreaOpensTheAboutBoxUpToItsEdges)
{
    struct Case
    {
        juce::Point<int> at;
        bool opens;
    };
    // The cases bound the logo hot spot at x 319 and y 100 inclusive: one pixel further right or
    // down opens nothing.
    for (const auto& c : {Case{{319, 100}, true}, Case{{0, 0}, true}, Case{{320, 100}, false},
                          Case{{319, 101}, false}, Case{{500, 50}, false}})
    {
        SCOPED_TRACE(c.at.toString());
        // The overlay is hidden before each case so the check sees only this click's effect.
        editor().overlay.setVisible(false);
        editor().mouseMove(mouseEventAt(editor(), c.at));
        EXPECT_EQ(cursorIs(editor(), juce::MouseCursor::PointingHandCursor), c.opens);
        editor().mouseDown(mouseEventAt(editor(), c.at));
        EXPECT_EQ(editor().overlay.isVisible(), c.opens);
        if (c.opens)
        {
            EXPECT_EQ(editor().aboutBox.getParentComponent(), &editor().overlay);
        }
        // The logo opens the about box, never a menu.
        EXPECT_FALSE(juce::PopupMenu::dismissAllActiveMenus());
    }
}

TEST_F(WindowTest, ScaleCornerOpensTheScaleMenuUpToItsEdges)
{
    struct Case
    {
        juce::Point<int> at;
        bool opens;
    };
    // The cases bound the scale-corner hot spot at x 1022 and y 857, reaching the window's last
    // pixel (1061, 896).
    for (const auto& c : {Case{{1030, 857}, true}, Case{{1022, 887}, true}, Case{{1061, 896}, true},
                          Case{{1030, 856}, false}, Case{{1021, 887}, false}})
    {
        SCOPED_TRACE(c.at.toString());
        editor().mouseMove(mouseEventAt(editor(), c.at));
        EXPECT_EQ(cursorIs(editor(), juce::MouseCursor::PointingHandCursor), c.opens);
        editor().mouseDown(mouseEventAt(editor(), c.at));
        // dismissAllActiveMenus reports whether a menu was open, which doubles as the check that
        // the click opened one.
        EXPECT_EQ(juce::PopupMenu::dismissAllActiveMenus(), c.opens);
        EXPECT_FALSE(editor().overlay.isVisible());
        // Lets the dismissed menu finish closing before the next case.
        pumpMessages(20);
    }
}

TEST_F(WindowTest, ClicksOnControlsOpenNothing)
{
    // The readout spans x 630–1030 and y 855–887, so part of it lies in the scale corner. Clicks
    // that reach the editor from a control must still open neither the menu nor the about box.
    auto& e = editor();
    // The readout covers part of the scale corner; a control's events reach the editor as its listener.
    for (juce::Component* c :
         {static_cast<juce::Component*>(&e.valueReadout), static_cast<juce::Component*>(&e.knobs[0]),
          static_cast<juce::Component*>(&e.freezeToggle)})
    {
        e.mouseMove(mouseEventAt(*c, {5, 5}));
        e.mouseDown(mouseEventAt(*c, {5, 5}));
        EXPECT_FALSE(e.overlay.isVisible());
        EXPECT_FALSE(juce::PopupMenu::dismissAllActiveMenus());
    }
    EXPECT_TRUE(cursorIs(e.presetNameLabel, juce::MouseCursor::PointingHandCursor));
    EXPECT_TRUE(cursorIs(e.spinners[1], juce::MouseCursor::BottomEdgeResizeCursor));
    EXPECT_TRUE(cursorIs(e.stereoToggle, juce::MouseCursor::PointingHandCursor));
}

TEST_F(WindowTest, PresetLabelFollowsTheProcessorsName)
{
    processor->changeProgramName(0, "Dark Hall");
    EXPECT_EQ(editor().presetNameLabel.getText(), "DARK HALL");
}

TEST_F(WindowTest, PaintCoversTheWindowAndMarksTheScaleCorner)
{
    auto& e = editor();
    // The image starts fully transparent, so an alpha of 255 shows the paint covered that pixel.
    juce::Image image(juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
    {
        juce::Graphics g(image);
        e.paint(g);
    }
    // The corner triangle lightens what lies beneath it; just outside its slope nothing is added.
    juce::Image plain(juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
    {
        juce::Graphics g(plain);
        // Rebuilds the background alone, the same fill colour plus the background image, to
        // compare with the editor's painting.
        g.fillAll(juce::Colour(115, 169, 153));
        g.drawImage(e.backgroundImage, e.getLocalBounds().toFloat(),
                    juce::RectanglePlacement::fillDestination);
    }
    for (auto p : {juce::Point<int>{0, 0}, juce::Point<int>{531, 448}, juce::Point<int>{1061, 896}})
        EXPECT_EQ(image.getPixelAt(p.x, p.y).getAlpha(), 255);
    const auto inside = image.getPixelAt(1058, 893), under = plain.getPixelAt(1058, 893);
    // (1058, 893) lies under the corner triangle, so it must come out brighter than the bare
    // background.
    EXPECT_GT(inside.getBrightness(), under.getBrightness());
    // (1035, 870) is inside the clickable corner but outside the painted triangle, so it must
    // match the bare background exactly.
    EXPECT_EQ(image.getPixelAt(1035, 870), plain.getPixelAt(1035, 870));
}
