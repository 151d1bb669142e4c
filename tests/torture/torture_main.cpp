// Host-behaviour torture test: the built Valdrith.vst3 driven through JUCE's VST3 hosting the way a careless
// but legal host drives it, with every output block checked.
//
//   valdrith_torture [--only tail|walk] [--seconds S] [--seed N] [--oversize on|off] [--plugin BUNDLE]
//                    [--presets FOLDER]
//
// The simulated duration of the random walk, its seed and the oversize blocks also come from
// VALDRITH_TORTURE_SECONDS, VALDRITH_TORTURE_SEED and VALDRITH_TORTURE_OVERSIZE=1 (the command line wins).
// The main thread is JUCE's message thread.
#include "Torture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#ifndef VALDRITH_MODULE_BINARY
#define VALDRITH_MODULE_BINARY ""
#endif
#ifndef VALDRITH_PRESETS_DIR
#define VALDRITH_PRESETS_DIR ""
#endif

namespace torture
{

const std::array<const char*, numParameters> identifiers = {
    "Dry",     "Wet",  "Decay", "Diffuse", "EarlySize", "LateSize", "LowCut",   "HighCut", "Modulate",
    "ModRate", "Lows", "Highs", "Stages",  "Shimmer",   "Stereo",   "Saturate", "Freeze"};

juce::VST3PluginFormat& format()
{
    static juce::VST3PluginFormat instance;
    return instance;
}

bool load(const Options& options, Hosted& hosted, juce::String& error)
{
    hosted.plugin = hostkit::loadPlugin(format(), options.bundle, 48000, 512, error);
    if (hosted.plugin == nullptr)
        return false;
    for (int i = 0; i < numParameters; ++i)
    {
        hosted.parameters[(size_t)i] = hostkit::findParameter(*hosted.plugin, identifiers[(size_t)i]);
        if (hosted.parameters[(size_t)i] == nullptr)
        {
            error = juce::String("the plug-in publishes no parameter ") + identifiers[(size_t)i];
            hosted.plugin.reset();
            return false;
        }
    }
    return true;
}

const char* badSample(float value)
{
    switch (std::fpclassify(value))
    {
    case FP_NAN:
        return "NaN";
    case FP_INFINITE:
        return "infinity";
    case FP_SUBNORMAL:
        return "subnormal";
    default:
        return nullptr;
    }
}

bool stateHasFreezeOn(const juce::MemoryBlock& pluginState)
{
    const auto xml =
        juce::AudioProcessor::getXmlFromBinary(pluginState.getData(), (int)pluginState.getSize());
    if (xml == nullptr)
        return false;
    for (auto* param : xml->getChildWithTagNameIterator("PARAM"))
        if (param->getStringAttribute("id") == identifiers[freezeIndex])
            return param->getDoubleAttribute("value") > 0.5;
    return false;
}

} // namespace torture

namespace
{

void setEnvironment(const char* name, const juce::String& value)
{
    setenv(name, value.toRawUTF8(), 1);
}

juce::File absoluteFile(const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(path);
}

} // namespace

int main(int argc, char** argv)
{
    using namespace torture;
    Options options;
    options.bundle =
        absoluteFile(VALDRITH_MODULE_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
    auto presetsRepo = absoluteFile(VALDRITH_PRESETS_DIR);
    if (const char* seconds = std::getenv("VALDRITH_TORTURE_SECONDS"))
        options.simulatedSeconds = std::atof(seconds);
    if (const char* seed = std::getenv("VALDRITH_TORTURE_SEED"))
        options.seed = std::strtoull(seed, nullptr, 10);
    if (const char* oversize = std::getenv("VALDRITH_TORTURE_OVERSIZE"))
        options.oversizeBlocks = juce::String(oversize) == "1";

    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String option(argv[i]), value(argv[i + 1]);
        if (option == "--only" && (value == "tail" || value == "walk"))
        {
            options.runTail = value == "tail";
            options.runWalk = value == "walk";
        }
        else if (option == "--seconds")
            options.simulatedSeconds = value.getDoubleValue();
        else if (option == "--seed")
            options.seed = (std::uint64_t)value.getLargeIntValue();
        else if (option == "--oversize" && (value == "on" || value == "off"))
            options.oversizeBlocks = value == "on";
        else if (option == "--plugin")
            options.bundle = absoluteFile(value);
        else if (option == "--presets")
            presetsRepo = absoluteFile(value);
        else
        {
            std::fprintf(stderr, "unknown argument %s %s\n", argv[i], argv[i + 1]);
            return 2;
        }
    }
    if (!(options.simulatedSeconds > 0.0))
    {
        std::fprintf(stderr, "the simulated duration must be positive\n");
        return 2;
    }

    // The plug-in reads and writes <application data>/Tollbrook/Valdrith: give it a private folder holding
    // the factory presets (JUCE takes that folder from HOME; XDG_CONFIG_HOME is set to agree).
    const auto dataRoot = juce::File::getSpecialLocation(juce::File::tempDirectory)
                              .getChildFile("valdrith-torture-" + juce::Uuid().toDashedString());
    const auto home = dataRoot.getChildFile("home");
    const auto config = home.getChildFile(".config");
    const auto presets = config.getChildFile("Tollbrook").getChildFile("Valdrith").getChildFile("Presets");
    presets.createDirectory();
    for (const auto& file : presetsRepo.findChildFiles(juce::File::findFiles, false, "*.xml"))
        file.copyFileTo(presets.getChildFile(file.getFileName()));
    setEnvironment("HOME", home.getFullPathName());
    setEnvironment("XDG_CONFIG_HOME", config.getFullPathName());

    int failures = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        const char* display = std::getenv("DISPLAY");
        options.showEditor = display != nullptr && *display != 0 &&
                             juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
        if (options.showEditor)
            tolerateXErrors();
        std::printf("bundle %s\nseed %llu, random walk of %.0f s of audio, editor %s, blocks larger than "
                    "announced %s\n",
                    options.bundle.getFullPathName().toRawUTF8(), (unsigned long long)options.seed,
                    options.simulatedSeconds, options.showEditor ? "on screen" : "created off screen",
                    options.oversizeBlocks ? "on" : "off");
        std::fflush(stdout);
        if (options.runTail)
            failures += runBurstTail(options);
        if (options.runWalk)
            failures += runRandomWalk(options);
    }
    dataRoot.deleteRecursively();
    std::printf("%s (%d failure%s)\n", failures == 0 ? "PASSED" : "FAILED", failures,
                failures == 1 ? "" : "s");
    return failures == 0 ? 0 : 1;
}
