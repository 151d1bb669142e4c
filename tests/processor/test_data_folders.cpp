/*
 * Checks where the data folders live, what the first start creates, and how the global
 * pluginSettings reads and writes UiScaling. Each test starts with no data folder. pluginSettings
 * is shared by every test, so the fixture resets its scaling to 100 before and after each one.
 */
#include "TestSupport.h"

#include "processor/DataFolders.h"

#include <gtest/gtest.h>

namespace
{
class SettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        removeDataFolders();
        pluginSettings.uiScaling = 100;
    }
    void TearDown() override { pluginSettings.uiScaling = 100; }

    static juce::File settingsFile() { return productDir().getChildFile("Settings.json"); }

    static void writeSettings(const char* text)
    {
        ASSERT_TRUE(productDir().createDirectory());
        ASSERT_TRUE(settingsFile().replaceWithText(text, false, false, nullptr));
    }
};

// The exact first-start file: CRLF line ends, a two-space indent and no trailing newline; the size
// check pins the byte count as well.
const char* const threeLines100 = "{\r\n  \"UiScaling\": 100\r\n}";
} // namespace

TEST_F(SettingsTest, ProductFolderIsUnderTheApplicationDataDirectory)
{
    EXPECT_EQ(productFolder(), productDir().getFullPathName());
    EXPECT_FALSE(productDir().exists());
}

TEST_F(SettingsTest, FirstStartCreatesFoldersAndTheThreeLineFile)
{
    const auto processor = std::make_unique<TesselAudioProcessor>(); // constructing it is the first start
    EXPECT_TRUE(productDir().getParentDirectory().isDirectory());
    EXPECT_TRUE(presetsDir().isDirectory());
    EXPECT_EQ(settingsFile().loadFileAsString(), threeLines100);
    EXPECT_EQ(settingsFile().getSize(), static_cast<juce::int64>(std::strlen(threeLines100)));
}

TEST_F(SettingsTest, ReadingTakesUiScalingAndLeavesTheFileAsItIs)
{
    struct Case
    {
        const char* text;
        int expected;
    };
    // Only an exact-case UiScaling key in a well-formed object is read: 87.9 truncates to 87,
    // "130" converts, "abc" gives 0, and anything else leaves the old value.
    const Case cases[] = {
        {"{\"UiScaling\": 120}", 120},
        {"{\r\n  \"UiScaling\": 110\r\n}", 110},
        {"{\"Other\": 1, \"UiScaling\": 140, \"More\": [1, 2]}", 140},
        {"{\"UiScaling\": 87.9}", 87},
        {"{\"UiScaling\": \"130\"}", 130},
        {"{\"UiScaling\": \"abc\"}", 0},
        {"{\"uiscaling\": 150}", 77},
        {"{\"UiScaling\": 1", 77},
        {"", 77},
        {"[120]", 77},
        {"not json", 77},
    };
    for (const auto& c : cases)
    {
        // Resets by hand so each case starts with no folder; 77 then marks a value that the load
        // left alone.
        SetUp();
        pluginSettings.uiScaling = 77;
        writeSettings(c.text);
        pluginSettings.loadSettings();
        EXPECT_EQ(pluginSettings.uiScaling, c.expected) << c.text;
        // Loading never rewrites the file, even when the file is malformed.
        EXPECT_EQ(settingsFile().loadFileAsString(), c.text);
    }
}

TEST_F(SettingsTest, SavingWritesUiScalingAlone)
{
    // Saving drops the unrelated Other key and writes the same three-line form as the first start.
    writeSettings("{\"Other\": 1, \"UiScaling\": 140}");
    pluginSettings.loadSettings();
    pluginSettings.uiScaling = 90;
    pluginSettings.saveSettings();
    EXPECT_EQ(settingsFile().loadFileAsString(), "{\r\n  \"UiScaling\": 90\r\n}");
}

TEST_F(SettingsTest, FolderNamedLikeTheSettingsFile)
{
    // Not empty: on Linux the framework's file replacement removes an empty folder in the way.
    ASSERT_TRUE(settingsFile().getChildFile("keep").create());
    pluginSettings.uiScaling = 120;
    // With a folder where the file should be, loading keeps the current scaling and leaves that
    // folder and its content in place.
    pluginSettings.loadSettings();
    EXPECT_EQ(pluginSettings.uiScaling, 120);
    EXPECT_TRUE(settingsFile().getChildFile("keep").existsAsFile());
}

TEST_F(SettingsTest, FileNamedPresetsStaysAFile)
{
    ASSERT_TRUE(productDir().createDirectory());
    ASSERT_TRUE(presetsDir().replaceWithText("x"));
    ensureDataFolders();
    EXPECT_TRUE(presetsDir().existsAsFile());
    // Loads "Basic Reverb" through a path that is not a folder.
    auto owner = std::make_unique<TesselAudioProcessor>(); // 4 MB of engines: never on the stack
    auto& processor = *owner;
    // Basic Reverb cannot load through the non-folder, so the name stays at the no-preset
    // placeholder.
    EXPECT_EQ(processor.getProgramName(0), "-----");
}
