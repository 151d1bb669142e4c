#include "processor/DataFolders.h"

#include "processor/AtomicFile.h"

PluginSettings pluginSettings;

namespace
{
juce::String applicationDataPath()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getFullPathName();
}

juce::String settingsPath()
{
    return productFolder() + juce::File::getSeparatorChar() + "Settings.json";
}

// A number is truncated to an int; one beyond the int range (or not finite) has no int value at all, so it
// is treated like a missing member.
bool fitsAnInt(const juce::var& value)
{
    if (!value.isDouble())
        return true;
    const double number = value;
    return number > -2147483649.0 && number < 2147483648.0;
}

void createIfMissing(const juce::String& path)
{
    const juce::File folder(path);
    if (!folder.exists())
        folder.createDirectory();
}
} // namespace

juce::String productFolder()
{
    const auto separator = juce::File::getSeparatorChar();
    return applicationDataPath() + separator + "Tollbrook" + separator + "Valdrith";
}

void ensureDataFolders()
{
    createIfMissing(applicationDataPath() + juce::File::getSeparatorChar() + "Tollbrook");
    createIfMissing(productFolder());
    createIfMissing(productFolder() + juce::File::getSeparatorChar() + "Presets");
}

void PluginSettings::loadSettings()
{
    ensureDataFolders();
    const juce::File file(settingsPath());
    if (file.existsAsFile())
    {
        const juce::var parsed = juce::JSON::parse(file);
        if (auto* object = parsed.getDynamicObject())
            if (object->hasProperty("UiScaling"))
                if (const auto value = object->getProperty("UiScaling"); fitsAnInt(value))
                    uiScaling = static_cast<int>(value);
        return;
    }
    saveSettings();
}

void PluginSettings::saveSettings()
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty("UiScaling", uiScaling);
    const juce::String text = juce::JSON::toString(juce::var(object.release()), false, 15);
    ensureDataFolders();
    // UTF-8 without a byte-order mark, CR LF line ends; written whole or not at all, so a failed write keeps
    // the previous file.
    juce::MemoryOutputStream bytes;
    bytes.writeText(text, false, false, "\r\n");
    writeFileAtomically(juce::File(settingsPath()), bytes.getMemoryBlock());
}
