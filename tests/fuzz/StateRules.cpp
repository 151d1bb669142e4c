/*
 * Helpers for fuzz targets that feed arbitrary bytes to a processor as saved state and check the
 * outcome. A block counts as refused when it yields no XML or no PresetName element; preset files
 * are wrapped into blocks of that form. A snapshot captures the state bytes, the first program
 * name and every parameter value, and compares them bitwise. Two processors start from the same
 * state; after each fuzzed block the subject must either be unchanged (refused) or equal the twin
 * that was given the same block (accepted), and both must then render the same samples from the
 * same input and the same C random seed.
 */
#include "StateRules.h"

#include "processor/StateText.h"

#include <cstdlib>
#include <cstring>

bool isRefusedStateBlock(const void* data, int size)
{
    // A null result from xmlFromStateBlock means the block could not be read as state at all,
    // which counts as refused.
    const auto xml = xmlFromStateBlock(data, size);
    if (xml == nullptr)
        return true;
    // Only direct children are searched, and the tag name is compared without regard to case; the
    // first match means accepted.
    for (auto* child = xml->getFirstChildElement(); child != nullptr; child = child->getNextElement())
        if (child->getTagName().equalsIgnoreCase("PresetName"))
            return false;
    return true;
}

juce::MemoryBlock stateBlockForPresetFile(const juce::MemoryBlock& fileBytes)
{
    juce::MemoryBlock block;
    // The length is stored as 32 bits and, through swapIfBigEndian, in little-endian order on any
    // host.
    const auto length = juce::ByteOrder::swapIfBigEndian(static_cast<juce::uint32>(fileBytes.getSize()));
    block.append("VC2!", 4);
    block.append(&length, 4);
    block.append(fileBytes.getData(), fileBytes.getSize());
    // The single byte of the empty literal is its terminating zero.
    block.append("", 1);
    return block;
}

bool writeBytes(const juce::File& file, const void* data, size_t size)
{
    // JUCE's FileOutputStream writes at the end of an existing file, so the old file is deleted
    // first to get a fresh one.
    if (!file.deleteFile())
        return false;
    juce::FileOutputStream out(file);
    // A zero-size write is skipped, so an empty file still counts as written.
    if (out.failedToOpen() || (size > 0 && !out.write(data, size)))
        return false;
    out.flush();
    return out.getStatus().wasOk();
}

bool Observed::operator==(const Observed& other) const
{
    // State bytes, name and value count must all match before the values are compared.
    if (state != other.state || presetName != other.presetName || values.size() != other.values.size())
        return false;
    // Bitwise, so that a NaN that was there before still counts as unchanged.
    return std::memcmp(values.data(), other.values.data(), values.size() * sizeof(float)) == 0;
}

juce::String Observed::describe() const
{
    juce::String text = "name \"" + presetName + "\", values";
    for (float v : values)
        text << " " << v;
    return text;
}

Observed observe(TesselAudioProcessor& processor)
{
    Observed o;
    processor.getStateInformation(o.state);
    o.presetName = processor.getProgramName(0);
    for (int i = 0; i < numParameters; ++i)
        o.values.push_back(processor.getParameterValue(i));
    return o;
}

namespace
{
// Samples per channel in each probe render.
constexpr int probeLength = 96;
}

// Both processors get the same rate, block size and state, so any later difference comes from what
// they are given afterwards.
TwinProcessors::TwinProcessors(const juce::MemoryBlock& state)
{
    for (auto& p : processors)
    {
        p = std::make_unique<TesselAudioProcessor>();
        p->prepareToPlay(48000.0, 512);
        p->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    }
    // Some sound in the engines, so that a clear or a changed setting shows in the next probe.
    for (int i = 0; i < 8; ++i)
        renderAndCompare();
    rememberSubject();
}

void TwinProcessors::render(TesselAudioProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    // The same input for both, different from probe to probe.
    juce::Random random(probeCount);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(c, i, random.nextFloat() - 0.5f);
    // The shimmer's grains draw from the C runtime's process-wide generator: both get the same draws.
    std::srand(static_cast<unsigned>(probeCount));
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
}

juce::String TwinProcessors::renderAndCompare()
{
    juce::AudioBuffer<float> outputs[2] = {{2, probeLength}, {2, probeLength}};
    render(subject(), outputs[0]);
    render(twin(), outputs[1]);
    // A new seed for the next probe, so successive probes feed different input.
    ++probeCount;
    for (int c = 0; c < 2; ++c)
    {
        const float* a = outputs[0].getReadPointer(c);
        const float* b = outputs[1].getReadPointer(c);
        // Compared bitwise so NaNs and signed zeros must match too; the first difference is
        // returned and an empty string means identical.
        for (int i = 0; i < probeLength; ++i)
            if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0)
                return "channel " + juce::String(c) + " sample " + juce::String(i) + ": " +
                       juce::String(a[i]) + " against " + juce::String(b[i]);
    }
    return {};
}

void TwinProcessors::restoreTwin(const void* data, int size)
{
    twin().setStateInformation(data, size);
}

// Returns every problem found, joined together; an empty string means the block met its rule.
juce::String TwinProcessors::checkOutcome(bool refused, const void* data, int size)
{
    juce::String problem;
    if (refused)
    {
        const auto after = observe(subject());
        if (!(after == before))
            problem << "a refused block changed the state\nbefore: " << before.describe()
                    << "\nafter:  " << after.describe() << "\n";
    }
    else
    {
        restoreTwin(data, size);
        const auto mine = observe(subject());
        const auto theirs = observe(twin());
        if (!(mine == theirs))
            problem << "the accepted block left another state than in the twin\nsubject: " << mine.describe()
                    << "\ntwin:    " << theirs.describe() << "\n";
        // The accepted state becomes the baseline that the next refused block must leave
        // unchanged.
        before = mine;
    }
    // Done for both outcomes: the engines' sound must match the twin's, not just their saved
    // state.
    const auto difference = renderAndCompare();
    if (difference.isNotEmpty())
        problem << (refused ? "refused" : "accepted") << " block: the engines differ from the twin's at "
                << difference << "\n";
    return problem;
}
