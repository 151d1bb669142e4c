/*
 * Checks display scaling: the fit worked out from a screen's user area, the scale applied from
 * that fit and the stored percentage, and the nine-entry scaling menu. It also checks how the
 * editor and its menu callback apply and save a choice. useDisplay swaps the user-area source the
 * scaling code reads, so each case runs as if on a screen of that size. appliedScale reads the
 * scale back from the component's transform.
 */
#include "WindowTestSupport.h"

#include "editor/DisplayScaling.h"
#include "processor/DataFolders.h"

#include <optional>

namespace
{
using Area = std::optional<juce::Rectangle<int>>;

void useDisplay(Area area)
{
    setUserAreaSource([area] { return area; });
}

float appliedScale(juce::Component& c)
{
    // mat00 is the x scale of the transform; the editor is scaled evenly, so it stands for the
    // whole scale.
    return c.getTransform().mat00;
}

struct MenuItemState
{
    int id;
    bool enabled;
    bool ticked;
};

std::vector<MenuItemState> itemsOf(const juce::PopupMenu& menu)
{
    std::vector<MenuItemState> items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        items.push_back({it.getItem().itemID, it.getItem().isEnabled, it.getItem().isTicked});
    return items;
}

// The menu's percentages in item order: item ID n maps to percents[n − 1].
constexpr int percents[] = {75, 80, 90, 100, 110, 120, 130, 140, 150};
} // namespace

TEST(DisplayScaling, FitAndAppliedScaleForUserAreas)
{
    struct Case
    {
        int width, height, uiScaling;
        double fit;
        float applied;
    };
    // For heights that limit the fit, the expected value is (height − 120) / 897, e.g. 1040 gives
    // 920/897 ≈ 1.026. The fit becomes 0 once it would fall below one half. The applied scale is
    // 0.8 × percent/100, capped at the fit: 85 % gives 0.68, while 1366 × 728 caps at 608/897. A
    // fit of 0 applies 0.5.
    const Case cases[] = {
        {1920, 1040, 100, 920.0 / 897.0, 0.8f},
        {2560, 1400, 100, 1280.0 / 897.0, 0.8f},
        {2560, 1400, 150, 1280.0 / 897.0, 1.2f},
        {1366, 728, 100, 608.0 / 897.0, static_cast<float>(608.0 / 897.0)},
        {1920, 1040, 85, 920.0 / 897.0, 0.68f},
        {1920, 1040, 120, 920.0 / 897.0, 0.96f},
        // Just enough for half the size, and just too little (width, then height).
        {651, 2000, 100, 0.5, 0.5f},
        {650, 2000, 100, 0.0, 0.5f},
        {2000, 569, 100, 449.0 / 897.0, static_cast<float>(449.0 / 897.0)},
        {2000, 568, 100, 0.0, 0.5f},
        {100, 100, 75, 0.0, 0.5f},
        // Too small a display shows half the size, also for a smaller stored percentage.
        {100, 100, 50, 0.0, 0.5f},
        // Hand-edited percentages of 0 or less show the default.
        {1920, 1040, 0, 920.0 / 897.0, 0.8f},
        {1920, 1040, -40, 920.0 / 897.0, 0.8f},
        {100, 100, -40, 0.0, 0.5f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.width) + " x " + juce::String(c.height) + " at " +
                     juce::String(c.uiScaling));
        const double fit = fitScaleFor({0, 0, c.width, c.height});
        EXPECT_DOUBLE_EQ(fit, c.fit);
        EXPECT_FLOAT_EQ(scaleToApply(fit, c.uiScaling), c.applied);
    }
}

TEST(DisplayScaling, MenuEnablesWhatFitsAndTicksTheStoredPercentage)
{
    struct Case
    {
        Area area;
        int uiScaling;
        int lastEnabled; // highest enabled percentage; 0 when none
        int ticked;      // 0 when none
    };
    // The cases agree with enabling each percentage p where p/100 does not exceed the fit. On 1920
    // × 1040 that is up to 100; on 2560 × 1400 (fit ≈ 1.427) up to 140. An 85 % setting matches no
    // item, so nothing is ticked.
    const Case cases[] = {
        {juce::Rectangle<int>{0, 0, 1920, 1040}, 100, 100, 100},
        {juce::Rectangle<int>{0, 0, 2560, 1400}, 150, 140, 150},
        {juce::Rectangle<int>{0, 0, 1366, 728}, 100, 0, 100},
        {juce::Rectangle<int>{0, 0, 500, 400}, 75, 0, 75},
        {std::nullopt, 80, 100, 80},
        {juce::Rectangle<int>{0, 0, 1920, 1040}, 85, 100, 0},
    };
    for (const auto& c : cases)
    {
        useDisplay(c.area);
        SCOPED_TRACE(c.area ? c.area->toString() : juce::String("no display"));
        // The menu is built from whatever the current user-area source gives, which is why
        // useDisplay runs first.
        const auto items = itemsOf(createScalingMenu(static_cast<float>(getFitScale()), c.uiScaling));
        ASSERT_EQ(items.size(), 9u);
        for (size_t i = 0; i < items.size(); ++i)
        {
            EXPECT_EQ(items[i].id, static_cast<int>(i) + 1);
            EXPECT_EQ(items[i].enabled, percents[i] <= c.lastEnabled) << percents[i];
            EXPECT_EQ(items[i].ticked, percents[i] == c.ticked) << percents[i];
        }
    }
    setUserAreaSource({});
}

TEST(DisplayScaling, MenuItemsMapToTheirPercentages)
{
    // IDs −1, 0 and 10 lie outside the nine items, and the test expects the callback not to run
    // for them.
    for (int id = -1; id <= 10; ++id)
    {
        int reported = 0, calls = 0;
        scalingItemToPercent(id,
                             [&](int p)
                             {
                                 reported = p;
                                 ++calls;
                             });
        EXPECT_EQ(calls, id >= 1 && id <= 9 ? 1 : 0) << id;
        if (calls == 1)
        {
            EXPECT_EQ(reported, percents[id - 1]);
        }
    }
}

TEST_F(WindowTest, EditorAppliesTheComputedScaleWhateverTheHostAsks)
{
    auto& e = editor();
    useDisplay(juce::Rectangle<int>{0, 0, 1366, 728});
    // Whatever factor the host passes, including 0, the editor applies its own scale, here capped
    // at the fit 608/897.
    for (float requested : {1.0f, 2.0f, 0.0f})
    {
        e.setScaleFactor(requested);
        EXPECT_FLOAT_EQ(appliedScale(e), static_cast<float>(608.0 / 897.0));
    }

    pluginSettings.uiScaling = 85;
    useDisplay(juce::Rectangle<int>{0, 0, 1920, 1040});
    // Making the editor visible is enough to re-apply the scale for the new setting: 0.8 × 0.85 =
    // 0.68.
    e.setVisible(true);
    EXPECT_FLOAT_EQ(appliedScale(e), 0.68f);
    EXPECT_EQ(e.getBounds().getWidth(), 1062); // the layout itself never changes

    // Without a primary display the scale stays as it is.
    useDisplay(std::nullopt);
    pluginSettings.uiScaling = 150;
    // With no display, even a new 150 % setting leaves the scale at 0.68.
    e.setScaleFactor(1.0f);
    EXPECT_FLOAT_EQ(appliedScale(e), 0.68f);

    useDisplay(juce::Rectangle<int>{0, 0, 200, 200});
    e.setScaleFactor(1.0f);
    // 200 × 200 has a fit of 0, so half size applies.
    EXPECT_FLOAT_EQ(appliedScale(e), 0.5f);
}

TEST_F(WindowTest, ChosenScaleIsAppliedAndSavedAtOnce)
{
    // The callback is taken while the editor is open and kept past its destruction, as a menu's
    // pending callback would be.
    auto callback = editor().scaleMenuCallback();
    callback(120);
    EXPECT_EQ(pluginSettings.uiScaling, 120);
    // 0.8 × 1.2 = 0.96, applied at once.
    EXPECT_FLOAT_EQ(appliedScale(editor()), 0.96f);
    // The setting is written to the settings file at once, not only when the editor closes.
    EXPECT_TRUE(settingsFile().loadFileAsString().contains("120"));

    // A choice that arrives after the window closed is dropped.
    closeEditor();
    callback(75);
    EXPECT_EQ(pluginSettings.uiScaling, 120);
    EXPECT_TRUE(settingsFile().loadFileAsString().contains("120"));
}

TEST_F(WindowTest, ClosingTheWindowWhileTheScaleMenuIsOpenIsSafe)
{
    // A click at (1040, 880) lies in the scale corner and opens the scaling menu.
    editor().mouseDown(mouseEventAt(editor(), {1040, 880}));
    closeEditor();
    // True means the menu was still open after the editor was destroyed. Pumping messages then
    // lets its dismissal run, and the stored scaling must stay 100.
    EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus());
    pumpMessages(50);
    EXPECT_EQ(pluginSettings.uiScaling, 100);
}
