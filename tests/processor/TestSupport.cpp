/*
 * Test helpers that share one process-wide temporary home, plus shortcuts for setting parameters
 * and reading the saved state. Every folder helper builds on the path that useTemporaryHome
 * stores, so it must run first.
 */
#include "TestSupport.h"

#include <cstdlib>

namespace
{
juce::File temporaryHome;
}

void useTemporaryHome()
{
    // createTempFile only picks an unused path; the next line turns that path into a folder.
    temporaryHome = juce::File::createTempFile("valdrith-home");
    temporaryHome.createDirectory();
    const juce::String home = temporaryHome.getFullPathName();
    setenv("HOME", home.toRawUTF8(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").toRawUTF8(), 1);
    juce::File(home + "/.config").createDirectory();
}

juce::File productDir()
{
    return temporaryHome.getChildFile(".config/Tollbrook/Valdrith");
}

juce::File presetsDir()
{
    return productDir().getChildFile("Presets");
}

void removeDataFolders()
{
    temporaryHome.getChildFile(".config/Tollbrook").deleteRecursively();
}

void setParameter(TesselAudioProcessor& processor, int index, float value)
{
    processor.valueTreeState.getParameter(parameterIDs[index])->setValueNotifyingHost(value);
}

juce::MemoryBlock stateOf(TesselAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

juce::MemoryBlock presetTextOf(const juce::MemoryBlock& state)
{
    // Drops the first 8 bytes and the last byte: a 100-byte block gives the 91 bytes that start at
    // offset 8.
    return juce::MemoryBlock(static_cast<const char*>(state.getData()) + 8, state.getSize() - 9);
}

void removeTemporaryHome()
{
    temporaryHome.deleteRecursively();
}
