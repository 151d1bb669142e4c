#pragma once

#include <atomic>
#include <cstdint>

// Hands parameter changes and state restores from any thread to the audio thread, which alone touches the
// engines. Lock-free and allocation-free: each change stores the value and sets its bit in a dirty mask;
// the audio thread takes the whole mask at the start of a block and applies the marked values in index
// order. These atomics are deliberate: an engine recomputation or a 2 MB clear must never run on the
// message thread while the audio thread is inside the same engine.
class ParameterHandover
{
public:
    static constexpr int numValues = 17;

    // Any thread: records the newest value of parameter `index` (0..16).
    void post(int index, float value) noexcept
    {
        if (index < 0 || index >= numValues)
            return;
        values[index].store(engineSafe(value), std::memory_order_relaxed);
        pending.fetch_or(1u << index, std::memory_order_release);
    }

    // Any thread: records all values at once and asks for the engines' sample memory to be cleared after
    // they are applied (a state restore).
    void postRestore(const float (&newValues)[numValues]) noexcept
    {
        for (int i = 0; i < numValues; ++i)
            values[i].store(engineSafe(newValues[i]), std::memory_order_relaxed);
        pending.fetch_or(allValuesMask | clearBit, std::memory_order_release);
    }

    // The engines' owner: applies every pending value in ascending index order through
    // apply(index, value), then calls clear() once if a restore asked for it.
    template <typename Apply, typename Clear>
    void drain(Apply&& apply, Clear&& clear) noexcept
    {
        const std::uint32_t mask = pending.exchange(0, std::memory_order_acquire);
        if (mask == 0)
            return;
        for (int i = 0; i < numValues; ++i)
            if ((mask & (1u << i)) != 0)
                apply(i, values[i].load(std::memory_order_relaxed));
        if ((mask & clearBit) != 0)
            clear();
    }

private:
    // Hosts may send values outside 0..1 unclamped and a state block may carry "nan"; the engines' mappings
    // are defined on 0..1 only (a Stages value above 1 would select a diffuser that does not exist).
    static float engineSafe(float value) noexcept
    {
        return value >= 0.0f ? (value <= 1.0f ? value : 1.0f) : 0.0f; // NaN fails the first test
    }

    static constexpr std::uint32_t allValuesMask = (1u << numValues) - 1u;
    static constexpr std::uint32_t clearBit = 1u << numValues;

    std::atomic<float> values[numValues] = {};
    std::atomic<std::uint32_t> pending{0};
};
