#pragma once

#include "AboutDialog.h"
#include "controls/CustomLookAndFeel.h"
#include "controls/InputDialog.h"
#include "controls/ModalOverlay.h"
#include "controls/RotaryKnobTb.h"
#include "controls/RoundToggleButton.h"
#include "controls/SpinToggleButton.h"
#include "controls/Spinner.h"
#include "controls/TriangleButton.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

class TesselAudioProcessor;

// The plug-in window: a fixed 1062 x 897 surface over the background picture with the seventeen bound
// controls, the hovered parameter's readout, the preset name with its menu and arrows, and an overlay for
// the about box and the save dialog. The whole window is scaled for the display through the editor's scale
// factor; the layout itself never changes.
//
// The declaration order of the members matters: every attachment is declared after every control, so the
// attachments go while their controls still exist, and the look-and-feel comes before every component
// that uses it, so it outlives them all.
class TesselAudioProcessorEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    static constexpr int noParameter = 17;

    explicit TesselAudioProcessorEditor(TesselAudioProcessor& owner);
    ~TesselAudioProcessorEditor() override;

    void mouseMove(const juce::MouseEvent& event) override;
    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    // Re-applies the display scale each time the window is shown or hidden.
    void visibilityChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    // The host's requested factor is ignored: the scale always follows the stored percentage and the
    // primary display, whoever asks.
    void setScaleFactor(float newScale) override;

    void timerCallback() override;

    // Shows the processor's current preset name, upper-cased.
    void refreshPresetLabel();
    void bindSliderToParameter(juce::Slider& slider, int index);
    void bindButtonToParameter(juce::Button& button, int index);
    void showAboutBox();

    // Preset browser.
    void showSavePresetDialog();
    void savePresetToFile(std::string text, int buttonIndex);
    void loadNextPreset();
    void loadPreviousPreset();

    // What the scale menu runs with the chosen percentage. The menu answers later and may outlive the
    // window, so this reaches the editor only while it still exists.
    std::function<void(int)> scaleMenuCallback();
    // The scale callback's body: stores the chosen percentage, applies it and writes the settings file.
    void applyChosenScale(int percent);

    TesselAudioProcessor& audioProcessor;
    int hoveredParameterIndex = noParameter;
    juce::CriticalSection editorLock;
    CustomLookAndFeel customLookAndFeel;
    std::map<juce::Component*, int> controlIndex;
    Spinner spinners[3];
    SpinToggleButton stereoToggle;
    RotaryKnobTb knobs[12];
    RoundToggleButton freezeToggle{""};
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> sliderAttachments[17];
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> buttonAttachments[17];
    juce::Image backgroundImage;
    InputDialog saveDialog;
    // Why a typed preset name was refused; a child of the save dialog, empty otherwise.
    juce::Label saveDialogMessage;
    juce::Label valueReadout;
    juce::Label presetNameLabel;
    ModalOverlay overlay;
    AboutDialog aboutBox;
    TriangleButton previousPresetButton{""};
    TriangleButton nextPresetButton{""};

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TesselAudioProcessorEditor)
};
