// Valdrith as a VST3 host sees it: the built bundle loaded through JUCE's own VST3 hosting.
#include "HostTestEnvironment.h"
#include "PluginHost.h"

// Set before the include so that only the VST3 SDK declarations (factory interfaces, FUID) come
// in, for the factory test below.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace
{

using hosttest::paths;

constexpr int numParameters = 17;
// Index i names the same parameter in both arrays, in the order the plug-in publishes them; tests
// use the indices directly (0 Dry, 1 Wet, 2 Decay, 14 Stereo).
const std::array<const char*, numParameters> identifiers = {
    "Dry",     "Wet",  "Decay", "Diffuse", "EarlySize", "LateSize", "LowCut",   "HighCut", "Modulate",
    "ModRate", "Lows", "Highs", "Stages",  "Shimmer",   "Stereo",   "Saturate", "Freeze"};
const std::array<const char*, numParameters> names = {
    "Dry",      "Wet",  "Decay", "Diffuse", "Early Size", "Late Size", "Low Cut",  "High Cut", "Modulate",
    "Mod Rate", "Lows", "Highs", "Stages",  "Shimmer",    "Stereo",    "Saturate", "Freeze"};

// One format object for the whole process, built on first use; a function-local static is
// initialised only once.
juce::VST3PluginFormat& format()
{
    static juce::VST3PluginFormat instance;
    return instance;
}

// On failure the loader's error becomes a non-fatal expectation and nullptr is returned, so every
// caller still asserts before using the plug-in.
std::unique_ptr<juce::AudioPluginInstance> loadValdrith(double sampleRate = 48000, int blockSize = 512)
{
    juce::String error;
    auto plugin = hostkit::loadPlugin(format(), paths().bundle, sampleRate, blockSize, error);
    EXPECT_NE(plugin, nullptr) << error;
    return plugin;
}

// Finds a parameter by its identifier, not by position; a missing one throws, and the test
// framework reports that as a failure of the running test.
juce::AudioProcessorParameter& parameter(juce::AudioPluginInstance& plugin, int index)
{
    auto* found = hostkit::findParameter(plugin, identifiers[(size_t)index]);
    if (found == nullptr)
        throw std::runtime_error(std::string("no parameter ") + identifiers[(size_t)index]);
    return *found;
}

juce::File basicReverbFile()
{
    return hostkit::presetsFolder().getChildFile("Basic Reverb.xml");
}

// Parameter values by identifier from the XML of a preset file or state block.
std::map<juce::String, float> parameterValuesIn(const juce::XmlElement& root)
{
    // A repeated id keeps the last value; a PARAM without a value attribute reads as 0.
    std::map<juce::String, float> values;
    for (auto* param : root.getChildWithTagNameIterator("PARAM"))
        values[param->getStringAttribute("id")] = (float)param->getDoubleAttribute("value");
    return values;
}

TEST(Vst3Plugin, DescriptionNamesTheEffect)
{
    juce::PluginDescription description;
    juce::String error;
    // The description comes from the bundle itself, so the checks below cover what a host shows in
    // its plug-in list.
    ASSERT_TRUE(hostkit::describePlugin(format(), paths().bundle, description, error)) << error;
    EXPECT_EQ(description.name, "Valdrith");
    EXPECT_EQ(description.manufacturerName, "Tollbrook");
    EXPECT_EQ(description.version, "1.2.0");
    EXPECT_EQ(description.category, "Fx|Reverb");
    EXPECT_TRUE(description.category.contains("Reverb"));
    EXPECT_EQ(description.pluginFormatName, "VST3");
    EXPECT_FALSE(description.isInstrument);
    EXPECT_EQ(description.numInputChannels, 2);
    EXPECT_EQ(description.numOutputChannels, 2);
}

// The class identifiers are what hosts store in projects: they must never change.
TEST(Vst3Plugin, FactoryPublishesFixedClassIdentifiers)
{
    const auto binary = hostkit::moduleBinaryOf(paths().bundle);
    juce::DynamicLibrary library;
    ASSERT_TRUE(library.open(binary.getFullPathName())) << binary.getFullPathName();
#if JUCE_LINUX || JUCE_BSD
    using EntryFunction = bool (*)(void*);
    using ExitFunction = bool (*)();
    // On Linux and BSD a VST3 module must get ModuleEntry with its library handle before its
    // factory is used, and ModuleExit at the end.
    auto moduleEntry = (EntryFunction)library.getFunction("ModuleEntry");
    auto moduleExit = (ExitFunction)library.getFunction("ModuleExit");
    ASSERT_NE(moduleEntry, nullptr);
    ASSERT_NE(moduleExit, nullptr);
    ASSERT_TRUE(moduleEntry(library.getNativeHandle()));
#endif
    using FactoryFunction = Steinberg::IPluginFactory*(PLUGIN_API*)();
    // GetPluginFactory is the export every VST3 module provides; it is looked up by name in the
    // loaded binary.
    auto getFactory = (FactoryFunction)library.getFunction("GetPluginFactory");
    ASSERT_NE(getFactory, nullptr);
    auto* factory = getFactory();
    ASSERT_NE(factory, nullptr);

    Steinberg::PFactoryInfo factoryInfo{};
    ASSERT_EQ(factory->getFactoryInfo(&factoryInfo), Steinberg::kResultOk);
    EXPECT_STREQ(factoryInfo.vendor, "Tollbrook");
    EXPECT_STREQ(factoryInfo.url, "https://tollbrook.example");

    Steinberg::IPluginFactory2* factory2 = nullptr;
    // IPluginFactory2 is needed for getClassInfo2, which carries sub-categories and version; the
    // reference it adds is released at the end.
    factory->queryInterface(Steinberg::IPluginFactory2::iid, reinterpret_cast<void**>(&factory2));
    ASSERT_NE(factory2, nullptr);

    struct Expected
    {
        const char* category;
        std::array<Steinberg::uint32, 4> longs;
    };
    // Each expected class id is given as its four 32-bit words, in the order FUID's getLong1 to
    // getLong4 return them.
    const std::array<Expected, 2> expected{{
        {"Audio Module Class",
         {0xABCDEF01u, 0x9182FAEBu, 0x546C626Bu /* 'Tlbk' */, 0x566C6472u /* 'Vldr' */}},
        {"Component Controller Class", {0xABCDEF01u, 0x1234ABCDu, 0x546C626Bu, 0x566C6472u}},
    }};
    // Counts matches per category, so a class missing from the factory leaves 0 and a repeated one
    // gives 2; classes of any other category are skipped.
    std::map<std::string, int> seen;
    for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
    {
        Steinberg::PClassInfo2 info{};
        ASSERT_EQ(factory2->getClassInfo2(i, &info), Steinberg::kResultOk);
        // The 16-byte id from the class info becomes an FUID so it can be compared word by word.
        const auto uid = Steinberg::FUID::fromTUID(info.cid);
        for (const auto& e : expected)
        {
            if (std::string(info.category) != e.category)
                continue;
            ++seen[e.category];
            char text[64] = {};
            // The text form is only used for the trace message.
            uid.toString(text);
            SCOPED_TRACE(std::string(e.category) + " " + text);
            EXPECT_EQ(uid.getLong1(), e.longs[0]);
            EXPECT_EQ(uid.getLong2(), e.longs[1]);
            EXPECT_EQ(uid.getLong3(), e.longs[2]);
            EXPECT_EQ(uid.getLong4(), e.longs[3]);
            EXPECT_STREQ(info.name, "Valdrith");
            EXPECT_STREQ(info.vendor, "Tollbrook");
            EXPECT_STREQ(info.version, "1.2.0");
            EXPECT_STREQ(info.subCategories, "Fx|Reverb");
        }
    }
    EXPECT_EQ(seen["Audio Module Class"], 1);
    EXPECT_EQ(seen["Component Controller Class"], 1);

    // Both references are released before ModuleExit, so the module is not left with open objects
    // when it is shut down.
    factory2->release();
    factory->release();
#if JUCE_LINUX || JUCE_BSD
    moduleExit();
#endif
}

TEST(Vst3Plugin, PublishesSeventeenParametersInOrderThenBypass)
{
    auto plugin = loadValdrith();
    ASSERT_NE(plugin, nullptr);
    const auto& parameters = plugin->getParameters();
    // Seventeen parameters plus the framework's bypass, which must sit last, at index 17.
    ASSERT_EQ(parameters.size(), numParameters + 1);
    for (int i = 0; i < numParameters; ++i)
    {
        SCOPED_TRACE(identifiers[(size_t)i]);
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameters[i]);
        ASSERT_NE(hosted, nullptr);
        // A length of 100 leaves the names untruncated.
        EXPECT_EQ(hosted->getName(100), names[(size_t)i]);
        // Host automation and saved projects refer to the identifier the client derives from the string id.
        EXPECT_EQ(hosted->getParameterID(), hostkit::vst3ParameterIdFor(identifiers[(size_t)i]));
        EXPECT_TRUE(hosted->isAutomatable());
    }
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE(bypass, nullptr);
    EXPECT_EQ(bypass, parameters[numParameters]);
    EXPECT_EQ(bypass->getName(100), "Bypass");
}

TEST(Vst3Plugin, ValueTextsReachTheHost)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    // Mostly ends and midpoints of each range; Stereo at 0.5 and 0.5001 shows that 0.5 still reads
    // Disabled and anything above it Enabled.
    const Case cases[] = {
        {"Dry", 0.0f, "Muted"},       {"Dry", 0.5f, "-15.0 dB"},    {"Wet", 1.0f, "0.0 dB"},
        {"Decay", 0.0f, "50 ms"},     {"Decay", 0.25f, "327 ms"},   {"Decay", 0.5f, "1.89 sec"},
        {"Decay", 0.75f, "10.7 sec"}, {"Decay", 1.0f, "60.0 sec"},  {"Diffuse", 0.5f, "50%"},
        {"EarlySize", 0.0f, "0%"},    {"LateSize", 1.0f, "100%"},   {"LowCut", 0.0f, "20 Hz"},
        {"LowCut", 1.0f, "2000 Hz"},  {"HighCut", 0.0f, "200 Hz"},  {"HighCut", 1.0f, "16000 Hz"},
        {"Modulate", 0.5f, "50%"},    {"ModRate", 1.0f, "200%"},    {"Lows", 0.0f, "-10.0 dB"},
        {"Highs", 0.5f, "-5.0 dB"},   {"Stages", 0.0f, "1"},        {"Stages", 0.5f, "6"},
        {"Stages", 1.0f, "12"},       {"Shimmer", 0.0f, "Off"},     {"Shimmer", 0.25f, "Up"},
        {"Shimmer", 1.0f, "+ U/D"},   {"Stereo", 0.5f, "Disabled"}, {"Stereo", 0.5001f, "Enabled"},
        {"Saturate", 0.5f, "Soft"},   {"Saturate", 1.0f, "Hard"},   {"Freeze", 0.5f, "Disabled"},
        {"Freeze", 1.0f, "Enabled"},
    };
    auto plugin = loadValdrith();
    ASSERT_NE(plugin, nullptr);
    for (const auto& c : cases)
    {
        auto* p = hostkit::findParameter(*plugin, c.id);
        ASSERT_NE(p, nullptr) << c.id;
        // getText formats the given normalized value without changing the parameter.
        EXPECT_EQ(p->getText(c.value, 1024), c.text) << c.id << " at " << c.value;
    }
    // The current value's text follows a host change.
    auto& decay = parameter(*plugin, 2);
    hostkit::setParameter(decay, 0.5f);
    EXPECT_EQ(decay.getCurrentValueAsText(), "1.89 sec");
}

TEST(Vst3Plugin, AcceptsMonoOrStereoInputWithStereoOutputOnly)
{
    auto plugin = loadValdrith();
    ASSERT_NE(plugin, nullptr);
    EXPECT_TRUE(hostkit::setInputChannels(*plugin, 1));
    EXPECT_TRUE(hostkit::setInputChannels(*plugin, 2));

    juce::AudioProcessor::BusesLayout monoOut;
    monoOut.inputBuses.add(juce::AudioChannelSet::mono());
    monoOut.outputBuses.add(juce::AudioChannelSet::mono());
    // Mono in and mono out must be refused: the output stays stereo whatever the input.
    EXPECT_FALSE(plugin->checkBusesLayoutSupported(monoOut));
}

// Preset "Basic Reverb" is read from the (temporary) application-data folder when the plug-in is created.
TEST(Vst3Plugin, StartsOnBasicReverbFromTheDataFolder)
{
    const auto presetFile = basicReverbFile();
    ASSERT_TRUE(presetFile.existsAsFile()) << presetFile.getFullPathName();
    // The expected values come from the preset file itself, and there must be one for each of the
    // 17 parameters.
    const auto xml = juce::parseXML(presetFile);
    ASSERT_NE(xml, nullptr);
    const auto expected = parameterValuesIn(*xml);
    ASSERT_EQ(expected.size(), (size_t)numParameters);

    auto plugin = loadValdrith();
    ASSERT_NE(plugin, nullptr);
    // The plug-in shows a single program whose name is the current preset's.
    EXPECT_EQ(hostkit::programCount(*plugin), 1);
    EXPECT_EQ(hostkit::programName(*plugin), "Basic Reverb");
    for (int i = 0; i < numParameters; ++i)
        EXPECT_NEAR(parameter(*plugin, i).getValue(), expected.at(identifiers[(size_t)i]), 1e-6)
            << identifiers[(size_t)i];
    EXPECT_GT(parameter(*plugin, 1).getValue(), 0.0f) << "Basic Reverb must not mute the reverb";

    // The plug-in keeps its data in the folder the environment names, not in the user's own.
    EXPECT_TRUE(
        paths().dataRoot.getChildFile("home/.config/Tollbrook/Valdrith/Settings.json").existsAsFile());
}

TEST(Vst3Plugin, StartsMutedAndUnnamedWithoutThePresetFile)
{
    const auto presetFile = basicReverbFile();
    const auto aside = presetFile.getSiblingFile("Basic Reverb.moved");
    // The preset is moved aside only while the plug-in is created and put back before the nullptr
    // check, so a failed load cannot leave it missing for later tests.
    ASSERT_TRUE(presetFile.moveFileTo(aside));
    auto plugin = loadValdrith();
    ASSERT_TRUE(aside.moveFileTo(presetFile));
    ASSERT_NE(plugin, nullptr);

    EXPECT_EQ(hostkit::programCount(*plugin), 1);
    // Without the preset every parameter is 0 and the program name is five dashes.
    EXPECT_EQ(hostkit::programName(*plugin), "-----");
    for (int i = 0; i < numParameters; ++i)
        EXPECT_EQ(parameter(*plugin, i).getValue(), 0.0f) << identifiers[(size_t)i];
}

TEST(Vst3Plugin, StateRoundTripsThroughTheVst3Interface)
{
    auto plugin = loadValdrith();
    ASSERT_NE(plugin, nullptr);
    std::array<float, numParameters> values{};
    for (int i = 0; i < numParameters; ++i)
    {
        // Runs from 0.05 for Dry to 0.85 for Freeze: all distinct, so a swapped pair would show.
        values[(size_t)i] = 0.05f + 0.05f * (float)i; // on the parameters' 0.0001 grid
        hostkit::setParameter(parameter(*plugin, i), values[(size_t)i]);
    }
    // What a host writes into its project.
    juce::MemoryBlock saved;
    plugin->getStateInformation(saved);

    // The component's own block: head, XML ending with the preset name, zero byte.
    const auto block = hostkit::componentStateOf(*plugin);
    // More than 9 bytes means at least one byte of text.
    ASSERT_GT(block.getSize(), 9u);
    const auto* bytes = static_cast<const char*>(block.getData());
    EXPECT_EQ(std::string(bytes, 4), "VC2!");
    juce::uint32 length = 0;
    std::memcpy(&length, bytes + 4, 4);
    EXPECT_EQ(juce::ByteOrder::swapIfBigEndian(length), block.getSize() - 9);
    EXPECT_EQ(bytes[block.getSize() - 1], 0);
    // The text runs from offset 8 up to, but not including, the final zero byte.
    const juce::String text(juce::CharPointer_UTF8(bytes + 8),
                            juce::CharPointer_UTF8(bytes + block.getSize() - 1));
    EXPECT_TRUE(text.endsWith("<PresetName>Basic Reverb</PresetName></Valdrith>")) << text;

    // Something else in between: other values and another preset name.
    auto other = juce::parseXML(text);
    ASSERT_NE(other, nullptr);
    // Every PARAM gets 0.3, and the preset name gets characters that XML has to escape, so the
    // round trip checks escaping too.
    for (auto* param : other->getChildWithTagNameIterator("PARAM"))
        param->setAttribute("value", 0.3);
    other->getChildByName("PresetName")->deleteAllChildElements();
    other->getChildByName("PresetName")->addTextElement("Hall & <Plate>");
    juce::MemoryBlock otherBlock;
    // The block is built with copyXmlToBinary, so the plug-in must accept the same layout it
    // writes.
    juce::AudioProcessor::copyXmlToBinary(*other, otherBlock);
    hostkit::restoreComponentState(*plugin, otherBlock);
    EXPECT_EQ(hostkit::programName(*plugin), "Hall & <Plate>");
    for (int i = 0; i < numParameters; ++i)
        EXPECT_NEAR(parameter(*plugin, i).getValue(), 0.3f, 1e-6) << identifiers[(size_t)i];

    // Restoring the saved project brings everything back.
    plugin->setStateInformation(saved.getData(), (int)saved.getSize());
    EXPECT_EQ(hostkit::programName(*plugin), "Basic Reverb");
    for (int i = 0; i < numParameters; ++i)
        EXPECT_NEAR(parameter(*plugin, i).getValue(), values[(size_t)i], 1e-6) << identifiers[(size_t)i];

    // And into a fresh instance, as when a project is reopened.
    auto reopened = loadValdrith();
    ASSERT_NE(reopened, nullptr);
    // Dry is changed first, so the restore must overwrite a changed value rather than leave a
    // default that happens to match.
    hostkit::setParameter(parameter(*reopened, 0), 0.9f);
    reopened->setStateInformation(saved.getData(), (int)saved.getSize());
    EXPECT_EQ(hostkit::programName(*reopened), "Basic Reverb");
    for (int i = 0; i < numParameters; ++i)
        EXPECT_NEAR(parameter(*reopened, i).getValue(), values[(size_t)i], 1e-6) << identifiers[(size_t)i];
}

TEST(Vst3Plugin, HostPresetLoadingRefusesNamesOutsideThePresetsFolder)
{
    auto plugin = loadValdrith();
    ASSERT_NE(plugin, nullptr);
    juce::String error;
    // Empty and dot names, both path separators, a drive colon, a control character and device
    // names reserved on Windows must all be refused before any file is looked up.
    for (const char* name :
         {"", ".", "..", "../Basic Reverb", "a/b", "a\\b", "x:y", "tab\there", "CON", "nul.x"})
    {
        EXPECT_FALSE(hostkit::loadPreset(*plugin, name, error)) << name;
        EXPECT_TRUE(error.contains("invalid preset name")) << error;
    }
    EXPECT_FALSE(hostkit::loadPreset(*plugin, "No Such Preset", error));
    EXPECT_TRUE(error.contains("no preset named")) << error;
    // Every refused or failed load leaves the current preset as it was.
    EXPECT_EQ(hostkit::programName(*plugin), "Basic Reverb");
}

// The framework's "Bypass" as a host switches it: the input passes unchanged, a mono input to both sides, and
// the reverb takes over again once it is off.
TEST(Vst3Plugin, BypassPassesTheInputThroughAndProcessingResumes)
{
    for (int inputChannels : {1, 2})
    {
        SCOPED_TRACE(inputChannels == 1 ? "mono in" : "stereo in");
        auto plugin = loadValdrith(48000, 512);
        ASSERT_NE(plugin, nullptr);
        ASSERT_TRUE(hostkit::setInputChannels(*plugin, inputChannels));
        // The layout is set before preparing, so processing uses the chosen input width.
        plugin->prepareToPlay(48000, 512);
        auto* bypass = plugin->getBypassParameter();
        ASSERT_NE(bypass, nullptr);

        // Different noise on each input channel, so that a swapped or a stale side shows.
        const int length = 5000;
        juce::AudioBuffer<float> input(inputChannels, length);
        juce::Random random(99);
        for (int c = 0; c < inputChannels; ++c)
            for (int i = 0; i < length; ++i)
                input.setSample(c, i, random.nextFloat() - 0.5f);

        // Running unbypassed first leaves a reverb tail, so a bypass that lets old reverb through
        // would show.
        hostkit::render(*plugin, input, 512, 0); // a tail is running when the bypass comes on
        hostkit::setParameter(*bypass, 1.0f);
        // Blocks of 300 do not divide 5000, so a short last block is checked too.
        const auto bypassed = hostkit::render(*plugin, input, 300, 0);
        for (int c = 0; c < 2; ++c)
        {
            int differing = 0;
            for (int i = 0; i < length; ++i)
                differing += bypassed.getSample(c, i) != input.getSample(std::min(c, inputChannels - 1), i);
            EXPECT_EQ(differing, 0) << "output channel " << c;
        }

        hostkit::setParameter(*bypass, 0.0f);
        // With the bypass off, each side must again differ from the input by more than 1e-3 in
        // summed squared difference.
        const auto resumed = hostkit::render(*plugin, input, 512, 0);
        bool finite = true;
        double change[2] = {0, 0};
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
            {
                const float s = resumed.getSample(c, i);
                finite = finite && std::isfinite(s);
                const double d = s - input.getSample(std::min(c, inputChannels - 1), i);
                change[c] += d * d;
            }
        EXPECT_TRUE(finite);
        EXPECT_GT(change[0], 1e-3) << "the reverb does not process the left side again";
        EXPECT_GT(change[1], 1e-3) << "the reverb does not process the right side again";
        plugin->releaseResources();
    }
}

// Processing as a host drives it: both input layouts, Stereo off and on, several rates and block sizes.
struct ProcessingCase
{
    int inputChannels;
    bool stereoMode;
    double sampleRate;
};

// The test framework prints a case with this, e.g. "1 in, Stereo off, 44100 Hz", in failure
// messages.
void PrintTo(const ProcessingCase& c, std::ostream* out)
{
    *out << c.inputChannels << " in, Stereo " << (c.stereoMode ? "on" : "off") << ", " << c.sampleRate
         << " Hz";
}

class Vst3Processing : public ::testing::TestWithParam<ProcessingCase>
{
};

TEST_P(Vst3Processing, ReverberatesAtEveryBlockSize)
{
    const auto [inputChannels, stereoMode, sampleRate] = GetParam();
    // Loaded for blocks of up to 10000, the largest size used below.
    auto plugin = loadValdrith(sampleRate, 10000);
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(hostkit::setInputChannels(*plugin, inputChannels));

    // A noise burst after a silent lead-in, then silence: with Dry muted everything after the burst is
    // reverb.
    const int leadIn = 500, burst = 2000, length = 12000;
    juce::AudioBuffer<float> input(inputChannels, length);
    input.clear();
    juce::Random random(1234);
    for (int c = 0; c < inputChannels; ++c)
        for (int i = leadIn; i < leadIn + burst; ++i)
            input.setSample(c, i, random.nextFloat() - 0.5f);

    hostkit::setParameter(parameter(*plugin, 0), 0.0f); // Dry muted
    hostkit::setParameter(parameter(*plugin, 1), 1.0f); // Wet 0 dB
    hostkit::setParameter(parameter(*plugin, 14), stereoMode ? 1.0f : 0.0f);
    plugin->prepareToPlay(sampleRate, 10000);
    // Taken after Dry, Wet and Stereo are set, so each round restores those settings and starts
    // with no tail.
    const auto settings = hostkit::componentStateOf(*plugin);

    // Block sizes 1 and 64 cut the input into many small or uneven blocks; 10000 is the largest
    // prepared size.
    for (int blockSize : {1, 64, 1000, 10000})
    {
        SCOPED_TRACE("block " + std::to_string(blockSize));
        plugin->releaseResources();
        plugin->prepareToPlay(sampleRate, blockSize);
        hostkit::restoreComponentState(*plugin, settings); // also clears the previous run's tail
        const auto output = hostkit::render(*plugin, input, blockSize, 0);
        ASSERT_EQ(output.getNumChannels(), 2);

        double leadInPeak = 0, tailEnergy[2] = {0, 0};
        bool finite = true;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
            {
                const float s = output.getSample(c, i);
                finite = finite && std::isfinite(s);
                // The 500 lead-in samples must stay below 1e-6; the burst itself, samples 500 to
                // 2499, is not checked, and the tail runs from 2500 to 11999.
                if (i < leadIn)
                    leadInPeak = std::max(leadInPeak, (double)std::abs(s));
                else if (i >= leadIn + burst)
                    tailEnergy[c] += (double)s * s;
            }
        EXPECT_TRUE(finite);
        EXPECT_LT(leadInPeak, 1e-6) << "silence in, silence out (and the restore cleared the tail)";
        EXPECT_GT(tailEnergy[0], 1e-4) << "no reverb tail on the left";
        EXPECT_GT(tailEnergy[1], 1e-4) << "no reverb tail on the right";
    }
    plugin->releaseResources();
}

std::vector<ProcessingCase> processingCases()
{
    std::vector<ProcessingCase> cases;
    // Two layouts, Stereo off and on, and three rates: 12 cases.
    for (int channels : {1, 2})
        for (bool stereo : {false, true})
            for (double rate : {44100.0, 48000.0, 96000.0})
                cases.push_back({channels, stereo, rate});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(LayoutsAndRates, Vst3Processing, ::testing::ValuesIn(processingCases()),
                         [](const ::testing::TestParamInfo<ProcessingCase>& testInfo)
                         {
                             // Names such as MonoInStereoOff44100, unique for each case and made
                             // only of letters and digits.
                             return std::string(testInfo.param.inputChannels == 1 ? "MonoIn" : "StereoIn") +
                                    (testInfo.param.stereoMode ? "StereoOn" : "StereoOff") +
                                    std::to_string((int)testInfo.param.sampleRate);
                         });

} // namespace
