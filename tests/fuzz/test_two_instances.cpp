#include "../processor/TestSupport.h"
#include "editor/PluginEditor.h"
#include "processor/DataFolders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

// Two plug-in instances in one process, each with its editor open, saving presets and the display scale
// in turn on the message thread while another thread keeps reading the files: every read sees a whole file.

namespace
{
struct Reads
{
    std::atomic<int> count{0};
    std::atomic<int> broken{0};
    juce::String firstProblem; // written once, by the reader, before `broken` becomes non-zero
};

bool isWholePreset(const juce::String& text, const juce::String& name)
{
    const auto xml = juce::parseXML(text);
    if (xml == nullptr || !xml->hasTagName("Valdrith"))
        return false;
    int params = 0;
    for (auto* child : xml->getChildWithTagNameIterator("PARAM"))
        params += child->hasAttribute("id") && child->hasAttribute("value") ? 1 : 0;
    const auto* last = xml->getChildElement(xml->getNumChildElements() - 1);
    return params == numParameters && last != nullptr && last->hasTagName("PresetName") &&
           last->getAllSubText() == name && text.endsWith("</Valdrith>");
}

// Reads through one descriptor up to its end. (The framework's file reading takes the length from the path,
// so a read that races a rename can come back cut to the new file's length although every file is whole.)
juce::String readWhole(const juce::File& file)
{
    std::ifstream in(file.getFullPathName().toStdString(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size()));
}

bool isWholeSettings(const juce::String& text)
{
    for (int percent : {100, 75, 110, 150})
        if (text == juce::String::formatted("{\r\n  \"UiScaling\": %d\r\n}", percent))
            return true;
    return false;
}
} // namespace

TEST(TwoInstancesTest, SavingPresetsAndScaleFromBothEditorsNeverLeavesABrokenFile)
{
    removeDataFolders();
    pluginSettings.uiScaling = 100;
    // Each processor holds its engines inline: too large for the stack.
    std::unique_ptr<TesselAudioProcessor> processors[2];
    std::unique_ptr<juce::AudioProcessorEditor> editors[2];
    for (int p = 0; p < 2; ++p)
    {
        processors[p] = std::make_unique<TesselAudioProcessor>();
        for (int i = 0; i < numParameters; ++i)
            setParameter(*processors[p], i, p == 0 ? 0.25f : 0.75f);
        editors[p].reset(processors[p]->createEditorIfNeeded());
    }
    auto& editorA = dynamic_cast<TesselAudioProcessorEditor&>(*editors[0]);
    auto& editorB = dynamic_cast<TesselAudioProcessorEditor&>(*editors[1]);

    const auto settings = productDir().getChildFile("Settings.json");
    const auto shared = presetsDir().getChildFile("Shared.xml");

    std::atomic<bool> done{false};
    Reads settingsReads, presetReads;
    auto note = [](Reads& reads, const juce::String& text)
    {
        if (reads.broken.load() == 0)
            reads.firstProblem =
                "\"" + text.substring(0, 200).replace("\r", "\\r").replace("\n", "\\n") + "\"";
        ++reads.broken;
    };
    std::thread reader(
        [&]
        {
            while (!done.load())
            {
                if (settings.existsAsFile())
                {
                    const auto text = readWhole(settings);
                    ++settingsReads.count;
                    if (!isWholeSettings(text) && settings.existsAsFile())
                        note(settingsReads, text);
                }
                if (shared.existsAsFile())
                {
                    const auto text = readWhole(shared);
                    ++presetReads.count;
                    if (!isWholePreset(text, "Shared") && shared.existsAsFile())
                        note(presetReads, text);
                }
            }
        });

    const int scales[] = {75, 110, 150};
    for (int round = 0; round < 150; ++round)
    {
        editorA.savePresetToFile("Shared", 0);
        editorB.applyChosenScale(scales[round % 3]);
        editorB.savePresetToFile("Shared", 0);
        editorA.applyChosenScale(scales[(round + 1) % 3]);
        editorB.savePresetToFile("From B", 0);
        editorA.savePresetToFile("From A", 0);
    }
    done = true;
    reader.join();
    // Editors go before their processors.
    for (auto& editor : editors)
        editor.reset();

    EXPECT_GT(settingsReads.count.load(), 0);
    EXPECT_GT(presetReads.count.load(), 0);
    EXPECT_EQ(settingsReads.broken.load(), 0) << settingsReads.firstProblem;
    EXPECT_EQ(presetReads.broken.load(), 0) << presetReads.firstProblem;

    // The last writer wins, whole: B's scale was overwritten by A's, A's preset by B's.
    EXPECT_EQ(settings.loadFileAsString(),
              juce::String::formatted("{\r\n  \"UiScaling\": %d\r\n}", scales[150 % 3]));
    EXPECT_EQ(pluginSettings.uiScaling, scales[150 % 3]);
    juce::StringArray names;
    for (const auto& f : presetsDir().findChildFiles(juce::File::findFiles, false, "*"))
        names.add(f.getFileName());
    names.sort(false);
    EXPECT_EQ(names, juce::StringArray("From A.xml", "From B.xml", "Shared.xml"));

    // Each file loads back to the parameters of the editor that saved it.
    auto check = std::make_unique<TesselAudioProcessor>();
    check->loadPreset("Shared");
    EXPECT_EQ(check->getProgramName(0), "Shared");
    EXPECT_EQ(check->getParameterValue(0), 0.75f);
    check->loadPreset("From A");
    EXPECT_EQ(check->getProgramName(0), "From A");
    EXPECT_EQ(check->getParameterValue(0), 0.25f);
}
