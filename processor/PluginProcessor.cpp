#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "engine/ParameterMapping.h"
#include "processor/DataFolders.h"
#include "processor/PresetNames.h"
#include "processor/StateText.h"

#include <cmath>
#include <limits>

namespace
{
constexpr int decayIndex = 2;
constexpr int freezeIndex = 16;
} // namespace

TesselAudioProcessor::TesselAudioProcessor()
    : AudioProcessor(BusesProperties()
                         .withInput("Input", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState(*this, nullptr, "Valdrith",
                     createParameterLayout(static_cast<juce::AudioProcessorParameter::Listener*>(this))),
      engines{{48000, 0}, {48000, 1}}, presetName("-----")
{
    for (int i = 0; i < numParameters; ++i)
    {
        const double value = getParameterValue(i);
        engines[0].setEngineParameter(i, value);
        engines[1].setEngineParameter(i, value);
    }
    pluginSettings.loadSettings();
    loadPreset("Basic Reverb");
    // No other thread knows this object yet, so the preset can reach the engines right away.
    applyPendingChanges();
}

TesselAudioProcessor::~TesselAudioProcessor() = default;

const juce::String TesselAudioProcessor::getName() const
{
    return "Valdrith";
}

void TesselAudioProcessor::prepareToPlay(double sampleRate, int /*maximumBlockSize*/)
{
    applyPendingChanges();
    // A rate that is not a positive finite number cannot be converted to an integer; keep the current one.
    const bool usable = std::isfinite(sampleRate) && sampleRate >= 1.0 && sampleRate < 2147483647.0;
    if (usable && sampleRate != static_cast<double>(engines[0].sampleRate))
    {
        const int rate = static_cast<int>(sampleRate);
        engines[0].setSampleRate(rate);
        engines[1].setSampleRate(rate);
    }
    inputIsStereo = getMainBusNumInputChannels() > 1;
}

void TesselAudioProcessor::releaseResources() {}

void TesselAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& /*midi*/)
{
    juce::ScopedNoDenormals noDenormals;
    applyPendingChanges();

    const int n = buffer.getNumSamples();
    if (n <= 0 || buffer.getNumChannels() < 2)
        return;
    float* outLeft = buffer.getWritePointer(0);
    float* outRight = buffer.getWritePointer(1);
    const float* inLeft = outLeft;
    const float* inRight = inputIsStereo ? outRight : outLeft;

    if (engines[0].stereo && engines[1].stereo)
    {
        // Engine 1's side as if it ran first: with a mono input it reads channel 0 before engine 0 overwrites
        // it.
        ReverbEngine::processStereoPair(engines[0], engines[1], inLeft, inRight, outLeft, outRight, n);
    }
    else
    {
        engines[0].processStereo(inLeft, inRight, outLeft, outRight, n);
    }
}

void TesselAudioProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& /*midi*/)
{
    // The input passes unchanged, a mono input to both sides: the framework's own bypass would silence the
    // right output, which has no input channel. The engines are left as they are.
    if (!inputIsStereo && buffer.getNumChannels() >= 2 && buffer.getNumSamples() > 0)
        buffer.copyFrom(1, 0, buffer, 0, 0, buffer.getNumSamples());
}

double TesselAudioProcessor::getTailLengthSeconds() const
{
    // The parameter tree's raw values are atomics, so any thread may ask.
    const float freeze = valueTreeState.getRawParameterValue(parameterIDs[freezeIndex])->load();
    if (toRealValue(freeze, freezeIndex) == 1.0)
        return std::numeric_limits<double>::infinity();
    const float decay = valueTreeState.getRawParameterValue(parameterIDs[decayIndex])->load();
    const double seconds = toRealValue(decay, decayIndex);
    return std::isfinite(seconds) ? seconds : 0.0;
}

bool TesselAudioProcessor::acceptsMidi() const
{
    return false;
}

bool TesselAudioProcessor::producesMidi() const
{
    return false;
}

bool TesselAudioProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* TesselAudioProcessor::createEditor()
{
    return new TesselAudioProcessorEditor(*this);
}

bool TesselAudioProcessor::hasEditor() const
{
    return true;
}

int TesselAudioProcessor::getNumPrograms()
{
    return 1;
}

int TesselAudioProcessor::getCurrentProgram()
{
    return 0;
}

void TesselAudioProcessor::setCurrentProgram(int /*index*/) {}

const juce::String TesselAudioProcessor::getProgramName(int /*index*/)
{
    return presetName;
}

void TesselAudioProcessor::changeProgramName(int /*index*/, const juce::String& name)
{
    presetName = name;
    if (auto* editor = dynamic_cast<TesselAudioProcessorEditor*>(getActiveEditor()))
        editor->refreshPresetLabel();
}

void TesselAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    const auto state = valueTreeState.copyState();
    const std::unique_ptr<juce::XmlElement> xml(state.createXml());
    if (xml == nullptr)
        return;
    auto* nameElement = new juce::XmlElement("PresetName");
    nameElement->addTextElement(getProgramName(0));
    xml->addChildElement(nameElement);
    copyXmlToBinary(*xml, destData);
}

void TesselAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    const std::unique_ptr<juce::XmlElement> xml(xmlFromStateBlock(data, sizeInBytes));
    if (xml == nullptr)
        return;
    auto* nameElement = xml->getChildByName("PresetName");
    if (nameElement == nullptr)
        return;
    const juce::String name = nameElement->getAllSubText();
    // Every PresetName goes: a second one left in the tree would be saved again ahead of the real name.
    while (auto* extra = xml->getChildByName("PresetName"))
        xml->removeChildElement(extra, true);

    const juce::String ownType = valueTreeState.state.getType().toString();
    if (xml->hasTagName(ownType))
    {
        // The tag test ignores case; keep the tree's own spelling so later saves still write "Valdrith".
        xml->setTagName(ownType);
        valueTreeState.replaceState(juce::ValueTree::fromXml(*xml));
        // A stored "nan" would otherwise stay in the tree and be saved again.
        for (auto* parameter : getParameters())
            if (std::isnan(parameter->getValue()))
                parameter->setValueNotifyingHost(parameter->getDefaultValue());
    }

    changeProgramName(0, name);

    // Every engine parameter is refreshed and the sample memory cleared, whether or not the tree changed.
    float values[numParameters];
    for (int i = 0; i < numParameters; ++i)
        values[i] = getParameterValue(i);
    handover.postRestore(values);
}

bool TesselAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const int in = layouts.inputBuses.isEmpty() ? 0 : layouts.getMainInputChannels();
    const int out = layouts.outputBuses.isEmpty() ? 0 : layouts.getMainOutputChannels();
    return out == 2 && (in == 1 || in == 2);
}

void TesselAudioProcessor::parameterValueChanged(int parameterIndex, float newValue)
{
    handover.post(parameterIndex, newValue);
}

void TesselAudioProcessor::parameterGestureChanged(int /*parameterIndex*/, bool /*gestureIsStarting*/) {}

float TesselAudioProcessor::getParameterValue(int index)
{
    return valueTreeState.getParameter(parameterIDs[index])->getValue();
}

void TesselAudioProcessor::loadPreset(juce::String name)
{
    if (!isValidPresetName(name))
        return;
    const auto separator = juce::File::getSeparatorChar();
    const juce::File file(productFolder() + separator + "Presets" + separator + name + ".xml");
    if (!file.existsAsFile())
        return;

    // The framework's binary XML wrapper: magic "VC2!", the text length as 32-bit little-endian, the text
    // and a zero byte.
    juce::MemoryBlock block;
    const auto length = juce::ByteOrder::swapIfBigEndian(static_cast<juce::uint32>(file.getSize()));
    block.append("VC2!", 4);
    block.append(&length, 4);
    file.loadFileAsData(block);
    block.append("", 1);
    setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}

void TesselAudioProcessor::applyPendingChanges() noexcept
{
    handover.drain(
        [this](int index, float value)
        {
            engines[0].setEngineParameter(index, value);
            engines[1].setEngineParameter(index, value);
        },
        [this]
        {
            engines[0].clear();
            engines[1].clear();
        });
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TesselAudioProcessor();
}
