#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What the editor tests, the window tests and the contact sheet share: mouse events made by hand and a
// bare X server made bearable.

// A mouse event at `position` (in the component's own coordinates) as the framework would deliver it to
// the component: the component is both the event's and the originating component.
juce::MouseEvent mouseEventAt(juce::Component& component, juce::Point<int> position);
// The same at the centre of the component.
juce::MouseEvent mouseEventFor(juce::Component& component);

// Keeps Xlib from ending the process on the errors of an X server without a window manager.
void tolerateXErrors();
