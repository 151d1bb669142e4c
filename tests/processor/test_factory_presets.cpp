/*
 * Checks the shipped preset files against the factory table and the processor. Each file must
 * match, byte for byte, what the processor writes for its table entry and must load back to the
 * same bytes. When the presets are installed, construction must start on Basic Reverb, and each
 * preset must sound finite, audible and with a tail that fits its kind. installPresets copies the
 * shipped folder into an emptied user presets folder first.
 */
#include "FactoryPresets.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
juce::Array<juce::File> shippedPresets()
{
    // Lists files of any name directly in the shipped folder, with no recursion; the ".xml" check
    // later catches strays.
    return juce::File(VALDRITH_PRESETS_DIR).findChildFiles(juce::File::findFiles, false, "*");
}

// What the installer does: copy the shipped presets into the user's presets folder.
void installPresets()
{
    removeDataFolders();
    ASSERT_TRUE(presetsDir().createDirectory());
    for (const auto& file : shippedPresets())
        ASSERT_TRUE(file.copyFileTo(presetsDir().getChildFile(file.getFileName())));
}
} // namespace

TEST(FactoryPresets, FilesAreWhatTheProcessorWrites)
{
    removeDataFolders();
    // Equal counts, together with each table name being found below, mean no file lacks a table
    // entry.
    ASSERT_EQ(shippedPresets().size(), numFactoryPresets);
    for (int i = 0; i < numFactoryPresets; ++i)
    {
        const auto file =
            juce::File(VALDRITH_PRESETS_DIR).getChildFile(juce::String(factoryPresets[i].name) + ".xml");
        juce::MemoryBlock onDisk;
        ASSERT_TRUE(file.loadFileAsData(onDisk)) << file.getFullPathName();
        EXPECT_EQ(onDisk, factoryPresetText(factoryPresets[i]))
            << factoryPresets[i].name << ": regenerate with valdrith_make_presets presets";
    }
}

TEST(FactoryPresets, EveryFileLoadsAndRoundTripsByteForByte)
{
    installPresets();
    auto owner = std::make_unique<TesselAudioProcessor>(); // 4 MB of engines: never on the stack
    auto& processor = *owner;
    for (const auto& file : shippedPresets())
    {
        EXPECT_EQ(file.getFileExtension(), ".xml");
        // A name no file has, so a load that leaves the name unchanged fails the next check.
        processor.changeProgramName(0, "-");
        processor.loadPreset(file.getFileNameWithoutExtension());
        EXPECT_EQ(processor.getProgramName(0), file.getFileNameWithoutExtension());
        juce::MemoryBlock onDisk;
        file.loadFileAsData(onDisk);
        // Saving straight after loading must give the file's exact bytes, so load and save agree.
        EXPECT_EQ(presetTextOf(stateOf(processor)), onDisk) << file.getFileName();
    }
}

TEST(FactoryPresets, ProcessorStartsOnBasicReverb)
{
    installPresets();
    auto owner = std::make_unique<TesselAudioProcessor>(); // 4 MB of engines: never on the stack
    auto& processor = *owner;
    EXPECT_EQ(processor.getProgramName(0), "Basic Reverb");
    const auto& basic = factoryPresets[0];
    ASSERT_STREQ(basic.name, "Basic Reverb");
    for (int i = 0; i < numParameters; ++i)
        EXPECT_NEAR(processor.getParameterValue(i), basic.values[i], 1e-6f) << parameterIDs[i];
    // The preset reached both engines before the constructor returned.
    EXPECT_EQ(processor.engines[0].wet, processor.engines[1].wet);
    EXPECT_GT(processor.engines[0].wet, 0.0f);
    EXPECT_GT(processor.engines[0].dry, 0.0f);
}

TEST(FactoryPresets, EverySoundIsFiniteBoundedAndAudible)
{
    installPresets();
    for (int p = 0; p < numFactoryPresets; ++p)
    {
        auto owner = std::make_unique<TesselAudioProcessor>(); // 4 MB of engines: never on the stack
        auto& processor = *owner;
        processor.loadPreset(factoryPresets[p].name);
        ASSERT_EQ(processor.getProgramName(0), factoryPresets[p].name);
        processor.prepareToPlay(48000.0, 512);
        // A fixed seed makes the noise, and so the peaks, the same on every run.
        juce::Random random(9);
        juce::MidiBuffer midi;
        float peak = 0.0f, lastSecond = 0.0f;
        bool finite = true;
        // Half a second of noise, then four seconds of silence.
        for (int block = 0; block < 4 * 94 + 47; ++block)
        {
            juce::AudioBuffer<float> buffer(2, 512);
            buffer.clear();
            // At 48000 Hz, 47 blocks of 512 are 24064 samples, about half a second, and 94 blocks
            // are about a second; 423 blocks run in all.
            if (block < 47)
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 512; ++i)
                        buffer.setSample(c, i, random.nextFloat() * 0.5f - 0.25f);
            processor.processBlock(buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    finite = finite && std::isfinite(buffer.getSample(c, i));
            peak = std::max(peak, buffer.getMagnitude(0, 512));
            // Blocks 329 to 422, the final 94, form the last second, which starts about three
            // seconds after the noise ends.
            if (block >= 3 * 94 + 47)
                lastSecond = std::max(lastSecond, buffer.getMagnitude(0, 512));
        }
        const juce::String name(factoryPresets[p].name);
        EXPECT_TRUE(finite) << name;
        // The input noise stays within ±0.25, so a peak between 0.05 and 4 is audible without
        // running away.
        EXPECT_GT(peak, 0.05f) << name;
        EXPECT_LT(peak, 4.0f) << name;
        // Only the frozen and the long shimmer settings still sound three seconds after the input stops.
        const bool sustains = name == "Frozen Pad" || name.startsWith("Shimmer");
        // Sustaining settings must stay above 1e-3 in the last second; every other setting must
        // fall below a tenth of its peak.
        if (sustains)
            EXPECT_GT(lastSecond, 1e-3f) << name;
        else
            EXPECT_LT(lastSecond, peak * 0.1f) << name;
    }
}
