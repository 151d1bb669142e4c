// valdrith-smoke-host: the Valdrith VST3 as a host sees it, through JUCE's VST3 hosting. Built for Windows
// (run under Wine) and for Linux (the reference the Windows module's audio is compared with).
//
//   valdrith-smoke-host check BUNDLE PRESET.xml
//       identity, parameters and value texts, layouts and rates, state round trip, and the preset that the
//       module loaded at start-up
//   valdrith-smoke-host render BUNDLE OUTDIR [ID=VALUE...]
//       fixed input and fixed settings (optionally changed): one file of 32-bit float stereo frames per case
//   valdrith-smoke-host compare REFDIR OUTDIR
//       relative RMS difference between two platforms' renders, per case
//   valdrith-smoke-host editor BUNDLE
//       opens the editor twice, runs the message loop briefly and closes it
//
// Exit code 0 when every check passes, 1 when one fails, 2 for a usage error.
#include "PluginHost.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <vector>

namespace
{

// Counts the module's own parameters; the host adds Bypass after them, so checkParameters expects
// one more.
constexpr int parameterCount = 17;

// Index i here, in parameterNames and in each RenderCase's values all refer to the same parameter.
const std::array<const char*, parameterCount> parameterIds{
    "Dry",     "Wet",  "Decay", "Diffuse", "EarlySize", "LateSize", "LowCut",   "HighCut", "Modulate",
    "ModRate", "Lows", "Highs", "Stages",  "Shimmer",   "Stereo",   "Saturate", "Freeze"};

const std::array<const char*, parameterCount> parameterNames{
    "Dry",      "Wet",  "Decay", "Diffuse", "Early Size", "Late Size", "Low Cut",  "High Cut", "Modulate",
    "Mod Rate", "Lows", "Highs", "Stages",  "Shimmer",    "Stereo",    "Saturate", "Freeze"};

// index points into parameterIds, value is normalised, and text is the string the controller must
// return for it.
struct ValueText
{
    int index;
    float value;
    const char* text;
};

// Value texts as the host reads them through the module's controller.
const ValueText valueTexts[] = {
    {0, 0.0f, "Muted"},    {0, 0.5f, "-15.0 dB"},  {0, 1.0f, "0.0 dB"},      {1, 0.0f, "Muted"},
    {2, 0.0f, "50 ms"},    {2, 0.25f, "327 ms"},   {2, 0.5f, "1.89 sec"},    {2, 0.75f, "10.7 sec"},
    {2, 1.0f, "60.0 sec"}, {3, 0.5f, "50%"},       {4, 0.0f, "0%"},          {5, 1.0f, "100%"},
    {6, 0.0f, "20 Hz"},    {6, 1.0f, "2000 Hz"},   {7, 0.0f, "200 Hz"},      {7, 1.0f, "16000 Hz"},
    {9, 1.0f, "200%"},     {10, 0.0f, "-10.0 dB"}, {11, 0.0f, "-10.0 dB"},   {12, 0.0f, "1"},
    {12, 0.5f, "6"},       {12, 1.0f, "12"},       {13, 0.0f, "Off"},        {13, 0.25f, "Up"},
    {13, 1.0f, "+ U/D"},   {14, 0.5f, "Disabled"}, {14, 0.5001f, "Enabled"}, {15, 0.0f, "Off"},
    {15, 0.5f, "Soft"},    {15, 1.0f, "Hard"},     {16, 0.5f, "Disabled"},   {16, 1.0f, "Enabled"},
};

// Prints one ok or FAIL line per check and counts the failures. expect returns its verdict so a
// caller can stop where later checks depend on an earlier one.
struct Checks
{
    int failures = 0;

    bool expect(bool ok, const juce::String& what)
    {
        std::cout << (ok ? "ok   " : "FAIL ") << what << std::endl;
        failures += ok ? 0 : 1;
        return ok;
    }
};

// Relative arguments are resolved against the working directory.
juce::File fileArgument(const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(path);
}

// A deterministic test signal, bit for bit the same on every platform (plain arithmetic, no maths library): a
// decaying noise burst from an integer generator, then a sine per channel from a rotation recurrence.
juce::AudioBuffer<float> testInput(int channels, double rate, double seconds)
{
    // Rounds to the nearest sample: 48000 Hz for 0.05 s gives 2400 samples.
    const int length = (int)(rate * seconds + 0.5);
    juce::AudioBuffer<float> input(channels, length);
    // A linear congruential generator in unsigned 32-bit arithmetic, whose wraparound is defined,
    // so every platform produces the same sequence.
    std::uint32_t state = 12345u;
    double envelope = 0.5;
    // Each sample multiplies the envelope by 1 - 20/rate, so over one second it falls to roughly
    // e^-20 of its starting 0.5.
    const double decay = 1.0 - 20.0 / rate;
    // cos and sin of 2 pi f / rate for f = 220 and 330 Hz to second order, renormalised every sample.
    std::array<double, 2> c{}, s{}, x{1.0, 1.0}, y{0.0, 0.0};
    for (size_t k = 0; k < 2; ++k)
    {
        // k = 0 gives 220 Hz and k = 1 gives 330 Hz; at 48 kHz, w for 220 Hz is about 0.0288
        // radians.
        const double w = 2.0 * 3.141592653589793 * (220.0 + 110.0 * (double)k) / rate;
        c[k] = 1.0 - w * w / 2.0 + w * w * w * w / 24.0;
        s[k] = w - w * w * w / 6.0 + w * w * w * w * w / 120.0;
    }
    for (int i = 0; i < length; ++i)
    {
        state = state * 1664525u + 1013904223u;
        // state >> 8 keeps 24 bits, 0 to 16777215. Dividing by 8388608 maps them to 0 to just
        // under 2, and subtracting 1 gives [-1, 1) before the envelope scales it.
        const double noise = ((double)(state >> 8) / 8388608.0 - 1.0) * envelope;
        envelope *= decay;
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto k = (size_t)ch;
            // Rotates the channel's point by the approximated angle; y is the sine that is added
            // to the signal.
            const double nx = x[k] * c[k] - y[k] * s[k], ny = x[k] * s[k] + y[k] * c[k];
            const double norm = 1.5 - 0.5 * (nx * nx + ny * ny); // keeps the amplitude at 1 without sqrt
            x[k] = nx * norm;
            y[k] = ny * norm;
            // The sine starts only after the first quarter, so the opening stretch is the noise
            // burst alone. Channel 0 carries 220 Hz and channel 1 carries 330 Hz, on the same
            // noise.
            input.setSample(ch, i, (float)(noise + (i > length / 4 ? 0.25 * y[k] : 0.0)));
        }
    }
    return input;
}

// Stops at the first NaN or infinity found in any channel.
bool allFinite(const juce::AudioBuffer<float>& audio)
{
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (!std::isfinite(audio.getSample(c, i)))
                return false;
    return true;
}

// A failed load is recorded as a failed check, with the loader's error text appended; callers must
// still test for null.
std::unique_ptr<juce::AudioPluginInstance> load(juce::VST3PluginFormat& format, const juce::File& bundle,
                                                double rate, Checks& checks)
{
    juce::String error;
    auto plugin = hostkit::loadPlugin(format, bundle, rate, 512, error);
    checks.expect(plugin != nullptr, "module loads" + (error.isEmpty() ? juce::String() : ": " + error));
    return plugin;
}

void checkDescription(juce::VST3PluginFormat& format, const juce::File& bundle, Checks& checks)
{
    juce::PluginDescription d;
    juce::String error;
    // When the description cannot be read, the rest is skipped. trimEnd drops the trailing space
    // when the error text is empty.
    if (!checks.expect(hostkit::describePlugin(format, bundle, d, error),
                       ("description read " + error).trimEnd()))
        return;
    checks.expect(d.name == "Valdrith" && d.manufacturerName == "Tollbrook" && d.version == "1.2.0",
                  "name, vendor and version: " + d.name + ", " + d.manufacturerName + ", " + d.version);
    checks.expect(d.pluginFormatName == "VST3" && !d.isInstrument && d.category == "Fx|Reverb",
                  "VST3 effect in Fx|Reverb: " + d.pluginFormatName + ", " + d.category);
    checks.expect(d.numInputChannels == 2 && d.numOutputChannels == 2,
                  "stereo in, stereo out by default: " + juce::String(d.numInputChannels) + " in, " +
                      juce::String(d.numOutputChannels) + " out");
}

void checkParameters(juce::AudioPluginInstance& plugin, Checks& checks)
{
    const auto& parameters = plugin.getParameters();
    // Stops here if the count is wrong, since the index-based checks below assume 17 parameters
    // plus Bypass at the end.
    if (!checks.expect(parameters.size() == parameterCount + 1,
                       juce::String(parameters.size()) + " parameters (17 and Bypass)"))
        return;
    juce::StringArray wrong;
    for (int i = 0; i < parameterCount; ++i)
    {
        // Each index must have the expected display name, and looking up the ID must return that
        // same parameter, which catches reordering.
        if (parameters[i]->getName(100) != parameterNames[(size_t)i])
            wrong.add(juce::String(i) + " is \"" + parameters[i]->getName(100) + "\"");
        if (hostkit::findParameter(plugin, parameterIds[(size_t)i]) != parameters[i])
            wrong.add(juce::String(parameterIds[(size_t)i]) + " is not at index " + juce::String(i));
    }
    checks.expect(wrong.isEmpty(),
                  ("names and order of the 17 parameters " + wrong.joinIntoString("; ")).trim());
    checks.expect(parameters[parameterCount]->getName(100) == "Bypass",
                  "last parameter \"" + parameters[parameterCount]->getName(100) + "\"");

    wrong.clear();
    for (const auto& v : valueTexts)
    {
        // Asks for the text of each table value, allowing up to 128 characters, and collects every
        // mismatch with the text it got and the text it expected.
        const auto text = parameters[v.index]->getText(v.value, 128);
        if (text != v.text)
            wrong.add(juce::String(parameterIds[(size_t)v.index]) + " at " + juce::String(v.value) + ": \"" +
                      text + "\", expected \"" + v.text + "\"");
    }
    // The message starts with the table's size, 32 entries, so the line reads "32 value texts"
    // when all of them match.
    checks.expect(wrong.isEmpty(), juce::String((int)std::size(valueTexts)) +
                                       (" value texts " + wrong.joinIntoString("; ")).trimEnd());
}

void checkStartupPreset(juce::AudioPluginInstance& plugin, const juce::File& presetFile, Checks& checks)
{
    const auto xml = juce::XmlDocument::parse(presetFile);
    if (!checks.expect(xml != nullptr && xml->hasTagName("Valdrith"),
                       "preset file " + presetFile.getFullPathName()))
        return;
    // A missing PresetName element gives an empty name, which the program list must then match.
    const auto name = xml->getChildByName("PresetName") != nullptr
                          ? xml->getChildByName("PresetName")->getAllSubText()
                          : juce::String();
    checks.expect(hostkit::programCount(plugin) == 1 && hostkit::programName(plugin) == name,
                  "program list holds the start-up preset \"" + hostkit::programName(plugin) + "\"");
    juce::StringArray wrong;
    int found = 0;
    // Every PARAM element is counted whether or not the module has its ID. Values must agree
    // within 1e-6, and exactly 17 elements must be found.
    for (auto* param : xml->getChildWithTagNameIterator("PARAM"))
    {
        const auto id = param->getStringAttribute("id");
        auto* hosted = hostkit::findParameter(plugin, id);
        ++found;
        if (hosted == nullptr)
            wrong.add("no parameter " + id);
        else if (std::abs(hosted->getValue() - (float)param->getDoubleAttribute("value")) > 1.0e-6f)
            wrong.add(id + " " + juce::String(hosted->getValue()) + ", file " +
                      param->getStringAttribute("value"));
    }
    checks.expect(found == parameterCount && wrong.isEmpty(),
                  ("parameters equal the preset file's " + wrong.joinIntoString("; ")).trim());
}

void checkProcessing(juce::AudioPluginInstance& plugin, Checks& checks)
{
    juce::AudioProcessor::BusesLayout monoOut;
    monoOut.inputBuses.add(juce::AudioChannelSet::stereo());
    monoOut.outputBuses.add(juce::AudioChannelSet::mono());
    // A layout with stereo in and mono out must be refused.
    checks.expect(!plugin.checkBusesLayoutSupported(monoOut), "stereo in, mono out refused");

    // Four runs: 44.1 and 48 kHz, each with mono and with stereo input.
    for (const double rate : {44100.0, 48000.0})
        for (const int inputs : {1, 2})
        {
            const auto what = juce::String(inputs == 1 ? "mono" : "stereo") + " in, stereo out at " +
                              juce::String((int)rate) + " Hz";
            // Resources are released before the layout changes and prepared again after it. A
            // refused layout skips that run.
            plugin.releaseResources();
            if (!checks.expect(hostkit::setInputChannels(plugin, inputs), what + ": layout accepted"))
                continue;
            plugin.prepareToPlay(rate, 512);
            const auto input = testInput(inputs, rate, 1.0);
            // Renders 1 s of input in 512-sample blocks plus a tail of rate/2 samples, 24000 at 48
            // kHz.
            const auto output = hostkit::render(plugin, input, 512, (int)rate / 2);
            const auto inRms = input.getRMSLevel(0, 0, input.getNumSamples());
            const auto leftRms = output.getRMSLevel(0, 0, output.getNumSamples());
            const auto rightRms = output.getRMSLevel(1, 0, output.getNumSamples());
            // Both output channels must be finite and carry more than 1% of the input's RMS, even
            // from mono input, and no sample may reach 16.
            checks.expect(allFinite(output) && leftRms > 0.01f * inRms && rightRms > 0.01f * inRms &&
                              output.getMagnitude(0, output.getNumSamples()) < 16.0f,
                          what + ": output RMS " + juce::String(leftRms, 4) + " / " +
                              juce::String(rightRms, 4) + " for input RMS " + juce::String(inRms, 4));
        }
}

// The plug-in's state block: "VC2!", 32-bit little-endian length L, L bytes of XML, a zero byte.
std::unique_ptr<juce::XmlElement> stateXml(const juce::MemoryBlock& block)
{
    // 9 bytes is the least a block can hold: the 4-byte head, the 4-byte length and the closing
    // zero.
    if (block.getSize() < 9 || std::memcmp(block.getData(), "VC2!", 4) != 0)
        return nullptr;
    const auto length =
        (size_t)juce::ByteOrder::littleEndianInt(static_cast<const char*>(block.getData()) + 4);
    // The length must account for every byte exactly. With L = 100 the block is 109 bytes and
    // block[108] must be zero.
    if (length + 9 != block.getSize() || block[8 + length] != 0)
        return nullptr;
    // Only the L bytes of XML are parsed; the closing zero is left out.
    return juce::parseXML(juce::String::fromUTF8(static_cast<const char*>(block.getData()) + 8, (int)length));
}

void checkStateRoundTrip(juce::VST3PluginFormat& format, const juce::File& bundle,
                         juce::AudioPluginInstance& plugin, Checks& checks)
{
    plugin.releaseResources();
    hostkit::setInputChannels(plugin, 2);
    plugin.prepareToPlay(48000.0, 512);
    // Gives each parameter its own value, 0.05 for Dry rising by 0.05 to 0.85 for Freeze, so
    // swapped parameters show.
    for (int i = 0; i < parameterCount; ++i)
        hostkit::setParameter(*plugin.getParameters()[i], 0.05f + 0.05f * (float)i);
    hostkit::render(plugin, testInput(2, 48000.0, 0.05), 512, 0); // delivers the changes to the processor

    const auto saved = hostkit::componentStateOf(plugin);
    const auto xml = stateXml(saved);
    // The XML needs the expected root and 18 children, the 17 parameters plus PresetName.
    checks.expect(
        xml != nullptr && xml->hasTagName("Valdrith") && xml->getNumChildElements() == parameterCount + 1 &&
            xml->getChildByName("PresetName") != nullptr,
        "state block: head, length, " + juce::String(xml ? xml->getNumChildElements() : 0) +
            " elements under Valdrith, PresetName \"" +
            (xml && xml->getChildByName("PresetName") ? xml->getChildByName("PresetName")->getAllSubText()
                                                      : juce::String()) +
            "\"");

    // A second instance is loaded at the same rate to receive the saved state.
    auto copy = load(format, bundle, 48000.0, checks);
    if (copy == nullptr)
        return;
    // 0 differs from the saved 0.05 for Dry, so a restore that changes nothing fails the
    // comparison.
    hostkit::setParameter(*copy->getParameters()[0], 0.0f); // something to be overwritten
    hostkit::restoreComponentState(*copy, saved);
    juce::StringArray wrong;
    for (int i = 0; i < parameterCount; ++i)
        if (std::abs(copy->getParameters()[i]->getValue() - plugin.getParameters()[i]->getValue()) > 1.0e-6f)
            wrong.add(juce::String(parameterIds[(size_t)i]) + " " +
                      juce::String(copy->getParameters()[i]->getValue()) + ", saved " +
                      juce::String(plugin.getParameters()[i]->getValue()));
    checks.expect(wrong.isEmpty(),
                  ("restored parameters equal the saved ones " + wrong.joinIntoString("; ")).trim());
    // The restored copy must save a block that matches the saved one byte for byte.
    checks.expect(hostkit::componentStateOf(*copy) == saved,
                  "the restored module saves the same state block");
}

// The description is checked whether or not the module loads. The checks that need an instance run
// only when it does, in this order, and the last one changes the instance's layout and settings.
int check(const juce::File& bundle, const juce::File& presetFile)
{
    Checks checks;
    juce::VST3PluginFormat format;
    checkDescription(format, bundle, checks);
    auto plugin = load(format, bundle, 48000.0, checks);
    if (plugin != nullptr)
    {
        checks.expect(plugin->getName() == "Valdrith", "instance name \"" + plugin->getName() + "\"");
        checkParameters(*plugin, checks);
        checkStartupPreset(*plugin, presetFile, checks);
        checkProcessing(*plugin, checks);
        checkStateRoundTrip(format, bundle, *plugin, checks);
    }
    std::cout << (checks.failures == 0 ? "all checks passed"
                                       : juce::String(checks.failures) + " check(s) failed")
              << std::endl;
    // The exit code follows the failure count: 0 for none, 1 otherwise.
    return checks.failures == 0 ? 0 : 1;
}

struct RenderCase
{
    const char* name;
    std::array<float, parameterCount> values; // normalised, in parameter order (Dry ... Freeze)
    double limit; // largest relative RMS difference allowed between two platforms' renders
};

// Fixed settings, all with shimmer off (its restart points come from the C runtime's rand, which differs
// between platforms). "mix": a dry and wet blend with modulation, as a preset sounds. "wet-static": the
// reverberated signal alone with modulation off, heavier settings and saturation; the modulation's sine is
// the one maths function on the audio path whose last bit differs between the two C runtimes, so these match
// bit for bit. "wet-modulated": the reverberated signal alone with modulation, where those last bits show
// most (about 2e-5 between glibc and mingw-w64); its looser limit still catches a real fault.
const RenderCase renderCases[] = {
    {"mix-stereo",
     {1.0f, 0.7f, 0.5f, 0.7f, 0.5f, 0.6f, 0.1f, 0.6f, 0.3f, 0.25f, 1.0f, 0.8f, 0.5f, 0, 1, 0, 0},
     1e-5},
    {"mix-single",
     {1.0f, 0.7f, 0.5f, 0.7f, 0.5f, 0.6f, 0.1f, 0.6f, 0.3f, 0.25f, 1.0f, 0.8f, 0.5f, 0, 0, 0, 0},
     1e-5},
    {"wet-static-stereo",
     {0.0f, 1.0f, 0.7f, 0.8f, 0.6f, 0.9f, 0.05f, 0.8f, 0.0f, 0.5f, 0.5f, 0.5f, 1.0f, 0, 1, 0.5f, 0},
     1e-5},
    {"wet-static-single",
     {0.0f, 1.0f, 0.4f, 0.4f, 0.3f, 0.7f, 0.2f, 0.5f, 0.0f, 0.5f, 0.3f, 0.9f, 0.7f, 0, 0, 1.0f, 0},
     1e-5},
    {"wet-modulated",
     {0.0f, 1.0f, 0.5f, 0.7f, 0.5f, 0.6f, 0.1f, 0.6f, 0.3f, 0.25f, 1.0f, 0.8f, 0.5f, 0, 1, 0, 0},
     1e-4},
};

// Renders every case into OUTDIR/<name>.raw: 2 s of the test signal and 1 s of tail at 48 kHz, stereo in and
// out, 32-bit float little-endian frames. `overrides` (ID=VALUE) apply on top of every case.
int render(const juce::File& bundle, const juce::File& outDirectory, const juce::StringArray& overrides)
{
    juce::VST3PluginFormat format;
    constexpr double rate = 48000.0;
    outDirectory.createDirectory();
    for (const auto& renderCase : renderCases)
    {
        juce::String error;
        // A fresh instance for each case, so no tail or state carries over from the case before.
        auto plugin = hostkit::loadPlugin(format, bundle, rate, 512, error);
        if (plugin == nullptr || !hostkit::setInputChannels(*plugin, 2))
        {
            std::cout << "FAIL module loads with a stereo layout " << error << std::endl;
            return 1;
        }
        plugin->prepareToPlay(rate, 512);
        for (int i = 0; i < parameterCount; ++i)
            hostkit::setParameter(*plugin->getParameters()[i], renderCase.values[(size_t)i]);
        for (const auto& o : overrides)
        {
            // Each override is ID=VALUE: the text before the first "=" names the parameter and the
            // text after it gives the normalised value, as in Wet=0.5. An unknown ID ends the
            // whole render with exit code 1.
            auto* parameter = hostkit::findParameter(*plugin, o.upToFirstOccurrenceOf("=", false, false));
            if (parameter == nullptr)
            {
                std::cout << "FAIL no parameter for " << o << std::endl;
                return 1;
            }
            hostkit::setParameter(*parameter, o.fromFirstOccurrenceOf("=", false, false).getFloatValue());
        }
        // 2 s of input plus a tail of rate samples gives 144000 frames at 48 kHz, and 144000 × 2
        // channels × 4 bytes makes each file 1152000 bytes.
        const auto output = hostkit::render(*plugin, testInput(2, rate, 2.0), 512, (int)rate);
        juce::MemoryOutputStream out;
        // Frames are interleaved, left then right.
        for (int i = 0; i < output.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                out.writeFloat(output.getSample(c, i)); // little-endian
        const auto file = outDirectory.getChildFile(juce::String(renderCase.name) + ".raw");
        if (!file.replaceWithData(out.getData(), out.getDataSize()))
        {
            std::cout << "FAIL writing " << file.getFullPathName() << std::endl;
            return 1;
        }
    }
    std::cout << "rendered " << std::size(renderCases) << " cases into " << outDirectory.getFullPathName()
              << std::endl;
    return 0;
}

// Compares the renders of every case in two folders; prints each relative RMS difference.
int compare(const juce::File& referenceDirectory, const juce::File& testDirectory)
{
    int failures = 0;
    for (const auto& renderCase : renderCases)
    {
        const auto fileName = juce::String(renderCase.name) + ".raw";
        juce::MemoryBlock reference, test;
        // Both files must load, be the same size and not be empty, and that size must be a whole
        // number of 4-byte floats.
        if (!referenceDirectory.getChildFile(fileName).loadFileAsData(reference) ||
            !testDirectory.getChildFile(fileName).loadFileAsData(test) ||
            reference.getSize() != test.getSize() || reference.getSize() == 0 || reference.getSize() % 4 != 0)
        {
            std::cout << "FAIL " << fileName << ": renders missing or of different length" << std::endl;
            ++failures;
            continue;
        }
        // Counts floats across both channels; the comparison does not need the interleaving.
        const auto count = reference.getSize() / 4;
        juce::MemoryInputStream a(reference, false), b(test, false);
        double difference = 0, energy = 0, largest = 0;
        for (size_t i = 0; i < count; ++i)
        {
            const double x = a.readFloat(), y = b.readFloat();
            difference += (y - x) * (y - x);
            energy += x * x;
            largest = std::max(largest, std::abs(y - x));
        }
        // With reference energy 100 and squared difference 1e-8, relative is 1e-5, exactly the
        // limit of most cases, which passes because the test is <=. A silent reference gives 1 and
        // always fails.
        const double relative = energy > 0 ? std::sqrt(difference / energy) : 1.0;
        const bool ok = energy > 0 && relative <= renderCase.limit;
        failures += ok ? 0 : 1;
        std::cout << (ok ? "ok   " : "FAIL ") << renderCase.name << ": relative RMS difference " << relative
                  << " (limit " << renderCase.limit << "), largest sample difference " << largest
                  << (difference == 0 ? ", bit-identical" : "") << std::endl;
    }
    return failures == 0 ? 0 : 1;
}

// Opens and closes the editor twice, so a failure that shows only on reopening is caught.
int editor(const juce::File& bundle)
{
    Checks checks;
    juce::VST3PluginFormat format;
    auto plugin = load(format, bundle, 48000.0, checks);
    if (plugin == nullptr)
        return 1;
    for (int round = 0; round < 2; ++round)
    {
        // The editor is owned by the unique_ptr, so reset deletes it.
        std::unique_ptr<juce::AudioProcessorEditor> view(plugin->createEditorIfNeeded());
        if (!checks.expect(view != nullptr, "editor created"))
            return 1;
        view->setOpaque(true);
        view->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        view->setVisible(true);
        // The message loop runs for 1.5 s so the window can appear and lay itself out before it is
        // checked.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1500);
        checks.expect(view->getWidth() > 0 && view->getHeight() > 0 && view->isOnDesktop(),
                      "editor shown at " + juce::String(view->getWidth()) + " x " +
                          juce::String(view->getHeight()));
        view.reset();
        // After the editor is deleted, the loop runs briefly before checking that the instance no
        // longer reports an active editor.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
        checks.expect(plugin->getActiveEditor() == nullptr, "editor closed");
    }
    plugin.reset();
    return checks.failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));

    const auto command = args[0];
    // check and compare each need two paths and editor needs one. render needs at least two, and
    // anything after them is an override.
    const bool usageOk =
        (command == "check" && args.size() == 3) || (command == "render" && args.size() >= 3) ||
        (command == "compare" && args.size() == 3) || (command == "editor" && args.size() == 2);
    if (!usageOk)
    {
        std::cerr
            << "usage: valdrith-smoke-host check BUNDLE PRESET.xml | render BUNDLE OUTDIR [ID=VALUE...] | "
               "compare REFDIR OUTDIR | editor BUNDLE"
            << std::endl;
        return 2;
    }
    // compare only reads files, so it runs before the JUCE GUI initialiser is created.
    if (command == "compare")
        return compare(fileArgument(args[1]), fileArgument(args[2]));

    // Stays alive for check, render and editor, all of which host the module.
    juce::ScopedJuceInitialiser_GUI juce;
    if (command == "check")
        return check(fileArgument(args[1]), fileArgument(args[2]));
    if (command == "render")
        return render(fileArgument(args[1]), fileArgument(args[2]),
                      juce::StringArray(args.begin() + 3, args.size() - 3));
    // Only editor is left once usage has been checked.
    return editor(fileArgument(args[1]));
}
