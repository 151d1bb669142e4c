#pragma once

// Support for the engine's vector kernels. Each kernel is written once on GCC vector types of eight lanes
// and compiled twice: for the x86-64 baseline (SSE2, two halves per operation) and for AVX2 (one operation),
// chosen at run time. Both forms do the same single- or double-precision operation on each lane that the
// sample-by-sample form does on each sample, so they give the same bits.

#include <atomic>
#include <cstring>

typedef float Floats8 __attribute__((vector_size(32)));
typedef double Doubles8 __attribute__((vector_size(64)));
typedef int Ints8 __attribute__((vector_size(32)));
typedef int Ints4 __attribute__((vector_size(16)));
typedef float Floats4 __attribute__((vector_size(16)));
typedef double Doubles4 __attribute__((vector_size(32)));

#define VALDRITH_KERNEL inline __attribute__((always_inline))
#if defined(_WIN32)
// GCC for Windows does not align the stack to 32 bytes, so spilled AVX values could fault: the Windows build
// keeps the baseline form in both slots.
#define VALDRITH_AVX2
#else
#define VALDRITH_AVX2 __attribute__((target("avx2")))
#endif

// The baseline form of a kernel, kept out of the function that chooses between the two forms: inlined there,
// its register saves and stack alignment would be paid on every call, also by the AVX2 form.
#define VALDRITH_BASELINE __attribute__((noinline))

// Whether the engine's kernels take their AVX2 form: the processor has AVX2 and the environment does not ask
// for the baseline form (VALDRITH_ENGINE_BASELINE set to anything but empty or "0"). Always false on Windows.
// Decided once per process, by the first call of decideEngineKernels(); engineKernels holds the decision
// (1 AVX2, -1 baseline, 0 not yet). The check is inline and has no call on its usual path, so the functions
// that choose a kernel by it stay plain jumps to the kernel.
extern std::atomic<signed char> engineKernels;
bool decideEngineKernels();

inline bool engineUsesAvx2()
{
    const signed char kernels = engineKernels.load(std::memory_order_relaxed);
    if (__builtin_expect(kernels == 0, 0))
        return decideEngineKernels();
    return kernels > 0;
}

VALDRITH_KERNEL void loadFloats8(Floats8& target, const float* source)
{
    std::memcpy(&target, source, sizeof target);
}

VALDRITH_KERNEL void storeFloats8(float* target, const Floats8& source)
{
    std::memcpy(target, &source, sizeof source);
}
