#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

// Display scaling: the editor's 1062 x 897 layout is shown at the percentage the user picks (75 to 150,
// where 100 means 0.8 of the base size), never larger than what fits the primary display less a margin.

// Where the primary display's user area comes from: the framework's desktop unless replaced (tests stand
// in for the display with fixed areas). Nothing means there is no primary display.
using UserAreaSource = std::function<std::optional<juce::Rectangle<int>>()>;
void setUserAreaSource(UserAreaSource source);
std::optional<juce::Rectangle<int>> primaryUserArea();

// The largest scale at which the editor plus the margin fits the user area; 0 below 0.5.
double fitScaleFor(juce::Rectangle<int> userArea);
// The fit for the primary display; 1.0 when there is none.
double getFitScale();
// The factor applied for a fit and a stored percentage. Always positive: a fit of 0 gives 0.5 whatever the
// percentage, and a percentage of 0 or less counts as 100.
float scaleToApply(double fit, int uiScaling);

// The menu's items: enabled when they fit, ticked when they are the stored percentage.
juce::PopupMenu createScalingMenu(float fitScale, int uiScaling);
void showScalingMenu(juce::LookAndFeel* lookAndFeel, float fitScale, std::function<void(int)> onScaleChosen);
// Turns the menu's item identifier into its percentage and reports it; 0 (dismissed) and unknown
// identifiers report nothing.
void scalingItemToPercent(int itemId, const std::function<void(int)>& onScaleChosen);
