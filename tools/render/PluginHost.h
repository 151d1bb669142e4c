// Hosting helpers shared by valdrith-render and the host-level tests: load the Valdrith VST3 through JUCE's
// own VST3 hosting, address its parameters by their string identifiers, feed it presets and state, and run
// audio through it in host-sized blocks.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace hostkit
{

// The installed bundle: ~/.vst3/Valdrith.vst3 (the per-user VST3 folder on Windows).
juce::File defaultBundle();

// The binary inside a bundle (Contents/x86_64-linux/Valdrith.so, Contents/x86_64-win/Valdrith.vst3).
juce::File moduleBinaryOf(const juce::File& bundle);

// Where the plug-in looks for its preset files: <application data>/Tollbrook/Valdrith/Presets.
juce::File presetsFolder();

// Describes the single effect class of a bundle; false with a message in `error` when there is none.
bool describePlugin(juce::VST3PluginFormat& format, const juce::File& bundle,
                    juce::PluginDescription& description, juce::String& error);

// Loads the bundle's effect; null with a message in `error` on failure. Call on the message thread.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin(juce::VST3PluginFormat& format,
                                                      const juce::File& bundle, double sampleRate,
                                                      int blockSize, juce::String& error);

// The VST3 parameter identifier the plug-in client derives from a string identifier such as "Dry".
juce::String vst3ParameterIdFor(const juce::String& identifier);

// The hosted parameter published for a string identifier, or null.
juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& plugin,
                                             const juce::String& identifier);

// Sets a normalised value as a host control would (it reaches the processor with the next block).
void setParameter(juce::AudioProcessorParameter& parameter, float normalised);

// The plug-in's own state block ("VC2!" head, XML, zero byte) as its component saves it, without the trailer
// that the framework's client appends; empty when the component gave none.
juce::MemoryBlock componentStateOf(juce::AudioPluginInstance& plugin);

// Restores a plug-in state block through the component's setState, as a host restoring a project does.
void restoreComponentState(juce::AudioPluginInstance& plugin, const juce::MemoryBlock& pluginState);

// Turns the XML text of a preset file into a state block: magic, 32-bit little-endian length, text, zero
// byte.
juce::MemoryBlock stateBlockFromPresetText(const juce::MemoryBlock& presetText);

// Loads the preset of that name from the presets folder; false with a message when there is no such file.
bool loadPreset(juce::AudioPluginInstance& plugin, const juce::String& name, juce::String& error);

// The program list as the component publishes it (IUnitInfo): count and the name of program 0.
int programCount(juce::AudioPluginInstance& plugin);
juce::String programName(juce::AudioPluginInstance& plugin);

// Sets mono (1) or stereo (2) main input with stereo output; false when the plug-in refuses the layout.
bool setInputChannels(juce::AudioPluginInstance& plugin, int inputChannels);

// Runs `input` (1 or 2 channels) followed by `tailSamples` of silence through the prepared plug-in in blocks
// of `blockSize` samples; returns the stereo output, input length plus tail.
juce::AudioBuffer<float> render(juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                                int blockSize, int tailSamples);

// WAV input and 32-bit float WAV output; false with a message in `error` on failure.
bool readWav(const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate,
             juce::String& error);
bool writeFloatWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                   juce::String& error);

} // namespace hostkit
