/*
 * Builds synthetic mouse events from the desktop's main mouse source with no modifiers, default
 * pressure, orientation, rotation and tilt, the current time for both the event and the
 * mouse-down, and a click count of one, so tests can call a component's mouse handlers directly.
 */
#include "UiTestSupport.h"

namespace
{
juce::MouseEvent eventAt(juce::Component& component, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(
        juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys(),
        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
        juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
        juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, 1, false);
}
} // namespace

juce::MouseEvent mouseEventAt(juce::Component& component, juce::Point<int> position)
{
    return eventAt(component, position.toFloat());
}

juce::MouseEvent mouseEventFor(juce::Component& component)
{
    return eventAt(component, component.getLocalBounds().getCentre().toFloat());
}
