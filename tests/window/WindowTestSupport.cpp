/*
 * Test scaffolding for the editor tests. It points HOME and XDG_CONFIG_HOME at a per-process
 * temporary folder and finds the presets folder and settings file under it. It also runs the
 * message loop for a bounded time and gives each WindowTest a fresh processor and editor.
 * useTemporaryHome must run first, because presetsDir, settingsFile and writePresetFile all build
 * on the temporaryHome path it sets.
 */
#include "WindowTestSupport.h"

#include "editor/DisplayScaling.h"
#include "processor/DataFolders.h"
#include "processor/Parameters.h"

#include <cstdlib>

namespace juce
{
// The framework's own step of its message loop (no modal loops in a plug-in build, so no public way).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// Set once by useTemporaryHome; while it is still a default-constructed File, the folder helpers
// below have no valid base.
juce::File temporaryHome;
}

void useTemporaryHome()
{
    // createTempFile only picks an unused name; the next line makes that name a folder.
    temporaryHome = juce::File::createTempFile("valdrith-window-home");
    temporaryHome.createDirectory();
    const auto home = temporaryHome.getFullPathName();
    setenv("HOME", home.toRawUTF8(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").toRawUTF8(), 1);
    // The .config folder is created here so the plug-in's data folder can later be made beneath
    // it.
    juce::File(home + "/.config").createDirectory();
}

void removeTemporaryHome()
{
    temporaryHome.deleteRecursively();
}

juce::File presetsDir()
{
    return temporaryHome.getChildFile(".config/Tollbrook/Valdrith/Presets");
}

juce::File settingsFile()
{
    return temporaryHome.getChildFile(".config/Tollbrook/Valdrith/Settings.json");
}

void pumpMessages(int milliseconds)
{
    // A deadline on the millisecond counter: messages are dispatched until it passes, however many
    // arrive.
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
}

void setParameter(TesselAudioProcessor& processor, int index, float value)
{
    // index picks the ID from parameterIDs, so it must lie in that array's range;
    // setValueNotifyingHost takes a normalised value.
    processor.valueTreeState.getParameter(parameterIDs[index])->setValueNotifyingHost(value);
}

void writePresetFile(const juce::String& fileName, const juce::String& storedName, float dry)
{
    // A separate processor, so the one under test is not disturbed.
    TesselAudioProcessor source;
    source.presetName = storedName;
    setParameter(source, 0, dry);
    juce::MemoryBlock state;
    // The state block starts with an 8-byte header (magic and length) and ends with a zero byte,
    // per the state layout described in Torture.h. Skipping 8 bytes and dropping 9 in total leaves
    // only the XML, which is what a preset file holds.
    source.getStateInformation(state);
    presetsDir().createDirectory();
    ASSERT_TRUE(presetsDir().getChildFile(fileName).replaceWithData(
        static_cast<const char*>(state.getData()) + 8, state.getSize() - 9));
}

void WindowTest::SetUp()
{
    // Removes files a previous test may have written, since the temporary home lives for the whole
    // process.
    presetsDir().deleteRecursively();
    settingsFile().deleteFile();
    pluginSettings.uiScaling = 100;
    // Pins the screen's user area to 1920 × 1040, so that scaling in every test starts from the
    // same display.
    setUserAreaSource([] { return std::optional<juce::Rectangle<int>>({0, 0, 1920, 1040}); });
    processor = std::make_unique<TesselAudioProcessor>();
    // createEditorIfNeeded makes the processor record the editor as its active one, as a host
    // would. editorObject then owns it, and closeEditor destroys it.
    editorObject.reset(dynamic_cast<TesselAudioProcessorEditor*>(processor->createEditorIfNeeded()));
    ASSERT_NE(editorObject, nullptr);
}

void WindowTest::TearDown()
{
    // The editor is destroyed before the processor it refers to.
    editorObject.reset();
    processor.reset();
    // An empty source undoes the display pinned in SetUp, so it does not carry over to tests that
    // set none.
    setUserAreaSource({});
}
