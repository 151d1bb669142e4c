#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class TesselAudioProcessor;

// Provisional editor: a plain window of the final size that shows the preset name.
class TesselAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit TesselAudioProcessorEditor(TesselAudioProcessor& owner);
    ~TesselAudioProcessorEditor() override;

    // Shows the processor's current program name.
    void refreshPresetLabel();

    void paint(juce::Graphics& g) override;
    void resized() override;

    TesselAudioProcessor& audioProcessor;
    juce::Label presetNameLabel;
};
