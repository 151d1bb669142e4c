// valdrith-render: runs a WAV file through the Valdrith VST3 and writes the result as a 32-bit float WAV, to
// hear the plug-in without a DAW.
#include "PluginHost.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <utility>
#include <vector>

namespace
{

// Exit codes: 2 for a malformed command line, which also prints the usage text, 1 for failures
// while rendering, and 0 for success or --help.
constexpr int usageError = 2;
constexpr int runError = 1;

const char* const usageText =
    "usage: valdrith-render [options] INPUT.wav OUTPUT.wav\n"
    "  --plugin PATH      Valdrith.vst3 bundle (default: ~/.vst3/Valdrith.vst3)\n"
    "  --rate HZ          sample rate announced to the plug-in (default: the input's; nothing is resampled)\n"
    "  --block N          host block size in samples (default: 512)\n"
    "  --preset NAME      load this preset from the plug-in's presets folder\n"
    "  --set ID=VALUE     set a parameter by identifier to a normalised value 0..1, after the preset; "
    "repeatable\n"
    "  --tail SECONDS     silence appended so the reverb tail is heard (default: 0)\n";

struct Options
{
    juce::File plugin = hostkit::defaultBundle();
    double rate = 0; // 0: the input file's rate
    int block = 512;
    juce::String preset;
    // Settings are kept in command-line order and applied in that order, so a later --set for the
    // same identifier wins.
    std::vector<std::pair<juce::String, float>> settings;
    double tail = 0;
    juce::File input, output;
};

// Errors are thrown rather than returned. Code 0 is reserved for --help, which prints the usage
// text to standard output.
struct Failure
{
    int code;
    juce::String message;
};

// The whole trimmed string must be consumed by strtod, and the result must be finite: "1e3" gives
// 1000, while "0.5x", "inf" and "nan" are refused.
bool parseNumber(const juce::String& text, double& value)
{
    const auto s = text.trim();
    if (s.isEmpty())
        return false;
    char* end = nullptr;
    const auto utf8 = s.toStdString();
    value = std::strtod(utf8.c_str(), &end);
    return end != nullptr && *end == '\0' && std::isfinite(value);
}

juce::File fileArgument(const juce::String& path)
{
    // Relative paths resolve against the working directory; getChildFile keeps absolute paths as
    // they are.
    return juce::File::getCurrentWorkingDirectory().getChildFile(path);
}

Options parseArguments(const juce::StringArray& args)
{
    Options options;
    juce::StringArray positional;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Advancing `i` here keeps the option's value from being read again as a positional
        // argument.
        auto value = [&]() -> juce::String
        {
            if (i + 1 >= args.size())
                throw Failure{usageError, "option " + arg + " needs a value"};
            return args[++i];
        };
        double number = 0;
        // --help ends parsing immediately, so the arguments after it are never checked.
        if (arg == "--help" || arg == "-h")
            throw Failure{0, ""};
        else if (arg == "--plugin")
            options.plugin = fileArgument(value());
        else if (arg == "--rate")
        {
            const auto text = value();
            // The engine's memory is sized for rates up to 192 kHz.
            if (!parseNumber(text, number) || number < 8000 || number > 192000)
                throw Failure{usageError,
                              "--rate must be a number of hertz from 8000 to 192000, not \"" + text + "\""};
            options.rate = number;
        }
        else if (arg == "--block")
        {
            const auto text = value();
            // The floor comparison rejects fractions such as 2.5.
            if (!parseNumber(text, number) || number < 1 || number > 1048576 || number != std::floor(number))
                throw Failure{usageError,
                              "--block must be a whole number from 1 to 1048576, not \"" + text + "\""};
            options.block = (int)number;
        }
        else if (arg == "--preset")
            options.preset = value();
        else if (arg == "--set")
        {
            const auto text = value();
            const auto id = text.upToFirstOccurrenceOf("=", false, false).trim();
            const auto valueText = text.fromFirstOccurrenceOf("=", false, false);
            // upToFirstOccurrenceOf returns the whole text when there is no '=', so the '=' has to
            // be checked explicitly. A second '=' ends up in the value, which then fails to parse.
            if (!text.containsChar('=') || id.isEmpty())
                throw Failure{usageError, "--set needs ID=VALUE, not \"" + text + "\""};
            if (!parseNumber(valueText, number) || number < 0 || number > 1)
                throw Failure{usageError, "value of " + id +
                                              " must be a normalised number from 0 to 1, not \"" + valueText +
                                              "\""};
            options.settings.emplace_back(id, (float)number);
        }
        else if (arg == "--tail")
        {
            const auto text = value();
            if (!parseNumber(text, number) || number < 0 || number > 600)
                throw Failure{usageError,
                              "--tail must be a number of seconds from 0 to 600, not \"" + text + "\""};
            options.tail = number;
        }
        else if (arg.startsWith("-") && arg.length() > 1)
            throw Failure{usageError, "unknown option " + arg};
        else
            positional.add(arg);
    }
    if (positional.size() != 2)
        throw Failure{usageError, "expected an input and an output file"};
    options.input = fileArgument(positional[0]);
    options.output = fileArgument(positional[1]);
    return options;
}

juce::String run(const Options& options)
{
    juce::String error;
    juce::AudioBuffer<float> input;
    double fileRate = 0;
    if (!hostkit::readWav(options.input, input, fileRate, error))
        throw Failure{runError, error};
    // The rate is only announced to the plug-in; the samples are never resampled.
    const double rate = options.rate > 0 ? options.rate : fileRate;
    // Only --rate was range-checked during parsing, so a rate taken from the file is checked here.
    if (rate < 8000 || rate > 192000)
        throw Failure{runError, "the input's sample rate " + juce::String(rate) +
                                    " Hz is outside 8000..192000; announce another with --rate"};

    juce::VST3PluginFormat format;
    auto plugin = hostkit::loadPlugin(format, options.plugin, rate, options.block, error);
    if (plugin == nullptr)
        throw Failure{runError, error};

    // Resolve every identifier before any audio is made.
    std::vector<std::pair<juce::AudioProcessorParameter*, float>> settings;
    // A mistyped identifier fails before any audio is rendered or any file is written.
    for (const auto& [id, value] : options.settings)
    {
        auto* parameter = hostkit::findParameter(*plugin, id);
        if (parameter == nullptr)
            throw Failure{runError, "unknown parameter identifier \"" + id + "\""};
        settings.emplace_back(parameter, value);
    }

    // The layout has to be settled before prepareToPlay, which prepares the plug-in for its
    // channel counts.
    if (!hostkit::setInputChannels(*plugin, input.getNumChannels()))
        throw Failure{runError,
                      "the plug-in refuses " + juce::String(input.getNumChannels()) + "-channel input"};
    plugin->prepareToPlay(rate, options.block);
    // The preset is restored after preparation, and the --set values follow it, so they override
    // the preset's values.
    if (options.preset.isNotEmpty() && !hostkit::loadPreset(*plugin, options.preset, error))
        throw Failure{runError, error};
    for (auto& [parameter, value] : settings)
        hostkit::setParameter(*parameter, value);

    // The tail is converted from seconds to rounded samples: 2.5 s at 48000 Hz gives 120000
    // samples.
    const auto output = hostkit::render(*plugin, input, options.block, (int)std::lround(options.tail * rate));
    plugin->releaseResources();

    if (!hostkit::writeFloatWav(options.output, output, rate, error))
        throw Failure{runError, error};
    // The name reported is that of program 0 in the component's first program list.
    return "rendered " + juce::String(output.getNumSamples()) + " samples at " + juce::String(rate) +
           " Hz (preset \"" + hostkit::programName(*plugin) + "\") to " + options.output.getFullPathName();
}

} // namespace

int main(int argc, char* argv[])
{
    // argv[0], the program name, is skipped.
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));
    try
    {
        // Arguments are parsed before JUCE is initialised, so usage errors and --help never start
        // it.
        const auto options = parseArguments(args);
        juce::ScopedJuceInitialiser_GUI juce;
        std::cout << run(options) << std::endl;
        return 0;
    }
    catch (const Failure& failure)
    {
        if (failure.code == 0)
        {
            std::cout << usageText;
            return 0;
        }
        std::cerr << "valdrith-render: " << failure.message << std::endl;
        if (failure.code == usageError)
            std::cerr << usageText;
        return failure.code;
    }
}
