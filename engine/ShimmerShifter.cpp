#include "engine/ShimmerShifter.h"

#include <cassert>
#include <cstdlib>
#include <math.h>

namespace
{
constexpr int writeLead = 4000;
constexpr int maxChunk = 1024;
constexpr int rebaseThreshold = 1000000;

// The restart arithmetic is scaled for a generator range of 0..32767; glibc's rand reaches 2^31 - 1, so keep
// the low 15 bits. The generator is never seeded here.
int randomInteger()
{
    return std::rand() & 0x7FFF;
}
} // namespace

ShimmerShifter::ShimmerShifter(int sampleRate, float pitchRatio)
    : ring(), grains(), ratio(0.0f), writeCounter(0)
{
    for (Grain& grain : grains)
        grain.active = true;
    ratio = pitchRatio;
    prepare(sampleRate);
}

void ShimmerShifter::prepare(int sampleRate)
{
    for (float& slot : ring)
        slot = 0.0f;

    const int L = static_cast<int>(static_cast<double>(sampleRate) / 48000.0 * 4000.0);
    const int d = L / 6;
    for (int k = 0; k < grainCount; ++k)
    {
        grains[k].start = k * d;
        grains[k].length = L;
        grains[k].step = ratio;
        grains[k].position = 0.0f;
    }
    writeCounter = 0;
}

void ShimmerShifter::process(const float* input, float* output, int count)
{
    assert(count <= maxChunk);
    for (int i = 0; i < count; ++i)
        ring[(writeCounter + writeLead + i) % ringLength] = input[i];

    for (int i = 0; i < count; ++i)
        output[i] = 0.0f;

    for (Grain& grain : grains)
    {
        const int c = renderGrain(grain, count, output);
        if (!grain.active)
        {
            const int r = randomInteger();
            grain.start = static_cast<int>(static_cast<float>(writeCounter + c) +
                                           static_cast<float>(r) / 32767.0f * 300.0f);
            grain.position = static_cast<float>(grain.start);
            const int r2 = randomInteger();
            grain.length = static_cast<int>((static_cast<float>(r2) / 32767.0f + 1.0f) * 4000.0f);
            grain.active = true;
            if (c < count)
                renderGrain(grain, count - c, output + c);
        }
    }

    const float scale = 1.0f / sqrtf(3.0f);
    for (int i = 0; i < count; ++i)
        output[i] = output[i] * scale;

    writeCounter += count;
    if (writeCounter > rebaseThreshold)
        rebasePositions();
}

int ShimmerShifter::renderGrain(Grain& grain, int count, float* output)
{
    int i = 0;
    while (i < count && grain.active)
    {
        const float t = (grain.position - static_cast<float>(grain.start)) / static_cast<float>(grain.length);
        float w = 0.0f;
        if (t >= 0.0f)
        {
            const float a = t <= 0.5f ? 2.0f * t : 2.0f - 2.0f * t;
            const float rise = 1.0f - a;
            w = (1.0f - rise * rise) * a + a * a * (1.0f - a);
        }

        const int f = static_cast<int>(floorf(grain.position));
        const int g = static_cast<int>(ceilf(grain.position));
        const float fraction = grain.position - static_cast<float>(f);
        const float sample = fraction * ring[g % ringLength] + (1.0f - fraction) * ring[f % ringLength];
        output[i] = output[i] + sample * w;

        grain.position = grain.position + grain.step;
        if (grain.position >= static_cast<float>(grain.start + grain.length))
            grain.active = false;
        ++i;
    }
    return i;
}

void ShimmerShifter::rebasePositions()
{
    writeCounter = writeCounter % ringLength;
    for (Grain& grain : grains)
    {
        const int s = grain.start - grain.start % ringLength;
        grain.start = grain.start - s;
        grain.position = grain.position - static_cast<float>(s);
    }
}
