#include "processor/PresetNames.h"

bool isValidPresetName(const juce::String& name)
{
    if (name.isEmpty() || name == "." || name == "..")
        return false;
    for (auto p = name.getCharPointer(); !p.isEmpty(); ++p)
    {
        const juce::juce_wchar c = *p;
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) // C0, DEL and C1 control characters
            return false;
        if (juce::String("/\\<>:\"|?*").containsChar(c))
            return false;
    }
    return !isWindowsDeviceName(name);
}

bool isWindowsDeviceName(const juce::String& name)
{
    // Windows looks only at what stands before the first dot, less its trailing spaces.
    const auto stem = name.upToFirstOccurrenceOf(".", false, false).trimCharactersAtEnd(" ").toUpperCase();
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
        return true;
    return stem.length() == 4 && (stem.startsWith("COM") || stem.startsWith("LPT")) && stem[3] >= '1' &&
           stem[3] <= '9';
}
