#include "FactoryPresets.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
juce::Array<juce::File> shippedPresets()
{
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
    TesselAudioProcessor processor;
    for (const auto& file : shippedPresets())
    {
        EXPECT_EQ(file.getFileExtension(), ".xml");
        processor.changeProgramName(0, "-");
        processor.loadPreset(file.getFileNameWithoutExtension());
        EXPECT_EQ(processor.getProgramName(0), file.getFileNameWithoutExtension());
        juce::MemoryBlock onDisk;
        file.loadFileAsData(onDisk);
        EXPECT_EQ(presetTextOf(stateOf(processor)), onDisk) << file.getFileName();
    }
}

TEST(FactoryPresets, ProcessorStartsOnBasicReverb)
{
    installPresets();
    TesselAudioProcessor processor;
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
