#include "editor/PluginEditor.h"

#include "processor/PluginProcessor.h"

TesselAudioProcessorEditor::TesselAudioProcessorEditor(TesselAudioProcessor& owner)
    : AudioProcessorEditor(owner), audioProcessor(owner)
{
    presetNameLabel.setJustificationType(juce::Justification::centred);
    addAndMakeVisible(presetNameLabel);
    refreshPresetLabel();
    setSize(1062, 897);
}

TesselAudioProcessorEditor::~TesselAudioProcessorEditor() = default;

void TesselAudioProcessorEditor::refreshPresetLabel()
{
    presetNameLabel.setText(audioProcessor.getProgramName(0).toUpperCase(), juce::sendNotification);
}

void TesselAudioProcessorEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black);
}

void TesselAudioProcessorEditor::resized()
{
    presetNameLabel.setBounds(getLocalBounds().removeFromTop(60));
}
