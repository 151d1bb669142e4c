/*
 * Checks how the processor saves and restores its state: the byte layout of the saved block, round
 * trips of values and program name, rejection of malformed blocks, acceptance of odd but
 * well-formed ones, out-of-range automation, and loading presets by name. Every test runs on a
 * StateTest fixture that clears the data folders, writes a fixed value into each parameter, names
 * program 0 "Basic Reverb" and prepares at 48 kHz, so each expectation compares against that known
 * starting point. The fixture helpers excite and peakOfSilence are used together: noise is fed in
 * first, then a silent block shows whether the engines still hold sound.
 */
#include "TestSupport.h"

#include "processor/PresetNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Fixed starting values mixed across 0..1, so the vector differs from the uniform fills (0.1, 0.2)
// that tests write in between, and a restore that failed to apply shows as a mismatch.
const float someValues[numParameters] = {0.9f,  0.7f, 0.45f, 0.3f, 0.25f, 0.8f, 0.15f, 0.65f, 0.4f,
                                         0.55f, 0.6f, 0.35f, 0.7f, 0.2f,  1.0f, 0.5f,  0.0f};

class StateTest : public testing::Test
{
protected:
    // removeDataFolders runs before anything else so preset files planted by an earlier test
    // cannot be found by a later loadPreset.
    void SetUp() override
    {
        removeDataFolders();
        processor = std::make_unique<TesselAudioProcessor>();
        for (int i = 0; i < numParameters; ++i)
            setParameter(*processor, i, someValues[i]);
        processor->changeProgramName(0, "Basic Reverb");
        // Preparing after the values and name are set means every block the tests process runs at
        // 48 kHz with the fixture's values already applied.
        processor->prepareToPlay(48000.0, 512);
    }

    // All parameter values by index; tests compare these vectors with ==, so a restore must
    // reproduce each value exactly, not approximately.
    std::vector<float> values() const
    {
        std::vector<float> v;
        for (int i = 0; i < numParameters; ++i)
            v.push_back(processor->getParameterValue(i));
        return v;
    }

    // Feeds noise through the processor so the engines hold sound.
    void excite()
    {
        juce::AudioBuffer<float> buffer(2, 4096);
        // Fixed seed, so every call feeds the same 4096 samples of noise in -0.5..0.5 to both
        // channels.
        juce::Random random(7);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 4096; ++i)
                buffer.setSample(c, i, random.nextFloat() - 0.5f);
        juce::MidiBuffer midi;
        processor->processBlock(buffer, midi);
    }

    // Peak output for a block of silence: 0 exactly when the engines' memory is clear.
    float peakOfSilence()
    {
        juce::AudioBuffer<float> buffer(2, 1024);
        // The input is silent, so any nonzero sample in the output can only come from what the
        // engines still hold.
        buffer.clear();
        juce::MidiBuffer midi;
        processor->processBlock(buffer, midi);
        return buffer.getMagnitude(0, 1024);
    }

    std::unique_ptr<TesselAudioProcessor> processor;
};

// Wraps hand-written XML in the binary form copyXmlToBinary produces, letting tests hand
// setStateInformation content the processor would not write itself; the parse result is
// dereferenced, so every caller passes well-formed text.
juce::MemoryBlock blockFromText(const juce::String& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(*juce::parseXML(xml), block);
    return block;
}
} // namespace

TEST_F(StateTest, ByteLayoutOfTheStateBlock)
{
    const auto block = stateOf(*processor);
    const auto* bytes = static_cast<const unsigned char*>(block.getData());
    // The block needs at least the 4-byte magic, the 4-byte length and one trailing byte before
    // any text can be present.
    ASSERT_GT(block.getSize(), 9u);
    EXPECT_EQ(std::memcmp(bytes, "VC2!", 4), 0);
    // The length field counts only the XML text: total size minus 4 magic bytes, 4 length bytes
    // and the trailing zero, so a 1000-byte block carries 991 bytes of text.
    const juce::uint32 length = juce::ByteOrder::littleEndianInt(bytes + 4);
    EXPECT_EQ(length, block.getSize() - 9);
    EXPECT_EQ(bytes[block.getSize() - 1], 0);

    const juce::String text =
        juce::String::fromUTF8(reinterpret_cast<const char*>(bytes + 8), static_cast<int>(length));
    // The exact prefix and suffix pin the declaration, the single space before the root, the root
    // tag, and that PresetName closes the document.
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Valdrith>")) << text;
    EXPECT_TRUE(text.endsWith("<PresetName>Basic Reverb</PresetName></Valdrith>")) << text;
    // The text must hold no carriage returns or line feeds, so the whole document is a single
    // line.
    EXPECT_FALSE(text.containsAnyOf("\r\n"));
    const auto xml = juce::parseXML(text);
    ASSERT_NE(xml, nullptr);
    // One PARAM child per parameter, each carrying both id and value.
    int params = 0;
    for (auto* child : xml->getChildWithTagNameIterator("PARAM"))
    {
        ++params;
        EXPECT_TRUE(child->hasAttribute("id") && child->hasAttribute("value"));
    }
    EXPECT_EQ(params, numParameters);
    EXPECT_EQ(xml->getChildElement(xml->getNumChildElements() - 1)->getTagName(), "PresetName");
}

TEST_F(StateTest, RoundTripRestoresValuesAndNameAndClearsTheEngines)
{
    const auto saved = stateOf(*processor);
    const auto savedValues = values();
    for (int i = 0; i < numParameters; ++i)
        setParameter(*processor, i, 0.1f);
    processor->changeProgramName(0, "Other");
    // Exciting the engines and asserting a tail exists first means the zero peak after the restore
    // proves the restore cleared them, not that they were empty all along.
    excite();
    ASSERT_GT(peakOfSilence(), 0.0f);

    processor->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    EXPECT_EQ(values(), savedValues);
    EXPECT_EQ(processor->getProgramName(0), "Basic Reverb");
    EXPECT_EQ(peakOfSilence(), 0.0f);
    // After a restore both engines must agree on decay.
    EXPECT_EQ(processor->engines[0].decay, processor->engines[1].decay);
    // Saving again must give the same bytes, so nothing from the 0.1 values or the "Other" name
    // survives the restore.
    EXPECT_EQ(stateOf(*processor), saved);
}

TEST_F(StateTest, SpecialCharactersInTheNameSurvive)
{
    // Characters that must be escaped in XML text, plus a non-ASCII UTF-8 sequence, all of which
    // must survive the save/restore round trip.
    const auto name = juce::String::fromUTF8("A <b> & \"c\" \xc3\xa9");
    processor->changeProgramName(0, name);
    const auto saved = stateOf(*processor);
    processor->changeProgramName(0, "x");
    processor->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    EXPECT_EQ(processor->getProgramName(0), name);
}

TEST_F(StateTest, BadBlocksChangeNothing)
{
    const auto good = stateOf(*processor);
    // Copy of the good block with the length field overwritten; swapIfBigEndian puts the bytes in
    // little-endian order on any host.
    auto withLength = [&](juce::int32 length)
    {
        juce::MemoryBlock b = good;
        const auto le = juce::ByteOrder::swapIfBigEndian(static_cast<juce::uint32>(length));
        std::memcpy(static_cast<char*>(b.getData()) + 4, &le, 4);
        return b;
    };
    juce::MemoryBlock wrongMagic = good;
    static_cast<char*>(wrongMagic.getData())[0] = 'X';
    // 300 bytes from a fixed seed, so the random case is the same on every run.
    juce::MemoryBlock random(300);
    juce::Random r(3);
    for (size_t i = 0; i < random.getSize(); ++i)
        random[i] = static_cast<char>(r.nextInt(256));

    // In order: header only, magic only, wrong magic, zero length, negative length, random bytes,
    // and two well-formed documents that have no PresetName element (the second has a differently
    // named element instead).
    const juce::MemoryBlock cases[] = {
        juce::MemoryBlock(good.getData(), 8),
        juce::MemoryBlock(good.getData(), 4),
        wrongMagic,
        withLength(0),
        withLength(-5),
        random,
        blockFromText("<Valdrith><PARAM id=\"Dry\" value=\"0.1\"/></Valdrith>"),
        blockFromText("<Valdrith><PARAM id=\"Dry\" value=\"0.1\"/><Name>x</Name></Valdrith>"),
    };
    const auto before = values();
    excite();
    // Every case must leave both the values and the program name as they were.
    for (const auto& block : cases)
    {
        processor->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
        EXPECT_EQ(values(), before);
        EXPECT_EQ(processor->getProgramName(0), "Basic Reverb");
    }
    // A null pointer with size zero is refused too; the peak check below confirms that no refused
    // block cleared the engines.
    processor->setStateInformation(nullptr, 0);
    // Nothing asked for a clear: the tail is still sounding.
    EXPECT_GT(peakOfSilence(), 0.0f);
}

TEST_F(StateTest, ForeignRootChangesOnlyTheNameAndClears)
{
    const auto before = values();
    excite();
    // The root is not Valdrith: the PARAM is ignored, yet the PresetName is still taken and the
    // engines are cleared.
    const auto block =
        blockFromText("<Other><PARAM id=\"Dry\" value=\"0.1\"/><PresetName>Foreign</PresetName></Other>");
    processor->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    EXPECT_EQ(values(), before);
    EXPECT_EQ(processor->getProgramName(0), "Foreign");
    EXPECT_EQ(peakOfSilence(), 0.0f);
}

// Blocks that follow the rules but whose contents would once have lingered in later saves: a second
// PresetName, a lower-case root tag, a stored "nan".
TEST_F(StateTest, OddButAcceptedBlocksLeaveCleanLaterSaves)
{
    const auto twoNames =
        blockFromText("<Valdrith><PARAM id=\"Dry\" "
                      "value=\"0.5\"/><PresetName>First</PresetName><PresetName>Second</PresetName>"
                      "</Valdrith>");
    processor->setStateInformation(twoNames.getData(), static_cast<int>(twoNames.getSize()));
    // With two PresetName elements the first wins.
    EXPECT_EQ(processor->getProgramName(0), "First");
    processor->changeProgramName(0, "Renamed");
    auto again = stateOf(*processor);
    processor->changeProgramName(0, "Other");
    // The later save must carry only the current name, so restoring it gives "Renamed" rather than
    // either stored name.
    processor->setStateInformation(again.getData(), static_cast<int>(again.getSize()));
    EXPECT_EQ(processor->getProgramName(0), "Renamed");

    const auto lowerCase =
        blockFromText("<valdrith><PARAM id=\"Dry\" value=\"0.25\"/><PresetName>x</PresetName></valdrith>");
    processor->setStateInformation(lowerCase.getData(), static_cast<int>(lowerCase.getSize()));
    EXPECT_FLOAT_EQ(processor->getParameterValue(0), 0.25f);
    // The next save writes the root with its proper capitalisation again.
    EXPECT_TRUE(presetTextOf(stateOf(*processor)).toString().contains("<Valdrith>"));

    const auto notANumber =
        blockFromText("<Valdrith><PARAM id=\"Wet\" value=\"nan\"/><PresetName>n</PresetName></Valdrith>");
    processor->setStateInformation(notANumber.getData(), static_cast<int>(notANumber.getSize()));
    EXPECT_FALSE(std::isnan(processor->getParameterValue(1)));
    excite();
    EXPECT_FALSE(std::isnan(peakOfSilence()));
}

// Hosts may send automation outside 0..1 unclamped; the engines only ever see 0..1.
TEST_F(StateTest, OutOfRangeAutomationKeepsTheOutputFinite)
{
    for (const float value :
         {1.5f, -0.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        // Each out-of-range value is pushed into the same four parameters before noise is
        // processed and a silent block is measured.
        for (const int index : {1, 12, 13, 15})
            processor->getParameters()[index]->setValueNotifyingHost(value);
        excite();
        const float peak = peakOfSilence();
        EXPECT_TRUE(std::isfinite(peak)) << value;
        EXPECT_TRUE(std::isfinite(processor->getTailLengthSeconds()) || processor->getTailLengthSeconds() > 0)
            << value;
    }
}

TEST_F(StateTest, EmptyPresetNameIsTakenOver)
{
    // An empty PresetName element is accepted and leaves the program name empty.
    const auto block = blockFromText("<Valdrith><PresetName/></Valdrith>");
    processor->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    EXPECT_EQ(processor->getProgramName(0), "");
}

TEST_F(StateTest, PresetFilesLoadByNameAndCarryTheirOwnName)
{
    const auto saved = stateOf(*processor);
    const auto savedValues = values();
    const auto text = presetTextOf(saved);
    ASSERT_TRUE(
        presetsDir().getChildFile("Renamed On Disk.xml").replaceWithData(text.getData(), text.getSize()));
    ASSERT_TRUE(presetsDir().getChildFile("Empty.xml").create());
    ASSERT_TRUE(presetsDir().getChildFile("Other.txt").replaceWithData(text.getData(), text.getSize()));

    for (int i = 0; i < numParameters; ++i)
        setParameter(*processor, i, 0.2f);
    processor->changeProgramName(0, "Before");
    const auto changed = values();

    // No such file, an empty file, a file with another extension, and names given with an
    // extension must all load nothing.
    for (const char* missing : {"Missing", "Empty", "Other", "Other.txt", "Renamed On Disk.xml"})
    {
        processor->loadPreset(missing);
        EXPECT_EQ(processor->getProgramName(0), "Before") << missing;
        EXPECT_EQ(values(), changed) << missing;
    }

    // Loading by the base name without ".xml" works, and the name comes from the file's contents,
    // not from the file name.
    processor->loadPreset("Renamed On Disk");
    EXPECT_EQ(processor->getProgramName(0), "Basic Reverb");
    EXPECT_EQ(values(), savedValues);
    EXPECT_EQ(stateOf(*processor), saved);
}

TEST_F(StateTest, RefusedPresetNamesLoadNothing)
{
    const auto text = presetTextOf(stateOf(*processor));
    // The same valid preset text is written under every path a refused name could reach, so any
    // missing check shows up as a load.
    auto plant = [&](const juce::File& file) { file.replaceWithData(text.getData(), text.getSize()); };
    // Files a refused name would reach, so a missing check shows as a load.
    plant(productDir().getChildFile("Settings.xml"));
    plant(productDir().getChildFile("Presets.xml"));
    plant(presetsDir().getChildFile("a:b.xml"));
    plant(presetsDir().getChildFile("what?.xml"));
    plant(presetsDir().getChildFile("tab\there.xml"));
    plant(presetsDir().getChildFile("a\\b.xml"));
    plant(presetsDir().getChildFile(".xml"));
    plant(presetsDir().getChildFile("..xml"));
    plant(presetsDir().getChildFile("...xml"));
    plant(presetsDir().getChildFile("....xml"));
    // Device names planted in several letter cases and with trailing spaces or extra dots, each
    // with ".xml" appended.
    for (const char* device : {"con", "Nul.backup", "LPT1 ", "COM9", "aux.", "PRN .x"})
        plant(presetsDir().getChildFile(juce::String(device) + ".xml"));

    processor->changeProgramName(0, "Before");
    // Among them Windows device names in any letter case: alone, with trailing spaces, or before a dot and
    // more.
    const char* refused[] = {"",     "../Settings", "..",    ".",    "a:b",   "what?",      "tab\there",
                             "a\\b", "sub/x",       "x|y",   "<x>",  "\"q\"", "star*",      "del\x7f",
                             "con",  "CON",         "Prn",   "aux.", "NUL",   "Nul.backup", "nul.tar.gz",
                             "COM1", "com9",        "LPT1 ", "lpt5", "LpT9",  "PRN .x",     "/etc/passwd"};
    for (const char* name : refused)
    {
        EXPECT_FALSE(isValidPresetName(name)) << name;
        processor->loadPreset(name);
        EXPECT_EQ(processor->getProgramName(0), "Before") << name;
    }
    // Near misses that must be accepted: a device name with a digit out of range, extra letters, a
    // leading space, a prefix, or an inner space.
    for (const char* name : {"Basic Reverb", "a.b", "...", "\xc3\x89t\xc3\xa9 2", "Hall (long) #2", "Console",
                             "Null Space", "COM10", "LPT", "AUXX", "x.con", " con", "con_", "Com 1"})
        EXPECT_TRUE(isValidPresetName(juce::String::fromUTF8(name))) << name;
    // "..." is a valid name, and its file "....xml" was planted above, so this load succeeds and
    // takes that file's name.
    processor->loadPreset("...");
    EXPECT_EQ(processor->getProgramName(0), "Basic Reverb");
}
