/*
 * Works out the editor's display scale. A fit is computed from the primary display's user area,
 * which comes from a replaceable source. That fit caps the stored percentage, and the result
 * becomes the editor's scale factor. The scaling menu offers fixed percentages and enables those
 * the fit allows. A choice is reported through a callback that stores it, re-applies the scale and
 * saves the settings.
 */
#include "editor/DisplayScaling.h"

#include "editor/PluginEditor.h"
#include "processor/DataFolders.h"

namespace
{
constexpr int baseWidth = 1062;
constexpr int baseHeight = 897;
constexpr int margin = 120;
constexpr double smallestFit = 0.5;
constexpr int itemPercents[] = {75, 80, 90, 100, 110, 120, 130, 140, 150};
constexpr int numItems = static_cast<int>(sizeof(itemPercents) / sizeof(itemPercents[0]));

std::optional<juce::Rectangle<int>> desktopUserArea()
{
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->userArea;
    return std::nullopt;
}

UserAreaSource& userAreaSource()
{
    // A function-local static, so a source set through setUserAreaSource is used by every later
    // call; an empty function falls back to the desktop.
    static UserAreaSource source;
    return source;
}
} // namespace

void setUserAreaSource(UserAreaSource source)
{
    userAreaSource() = std::move(source);
}

std::optional<juce::Rectangle<int>> primaryUserArea()
{
    const auto& source = userAreaSource();
    return source ? source() : desktopUserArea();
}

double fitScaleFor(juce::Rectangle<int> userArea)
{
    // A 1920 x 1080 user area gives h = 960 / 897 ≈ 1.07 and w = 1800 / 1062 ≈ 1.69, so the fit is
    // 1.07.
    const double h = static_cast<double>(userArea.getHeight() - margin) / baseHeight;
    const double w = static_cast<double>(userArea.getWidth() - margin) / baseWidth;
    const double fit = juce::jmin(h, w);
    return fit < smallestFit ? 0.0 : fit;
}

double getFitScale()
{
    const auto area = primaryUserArea();
    return area ? fitScaleFor(*area) : 1.0;
}

float scaleToApply(double fit, int uiScaling)
{
    // A hand-edited settings file may hold 0 or less; the file keeps it, but the default is shown.
    const int percent = uiScaling > 0 ? uiScaling : 100;
    // A display too small for even half the size still needs an invertible transform: half the size then.
    if (fit <= 0.0)
        return static_cast<float>(smallestFit);
    // 100 percent maps to 0.8; with a fit of 1.07, 150 percent would ask for 1.2 and is capped to
    // 1.07.
    return static_cast<float>(juce::jmin(fit, percent * 0.01 * 0.8));
}

juce::PopupMenu createScalingMenu(float fitScale, int uiScaling)
{
    const float f = fitScale * 100.0f;
    juce::PopupMenu menu;
    for (int i = 0; i < numItems; ++i)
    {
        const int p = itemPercents[i];
        // Identifiers run 1 to 9, leaving 0 for a dismissed menu; a fit of 1.07 gives f = 107,
        // which enables 75 to 100 only.
        menu.addItem(i + 1, juce::String(p) + "%", f >= static_cast<float>(p), uiScaling == p);
    }
    return menu;
}

void showScalingMenu(juce::LookAndFeel* lookAndFeel, float fitScale, std::function<void(int)> onScaleChosen)
{
    auto menu = createScalingMenu(fitScale, pluginSettings.uiScaling);
    menu.setLookAndFeel(lookAndFeel);
    menu.showMenuAsync(juce::PopupMenu::Options(),
                       [onScaleChosen](int itemId) { scalingItemToPercent(itemId, onScaleChosen); });
}

void scalingItemToPercent(int itemId, const std::function<void(int)>& onScaleChosen)
{
    if (itemId >= 1 && itemId <= numItems && onScaleChosen)
        onScaleChosen(itemPercents[itemId - 1]);
}

void TesselAudioProcessorEditor::setScaleFactor(float /*newScale*/)
{
    const auto area = primaryUserArea();
    // Without a primary display the current scale is left unchanged.
    if (!area)
        return;
    AudioProcessorEditor::setScaleFactor(scaleToApply(fitScaleFor(*area), pluginSettings.uiScaling));
    repaint();
}

void TesselAudioProcessorEditor::visibilityChanged()
{
    setScaleFactor(1.0f);
}

std::function<void(int)> TesselAudioProcessorEditor::scaleMenuCallback()
{
    // The menu may answer after the host closed the window; then the choice is dropped.
    juce::Component::SafePointer<TesselAudioProcessorEditor> editor(this);
    return [editor](int percent)
    {
        if (editor != nullptr)
            editor->applyChosenScale(percent);
    };
}

void TesselAudioProcessorEditor::applyChosenScale(int percent)
{
    // Stored before applying, because setScaleFactor reads the percentage from the settings.
    pluginSettings.uiScaling = percent;
    setScaleFactor(1.0f);
    pluginSettings.saveSettings();
}
