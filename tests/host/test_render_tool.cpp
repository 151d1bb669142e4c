// valdrith-render as a user runs it: real renders, and a clear failure for every bad invocation.
#include "HostTestEnvironment.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using hosttest::paths;

// Exit code and combined output of one run; when the process cannot be started, exitCode stays -1
// and output stays empty, so the message checks in the tests below fail for that case.
struct ToolResult
{
    int exitCode = -1;
    juce::String output;
};

// Puts the tool's path first and the given arguments after it, then collects stdout and stderr
// together in one string.
ToolResult runTool(const juce::StringArray& arguments)
{
    juce::StringArray command{paths().renderTool.getFullPathName()};
    command.addArray(arguments);
    juce::ChildProcess process;
    ToolResult result;
    if (!process.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return result;
    // The output is read to its end before waiting, so the tool cannot block on a full pipe while
    // this side waits for it to exit.
    result.output = process.readAllProcessOutput();
    // Waits up to 120000 ms before the exit code is taken.
    process.waitForProcessToFinish(120000);
    result.exitCode = (int)process.getExitCode();
    return result;
}

class RenderTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets its own folder under the private data root, named after the test;
        // getNonexistentChildFile picks a new name if that folder already exists, so files from
        // another test or an earlier run are never reused.
        folder = paths().dataRoot.getChildFile("render").getNonexistentChildFile(
            ::testing::UnitTest::GetInstance()->current_test_info()->name(), "", false);
        ASSERT_TRUE(folder.createDirectory());
    }

    // A 16-bit WAV with a noise burst over the first `burst` samples of `length`.
    juce::File writeInput(const juce::String& name, int channels, double rate, int length, int burst)
    {
        const auto file = folder.getChildFile(name);
        juce::AudioBuffer<float> audio(channels, length);
        audio.clear();
        // A fixed seed gives the same noise in every run.
        juce::Random random(99);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < burst; ++i)
                audio.setSample(c, i, 0.8f * (random.nextFloat() - 0.5f));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(file.createOutputStream().release(), rate, (unsigned)channels, 16, {}, 0));
        // A failed writer is recorded as a test failure, and nothing is written; the file may then
        // stay empty or missing, and the tool should reject it.
        EXPECT_NE(writer, nullptr);
        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer(audio, 0, length);
        return file;
    }

    struct Wav
    {
        juce::AudioBuffer<float> audio;
        double rate = 0;
        unsigned bits = 0;
        bool isFloat = false;
    };

    // Returns a default Wav (no channels, rate 0, 0 bits) when the file is missing or is not a
    // WAV, so the checks on channel count and format then fail instead of reading garbage.
    static Wav readOutput(const juce::File& file)
    {
        Wav result;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader(
            wav.createReaderFor(file.createInputStream().release(), true));
        if (reader == nullptr)
            return result;
        result.audio.setSize((int)reader->numChannels, (int)reader->lengthInSamples);
        // Reads every sample of every channel into the buffer, starting at sample 0.
        reader->read(&result.audio, 0, (int)reader->lengthInSamples, 0, true, true);
        result.rate = reader->sampleRate;
        result.bits = reader->bitsPerSample;
        result.isFloat = reader->usesFloatingPointData;
        return result;
    }

    juce::File folder;
};

TEST_F(RenderTool, RendersPresetSettingsAndTailToFloatWav)
{
    struct Case
    {
        int channels;
        double fileRate;
        const char* rateOption; // announced rate, or empty for the file's
        double expectedRate;
    };
    // The stereo case keeps the file's own rate; the mono case announces 48000 over a 44100 file,
    // so the output rate must follow the option, and the single input channel must come out as
    // two.
    for (const auto& c : {Case{2, 44100, "", 44100}, Case{1, 44100, "48000", 48000}})
    {
        SCOPED_TRACE(std::to_string(c.channels) + " channel(s)");
        const int length = 22050, burst = 4410;
        const auto input =
            writeInput("in" + juce::String(c.channels) + ".wav", c.channels, c.fileRate, length, burst);
        const auto output = folder.getChildFile("out" + juce::String(c.channels) + ".wav");
        juce::StringArray args{"--plugin",
                               paths().bundle.getFullPathName(),
                               "--preset",
                               "Basic Reverb",
                               "--set",
                               "Dry=0",
                               "--set",
                               "Wet=1",
                               "--block",
                               "300",
                               "--tail",
                               "0.5",
                               input.getFullPathName(),
                               output.getFullPathName()};
        if (*c.rateOption != 0)
            args.addArray(juce::StringArray{"--rate", c.rateOption});
        const auto result = runTool(args);
        ASSERT_EQ(result.exitCode, 0) << result.output;
        EXPECT_TRUE(result.output.contains("Basic Reverb")) << result.output;

        const auto wav = readOutput(output);
        ASSERT_EQ(wav.audio.getNumChannels(), 2);
        EXPECT_EQ(wav.bits, 32u);
        EXPECT_TRUE(wav.isFloat);
        EXPECT_EQ(wav.rate, c.expectedRate);
        // The tail is appended at the output rate: 22050 + lround(0.5 * 48000) = 46050 samples for
        // the mono case, and 22050 + 22050 = 44100 for the stereo one.
        ASSERT_EQ(wav.audio.getNumSamples(), length + (int)std::lround(0.5 * c.expectedRate));

        // Dry is muted, so everything after the burst, including the appended tail, is the reverb.
        for (int ch = 0; ch < 2; ++ch)
        {
            // afterBurst sums the energy from sample 4410 to the end, and inTail only from sample
            // 22050, where the appended half second begins.
            double afterBurst = 0, inTail = 0;
            bool finite = true;
            for (int i = 0; i < wav.audio.getNumSamples(); ++i)
            {
                const float s = wav.audio.getSample(ch, i);
                finite = finite && std::isfinite(s);
                if (i >= burst)
                    afterBurst += (double)s * s;
                if (i >= length)
                    inTail += (double)s * s;
            }
            EXPECT_TRUE(finite);
            EXPECT_GT(afterBurst, 1e-3) << "channel " << ch;
            EXPECT_GT(inTail, 1e-6) << "channel " << ch;
        }
    }
}

TEST_F(RenderTool, FailsClearlyOnBadInvocations)
{
    const auto input = writeInput("in.wav", 2, 48000, 4800, 480);
    const auto notWav = folder.getChildFile("text.wav");
    ASSERT_TRUE(notWav.replaceWithText("this is not a WAV file"));
    const auto output = folder.getChildFile("never.wav");
    const auto plugin = paths().bundle.getFullPathName();
    const auto in = input.getFullPathName(), out = output.getFullPathName();

    struct Case
    {
        juce::StringArray args;
        const char* message;
    };
    // All cases share one output path, and each must fail with a nonzero exit and the given text
    // in its output. The lower-case "dry" shows identifiers are case sensitive; a value that is
    // not a number gets the range message; a preset name that climbs out of the folder is refused
    // even when it leads to a real preset.
    const Case cases[] = {
        {{"--plugin", plugin, folder.getChildFile("missing.wav").getFullPathName(), out},
         "input file not found"},
        {{"--plugin", plugin, notWav.getFullPathName(), out}, "not a readable WAV file"},
        {{"--plugin", plugin, "--set", "Nonsense=0.5", in, out}, "unknown parameter identifier \"Nonsense\""},
        {{"--plugin", plugin, "--set", "dry=0.5", in, out}, "unknown parameter identifier \"dry\""},
        {{"--plugin", plugin, "--set", "Dry=1.5", in, out}, "from 0 to 1"},
        {{"--plugin", plugin, "--set", "Wet=-0.01", in, out}, "from 0 to 1"},
        {{"--plugin", plugin, "--set", "Wet=half", in, out}, "from 0 to 1"},
        {{"--plugin", plugin, "--set", "Wet", in, out}, "ID=VALUE"},
        {{"--plugin", folder.getChildFile("None.vst3").getFullPathName(), in, out}, "plug-in not found"},
        {{"--plugin", plugin, "--preset", "No Such Preset", in, out}, "no preset named"},
        {{"--plugin", plugin, "--preset", "../Presets/Basic Reverb", in, out}, "invalid preset name"},
        {{"--plugin", plugin, "--block", "0", in, out}, "--block"},
        {{"--plugin", plugin, "--rate", "fast", in, out}, "--rate"},
        {{"--plugin", plugin, "--tail", "-1", in, out}, "--tail"},
        {{"--plugin", plugin, in}, "expected an input and an output file"},
        {{"--plugin", plugin, "--frobnicate", in, out}, "unknown option"},
    };
    for (const auto& c : cases)
    {
        const auto result = runTool(c.args);
        SCOPED_TRACE(c.args.joinIntoString(" "));
        EXPECT_NE(result.exitCode, 0);
        EXPECT_TRUE(result.output.contains(c.message)) << result.output;
        // This check repeats after every case, so a case that writes the output fails here.
        EXPECT_FALSE(output.exists());
    }
}

} // namespace
