#include "StateRules.h"

#include "../processor/TestSupport.h"
#include "editor/PluginEditor.h"
#include "processor/AtomicFile.h"
#include "processor/DataFolders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <thread>

// Saving never leaves a truncated file: the bytes go to a temporary file beside the target and are renamed
// over it only once they are all on disk. The failing writes here are real: a full filesystem (a small tmpfs,
// where the machine allows mounting) and a file-size limit (which binds root too).

namespace
{
const char* const threeLines = "{\r\n  \"UiScaling\": %d\r\n}";

juce::String settingsText(int percent)
{
    return juce::String::formatted(threeLines, percent);
}

juce::MemoryBlock bytesOf(const juce::String& text)
{
    return juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::MemoryBlock patterned(size_t size)
{
    juce::MemoryBlock block(size);
    for (size_t i = 0; i < size; ++i)
        block[i] = static_cast<char>('a' + i % 26);
    return block;
}

// Every name in `folder` but the ones expected, so that a left-over temporary file shows.
juce::StringArray namesIn(const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles(juce::File::findFilesAndDirectories, false, "*"))
        names.add(f.getFileName());
    names.sort(false);
    return names;
}

juce::MemoryBlock contentOf(const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    return bytes;
}

// Points the application-data directory at `home` for the life of the object.
class HomeAt
{
public:
    explicit HomeAt(const juce::File& home) : previous(std::getenv("HOME"))
    {
        home.getChildFile(".config").createDirectory();
        setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv("XDG_CONFIG_HOME", (home.getFullPathName() + "/.config").toRawUTF8(), 1);
    }
    ~HomeAt()
    {
        setenv("HOME", previous.toRawUTF8(), 1);
        setenv("XDG_CONFIG_HOME", (previous + "/.config").toRawUTF8(), 1);
    }

private:
    juce::String previous;
};

class AtomicFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        removeDataFolders();
        folder = juce::File::createTempFile("atomic");
        ASSERT_TRUE(folder.createDirectory());
        pluginSettings.uiScaling = 100;
    }
    void TearDown() override
    {
        folder.deleteRecursively();
        pluginSettings.uiScaling = 100;
    }

    juce::File folder;
};
} // namespace

TEST_F(AtomicFileTest, WritesExactlyTheBytesAndLeavesNothingElse)
{
    const auto target = folder.getChildFile("Preset.xml");
    struct Case
    {
        const char* label;
        juce::MemoryBlock data;
    };
    const Case cases[] = {
        {"new file", bytesOf("first")},
        {"replaced by a longer one", patterned(300000)},
        {"replaced by a shorter one", bytesOf("short")},
        {"replaced by nothing", {}},
        {"written again", bytesOf("again")},
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE(writeFileAtomically(target, c.data)) << c.label;
        EXPECT_TRUE(target.existsAsFile()) << c.label;
        EXPECT_EQ(contentOf(target), c.data) << c.label;
        EXPECT_EQ(namesIn(folder), juce::StringArray("Preset.xml")) << c.label;
    }
}

TEST_F(AtomicFileTest, RefusedTargetsChangeNothing)
{
    const auto directory = folder.getChildFile("Settings.json");
    ASSERT_TRUE(directory.createDirectory());
    EXPECT_FALSE(writeFileAtomically(directory, bytesOf("x")));
    EXPECT_TRUE(directory.isDirectory());

    EXPECT_FALSE(writeFileAtomically(folder.getChildFile("missing/Preset.xml"), bytesOf("x")));
    EXPECT_FALSE(folder.getChildFile("missing").exists());
    EXPECT_EQ(namesIn(folder), juce::StringArray("Settings.json"));
}

TEST_F(AtomicFileTest, SettingsKeepTheirLayout)
{
    ensureDataFolders();
    pluginSettings.uiScaling = 130;
    pluginSettings.saveSettings();
    const auto file = productDir().getChildFile("Settings.json");
    EXPECT_EQ(file.loadFileAsString(), settingsText(130));
    EXPECT_EQ(namesIn(productDir()), juce::StringArray("Presets", "Settings.json"));
}

// A file-size limit makes every write beyond it fail (EFBIG), for root as for anyone.
TEST_F(AtomicFileTest, WriteCutOffByAFileSizeLimitKeepsTheOldFile)
{
    ensureDataFolders();
    const auto settings = productDir().getChildFile("Settings.json");
    pluginSettings.uiScaling = 120;
    pluginSettings.saveSettings();
    const auto preset = presetsDir().getChildFile("Kept.xml");
    ASSERT_TRUE(writeFileAtomically(preset, bytesOf("<old/>")));

    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    small.rlim_cur = 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    pluginSettings.uiScaling = 90;
    pluginSettings.saveSettings();
    const bool presetWritten = writeFileAtomically(preset, patterned(5000));

    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &previous), 0);
    std::signal(SIGXFSZ, SIG_DFL);

    EXPECT_FALSE(presetWritten);
    EXPECT_EQ(settings.loadFileAsString(), settingsText(120));
    EXPECT_EQ(preset.loadFileAsString(), "<old/>");
    EXPECT_EQ(namesIn(productDir()), juce::StringArray("Presets", "Settings.json"));
    EXPECT_EQ(namesIn(presetsDir()), juce::StringArray("Kept.xml"));
    // The value stays as set; the next save that can write brings the file up to date.
    EXPECT_EQ(pluginSettings.uiScaling, 90);
    pluginSettings.saveSettings();
    EXPECT_EQ(settings.loadFileAsString(), settingsText(90));
}

// A real full disk: a 64 KiB tmpfs holding the data folders, filled up before saving.
TEST_F(AtomicFileTest, FullDiskKeepsTheOldFiles)
{
    const auto mountPoint = folder.getChildFile("small-disk");
    ASSERT_TRUE(mountPoint.createDirectory());
    if (mount("tmpfs", mountPoint.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "mounting a tmpfs is not allowed here; the file-size limit test covers failed writes";

    {
        const HomeAt home(mountPoint);
        pluginSettings.uiScaling = 110;
        pluginSettings.saveSettings(); // creates the folders and the file
        const auto settings = juce::File(productFolder()).getChildFile("Settings.json");
        const auto presets = juce::File(productFolder()).getChildFile("Presets");
        const auto preset = presets.getChildFile("Kept.xml");
        ASSERT_EQ(settings.loadFileAsString(), settingsText(110));
        ASSERT_TRUE(writeFileAtomically(preset, patterned(3000)));

        // Fill what is left, a page at a time, until the disk refuses.
        {
            juce::FileOutputStream filler(mountPoint.getChildFile("filler"));
            const auto page = patterned(4096);
            for (int i = 0; i < 64 && filler.getStatus().wasOk(); ++i)
            {
                filler.write(page.getData(), page.getSize());
                filler.flush();
            }
        }

        pluginSettings.uiScaling = 150;
        pluginSettings.saveSettings();
        EXPECT_FALSE(writeFileAtomically(preset, patterned(20000)));
        EXPECT_EQ(settings.loadFileAsString(), settingsText(110));
        EXPECT_EQ(contentOf(preset), patterned(3000));
        EXPECT_EQ(namesIn(juce::File(productFolder())), juce::StringArray("Presets", "Settings.json"));
        EXPECT_EQ(namesIn(presets), juce::StringArray("Kept.xml"));

        // One page free: the write starts, comes up short, and still must not reach the target.
        ASSERT_TRUE(mountPoint.getChildFile("filler").deleteFile());
        struct statvfs disk = {};
        ASSERT_EQ(statvfs(mountPoint.getFullPathName().toRawUTF8(), &disk), 0);
        const auto freeBytes = static_cast<size_t>(disk.f_bavail) * disk.f_bsize;
        ASSERT_GT(freeBytes, 4096u);
        ASSERT_TRUE(writeBytes(mountPoint.getChildFile("filler"), patterned(freeBytes - 4096).getData(),
                               freeBytes - 4096));
        EXPECT_FALSE(writeFileAtomically(preset, patterned(20000)));
        EXPECT_EQ(contentOf(preset), patterned(3000));
        EXPECT_EQ(namesIn(presets), juce::StringArray("Kept.xml"));

        // With room again both saves go through.
        mountPoint.getChildFile("filler").deleteFile();
        pluginSettings.saveSettings();
        EXPECT_EQ(settings.loadFileAsString(), settingsText(150));
        EXPECT_TRUE(writeFileAtomically(preset, patterned(20000)));
        EXPECT_EQ(contentOf(preset), patterned(20000));
    }
    EXPECT_EQ(umount2(mountPoint.getFullPathName().toRawUTF8(), MNT_DETACH), 0);
}
