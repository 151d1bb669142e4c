#pragma once

#include "engine/ReverbEngine.h"
#include "processor/ParameterHandover.h"
#include "processor/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The effect as the framework's VST3 client presents it: buses, the 17 parameters, two reverb engines, the
// state block and the current preset name (the name of its only program).
class TesselAudioProcessor : public juce::AudioProcessor, public juce::AudioProcessorParameter::Listener
{
public:
    TesselAudioProcessor();
    ~TesselAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    using AudioProcessor::processBlock;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using AudioProcessor::processBlockBypassed;
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& name) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    void parameterValueChanged(int parameterIndex, float newValue) override;
    void parameterGestureChanged(int parameterIndex, bool gestureIsStarting) override;

    // The normalised value of parameter `index` (0..16).
    float getParameterValue(int index);
    // Loads "<product folder>/Presets/<name>.xml" when the name is acceptable and the file exists; otherwise
    // nothing changes.
    void loadPreset(juce::String name);

    juce::AudioProcessorValueTreeState valueTreeState;
    // Touched only where no block can be running: the constructor, prepareToPlay and processBlock.
    ReverbEngine engines[2];
    bool inputIsStereo = true;
    juce::String presetName;

private:
    // Applies changes posted since the last call to both engines (engine 0 first).
    void applyPendingChanges() noexcept;

    ParameterHandover handover;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TesselAudioProcessor)
};
