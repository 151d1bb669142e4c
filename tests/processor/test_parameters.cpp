/*
 * Checks the parameter text, the layout of the 17 parameters as the host sees them, and which bus
 * layouts the processor accepts. Each textCases entry pairs an index and a normalised value with
 * the exact text valueToText must return at a length limit of 32.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
struct TextCase
{
    int index;
    float value;
    const char* text;
};

// For example, index 2 gives 50 ms, 1.89 sec and 60.0 sec at 0, 0.5 and 1; index 14 reads Disabled
// at exactly 0.5 but Enabled just above it; indexes outside 0 to 16 give "0.00".
const TextCase textCases[] = {
    {0, 0.0f, "Muted"},     {0, 0.5f, "-15.0 dB"}, {0, 1.0f, "0.0 dB"},    {1, 0.0f, "Muted"},
    {1, 0.75f, "-7.5 dB"},  {2, 0.0f, "50 ms"},    {2, 0.25f, "327 ms"},   {2, 0.5f, "1.89 sec"},
    {2, 0.75f, "10.7 sec"}, {2, 1.0f, "60.0 sec"}, {3, 0.5f, "50%"},       {4, 0.0f, "0%"},
    {4, 1.0f, "100%"},      {5, 0.33f, "33%"},     {6, 0.0f, "20 Hz"},     {6, 0.5f, "416 Hz"},
    {6, 1.0f, "2000 Hz"},   {7, 0.0f, "200 Hz"},   {7, 1.0f, "16000 Hz"},  {8, 0.5f, "50%"},
    {9, 1.0f, "200%"},      {9, 0.0f, "0%"},       {10, 0.0f, "-10.0 dB"}, {11, 1.0f, "0.0 dB"},
    {11, 0.5f, "-5.0 dB"},  {12, 0.0f, "1"},       {12, 0.5f, "6"},        {12, 1.0f, "12"},
    {13, 0.0f, "Off"},      {13, 0.25f, "Up"},     {13, 0.4f, "Down"},     {13, 0.6f, "+ Up"},
    {13, 0.75f, "+ Down"},  {13, 1.0f, "+ U/D"},   {14, 0.5f, "Disabled"}, {14, 0.5001f, "Enabled"},
    {16, 0.5f, "Disabled"}, {16, 1.0f, "Enabled"}, {15, 0.0f, "Off"},      {15, 0.5f, "Soft"},
    {15, 1.0f, "Hard"},     {17, 0.5f, "0.00"},    {-1, 0.5f, "0.00"},     {100, 1.0f, "0.00"},
};
} // namespace

TEST(ValueText, MatchesTheTable)
{
    for (const auto& c : textCases)
        EXPECT_EQ(valueToText(c.value, 32, c.index), juce::String(c.text))
            << "index " << c.index << " value " << c.value;
}

TEST(ValueText, MaximumLengthNeverShortens)
{
    // A limit of 2, or of 0, still returns the whole text.
    EXPECT_EQ(valueToText(0.0f, 2, 14), "Disabled");
    EXPECT_EQ(valueToText(1.0f, 0, 2), "60.0 sec");
}

TEST(ParameterLayout, SeventeenParametersInOrderAsTheHostSeesThem)
{
    auto owner = std::make_unique<TesselAudioProcessor>(); // 4 MB of engines: never on the stack
    auto& processor = *owner;
    const auto& parameters = processor.getParameters();
    ASSERT_EQ(parameters.size(), numParameters);
    for (int i = 0; i < numParameters; ++i)
    {
        // Every parameter must be a float parameter, switches and step choices included.
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*>(parameters[i]);
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(parameter->getParameterID(), parameterIDs[i]);
        EXPECT_EQ(parameter->getName(100), parameterNames[i]);
        EXPECT_EQ(parameter->getParameterIndex(), i);
        auto* base = parameters[i];
        // Each default is 0, the low end of the normalised range.
        EXPECT_EQ(base->getDefaultValue(), 0.0f);
        EXPECT_EQ(base->getValue(), 0.0f);
        EXPECT_EQ(base->getLabel(), "");
        // The host asks with a limit of 4 yet gets the same text as at 32.
        EXPECT_EQ(base->getText(0.5f, 4), valueToText(0.5f, 32, i));
        EXPECT_TRUE(parameter->isAutomatable());
    }
    EXPECT_EQ(juce::String(parameterIDs[4]), "EarlySize");
    EXPECT_EQ(juce::String(parameterNames[9]), "Mod Rate");
}

TEST(BusesLayout, AcceptsMonoOrStereoInputToStereoOutputOnly)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set input;
        Set output;
        bool hasInput;
        bool supported;
    };
    const Case cases[] = {
        {Set::mono(), Set::stereo(), true, true},       {Set::stereo(), Set::stereo(), true, true},
        {Set::disabled(), Set::stereo(), true, false},  {Set::stereo(), Set::stereo(), false, false},
        {Set::stereo(), Set::mono(), true, false},      {Set::stereo(), Set::createLCR(), true, false},
        {Set::createLCR(), Set::stereo(), true, false}, {Set::mono(), Set::mono(), true, false},
    };
    auto owner = std::make_unique<TesselAudioProcessor>(); // 4 MB of engines: never on the stack
    auto& processor = *owner;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        // Without hasInput the layout has no input bus at all, which is refused even with a stereo
        // output; only mono or stereo in to stereo out passes.
        if (c.hasInput)
            layout.inputBuses.add(c.input);
        layout.outputBuses.add(c.output);
        EXPECT_EQ(processor.isBusesLayoutSupported(layout), c.supported)
            << c.input.getDescription() << " -> " << c.output.getDescription();
    }
}
