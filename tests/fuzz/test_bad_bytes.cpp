/*
 * Feeds the processor hand-picked and seeded-random state blocks and preset files, and checks
 * every outcome through TwinProcessors. For each input, isRefusedStateBlock gives the verdict from
 * the bytes alone, then restore or loadPresetFile hands the bytes to the subject, and the
 * fixture's checkOutcome asks the twins whether the rules held. The fixture counts refused and
 * accepted outcomes, so the random sweeps can prove that both branches really ran. SetUp removes
 * the data folders and builds fresh twins from the Concert Hall block, so each test starts from
 * the same valid state. A last test pins down how the settings loader turns "UiScaling" values
 * into an int.
 */
#include "StateRules.h"

#include "processor/DataFolders.h"

#include "../processor/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

// Whatever the bytes, a refused state block or preset file changes nothing: not the parameters, not the
// preset name, not the engines. Accepted ones leave the processor exactly where a twin given the same state
// ends up.

namespace
{
// Reads a shipped preset straight from the folder VALDRITH_PRESETS_DIR names; these bytes seed the
// twins and the mutation sweeps.
juce::MemoryBlock fileBytes(const char* name)
{
    juce::MemoryBlock bytes;
    juce::File(juce::String(VALDRITH_PRESETS_DIR) + "/" + name).loadFileAsData(bytes);
    return bytes;
}

// Takes the UTF-8 bytes without a terminating zero, as a preset file on disk would hold them;
// stateBlockForPresetFile then adds the head and the trailing zero.
juce::MemoryBlock blockOfText(const juce::String& text)
{
    juce::MemoryBlock utf8(text.toRawUTF8(), text.getNumBytesAsUTF8());
    return stateBlockForPresetFile(utf8);
}

// Overwrites bytes 4 to 7, the length field after the 4-byte magic, in little-endian order on any
// host. The block is taken by value, so the caller's block stays intact.
juce::MemoryBlock withLengthField(juce::MemoryBlock block, juce::uint32 length)
{
    const auto le = juce::ByteOrder::swapIfBigEndian(length);
    std::memcpy(static_cast<char*>(block.getData()) + 4, &le, 4);
    return block;
}

// Clamps to the block's size; prefix(good, 8) keeps only the magic and the length field.
juce::MemoryBlock prefix(const juce::MemoryBlock& block, size_t size)
{
    return juce::MemoryBlock(block.getData(), std::min(size, block.getSize()));
}

class BadBytesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        removeDataFolders();
        good = stateBlockForPresetFile(fileBytes("Concert Hall.xml"));
        twins = std::make_unique<TwinProcessors>(good);
    }

    // Hands `block` to the subject and checks the restore rules held.
    void restore(const juce::MemoryBlock& block, const juce::String& label)
    {
        // An empty block is handed over as a null pointer, so the no-data case a host can produce
        // is exercised as well.
        const auto* data = block.getSize() > 0 ? block.getData() : nullptr;
        const int size = static_cast<int>(block.getSize());
        // The verdict is taken before the restore, so it cannot depend on what the subject does
        // with the bytes.
        const bool refused = isRefusedStateBlock(data, size);
        twins->subject().setStateInformation(data, size);
        checkOutcome(refused, data, size, label);
    }

    // Writes `bytes` as a preset file and loads it by name; the twin gets the block the loader should build.
    void loadPresetFile(const juce::MemoryBlock& bytes, const juce::String& label)
    {
        // A fixed name means each load overwrites the previous probe instead of adding files to
        // the presets folder.
        ASSERT_TRUE(writeBytes(presetsDir().getChildFile("Probe.xml"), bytes.getData(), bytes.getSize()));
        // The twin never reads the file; it gets the block computed here, so a loader that builds
        // any other block shows up as a mismatch.
        const auto block = stateBlockForPresetFile(bytes);
        const bool refused = isRefusedStateBlock(block.getData(), static_cast<int>(block.getSize()));
        twins->subject().loadPreset("Probe");
        checkOutcome(refused, block.getData(), static_cast<int>(block.getSize()), label);
    }

    void checkOutcome(bool refused, const void* data, int size, const juce::String& label)
    {
        // Counts per verdict, so the sweeps can demand that both refused and accepted inputs
        // occurred.
        ++(refused ? refusedCount : acceptedCount);
        const auto problem = twins->checkOutcome(refused, data, size);
        EXPECT_TRUE(problem.isEmpty()) << label << ": " << problem;
    }

    juce::MemoryBlock good;
    std::unique_ptr<TwinProcessors> twins;
    int refusedCount = 0;
    int acceptedCount = 0;
};

// Two parameter entries, so accepted texts that include them also move parameter values and not
// only the name.
const char* const validParams = "<PARAM id=\"Dry\" value=\"0.25\"/><PARAM id=\"Wet\" value=\"0.75\"/>";

// Text that the rules refuse, each for its own reason.
const char* const refusedTexts[] = {
    "",
    "not xml at all",
    "<Valdrith>",
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
    "<Valdrith><PARAM id=\"Dry\" value=\"0.25\"/></Valdrith>",
    "<Valdrith><PARAM id=\"Dry\" value=\"0.25\"><PresetName>Nested</PresetName></PARAM></Valdrith>",
    "<Valdrith PresetName=\"Attribute\"><PARAM id=\"Dry\" value=\"0.25\"/></Valdrith>",
    "<Valdrith><PresetName>Unclosed</Valdrith>",
    "<!-- only a comment -->",
    "<Valdrith><![CDATA[<PresetName>In CDATA</PresetName>]]></Valdrith>",
    // An instruction followed by character data inside an element sends the framework's parser into an
    // endless loop; none may appear once the root has begun.
    "<Valdrith><?pi?>text<PresetName>Loop</PresetName></Valdrith>",
    "<Valdrith><PresetName>After</PresetName><?pi?></Valdrith>",
    "<--><?pi?>text<PresetName>Odd root</PresetName></-->",
    // Text that stops inside a character reference: the parser's reference reader would step past the end.
    "<Valdrith><PresetName>x</PresetName>&#x",
    "<Valdrith><PresetName>x</PresetName><P a=\"&#12",
    "<!DOCTYPE Valdrith [<!ENTITY a \"&a;\">]><Valdrith>&a;</Valdrith>",
    "<!DOCTYPE V [<!ENTITY a \"xxxxxxxxxx\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
    "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
    "<Valdrith>&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;</Valdrith>",
};
} // namespace

TEST_F(BadBytesTest, RefusedBlocksChangeNothing)
{
    const auto hello = blockOfText("hello");
    juce::MemoryBlock wrongMagic = good;
    // Changes only the fourth byte of the magic; everything after it is still the good block.
    static_cast<char*>(wrongMagic.getData())[3] = '?';
    juce::MemoryBlock zeroInText = good;
    // Byte 60 lies 52 bytes into the text, past the 8-byte head, so the zero sits inside otherwise
    // valid XML.
    static_cast<char*>(zeroInText.getData())[60] = 0;

    struct Case
    {
        const char* label;
        juce::MemoryBlock block;
    };
    // 0x80000000 and 0xffffffff are negative when read as signed, so they fall under the rule for
    // a length of 0 or below. Length 200, and the block cut in half with its old length, both keep
    // a valid head over text that ends too early.
    std::vector<Case> cases = {
        {"nothing", {}},
        {"one byte", prefix(good, 1)},
        {"head only", prefix(good, 8)},
        {"head and one byte", prefix(good, 9)},
        {"wrong magic", wrongMagic},
        {"length 0", withLengthField(good, 0)},
        {"length with the top bit set", withLengthField(good, 0x80000000u)},
        {"length -1", withLengthField(good, 0xffffffffu)},
        {"length cuts the text before the name", withLengthField(good, 200)},
        {"text cut short, length as before", prefix(good, good.getSize() / 2)},
        {"zero byte in the text", zeroInText},
        {"not xml", hello},
        {"UTF-16 text",
         stateBlockForPresetFile(juce::MemoryBlock(
             juce::String("<Valdrith><PresetName>x</PresetName></Valdrith>").toUTF16().getAddress(), 100))},
    };
    for (const char* text : refusedTexts)
        cases.push_back({text, blockOfText(text)});

    for (const auto& c : cases)
    {
        // The rule function must refuse each case first; otherwise checkOutcome would judge the
        // case against the twin as an accepted block.
        ASSERT_TRUE(isRefusedStateBlock(c.block.getData(), static_cast<int>(c.block.getSize()))) << c.label;
        restore(c.block, c.label);
    }
    // Preset files: the texts above, and bytes that are no text at all.
    std::vector<Case> files = {
        {"empty file", {}},
        {"binary", juce::MemoryBlock("\x00\x01\x02\xff\xfe<", 6)},
        {"preset cut short", prefix(fileBytes("Small Room.xml"), 400)},
        {"preset cut inside its name", prefix(fileBytes("Small Room.xml"), 780)},
    };
    for (const char* text : refusedTexts)
        files.push_back({text, juce::MemoryBlock(text, std::strlen(text))});
    for (const auto& c : files)
    {
        // The verdict applies to the block the loader would build from the file, not to the raw
        // file bytes.
        const auto block = stateBlockForPresetFile(c.block);
        ASSERT_TRUE(isRefusedStateBlock(block.getData(), static_cast<int>(block.getSize()))) << c.label;
        loadPresetFile(c.block, juce::String("preset file: ") + c.label);
    }
    EXPECT_EQ(acceptedCount, 0);

    // The engine comparison is not blind: a restore that reaches only the subject (it clears its engines)
    // shows in the next probe.
    twins->subject().setStateInformation(good.getData(), static_cast<int>(good.getSize()));
    EXPECT_FALSE(twins->renderAndCompare().isEmpty());
}

TEST_F(BadBytesTest, EdgeBlocksThatAreAcceptedMatchTheTwin)
{
    // Each text is accepted despite one oddity: a lower-case name tag, a foreign or upper-case
    // root, markup inside the name, values that are not finite or are out of range, an unknown
    // parameter, an empty name element, an unknown entity, a prolog, a trailing element, a missing
    // last bracket, or two names.
    const juce::String texts[] = {
        juce::String("<Valdrith>") + validParams + "<presetname>Lower Case</presetname></Valdrith>",
        juce::String("<VALDRITH>") + validParams + "<PresetName>Upper Root</PresetName></VALDRITH>",
        juce::String("<Other>") + validParams + "<PresetName>Foreign</PresetName></Other>",
        "<Valdrith><PresetName>A<b>bold</b> &amp; <![CDATA[raw]]></PresetName></Valdrith>",
        "<Valdrith><PARAM id=\"Dry\" value=\"nan\"/><PARAM id=\"Wet\" value=\"1e39\"/>"
        "<PARAM id=\"Stages\" value=\"-7\"/><PARAM id=\"Decay\" value=\"inf\"/><PARAM id=\"Nope\" "
        "value=\"1\"/>"
        "<PresetName>Odd Values</PresetName></Valdrith>",
        "<Valdrith><PARAM id=\"Dry\"/><PARAM value=\"0.5\"/><PARAM/><PresetName/></Valdrith>",
        "<Valdrith><PresetName>Unknown &entity; inside</PresetName></Valdrith>",
        "<?xml version=\"1.0\"?><?style sheet?><!-- c "
        "--><Valdrith><PresetName>Prolog</PresetName></Valdrith>",
        "<Valdrith><PresetName>Trailing</PresetName></Valdrith><Second/>",
        "<Valdrith><PresetName>No last bracket</PresetName></Valdrith",
        "<Valdrith><PresetName>First</PresetName><PresetName>Second</PresetName></Valdrith>",
        "<?xml version=\"1.0\"?>\n\n<Valdrith>\r\n<PresetName>Spaced</PresetName>\r\n</Valdrith>\r\n",
    };
    for (const auto& text : texts)
    {
        const auto block = blockOfText(text);
        ASSERT_FALSE(isRefusedStateBlock(block.getData(), static_cast<int>(block.getSize()))) << text;
        restore(block, text);
    }
    // The subject ends on the last text, so its program name shows that the last restore took
    // effect and that the line breaks between elements did not reach the name.
    EXPECT_EQ(twins->subject().getProgramName(0), "Spaced");
}

TEST_F(BadBytesTest, SeededRandomBytesAndMutatedBlocks)
{
    // A fixed seed makes every round reproducible by its number.
    juce::Random random(20261212);
    const juce::MemoryBlock seeds[] = {good, stateBlockForPresetFile(fileBytes("Shimmer Cloud.xml")),
                                       stateBlockForPresetFile(fileBytes("Frozen Pad.xml"))};
    for (int round = 0; round < 1500; ++round)
    {
        juce::MemoryBlock block;
        // Five kinds rotate with the round: 0 is random bytes, 1 flips a bit, 2 writes a byte that
        // matters to XML, 3 deletes a run of bytes, and 4 inserts a name tag.
        const int kind = round % 5;
        if (kind == 0)
        {
            // Random bytes of random length, sometimes behind a valid head.
            block.setSize(static_cast<size_t>(random.nextInt(600)));
            for (size_t i = 0; i < block.getSize(); ++i)
                block[i] = static_cast<char>(random.nextInt(256));
            // Kind 0 only falls on multiples of 5, so this branch runs every tenth round (0, 10,
            // 20, ...), and random text then gets past the magic check.
            if (round % 2 == 0 && block.getSize() > 8)
                std::memcpy(block.getData(), "VC2!\x10\x00\x00\x00", 8);
        }
        else
        {
            block = seeds[random.nextInt(3)];
            const int edits = 1 + random.nextInt(4);
            for (int e = 0; e < edits && block.getSize() > 0; ++e)
            {
                const auto at = static_cast<size_t>(random.nextInt(static_cast<int>(block.getSize())));
                if (kind == 1)
                    block[at] = static_cast<char>(block[at] ^ (1 << random.nextInt(8)));
                else if (kind == 2)
                    block[at] = "<>/=\"&;! \0\xff"[random.nextInt(12)];
                else if (kind == 3)
                    block.removeSection(at, static_cast<size_t>(1 + random.nextInt(40)));
                else
                    block.insert("<PresetName>", 12, at);
            }
        }
        restore(block, "round " + juce::String(round));
        // Stops at the first failing round, so the report names that round instead of piling up
        // follow-on failures.
        if (HasFailure())
            break;
    }
    // Both kinds must have been exercised for the sweep to mean something.
    EXPECT_GT(refusedCount, 500);
    EXPECT_GT(acceptedCount, 100);
}

TEST_F(BadBytesTest, SeededMutatedPresetFiles)
{
    juce::Random random(7001);
    const auto seed = fileBytes("Warm Chamber.xml");
    for (int round = 0; round < 300; ++round)
    {
        juce::MemoryBlock bytes = seed;
        // Each of the 1 to 3 edits either sets one random byte or truncates at that point, and a
        // truncation narrows where the next edits can land.
        const int edits = 1 + random.nextInt(3);
        for (int e = 0; e < edits && bytes.getSize() > 0; ++e)
        {
            const auto at = static_cast<size_t>(random.nextInt(static_cast<int>(bytes.getSize())));
            if (random.nextBool())
                bytes[at] = static_cast<char>(random.nextInt(256));
            else
                bytes.setSize(at);
        }
        loadPresetFile(bytes, "preset round " + juce::String(round));
        if (HasFailure())
            break;
    }
    // Truncated presets are mostly refused and single-byte edits often survive, so both floors
    // should be reachable in 300 rounds.
    EXPECT_GT(refusedCount, 50);
    EXPECT_GT(acceptedCount, 30);
}

// The settings file's "UiScaling" is truncated to an int; a number with no int value leaves the scale as it
// was, like a missing member, and the file stays as it is.
TEST(SettingsBytesTest, NumbersWithoutAnIntValueChangeNothing)
{
    struct Case
    {
        const char* text;
        int expected;
    };
    // 1e300 and -1e10 have no int value, so the scale stays at 77. 2147483648 parses as an integer
    // and wraps to -2147483648. A string converts with wrap-around: 99999999999 minus 23 times
    // 4294967296 gives 1215752191.
    const Case cases[] = {
        {"{\"UiScaling\": 1e300}", 77},
        {"{\"UiScaling\": -1e10}", 77},
        {"{\"UiScaling\": 2147483648}", -2147483648}, // an integer: the framework's int conversion
        {"{\"UiScaling\": 2147483647.9}", 2147483647},
        {"{\"UiScaling\": -2147483648.5}", -2147483647 - 1},
        {"{\"UiScaling\": 125.99}", 125},
        {"{\"UiScaling\": \"99999999999\"}", 1215752191},
    };
    // Starts from fresh folders, so the settings file's directory exists and no earlier file is
    // left in it.
    removeDataFolders();
    ensureDataFolders();
    const auto file = productDir().getChildFile("Settings.json");
    for (const auto& c : cases)
    {
        ASSERT_TRUE(writeBytes(file, c.text, std::strlen(c.text)));
        // 77 differs from every in-range result in the table, so an unchanged scale can be told
        // apart.
        pluginSettings.uiScaling = 77;
        pluginSettings.loadSettings();
        EXPECT_EQ(pluginSettings.uiScaling, c.expected) << c.text;
        // Loading must leave the file's bytes as written, even when the value is dropped.
        EXPECT_EQ(file.loadFileAsString(), c.text);
    }
    // Puts the shared global back to 100, the value the other fixtures also start from.
    pluginSettings.uiScaling = 100;
}
