#pragma once

#include <juce_core/juce_core.h>

// A preset name becomes a file name in the presets folder and arrives from the user and from host state
// blocks. A name that could leave that folder or is not portable between systems is refused: empty, "." or
// "..", a path separator, a control character or one of < > : " | ? *.
bool isValidPresetName(const juce::String& name);
