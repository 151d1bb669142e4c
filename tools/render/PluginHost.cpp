/*
 * Locates, loads and drives a VST3 effect through JUCE's VST3 hosting, for command-line rendering
 * and tests. The bundle path leads through describePlugin to loadPlugin, and parameters are then
 * found by hashing their string identifiers the way the plug-in client does. State travels in both
 * directions through the host's binary XML wrapper, whose IComponent child holds the component's
 * own block in base-64. Preset files are turned into that same block and restored through it.
 * Callers set the bus layout, then prepareToPlay, then apply the preset and parameters, and only
 * then call render.
 */
#include "PluginHost.h"
#include "processor/PresetNames.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <algorithm>
#include <cstring>

namespace hostkit
{

// On Windows this resolves under the local application-data folder in Programs/Common/VST3;
// elsewhere it resolves under the home directory's .vst3 folder.
juce::File defaultBundle()
{
#if JUCE_WINDOWS
    return juce::File::getSpecialLocation(juce::File::windowsLocalAppData)
        .getChildFile("Programs")
        .getChildFile("Common")
        .getChildFile("VST3")
        .getChildFile("Valdrith.vst3");
#else
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory)
        .getChildFile(".vst3")
        .getChildFile("Valdrith.vst3");
#endif
}

juce::File moduleBinaryOf(const juce::File& bundle)
{
    // A path that is not a directory, such as a plain module file or a path that does not exist,
    // is returned unchanged, so callers may pass either a bundle or the binary itself.
    if (!bundle.isDirectory())
        return bundle;
#if JUCE_WINDOWS
    // On Windows the binary keeps the bundle's full name, .vst3 included; on Linux the extension
    // becomes .so, so X.vst3 maps to Contents/x86_64-linux/X.so.
    return bundle.getChildFile("Contents").getChildFile("x86_64-win").getChildFile(bundle.getFileName());
#else
    return bundle.getChildFile("Contents")
        .getChildFile("x86_64-linux")
        .getChildFile(bundle.getFileNameWithoutExtension() + ".so");
#endif
}

juce::File presetsFolder()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Tollbrook")
        .getChildFile("Valdrith")
        .getChildFile("Presets");
}

bool describePlugin(juce::VST3PluginFormat& format, const juce::File& bundle,
                    juce::PluginDescription& description, juce::String& error)
{
    // Checked first so that the message names the missing bundle instead of reporting an empty
    // scan.
    if (!bundle.exists())
    {
        error = "plug-in not found: " + bundle.getFullPathName();
        return false;
    }
    // JUCE 7.0.5 on Windows only opens the module file itself, elsewhere the bundle folder.
#if JUCE_WINDOWS
    const auto path = moduleBinaryOf(bundle).getFullPathName();
#else
    const auto path = bundle.getFullPathName();
#endif
    // findAllTypesForFile adds one description per class it finds; only the first one is used, so
    // a bundle with several classes yields whichever class the format lists first.
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, path);
    if (types.isEmpty())
    {
        error = "no VST3 effect could be loaded from " + bundle.getFullPathName();
        return false;
    }
    description = *types.getFirst();
    return true;
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin(juce::VST3PluginFormat& format,
                                                      const juce::File& bundle, double sampleRate,
                                                      int blockSize, juce::String& error)
{
    juce::PluginDescription description;
    if (!describePlugin(format, bundle, description, error))
        return nullptr;
    auto instance = format.createInstanceFromDescription(description, sampleRate, blockSize, error);
    // The format can fail without filling `error`, so a generic message is supplied; on a null
    // return the caller therefore always gets a non-empty message.
    if (instance == nullptr && error.isEmpty())
        error = "the plug-in could not be instantiated: " + bundle.getFullPathName();
    return instance;
}

juce::String vst3ParameterIdFor(const juce::String& identifier)
{
    // The client hashes the string identifier and clears the top bit (some hosts refuse negative
    // identifiers).
    const auto hash = static_cast<juce::uint32>(identifier.hashCode());
    // hashCode is a signed int, so it is reinterpreted as 32 unsigned bits before bit 31 is
    // cleared, giving a decimal string from 0 to 2147483647. For example, a hash of -5 becomes
    // 4294967291, and the mask turns that into "2147483643".
    return juce::String(hash & 0x7fffffffu);
}

juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& plugin,
                                             const juce::String& identifier)
{
    // An empty identifier returns null without scanning the parameters.
    if (identifier.isEmpty())
        return nullptr;
    const auto wanted = vst3ParameterIdFor(identifier);
    // Only hosted parameters carry a VST3 parameter ID, so any other parameter type is skipped.
    // The first one whose ID matches the hashed identifier is returned.
    for (auto* parameter : plugin.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter))
            if (hosted->getParameterID() == wanted)
                return parameter;
    return nullptr;
}

void setParameter(juce::AudioProcessorParameter& parameter, float normalised)
{
    // The begin and end calls bracket the value as one complete edit gesture, the same sequence a
    // host control produces.
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost(normalised);
    parameter.endChangeGesture();
}

juce::MemoryBlock componentStateOf(juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation(hostState);
    // Any of these failures gives an empty block: a host state that is not JUCE's binary XML, a
    // missing IComponent child, or text that is not valid base-64.
    const auto xml = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), (int)hostState.getSize());
    if (xml == nullptr)
        return {};
    const auto* component = xml->getChildByName("IComponent");
    juce::MemoryBlock block;
    if (component == nullptr || !block.fromBase64Encoding(component->getAllSubText()))
        return {};

    // The client appends: 8 zero bytes, its private data, the private data's size (64-bit) and this marker.
    static constexpr char marker[] = "JUCEPrivateData";
    const auto markerSize = sizeof(marker) - 1;
    const auto* bytes = static_cast<const char*>(block.getData());
    auto size = block.getSize();
    // The trailer needs at least the marker plus 16 bytes, which are the 8 zero bytes and the
    // 8-byte size. A block that does not end in the marker is returned untouched.
    if (size >= markerSize + 16 && std::memcmp(bytes + size - markerSize, marker, markerSize) == 0)
    {
        juce::uint64 privateSize = 0;
        // The 64-bit size sits directly before the marker and is stored little-endian, so
        // swapIfBigEndian turns it into a native value.
        std::memcpy(&privateSize, bytes + size - markerSize - 8, 8);
        privateSize = juce::ByteOrder::swapIfBigEndian(privateSize);
        // The bound keeps a corrupt size from underflowing the subtraction; when it fails, the
        // block comes back whole. Example: with a 100-byte block, a 15-byte marker and a private
        // size of 20, 20 + 15 + 16 = 51 fits, and the block is cut to 100 - 20 - 15 - 16 = 49
        // bytes.
        if (privateSize + markerSize + 16 <= size)
            block.setSize(size - (size_t)privateSize - markerSize - 16);
    }
    return block;
}

void restoreComponentState(juce::AudioPluginInstance& plugin, const juce::MemoryBlock& pluginState)
{
    // The same wrapper that JUCE's VST3 host writes into a project: the component's state, base-64 encoded.
    juce::XmlElement state("VST3PluginState");
    // This mirrors what componentStateOf reads, so a block it returned can be fed back here. The
    // client trailer is not added back.
    state.createNewChildElement("IComponent")->addTextElement(pluginState.toBase64Encoding());
    juce::MemoryBlock hostState;
    // copyXmlToBinary writes the same binary XML framing that getXmlFromBinary parses.
    juce::AudioProcessor::copyXmlToBinary(state, hostState);
    plugin.setStateInformation(hostState.getData(), (int)hostState.getSize());
}

juce::MemoryBlock stateBlockFromPresetText(const juce::MemoryBlock& presetText)
{
    // Layout of the block: 4 magic bytes, a 4-byte length, the text, then a terminating zero. A
    // 1000-byte preset file therefore becomes 4 + 4 + 1000 + 1 = 1009 bytes.
    juce::MemoryOutputStream out;
    out.write("VC2!", 4);
    out.writeInt((int)(juce::uint32)presetText.getSize()); // little-endian
    out.write(presetText.getData(), presetText.getSize());
    out.writeByte(0);
    return out.getMemoryBlock();
}

bool loadPreset(juce::AudioPluginInstance& plugin, const juce::String& name, juce::String& error)
{
    // A name that isPresetName's check isValidPresetName rejects never reaches the file system.
    if (!isValidPresetName(name))
    {
        error = "invalid preset name: \"" + name + "\"";
        return false;
    }
    const auto file = presetsFolder().getChildFile(name + ".xml");
    juce::MemoryBlock text;
    // A missing file and an unreadable one both produce the same "no preset" message.
    if (!file.existsAsFile() || !file.loadFileAsData(text))
    {
        error = "no preset named \"" + name + "\" in " + presetsFolder().getFullPathName();
        return false;
    }
    // The file's contents are not parsed here; the plug-in's setState decides what to make of
    // them. A true return only means the file was read.
    restoreComponentState(plugin, stateBlockFromPresetText(text));
    return true;
}

namespace
{
// For a VST3 instance, getExtensions calls visitVST3Client; for any other format the pointer stays
// null.
struct ComponentFinder : juce::ExtensionsVisitor
{
    Steinberg::Vst::IComponent* component = nullptr;
    void visitVST3Client(const VST3Client& client) override { component = client.getIComponentPtr(); }
};

// Runs `use` with the component's IUnitInfo, if it has one.
template <typename Use>
void withUnitInfo(juce::AudioPluginInstance& plugin, Use&& use)
{
    ComponentFinder finder;
    plugin.getExtensions(finder);
    // Without a component, `use` is never called, and callers return their defaults (0 or an empty
    // name).
    if (finder.component == nullptr)
        return;
    Steinberg::Vst::IUnitInfo* unitInfo = nullptr;
    // A successful queryInterface hands out a reference, which is balanced by the release after
    // `use` returns.
    if (finder.component->queryInterface(Steinberg::Vst::IUnitInfo::iid,
                                         reinterpret_cast<void**>(&unitInfo)) != Steinberg::kResultOk ||
        unitInfo == nullptr)
        return;
    use(*unitInfo);
    unitInfo->release();
}
} // namespace

int programCount(juce::AudioPluginInstance& plugin)
{
    // Only the first program list (index 0) is consulted. The count stays 0 when there is no unit
    // info, no list, or the query fails.
    int count = 0;
    withUnitInfo(plugin,
                 [&](Steinberg::Vst::IUnitInfo& unitInfo)
                 {
                     Steinberg::Vst::ProgramListInfo list{};
                     if (unitInfo.getProgramListCount() > 0 &&
                         unitInfo.getProgramListInfo(0, list) == Steinberg::kResultOk)
                         count = (int)list.programCount;
                 });
    return count;
}

juce::String programName(juce::AudioPluginInstance& plugin)
{
    juce::String name;
    withUnitInfo(plugin,
                 [&](Steinberg::Vst::IUnitInfo& unitInfo)
                 {
                     Steinberg::Vst::ProgramListInfo list{};
                     // String128 is a UTF-16 buffer. It is zero-initialised and converted through
                     // CharPointer_UTF16 once getProgramName succeeds.
                     Steinberg::Vst::String128 text{};
                     if (unitInfo.getProgramListCount() > 0 &&
                         unitInfo.getProgramListInfo(0, list) == Steinberg::kResultOk &&
                         unitInfo.getProgramName(list.id, 0, text) == Steinberg::kResultOk)
                         name = juce::String(juce::CharPointer_UTF16(
                             reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(text)));
                 });
    return name;
}

bool setInputChannels(juce::AudioPluginInstance& plugin, int inputChannels)
{
    juce::AudioProcessor::BusesLayout layout;
    // Every value other than 1 maps to stereo here, but counts outside 1..2 are rejected before
    // the layout is ever offered to the plug-in.
    layout.inputBuses.add(inputChannels == 1 ? juce::AudioChannelSet::mono()
                                             : juce::AudioChannelSet::stereo());
    layout.outputBuses.add(juce::AudioChannelSet::stereo());
    if (inputChannels < 1 || inputChannels > 2)
        return false;
    // setBusesLayout alone is not trusted. The resulting channel totals must show exactly the
    // requested input and stereo output.
    return plugin.setBusesLayout(layout) && plugin.getTotalNumInputChannels() == inputChannels &&
           plugin.getTotalNumOutputChannels() == 2;
}

juce::AudioBuffer<float> render(juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                                int blockSize, int tailSamples)
{
    const int inputLength = input.getNumSamples();
    // A negative tail counts as zero. For example, 48000 input samples plus a 24000-sample tail
    // give 72000 output samples.
    const int total = inputLength + std::max(0, tailSamples);
    const int inChannels = plugin.getTotalNumInputChannels();
    const int outChannels = plugin.getTotalNumOutputChannels();
    // The block is as wide as the larger side, and at least one channel, because processBlock
    // reads inputs and writes outputs in the same buffer.
    const int channels = std::max({inChannels, outChannels, 1});

    juce::AudioBuffer<float> output(2, total);
    output.clear();
    // Allocated with at least one sample so that the first setSize can avoid reallocating.
    juce::AudioBuffer<float> block(channels, std::max(1, blockSize));
    juce::MidiBuffer midi;

    for (int position = 0; position < total; position += blockSize)
    {
        // Only the last block is shorter. With 72000 samples in 512-sample blocks, there are 140
        // full blocks (71680 samples) and then one of 320.
        const int count = std::min(blockSize, total - position);
        // Reallocation is avoided, and clearing afterwards makes both the unused channels and
        // everything past the input's end silent.
        block.setSize(channels, count, false, false, true);
        block.clear();
        // This counts how many input samples remain for this block. With 1000 input samples,
        // position 768 and count 512, it is 232; once the input is exhausted it is 0, so the tail
        // is pure silence.
        const int fromInput = juce::jlimit(0, count, inputLength - position);
        for (int c = 0; c < inChannels && fromInput > 0; ++c)
            block.copyFrom(c, 0, input, std::min(c, input.getNumChannels() - 1), position, fromInput);
        // No MIDI is ever sent; the buffer is cleared in case the plug-in left events in it.
        midi.clear();
        plugin.processBlock(block, midi);
        // The output is always two channels, and only the plug-in's first two outputs are copied.
        // With a mono output, the second channel stays silent.
        for (int c = 0; c < std::min(2, outChannels); ++c)
            output.copyFrom(c, position, block, c, 0, count);
    }
    return output;
}

bool readWav(const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate, juce::String& error)
{
    if (!file.existsAsFile())
    {
        error = "input file not found: " + file.getFullPathName();
        return false;
    }
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(
        wav.createReaderFor(file.createInputStream().release(), true));
    if (reader == nullptr)
    {
        error = "not a readable WAV file: " + file.getFullPathName();
        return false;
    }
    if (reader->numChannels < 1 || reader->numChannels > 2)
    {
        error = "only mono or stereo input is supported (the file has " + juce::String(reader->numChannels) +
                " channels): " + file.getFullPathName();
        return false;
    }
    // The length must fit the int sample counts used by AudioBuffer and the read below; anything
    // above half of int's maximum is refused.
    if (reader->lengthInSamples > std::numeric_limits<int>::max() / 2 || reader->sampleRate <= 0)
    {
        error = "unsupported WAV file (length or sample rate): " + file.getFullPathName();
        return false;
    }
    audio.setSize((int)reader->numChannels, (int)reader->lengthInSamples);
    // The two true flags fill the left and right channels from the file, which covers both mono
    // and stereo.
    if (!reader->read(&audio, 0, (int)reader->lengthInSamples, 0, true, true))
    {
        error = "could not read the samples of " + file.getFullPathName();
        return false;
    }
    // sampleRate is written only after every check and the read have succeeded.
    sampleRate = reader->sampleRate;
    return true;
}

bool writeFloatWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                   juce::String& error)
{
    // Written beside the target and moved over it at the end, so a failed run leaves no half-written file.
    juce::TemporaryFile temporary(file);
    {
        // On an early return, the TemporaryFile's destructor deletes the partial temporary file,
        // so the target is never touched.
        auto stream = temporary.getFile().createOutputStream();
        if (stream == nullptr)
        {
            error = "cannot write " + file.getFullPathName();
            return false;
        }
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(stream.get(), sampleRate, (unsigned int)audio.getNumChannels(), 32, {}, 0));
        if (writer == nullptr)
        {
            error = "cannot create a 32-bit float WAV writer for " + file.getFullPathName();
            return false;
        }
        // The release comes only after the writer exists, so if creation fails, the unique_ptr
        // still deletes the stream.
        stream.release(); // the writer owns the stream now
        if (!writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples()))
        {
            error = "writing failed: " + file.getFullPathName();
            return false;
        }
    }
    // The writer is destroyed at the end of the inner scope, which completes the WAV header before
    // the temporary replaces the target.
    if (!temporary.overwriteTargetFileWithTemporary())
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }
    return true;
}

} // namespace hostkit
