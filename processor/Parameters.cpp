/*
 * Builds the plug-in's parameters and the texts shown for their values. Each parameter is a float
 * on 0..1 with a step of 0.0001 and a default of 0. Its real value comes from toRealValue in the
 * engine's mapping, and valueToText formats that real value one way per parameter, so the texts
 * follow the engine's mapping.
 */
#include "processor/Parameters.h"

#include "engine/ParameterMapping.h"

const char* const parameterIDs[numParameters] = {
    "Dry",     "Wet",  "Decay", "Diffuse", "EarlySize", "LateSize", "LowCut",   "HighCut", "Modulate",
    "ModRate", "Lows", "Highs", "Stages",  "Shimmer",   "Stereo",   "Saturate", "Freeze"};

const char* const parameterNames[numParameters] = {
    "Dry",      "Wet",  "Decay", "Diffuse", "Early Size", "Late Size", "Low Cut",  "High Cut", "Modulate",
    "Mod Rate", "Lows", "Highs", "Stages",  "Shimmer",    "Stereo",    "Saturate", "Freeze"};

juce::AudioProcessorValueTreeState::ParameterLayout
createParameterLayout(juce::AudioProcessorParameter::Listener* listener)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (int i = 0; i < numParameters; ++i)
    {
        const auto attributes =
            juce::AudioParameterFloatAttributes()
                .withLabel({})
                .withCategory(juce::AudioProcessorParameter::genericParameter)
                .withStringFromValueFunction([i](float value, int maximumLength)
                                             { return valueToText(value, maximumLength, i); });
        auto parameter = std::make_unique<juce::AudioParameterFloat>(
            juce::ParameterID{parameterIDs[i], 0}, parameterNames[i],
            juce::NormalisableRange<float>(0.0f, 1.0f, 0.0001f, 1.0f, false), 0.0f, attributes);
        // The processor hears every parameter's changes; the index it receives is the parameter's
        // position, which follows this loop's order and so the tables' order.
        parameter->addListener(listener);
        layout.add(std::move(parameter));
    }
    return layout;
}

juce::String valueToText(float value, int /*maximumLength*/, int index)
{
    const double a = toRealValue(static_cast<double>(value), index);
    switch (index)
    {
    case 0: // Dry
    case 1: // Wet
        // At or below -30 dB the level reads "Muted"; a real value of -6.0 reads "-6.0 dB".
        if (a <= -30.0)
            return "Muted";
        return juce::String(a, 1) + " dB";
    case 2: // Decay
        // Below one second, whole milliseconds, truncated: 0.2567 reads "256 ms"; up to 10 s two
        // decimals ("2.50 sec"), then one ("12.5 sec").
        if (a < 1.0)
            return juce::String(static_cast<int>(a * 1000.0)) + " ms";
        return juce::String(a, a < 10.0 ? 2 : 1) + " sec";
    case 3: // Diffuse
    case 4: // EarlySize
    case 5: // LateSize
        // The raw position, not the real value: the sizes read 0% to 100% although they scale 0.1 to 1.0.
        return juce::String(static_cast<int>(value * 100.0f)) + "%";
    case 6: // LowCut
    case 7: // HighCut
        return juce::String(static_cast<int>(a)) + " Hz";
    case 8: // Modulate
    case 9: // ModRate
        // The real value times 100, truncated to a whole percent.
        return juce::String(static_cast<int>(a * 100.0)) + "%";
    case 10: // Lows
    case 11: // Highs
        return juce::String(a, 1) + " dB";
    case 12: // Stages
        return juce::String(static_cast<int>(a));
    case 13: // Shimmer
    {
        // The real value must equal a mode number exactly; any other value reads "Disabled".
        static const char* const modes[] = {"Off", "Up", "Down", "+ Up", "+ Down", "+ U/D"};
        for (int mode = 0; mode < 6; ++mode)
            if (a == static_cast<double>(mode))
                return modes[mode];
        return "Disabled";
    }
    case 14: // Stereo
    case 16: // Freeze
        // Only a real value of exactly 1.0 reads "Enabled".
        return a == 1.0 ? "Enabled" : "Disabled";
    case 15: // Saturate
        if (a == 0.0)
            return "Off";
        if (a == 1.0)
            return "Soft";
        if (a == 2.0)
            return "Hard";
        // A value between the named settings shows with two decimals.
        return juce::String(a, 2);
    default:
        return juce::String(a, 2);
    }
}
