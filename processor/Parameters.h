#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The 17 parameters in their fixed order. The position in these tables is the parameter index used
// everywhere (engine, listener, state restore, editor); identifiers and order are part of saved projects
// and host automation, so they never change.
constexpr int numParameters = 17;

extern const char* const parameterIDs[numParameters];
extern const char* const parameterNames[numParameters];

// Builds the 17 parameters in index order and registers `listener` on each of them.
juce::AudioProcessorValueTreeState::ParameterLayout
createParameterLayout(juce::AudioProcessorParameter::Listener* listener);

// The text of a normalised value of parameter `index`, as the host and the editor show it. `maximumLength`
// is accepted for the framework's signature and ignored: texts are never shortened.
juce::String valueToText(float value, int maximumLength, int index);
