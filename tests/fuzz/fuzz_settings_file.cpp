// libFuzzer target: whatever "Settings.json" holds, loading it never rewrites it and takes "UiScaling"
// only from a JSON object that has it; saving afterwards writes the three-line file that loads back.
#include "FuzzHarness.h"

#include "processor/DataFolders.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
constexpr int untouched = 97;

juce::File settingsFile()
{
    return productDir().getChildFile("Settings.json");
}

juce::String listing()
{
    juce::StringArray names;
    for (const auto& f : productDir().findChildFiles(juce::File::findFilesAndDirectories, false, "*"))
        names.add(f.getFileName());
    names.sort(false);
    return names.joinIntoString("|");
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    ensureDataFolders();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return -1;
    fuzz::require(writeBytes(settingsFile(), data, size), "cannot write the settings file");

    // What the file says by the rules: the member "UiScaling" of a JSON object, exact case, as an int.
    const juce::var parsed = juce::JSON::parse(settingsFile());
    int expected = untouched;
    if (auto* object = parsed.getDynamicObject())
        if (object->hasProperty("UiScaling"))
        {
            // Numbers are truncated toward zero; one without an int value (too large, infinite, NaN) counts
            // as missing.
            const auto value = object->getProperty("UiScaling");
            const double number = value;
            if (!value.isDouble())
                expected = static_cast<int>(value);
            else if (number > -2147483649.0 && number < 2147483648.0)
                expected = static_cast<int>(std::trunc(number));
        }

    pluginSettings.uiScaling = untouched;
    pluginSettings.loadSettings();
    fuzz::require(pluginSettings.uiScaling == expected, "loaded " + juce::String(pluginSettings.uiScaling) +
                                                            ", expected " + juce::String(expected));

    juce::MemoryBlock onDisk;
    settingsFile().loadFileAsData(onDisk);
    fuzz::require(onDisk.getSize() == size && (size == 0 || std::memcmp(onDisk.getData(), data, size) == 0),
                  "loading changed the file");

    pluginSettings.saveSettings();
    const juce::String written = settingsFile().loadFileAsString();
    const juce::String layout = "{\r\n  \"UiScaling\": " + juce::String(expected) + "\r\n}";
    fuzz::require(written == layout, "saved \"" + written + "\"");
    fuzz::require(listing() == "Presets|Settings.json", "left in the folder: " + listing());

    pluginSettings.uiScaling = untouched;
    pluginSettings.loadSettings();
    fuzz::require(pluginSettings.uiScaling == expected,
                  "the saved file loads as " + juce::String(pluginSettings.uiScaling));
    return 0;
}
