#pragma once

#include <juce_core/juce_core.h>

// A preset name becomes a file name in the presets folder and arrives from the user and from host state
// blocks. A name that could leave that folder or is not portable between systems is refused: empty, "." or
// "..", a path separator, a control character, one of < > : " | ? *, or a Windows device name.
bool isValidPresetName(const juce::String& name);

// Whether Windows takes a file of this name for a device: CON, PRN, AUX, NUL, COM1 to COM9 or LPT1 to LPT9 in
// any letter case, alone or followed by spaces or by a dot and more ("con", "Nul.backup", "LPT1 ").
bool isWindowsDeviceName(const juce::String& name);
