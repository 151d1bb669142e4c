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
    return true;
}
