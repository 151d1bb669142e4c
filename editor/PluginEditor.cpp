/*
 * Builds the plug-in window and wires it to the processor. Twelve knobs, three spinners and two
 * toggles are attached to parameters 0 to 16, and each is recorded in controlIndex with the editor
 * listening to its mouse events. Hovering a control sets hoveredParameterIndex, which a 30 Hz
 * timer turns into the readout line. Clicks on the preset name, the top-left logo area and the
 * bottom-right corner open the preset menu, the about box and the scaling menu. The about box and
 * the save dialog share one overlay.
 */
#include "editor/PluginEditor.h"

#include "BinaryData.h"
#include "controls/EmbeddedFonts.h"
#include "controls/ThemeColours.h"
#include "editor/DisplayScaling.h"
#include "editor/PresetBrowser.h"
#include "processor/DataFolders.h"
#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

namespace
{
constexpr int editorWidth = 1062;
constexpr int editorHeight = 897;
constexpr int stagesIndex = 12;
constexpr int shimmerIndex = 13;
constexpr int stereoIndex = 14;
constexpr int saturateIndex = 15;
constexpr int freezeIndex = 16;

bool inLogoArea(juce::Point<int> p)
{
    // The logo hotspot is the strip left of x = 320 in rows 0 to 100 inclusive.
    return p.x < 320 && p.y <= 100;
}

bool inScaleCorner(juce::Point<int> p, int width, int height)
{
    // A 40 x 40 square at the bottom-right: in the 1062 x 897 window it starts at x 1022, y 857
    // and holds the painted corner triangle.
    return static_cast<double>(p.x) >= width - 40.0 && static_cast<double>(p.y) >= height - 40.0;
}
} // namespace

TesselAudioProcessorEditor::TesselAudioProcessorEditor(TesselAudioProcessor& owner)
    : AudioProcessorEditor(owner), audioProcessor(owner)
{
    const juce::ScopedLock lock(editorLock);

    backgroundImage = juce::ImageFileFormat::loadFrom(BinaryData::bg100_png, BinaryData::bg100_pngSize);
    // 17 is one past the last parameter index, so it never matches a control.
    hoveredParameterIndex = noParameter;
    setSize(editorWidth, editorHeight);
    setLookAndFeel(&customLookAndFeel);
    // Loaded here so the stored percentage is ready when a visibility change applies the scale.
    pluginSettings.loadSettings();

    valueReadout.setFont(EmbeddedFonts::regular(36.0f));
    valueReadout.setText(" ", juce::dontSendNotification);
    valueReadout.setJustificationType(juce::Justification::centredRight);
    valueReadout.setColour(juce::Label::textColourId,
                           ThemeColours::paleSteel.withAlpha(static_cast<juce::uint8>(230)));
    valueReadout.setBounds(630, 855, 400, 32);
    addAndMakeVisible(valueReadout);

    presetNameLabel.setFont(EmbeddedFonts::regular(48.0f));
    presetNameLabel.setText(audioProcessor.getProgramName(0).toUpperCase(), juce::dontSendNotification);
    presetNameLabel.setJustificationType(juce::Justification::centred);
    presetNameLabel.setColour(juce::Label::textColourId,
                              juce::Colours::white.withAlpha(static_cast<juce::uint8>(178)));
    presetNameLabel.setBounds(231, 812, 600, 50);
    presetNameLabel.addMouseListener(this, false);
    presetNameLabel.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible(presetNameLabel);

    for (int i = 0; i < 12; ++i)
    {
        // Two rows in six columns: even indices go on the upper row at y 393, odd ones on the
        // lower row at y 545. Index 5, for example, lands in column 2 at x 144 + 270 = 414.
        knobs[i].setBounds(144 + 135 * (i / 2), i % 2 == 0 ? 393 : 545, 95, 85);
        addAndMakeVisible(knobs[i]);
        bindSliderToParameter(knobs[i], i);
    }

    // setSize has already run, so this is 897 - 73 = 824.
    const int arrowY = getHeight() - 73;
    previousPresetButton.setBounds(30, arrowY, 18, 20);
    nextPresetButton.setBounds(60, arrowY, 18, 20);
    previousPresetButton.pointsLeft = true;
    addAndMakeVisible(previousPresetButton);
    addAndMakeVisible(nextPresetButton);
    previousPresetButton.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    nextPresetButton.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    previousPresetButton.onClick = [this] { loadPreviousPreset(); };
    nextPresetButton.onClick = [this] { loadNextPreset(); };

    spinners[0].setBounds(62, 240, 135, 45);
    bindSliderToParameter(spinners[0], stagesIndex);
    spinners[0].valueTextFunction = stagesText;
    spinners[1].setBounds(255, 240, 135, 45);
    bindSliderToParameter(spinners[1], shimmerIndex);
    spinners[1].valueTextFunction = shimmerModeText;
    spinners[2].setBounds(865, 240, 135, 45);
    bindSliderToParameter(spinners[2], saturateIndex);
    spinners[2].valueTextFunction = saturateModeText;
    // A drag of 100 pixels covers the saturate parameter's whole range.
    spinners[2].setMouseDragSensitivity(100);
    for (auto& spinner : spinners)
        spinner.setMouseCursor(juce::MouseCursor::BottomEdgeResizeCursor);
    for (auto& spinner : spinners)
        addAndMakeVisible(spinner);

    stereoToggle.setBounds(672, 240, 135, 45);
    stereoToggle.offText = "OFF";
    stereoToggle.onText = "ON";
    bindButtonToParameter(stereoToggle, stereoIndex);
    addAndMakeVisible(stereoToggle);
    stereoToggle.setMouseCursor(juce::MouseCursor::PointingHandCursor);

    freezeToggle.setBounds(486, 220, 90, 90);
    bindButtonToParameter(freezeToggle, freezeIndex);
    addAndMakeVisible(freezeToggle);

    // The refusal message sits between the dialog's text field and its buttons.
    saveDialogMessage.setFont(EmbeddedFonts::regular(16.0f));
    saveDialogMessage.setJustificationType(juce::Justification::centred);
    saveDialogMessage.setColour(juce::Label::textColourId, ThemeColours::charcoal);
    saveDialogMessage.setInterceptsMouseClicks(false, false);
    // Takes the dialog's current width, so the message sits 25 pixels in from each side.
    saveDialogMessage.setBounds(25, 100, saveDialog.getWidth() - 50, 55);
    saveDialog.addAndMakeVisible(saveDialogMessage);

    aboutBox.setBounds(0, 0, 550, 180);
    overlay.setContent(aboutBox);
    overlay.setBounds(0, 0, editorWidth, editorHeight);
    addAndMakeVisible(overlay);
    overlay.setVisible(false);

    startTimerHz(30);

    // Scales the overlay by 1.5 about (531, 448), the window's centre, so its content appears
    // larger while staying centred.
    overlay.setTransform(juce::AffineTransform::scale(1.5f, 1.5f, 531.0f, 448.0f));
}

TesselAudioProcessorEditor::~TesselAudioProcessorEditor()
{
    stopTimer();
    {
        // Taking and at once releasing editorLock waits for any other holder to let go before the
        // members are destroyed.
        const juce::ScopedLock lock(editorLock);
    }
    // The base class outlives the look-and-feel member, so its pointer to it is cleared before
    // that member is destroyed.
    setLookAndFeel(nullptr);
}

void TesselAudioProcessorEditor::bindSliderToParameter(juce::Slider& slider, int index)
{
    sliderAttachments[index] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(
        audioProcessor.valueTreeState, juce::String(parameterIDs[index]), slider);
    // Listening to the child routes the child's enter, exit and down events here, with the child
    // as eventComponent; controlIndex maps that back to index.
    slider.addMouseListener(this, false);
    controlIndex[&slider] = index;
}

void TesselAudioProcessorEditor::bindButtonToParameter(juce::Button& button, int index)
{
    buttonAttachments[index] = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(
        audioProcessor.valueTreeState, juce::String(parameterIDs[index]), button);
    button.addMouseListener(this, false);
    controlIndex[&button] = index;
}

void TesselAudioProcessorEditor::mouseMove(const juce::MouseEvent& event)
{
    // Moves over child controls also arrive through their listeners; only the window's own surface
    // changes the cursor.
    if (event.eventComponent != this)
        return;
    const auto position = event.getPosition();
    if (inLogoArea(position) || inScaleCorner(position, getWidth(), getHeight()))
        setMouseCursor(juce::MouseCursor::PointingHandCursor);
    else
        setMouseCursor(juce::MouseCursor::NormalCursor);
}

void TesselAudioProcessorEditor::mouseEnter(const juce::MouseEvent& event)
{
    // Events from the window itself or from the preset label are not in the map and leave the
    // index unchanged.
    const auto found = controlIndex.find(event.eventComponent);
    if (found != controlIndex.end())
        hoveredParameterIndex = found->second;
}

void TesselAudioProcessorEditor::mouseExit(const juce::MouseEvent& event)
{
    // Only an index that is still this control's is reset, so a move from one control straight onto
    // another keeps the second whichever event arrives first.
    const auto found = controlIndex.find(event.eventComponent);
    if (found != controlIndex.end() && hoveredParameterIndex == found->second)
        hoveredParameterIndex = noParameter;
}

void TesselAudioProcessorEditor::mouseDown(const juce::MouseEvent& event)
{
    if (event.eventComponent == &presetNameLabel)
    {
        // The menu answers asynchronously, so the guards drop the label refresh or the save dialog
        // if the window has gone by then.
        juce::Component::SafePointer<TesselAudioProcessorEditor> editor(this);
        showPresetMenu(
            audioProcessor, &customLookAndFeel, *this,
            [editor]
            {
                if (editor != nullptr)
                    editor->refreshPresetLabel();
            },
            [editor]
            {
                if (editor != nullptr)
                    editor->showSavePresetDialog();
            });
        return;
    }
    if (event.eventComponent != this)
        return;

    const auto position = event.getPosition();
    // One hotspot is at the top and the other at the bottom, so at most one of them opens.
    if (inLogoArea(position))
        showAboutBox();
    if (inScaleCorner(position, getWidth(), getHeight()))
        showScalingMenu(&customLookAndFeel, static_cast<float>(getFitScale()), scaleMenuCallback());
}

void TesselAudioProcessorEditor::timerCallback()
{
    if (hoveredParameterIndex == noParameter)
    {
        valueReadout.setText("", juce::dontSendNotification);
        return;
    }
    const int i = hoveredParameterIndex;
    // The value is read afresh each tick, so changes from automation or presets show while the
    // control stays hovered.
    const juce::String line =
        juce::String(parameterNames[i]) + ": " + valueToText(audioProcessor.getParameterValue(i), 32, i);
    valueReadout.setText(line.toUpperCase(), juce::dontSendNotification);
}

void TesselAudioProcessorEditor::showAboutBox()
{
    // The overlay also carries the save dialog, so the content is set again each time.
    overlay.setContent(aboutBox);
    overlay.setVisible(true);
}

void TesselAudioProcessorEditor::refreshPresetLabel()
{
    presetNameLabel.setText(audioProcessor.getProgramName(0).toUpperCase(), juce::sendNotification);
}

void TesselAudioProcessorEditor::paint(juce::Graphics& g)
{
    g.setColour(juce::Colour(115, 169, 153));
    g.fillAll();
    // The picture is stretched over the whole window, on top of the flat fill.
    g.drawImage(backgroundImage, getLocalBounds().toFloat(), juce::RectanglePlacement::fillDestination,
                false);

    juce::Path corner;
    // A right triangle with 32-pixel legs in the bottom-right corner marks the scale menu's
    // hotspot, drawn in white at a quarter opacity.
    corner.addTriangle(1030.0f, 897.0f, 1062.0f, 865.0f, 1062.0f, 897.0f);
    g.setColour(juce::Colour::fromHSL(1.0f, 1.0f, 1.0f, 0.25f));
    g.fillPath(corner);
}

void TesselAudioProcessorEditor::resized()
{
    // Keeps the overlay covering the whole window whenever the window's size changes.
    overlay.setBounds(0, 0, getWidth(), getHeight());
}
